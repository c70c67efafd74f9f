// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/entry_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ascii_text.h"
#include "core/columns.h"
#include "core/entry_table.h"
#include "readers/field_texts.h"

namespace skiffrail {

namespace {

bool IsTextKey(int k) { return k == 0 || k == 1 || k == 6 || k == 9; }

// The case mapping of LowerCase1251 as a table, so that a key is lowered while it is copied.
const std::array<char, 256>& LowerTable() {
    static const std::array<char, 256> table = [] {
        std::string all(256, '\0');
        for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
        const std::string lower = LowerCase1251(all);
        std::array<char, 256> t{};
        std::copy(lower.begin(), lower.end(), t.begin());
        return t;
    }();
    return table;
}

std::string_view TextField(const TEntry_Rec& e, int k) {
    switch (k) {
        case 0: return e.Name;
        case 1: return e.Type.str();
        case 6: return e.Attributes.str();
        default: return e.Comment.str();
    }
}

// Appends the text key: Comment as stored, the others lower-cased; a name by LowerCaseName,
// which for a 866 name is the table's lowering of its stored bytes, copied here without a
// string of its own.
void AppendTextKey(std::string& out, const TEntry_Rec& e, int k, NameCodePage codePage) {
    const std::string_view text = TextField(e, k);
    if (k == 9) {
        out += text;
        return;
    }
    if (k == 0 && ReadingOf(e.Name, e.Utf8, codePage) != TextReading::Dos866) {
        out += LowerCaseName(e, codePage);
        return;
    }
    const auto& lower = LowerTable();
    const size_t at = out.size();
    out.resize(at + text.size());
    for (size_t i = 0; i < text.size(); ++i) out[at + i] = lower[static_cast<uint8_t>(text[i])];
}

// The numeric keys as unsigned numbers in the same order.
uint64_t NumberKey(const TEntry_Rec& e, int k) {
    switch (k) {
        case 2: {
            // IEEE order made unsigned; -0 is the same date as 0.
            const uint64_t bits = std::bit_cast<uint64_t>(e.DateTime == 0 ? 0.0 : e.DateTime);
            return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
        }
        case 3: return e.Size;
        case 4: return e.Compressed;
        case 5: return static_cast<uint32_t>(e.Ratio) ^ 0x80000000u;
        case 7: return static_cast<uint32_t>(e.Position) ^ 0x80000000u;
        default: return e.CRC;
    }
}

// The keys of the first n entries, taken once per sort.
struct KeySnapshot {
    bool text = false;
    std::vector<uint64_t> numbers;
    std::string bytes;         // text keys one after another
    std::vector<size_t> ends;  // where each text key ends in bytes

    void Take(const EntryRows& rows, size_t n, int k, NameCodePage codePage) {
        text = IsTextKey(k);
        if (!text) {
            numbers.resize(n);
            for (size_t i = 0; i < n; ++i) numbers[i] = NumberKey(rows[i], k);
            return;
        }
        size_t total = 0;
        for (size_t i = 0; i < n; ++i) total += TextField(rows[i], k).size();
        bytes.reserve(total);
        ends.resize(n);
        for (size_t i = 0; i < n; ++i) {
            AppendTextKey(bytes, rows[i], k, codePage);
            ends[i] = bytes.size();
        }
    }

    // std::string_view compares char as unsigned bytes, a proper prefix first.
    std::string_view Text(size_t i) const {
        const size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }

    bool Equal(int32_t a, int32_t b) const {
        return text ? Text(static_cast<size_t>(a)) == Text(static_cast<size_t>(b))
                    : numbers[static_cast<size_t>(a)] == numbers[static_cast<size_t>(b)];
    }
};

// Counts over positions 0 to n - 1 with prefix sums and, when every count is 0 or 1, the
// search for the position of the k-th one.
class Fenwick {
public:
    explicit Fenwick(size_t n, bool allOnes = false) : tree_(n + 1, 0) {
        if (allOnes)
            for (size_t i = 1; i <= n; ++i) tree_[i] = static_cast<int32_t>(i & (~i + 1));
    }

    void Add(size_t i, int32_t delta) {
        for (++i; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
    }

    // Sum of the counts of positions 0 to i - 1.
    int32_t Prefix(size_t i) const {
        int32_t sum = 0;
        for (; i > 0; i -= i & (~i + 1)) sum += tree_[i];
        return sum;
    }

    // The position of the k-th (from 0) one.
    size_t FindNth(int32_t k) const {
        size_t at = 0;
        for (size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1) {
            if (at + step < tree_.size() && tree_[at + step] <= k) {
                at += step;
                k -= tree_[at];
            }
        }
        return at;
    }

private:
    std::vector<int32_t> tree_;
};

// The order that the exchanges give a group of entries with equal keys in a descending sort.
// Walking the table in its order over the entries whose key is at least the group's, the group
// forms a double-ended queue: a member joins at the back, and each greater entry met while the
// queue is not empty moves its front to its back. Seen as a ring with a front mark, a member is
// inserted just before the front and a greater entry advances the front; so each member's
// insertion index is known from the number of greater entries before it (counted in greater),
// and the ring is rebuilt from those indices backwards.
void DescendingGroupOrder(const std::vector<int32_t>& members, const Fenwick& greater, int32_t greaterTotal,
                          int32_t* out) {
    const size_t m = members.size();
    std::vector<int32_t> insertAt(m);
    size_t front = 0;
    int32_t greaterBefore = 0;
    for (size_t t = 0; t < m; ++t) {
        const int32_t before = greater.Prefix(static_cast<size_t>(members[t]));
        if (t > 0) front = (front + static_cast<size_t>(before - greaterBefore)) % t;
        greaterBefore = before;
        insertAt[t] = static_cast<int32_t>(front);
        front = t == 0 ? 0 : front + 1;
    }
    front = (front + static_cast<size_t>(greaterTotal - greaterBefore)) % m;

    std::vector<int32_t> ring(m);
    Fenwick free(m, true);
    for (size_t t = m; t-- > 0;) {
        const size_t slot = free.FindNth(insertAt[t]);
        ring[slot] = members[t];
        free.Add(slot, -1);
    }
    std::rotate_copy(ring.begin(), ring.begin() + static_cast<ptrdiff_t>(front), ring.end(), out);
}

// order[i]: the index before the sort of the entry that ends at i.
std::vector<int32_t> ExchangeOrder(const KeySnapshot& keys, size_t n, bool descending) {
    // Keys ascending, equal keys in table order.
    std::vector<int32_t> sorted(n);
    if (keys.text) {
        for (size_t i = 0; i < n; ++i) sorted[i] = static_cast<int32_t>(i);
        std::sort(sorted.begin(), sorted.end(), [&](int32_t a, int32_t b) {
            const int c = keys.Text(static_cast<size_t>(a)).compare(keys.Text(static_cast<size_t>(b)));
            return c < 0 || (c == 0 && a < b);
        });
    } else {
        std::vector<std::pair<uint64_t, int32_t>> pairs(n);
        for (size_t i = 0; i < n; ++i) pairs[i] = {keys.numbers[i], static_cast<int32_t>(i)};
        std::sort(pairs.begin(), pairs.end());
        for (size_t i = 0; i < n; ++i) sorted[i] = pairs[i].second;
    }

    // Runs of equal keys, as [begin, end) in sorted.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t begin = 0; begin < n;) {
        size_t end = begin + 1;
        while (end < n && keys.Equal(sorted[begin], sorted[end])) ++end;
        runs.emplace_back(begin, end);
        begin = end;
    }

    if (!descending) {
        // Ascending, entries with equal keys end in the reverse of their order.
        for (const auto& [begin, end] : runs)
            std::reverse(sorted.begin() + static_cast<ptrdiff_t>(begin), sorted.begin() + static_cast<ptrdiff_t>(end));
        return sorted;
    }

    std::vector<int32_t> order(n);
    Fenwick greater(n);
    int32_t greaterTotal = 0;
    size_t written = 0;
    std::vector<int32_t> members;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        members.assign(sorted.begin() + static_cast<ptrdiff_t>(run->first),
                       sorted.begin() + static_cast<ptrdiff_t>(run->second));
        if (members.size() == 1)
            order[written] = members[0];
        else
            DescendingGroupOrder(members, greater, greaterTotal, order.data() + written);
        written += members.size();
        for (int32_t p : members) greater.Add(static_cast<size_t>(p), 1);
        greaterTotal += static_cast<int32_t>(members.size());
    }
    return order;
}

// Moves rows into order along its cycles; order is used up.
void ApplyOrder(EntryRows& rows, std::vector<int32_t>& order) {
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == static_cast<int32_t>(start)) continue;
        TEntry_Rec held = std::move(rows[start]);
        size_t at = start;
        for (;;) {
            const auto from = static_cast<size_t>(order[at]);
            order[at] = static_cast<int32_t>(at);
            if (from == start) {
                rows[at] = std::move(held);
                break;
            }
            rows[at] = std::move(rows[from]);
            at = from;
        }
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

SortMarks NextSortMarks(const SortMarks& marks, int a) {
    return {a, marks.MarkOf(a) == kSortAscending ? kSortDescending : kSortAscending};
}

int SortKeyOfText(std::string_view text) {
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (error == std::errc() && stop == end) return number >= 1 && number <= kColumnCount ? number : 0;
    const std::string lower = AsciiLower(std::string(text));
    for (int i = 0; i < kColumnCount; ++i)
        if (AsciiLower(std::string(ColumnCaptions[static_cast<size_t>(i)])) == lower) return i + 1;
    return 0;
}

int CompareEntries(const TEntry_Rec& first, const TEntry_Rec& second, int k, NameCodePage codePage) {
    if (IsTextKey(k)) {
        std::string a, b;
        AppendTextKey(a, first, k, codePage);
        AppendTextKey(b, second, k, codePage);
        const int c = a.compare(b);
        return (c > 0) - (c < 0);
    }
    const uint64_t a = NumberKey(first, k), b = NumberKey(second, k);
    return (a > b) - (a < b);
}

void SortEntries(EntryTable& table, std::string_view caption, int32_t direction, NameCodePage codePage,
                 SortTimes* times) {
    SortTimes spent;
    const int k = ColumnIndexOfCaption(caption);
    if (k < 0) return;

    // The lock is held to read the keys and to move the entries, not while the order is found:
    // the worker may append meanwhile, and only this thread reorders.
    KeySnapshot keys;
    const size_t n = table.WithLock([&](EntryRows& rows) {
        const auto start = std::chrono::steady_clock::now();
        const size_t count = rows.size();
        if (count >= 2) keys.Take(rows, count, k, codePage);
        spent.Snapshot = SecondsSince(start);
        return count;
    });
    if (n >= 2) {
        auto start = std::chrono::steady_clock::now();
        std::vector<int32_t> order = ExchangeOrder(keys, n, direction == kSortDescending);
        spent.Order = SecondsSince(start);
        table.WithLock([&](EntryRows& rows) {
            start = std::chrono::steady_clock::now();
            if (rows.size() >= n) ApplyOrder(rows, order);
            spent.Apply = SecondsSince(start);
        });
    }
    if (times) *times = spent;
}

}  // namespace skiffrail
