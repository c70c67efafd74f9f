// SPDX-License-Identifier: GPL-3.0-or-later
// Times SortEntries by every key and direction on a real listing and on ten copies of it, and how
// long each sort holds the entry table's lock. Reads the rows that skiffrail-list printed.
//   entry_sort_bench LISTING.tsv [RUNS]
// Never part of the tests; bench/entry_sort_bench.sh makes the listing and runs it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/columns.h"
#include "core/entry_table.h"
#include "list/entry_sort.h"

using namespace skiffrail;

namespace {

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    size_t begin = 0;
    for (;;) {
        const size_t tab = line.find('\t', begin);
        cells.push_back(line.substr(begin, tab - begin));
        if (tab == std::string::npos) return cells;
        begin = tab + 1;
    }
}

// A number as GroupDigits printed it ("1 234", "- 40%"); 0 when empty.
long long Number(std::string text, int base = 10) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '%'; }), text.end());
    return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, base);
}

// The entries back from the printed rows. Dates keep their ties: each distinct text becomes one
// number, in the order first seen.
std::vector<TEntry_Rec> ReadListing(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // captions
    std::map<std::string, double> dates;
    std::vector<TEntry_Rec> rows;
    while (std::getline(in, line)) {
        const auto c = Cells(line);
        if (c.size() != kColumnCount) continue;
        TEntry_Rec e;
        e.Name = c[0];
        e.Type = c[1];
        e.DateTime = dates.emplace(c[2], 30000.0 + static_cast<double>(dates.size())).first->second;
        e.Size = static_cast<uint32_t>(Number(c[3]));
        e.Compressed = c[4].empty() ? kUnknownCompressed : static_cast<uint32_t>(Number(c[4]));
        e.Ratio = static_cast<int32_t>(Number(c[5]));
        e.Attributes = c[6];
        e.Position = static_cast<int32_t>(Number(c[7]));
        e.CRC = static_cast<uint32_t>(Number(c[8], 16));
        e.Comment = c[9];
        rows.push_back(std::move(e));
    }
    return rows;
}

// copies times the listing, each copy's names under a folder of its own.
std::vector<TEntry_Rec> Copies(const std::vector<TEntry_Rec>& rows, int copies) {
    std::vector<TEntry_Rec> out;
    out.reserve(rows.size() * static_cast<size_t>(copies));
    for (int c = 0; c < copies; ++c)
        for (TEntry_Rec e : rows) {
            e.Name = "copy" + std::to_string(c) + "/" + e.Name;
            e.Position = static_cast<int32_t>(out.size() + 1);
            out.push_back(std::move(e));
        }
    return out;
}

void Load(EntryTable& table, const std::vector<TEntry_Rec>& rows) {
    table.Clear();
    for (const auto& e : rows) table.Append(e);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: entry_sort_bench LISTING.tsv [RUNS]\n");
        return 64;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<TEntry_Rec> listing = ReadListing(argv[1]);
    if (listing.empty()) {
        std::fprintf(stderr, "no rows in %s\n", argv[1]);
        return 2;
    }
    EntryTable table;
    std::printf("median of %d sorts from archive order, milliseconds\n", runs);
    std::printf("%9s  %-10s  %-4s  %8s  %8s  %8s  %8s\n", "entries", "key", "dir", "total", "lock", "snapshot",
                "apply");
    for (int copies : {1, 10}) {
        const std::vector<TEntry_Rec> rows = copies == 1 ? listing : Copies(listing, copies);
        for (int k = 0; k < kColumnCount; ++k)
            for (int32_t direction : {kSortAscending, kSortDescending}) {
                std::vector<double> total, lock, snapshot, apply;
                for (int r = 0; r < runs; ++r) {
                    Load(table, rows);
                    SortTimes times;
                    const auto start = std::chrono::steady_clock::now();
                    SortEntries(table, ColumnCaptions[static_cast<size_t>(k)], direction, NameCodePage{}, &times);
                    total.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                    lock.push_back(times.LockHeld());
                    snapshot.push_back(times.Snapshot);
                    apply.push_back(times.Apply);
                }
                std::printf("%9zu  %-10s  %-4s  %8.1f  %8.1f  %8.1f  %8.1f\n", rows.size(),
                            std::string(ColumnCaptions[static_cast<size_t>(k)]).c_str(),
                            direction == kSortAscending ? "asc" : "desc", Median(total) * 1e3, Median(lock) * 1e3,
                            Median(snapshot) * 1e3, Median(apply) * 1e3);
                std::fflush(stdout);
            }
    }
    return 0;
}
