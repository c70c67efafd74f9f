// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mime_database.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/text_pieces.h"
#include "core/utf8_text.h"
#include "platform/read_file.h"

namespace skiffrail {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mime folders, the user's first, as the XDG base directories order them.
const std::vector<std::string>& MimeFolders() {
    static const auto* folders = new std::vector<std::string>([] {
        std::vector<std::string> dataDirs;
        const char* home = std::getenv("XDG_DATA_HOME");
        if (home && *home == '/') {
            dataDirs.push_back(home);
        } else if (const char* user = std::getenv("HOME"); user && *user) {
            dataDirs.push_back(std::string(user) + "/.local/share");
        }
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        for (const std::string& dir : SplitText(':', dirs && *dirs ? dirs : "/usr/local/share:/usr/share"))
            if (!dir.empty() && dir[0] == '/') dataDirs.push_back(dir);
        std::vector<std::string> found;
        for (std::string dir : dataDirs) {
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            dir += "/mime";
            bool seen = false;
            for (const std::string& f : found) seen = seen || f == dir;
            if (!seen && IsFolder(dir)) found.push_back(dir);
        }
        return found;
    }());
    return *folders;
}

// A database file that cannot be read is one the database lacks.
std::optional<std::string> ReadMimeFile(const std::string& path) {
    try {
        return ReadWholeFile(path);
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

// The cache update-mime-database writes beside the text files (mime.cache: big-endian 32-bit
// words, offsets from its start), mapped and read in place: parsing the text files cost a small
// listing more than the rest of its start-up. Every offset is checked against the size.
class MimeCache {
public:
    static std::optional<MimeCache> Open(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        struct stat st;
        void* map = MAP_FAILED;
        if (::fstat(fd, &st) == 0 && st.st_size >= 40 && st.st_size < (1 << 30))
            map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return std::nullopt;  // kept mapped for the process's life
        MimeCache cache(static_cast<const unsigned char*>(map), static_cast<size_t>(st.st_size));
        if (cache.Half(0) == 1 && cache.Half(2) >= 1 && cache.Half(2) <= 2) return cache;
        ::munmap(map, static_cast<size_t>(st.st_size));  // a version this reader does not know
        return std::nullopt;
    }

    uint32_t Word(size_t at) const {
        if (at > size_ || size_ - at < 4) return 0;
        return uint32_t{bytes_[at]} << 24 | uint32_t{bytes_[at + 1]} << 16 | uint32_t{bytes_[at + 2]} << 8 |
               bytes_[at + 3];
    }
    // The NUL-terminated text at an offset; empty when it runs past the end.
    std::string_view Text(size_t at) const {
        if (at >= size_) return {};
        const void* nul = std::memchr(bytes_ + at, 0, size_ - at);
        return nul ? std::string_view(reinterpret_cast<const char*>(bytes_ + at),
                                      static_cast<const unsigned char*>(nul) - (bytes_ + at))
                   : std::string_view();
    }
    // The header's offset of one of its lists.
    uint32_t List(int index) const { return Word(4 + 4 * static_cast<size_t>(index)); }
    // Entries of a list of count then fixed-size records; none that would run past the end.
    uint32_t Count(uint32_t list, size_t recordSize) const {
        const uint32_t n = Word(list);
        return list < size_ && n <= (size_ - list) / recordSize ? n : 0;
    }

    // The second text of the record whose first text is key, in a list sorted by it.
    std::string_view Lookup(uint32_t list, std::string_view key) const {
        uint32_t low = 0, high = Count(list, 8);
        while (low < high) {
            const uint32_t mid = low + (high - low) / 2;
            const size_t record = list + 4 + 8 * size_t{mid};
            const int order = Text(Word(record)).compare(key);
            if (order == 0) return Text(Word(record + 4));
            if (order < 0)
                low = mid + 1;
            else
                high = mid;
        }
        return {};
    }

private:
    MimeCache(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}
    uint16_t Half(size_t at) const { return static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1]); }

    const unsigned char* bytes_;
    size_t size_;
};

enum CacheList { kAliases = 0, kLiterals = 2, kSuffixTree = 3, kGlobs = 4, kGenericIcons = 8 };

const std::vector<MimeCache>& Caches() {
    static const auto* caches = new std::vector<MimeCache>([] {
        std::vector<MimeCache> found;
        for (const std::string& folder : MimeFolders())
            if (std::optional<MimeCache> cache = MimeCache::Open(folder + "/mime.cache")) found.push_back(*cache);
        return found;
    }());
    return *caches;
}

// The best matches so far: the highest weight, then the longest pattern; ties all kept.
class GlobMatches {
public:
    void Add(std::string_view type, int weight, size_t patternLength) {
        if (Has(all_, type)) return;
        if (weight < weight_) {
            all_.push_back(type);
            return;
        }
        bool replace = weight > weight_;
        if (!replace) {
            if (patternLength < patternLength_) return;
            replace = patternLength > patternLength_;
        }
        if (replace) {
            best_.clear();
            patternLength_ = patternLength;
            weight_ = weight;
        }
        if (!Has(best_, type)) {
            best_.push_back(type);
            all_.push_back(type);
        }
    }
    bool Empty() const { return best_.empty(); }
    // The first of the best by name, so that the answer does not depend on the files' order.
    std::optional<std::string> First() const {
        if (best_.empty()) return std::nullopt;
        return std::string(*std::min_element(best_.begin(), best_.end()));
    }

private:
    static bool Has(const std::vector<std::string_view>& list, std::string_view type) {
        return std::find(list.begin(), list.end(), type) != list.end();
    }

    int weight_ = 0;
    size_t patternLength_ = 0;
    std::vector<std::string_view> best_, all_;
};

constexpr uint32_t kCaseSensitive = 0x100;

// Names and other patterns ("README", "*.[1-9]"): a list of pattern, type, weight and flags.
void MatchGlobList(const MimeCache& cache, uint32_t list, const std::string& name, const std::string& lower,
                   bool wildcards, GlobMatches& matches) {
    const uint32_t count = cache.Count(list, 12);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t record = list + 4 + 12 * size_t{i};
        const std::string pattern(cache.Text(cache.Word(record)));
        const uint32_t flags = cache.Word(record + 8);
        const bool cs = flags & kCaseSensitive;
        const std::string& subject = cs ? name : lower;
        const bool match = wildcards
                               ? ::fnmatch((cs ? pattern : LowerCaseUtf8(pattern)).c_str(), subject.c_str(), 0) == 0
                               : (cs ? pattern : LowerCaseUtf8(pattern)) == subject;
        if (match) matches.Add(cache.Text(cache.Word(record + 4)), static_cast<int>(flags & 0xFF), pattern.size());
    }
}

// The "*SUFFIX" patterns, as a tree of the suffixes' characters read from the end: the leaves of
// the deepest node on the name's path (never its whole name) that has any this pass may take.
bool MatchSuffixTree(const MimeCache& cache, uint32_t count, uint32_t first, const std::u16string& name, size_t at,
                     bool caseSensitivePass, GlobMatches& matches, int depth = 0) {
    if (depth > 255 || count > (1u << 20)) return false;  // a cache that loops
    uint32_t low = 0, high = count;
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        const size_t node = first + 12 * size_t{mid};
        const uint32_t c = cache.Word(node);
        if (c < name[at]) {
            low = mid + 1;
        } else if (c > name[at]) {
            high = mid;
        } else {
            const uint32_t children = cache.Word(node + 4), firstChild = cache.Word(node + 8);
            if (at > 1 &&
                MatchSuffixTree(cache, children, firstChild, name, at - 1, caseSensitivePass, matches, depth + 1))
                return true;
            bool found = false;
            for (uint32_t i = 0; i < children && i < (1u << 20); ++i) {
                const size_t leaf = firstChild + 12 * size_t{i};
                if (cache.Word(leaf) != 0) break;
                const uint32_t flags = cache.Word(leaf + 8);
                if (caseSensitivePass || !(flags & kCaseSensitive)) {
                    matches.Add(cache.Text(cache.Word(leaf + 4)), static_cast<int>(flags & 0xFF), name.size() - at + 1);
                    found = true;
                }
            }
            return found;
        }
    }
    return false;
}

using Table = std::unordered_map<std::string, std::string>;

// Every folder's "types" file, one name a line, each between line breaks for a whole-line search.
const std::vector<std::string>& TypeLists() {
    static const auto* lists = new std::vector<std::string>([] {
        std::vector<std::string> found;
        for (const std::string& folder : MimeFolders())
            if (std::optional<std::string> text = ReadMimeFile(folder + "/types")) found.push_back("\n" + *text + "\n");
        return found;
    }());
    return *lists;
}

std::string DecodeXmlText(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t semi = text[at] == '&' ? text.find(';', at) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - at > 10) {
            out += text[at];
            continue;
        }
        const std::string_view entity = text.substr(at + 1, semi - at - 1);
        static const std::map<std::string_view, char> named{
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        if (const auto it = named.find(entity); it != named.end()) {
            out += it->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const unsigned long c =
                std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            AppendUtf8(out, c > 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? static_cast<char32_t>(c) : 0xFFFD);
        } else {
            out += text.substr(at, semi - at + 1);
            at = semi;
            continue;
        }
        at = semi;
    }
    return out;
}

// The <comment> texts of a type's file by their xml:lang ("default" for none); later ones win.
Table ReadComments(const std::string& xml) {
    Table comments;
    size_t at = 0;
    while ((at = xml.find("<comment", at)) != std::string::npos) {
        const size_t close = xml.find('>', at);
        if (close == std::string::npos) break;
        const char after = xml[at + 8];
        if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '/') {
            at = close;
            continue;
        }
        const std::string tag = xml.substr(at, close - at);
        std::string lang = "default";
        if (const size_t l = tag.find("xml:lang="); l != std::string::npos && l + 9 < tag.size()) {
            const char quote = tag[l + 9];
            const size_t end = tag.find(quote, l + 10);
            if (end != std::string::npos) lang = tag.substr(l + 10, end - l - 10);
        }
        if (tag.back() == '/') {
            comments[lang].clear();
            at = close;
            continue;
        }
        const size_t end = xml.find("</comment>", close);
        if (end == std::string::npos) break;
        comments[lang] = DecodeXmlText(std::string_view(xml).substr(close + 1, end - close - 1));
        at = end;
    }
    return comments;
}

// The user's languages, as "ll_CC" or "ll" (or "C"), most wanted first: as gettext chooses
// them, LANGUAGE's list unless the locale of messages is C (or POSIX), which keeps the
// untranslated texts whatever LANGUAGE says.
const std::vector<std::string>& Languages() {
    static const std::vector<std::string> languages = [] {
        std::vector<std::string> out;
        std::string locale;
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(name); value && *value) {
                locale = value;
                break;
            }
        if (locale.empty()) locale = "C";
        std::string list = locale;
        if (const char* language = std::getenv("LANGUAGE"); language && *language && locale != "C" && locale != "POSIX")
            list = language;
        for (std::string one : SplitText(':', list)) {
            one = one.substr(0, one.find_first_of(".@"));
            if (one == "POSIX") one = "C";
            if (!one.empty()) out.push_back(one);
        }
        return out;
    }();
    return languages;
}

std::string PickComment(const Table& comments, const std::string& type) {
    std::vector<std::string> wanted = Languages();
    wanted.push_back("default");
    for (const std::string& language : wanted) {
        const std::string lang = language == "C" ? "en_US" : language;
        if (const auto it = comments.find(lang); it != comments.end() && !it->second.empty()) return it->second;
        if (const size_t cut = lang.find('_'); cut != std::string::npos)
            if (const auto it = comments.find(lang.substr(0, cut)); it != comments.end() && !it->second.empty())
                return it->second;
    }
    return type;
}

}  // namespace

std::optional<std::string> MimeTypeOfFileName(std::string_view fileName) {
    const std::string name(fileName.substr(fileName.rfind('/') + 1));
    if (name.empty()) return std::nullopt;
    const std::string lower = LowerCaseUtf8(name);
    const std::u16string name16 = Utf8ToUtf16(name), lower16 = Utf8ToUtf16(lower);
    GlobMatches matches;
    for (const MimeCache& cache : Caches()) {
        MatchGlobList(cache, cache.List(kLiterals), name, lower, false, matches);
        const uint32_t tree = cache.List(kSuffixTree);
        const uint32_t roots = cache.Word(tree), firstRoot = cache.Word(tree + 4);
        MatchSuffixTree(cache, roots, firstRoot, lower16, lower16.size() - 1, false, matches);
        if (matches.Empty()) MatchSuffixTree(cache, roots, firstRoot, name16, name16.size() - 1, true, matches);
        if (matches.Empty()) MatchGlobList(cache, cache.List(kGlobs), name, lower, true, matches);
    }
    return matches.First();
}

std::optional<std::string> MimeTypeNamed(std::string_view name) {
    if (name.empty() || name.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos) return std::nullopt;
    std::string type(name);
    for (const MimeCache& cache : Caches())
        if (const std::string_view canonical = cache.Lookup(cache.List(kAliases), name); !canonical.empty()) {
            type = canonical;
            break;
        }
    for (const std::string& list : TypeLists())
        if (list.find("\n" + type + "\n") != std::string::npos) return type;
    return std::nullopt;
}

std::string MimeTypeComment(const std::string& type) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> known;
    {
        std::lock_guard lock(mutex);
        if (const auto it = known.find(type); it != known.end()) return it->second;
    }
    // The first folder whose file of the type reads; the files' names are in lower case.
    Table comments;
    for (const std::string& folder : MimeFolders()) {
        const std::optional<std::string> xml = ReadMimeFile(folder + "/" + LowerCaseUtf8(type) + ".xml");
        if (xml && xml->find("<mime-type") != std::string::npos) {
            comments = ReadComments(*xml);
            break;
        }
    }
    std::string comment = PickComment(comments, type);
    std::lock_guard lock(mutex);
    return known.emplace(type, std::move(comment)).first->second;
}

std::string MimeTypeGenericIcon(const std::string& type) {
    for (const MimeCache& cache : Caches())
        if (const std::string_view icon = cache.Lookup(cache.List(kGenericIcons), type); !icon.empty())
            return std::string(icon);
    return type.substr(0, type.find('/')) + "-x-generic";
}

}  // namespace skiffrail
