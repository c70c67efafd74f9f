#include "platform/mime_database.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/utf8_text.h"
#include "platform/read_file.h"

namespace skiffrail {

namespace {

struct Glob {
    std::string type;
    std::string pattern;  // for a suffix glob, what follows the "*" (lower-cased unless cs)
    int weight;
    bool caseSensitive;
};

// One mime folder's globs, sorted as update-mime-database sorts them into its cache: names,
// "*SUFFIX" patterns, and the other patterns.
struct FolderGlobs {
    std::vector<Glob> literals, suffixes, others;
};

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at && text[at] != '#') lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The mime folders, the user's first, as the XDG base directories order them.
const std::vector<std::string>& MimeFolders() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> dataDirs;
        const char* home = std::getenv("XDG_DATA_HOME");
        if (home && *home == '/') {
            dataDirs.push_back(home);
        } else if (const char* user = std::getenv("HOME"); user && *user) {
            dataDirs.push_back(std::string(user) + "/.local/share");
        }
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
        size_t at = 0;
        while (at <= list.size()) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            if (end > at && list[at] == '/') dataDirs.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        std::vector<std::string> found;
        for (std::string dir : dataDirs) {
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            dir += "/mime";
            bool seen = false;
            for (const std::string& f : found) seen = seen || f == dir;
            if (!seen && IsFolder(dir)) found.push_back(dir);
        }
        return found;
    }();
    return folders;
}

// A database file that cannot be read is one the database lacks.
std::optional<std::string> ReadMimeFile(const std::string& path) {
    try {
        return ReadWholeFile(path);
    } catch (const FileReadError&) {
        return std::nullopt;
    }
}

// A file of every mime folder that has it, in the folders' order.
std::vector<std::string> ReadEach(const char* name) {
    std::vector<std::string> texts;
    for (const std::string& folder : MimeFolders())
        if (std::optional<std::string> text = ReadMimeFile(folder + "/" + name)) texts.push_back(std::move(*text));
    return texts;
}

const std::vector<FolderGlobs>& AllGlobs() {
    static const std::vector<FolderGlobs> globs = [] {
        std::vector<FolderGlobs> folders;
        for (const std::string& text : ReadEach("globs2")) {
            FolderGlobs& f = folders.emplace_back();
            // A type's pattern written twice (once case-sensitive, once not) counts once, as its
            // first line says: the database's cache keeps only that one.
            std::set<std::pair<std::string, std::string>> seen;
            // WEIGHT:TYPE:PATTERN[:FLAGS]
            for (const std::string& line : SplitLines(text)) {
                const size_t c1 = line.find(':');
                const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
                if (c2 == std::string::npos) continue;
                const size_t c3 = line.find(':', c2 + 1);
                Glob g{line.substr(c1 + 1, c2 - c1 - 1), line.substr(c2 + 1, c3 == std::string::npos ? c3 : c3 - c2 - 1),
                       std::atoi(line.c_str()), false};
                if (c3 != std::string::npos) {
                    const std::string flags = "," + line.substr(c3 + 1) + ",";
                    g.caseSensitive = flags.find(",cs,") != std::string::npos;
                }
                if (g.pattern.empty() || g.pattern == "__NOGLOBS__" || !seen.emplace(g.type, g.pattern).second) continue;
                if (!g.caseSensitive) g.pattern = LowerCaseUtf8(g.pattern);
                const bool wild = g.pattern.find_first_of("*?[") != std::string::npos;
                if (!wild) {
                    f.literals.push_back(std::move(g));
                } else if (g.pattern[0] == '*' && g.pattern.size() > 1 &&
                           g.pattern.find_first_of("*?[", 1) == std::string::npos) {
                    g.pattern.erase(0, 1);
                    f.suffixes.push_back(std::move(g));
                } else {
                    f.others.push_back(std::move(g));
                }
            }
        }
        return folders;
    }();
    return globs;
}

// Length in UTF-16 code units, which is how the patterns' lengths are compared.
size_t Utf16Length(std::string_view text) {
    size_t n = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        n += (b & 0xC0) != 0x80;
        n += b >= 0xF0;
    }
    return n;
}

// The best matches so far: the highest weight, then the longest pattern; ties all kept.
class GlobMatches {
public:
    void Add(const std::string& type, int weight, size_t patternLength) {
        if (all_.count(type)) return;
        if (weight < weight_) {
            all_.insert(type);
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
        if (best_.insert(type).second) all_.insert(type);
    }
    bool Empty() const { return best_.empty(); }
    // The first of the best by name, so that the answer does not depend on the files' order.
    std::optional<std::string> First() const {
        return best_.empty() ? std::nullopt : std::optional<std::string>(*best_.begin());
    }

private:
    int weight_ = 0;
    size_t patternLength_ = 0;
    std::set<std::string> best_, all_;
};

// The "*SUFFIX" globs of the longest suffix of name, shorter than name, that any of them takes.
void MatchSuffixes(const FolderGlobs& f, const std::string& name, bool caseSensitivePass, GlobMatches& matches) {
    size_t longest = 0;
    for (const Glob& g : f.suffixes)
        if ((caseSensitivePass || !g.caseSensitive) && g.pattern.size() < name.size() && g.pattern.size() > longest &&
            name.compare(name.size() - g.pattern.size(), g.pattern.size(), g.pattern) == 0)
            longest = g.pattern.size();
    if (longest == 0) return;
    for (const Glob& g : f.suffixes)
        if ((caseSensitivePass || !g.caseSensitive) && g.pattern.size() == longest &&
            name.compare(name.size() - longest, longest, g.pattern) == 0)
            matches.Add(g.type, g.weight, 1 + Utf16Length(g.pattern));
}

using Table = std::unordered_map<std::string, std::string>;

// "KEY VALUE" or "KEY:VALUE" lines of every folder's file; the first folder's value wins.
Table ReadTable(const char* file, char separator) {
    Table table;
    for (const std::string& text : ReadEach(file))
        for (const std::string& line : SplitLines(text)) {
            const size_t cut = line.find(separator);
            if (cut != std::string::npos) table.emplace(line.substr(0, cut), line.substr(cut + 1));
        }
    return table;
}

struct TypeNames {
    std::set<std::string, std::less<>> types;
    Table aliases;
};

const TypeNames& Names() {
    static const TypeNames names = [] {
        TypeNames n;
        for (const std::string& text : ReadEach("types"))
            for (std::string& line : SplitLines(text)) n.types.insert(std::move(line));
        n.aliases = ReadTable("aliases", ' ');
        return n;
    }();
    return names;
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
            const unsigned long c = std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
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

// The user's languages, as "ll_CC" or "ll" (or "C"), most wanted first.
const std::vector<std::string>& Languages() {
    static const std::vector<std::string> languages = [] {
        std::vector<std::string> out;
        std::string list;
        if (const char* language = std::getenv("LANGUAGE"); language && *language) {
            list = language;
        } else {
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
                if (const char* value = std::getenv(name); value && *value) {
                    list = value;
                    break;
                }
        }
        size_t at = 0;
        while (at < list.size()) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            std::string one = list.substr(at, end - at);
            one = one.substr(0, one.find_first_of(".@"));
            if (one == "POSIX") one = "C";
            if (!one.empty()) out.push_back(one);
            at = end + 1;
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
    GlobMatches matches;
    for (const FolderGlobs& f : AllGlobs()) {
        for (const Glob& g : f.literals)
            if ((g.caseSensitive ? name : lower) == g.pattern) matches.Add(g.type, g.weight, Utf16Length(g.pattern));
        MatchSuffixes(f, lower, false, matches);
        if (matches.Empty()) MatchSuffixes(f, name, true, matches);
        if (!matches.Empty()) continue;
        for (const Glob& g : f.others)
            if (::fnmatch(g.pattern.c_str(), (g.caseSensitive ? name : lower).c_str(), 0) == 0)
                matches.Add(g.type, g.weight, Utf16Length(g.pattern));
    }
    return matches.First();
}

std::optional<std::string> MimeTypeNamed(std::string_view name) {
    const TypeNames& names = Names();
    const std::string key(name);
    const auto alias = names.aliases.find(key);
    const std::string& type = alias == names.aliases.end() ? key : alias->second;
    if (!names.types.count(type)) return std::nullopt;
    return type;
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
    static const Table icons = ReadTable("generic-icons", ':');
    if (const auto it = icons.find(type); it != icons.end() && !it->second.empty()) return it->second;
    return type.substr(0, type.find('/')) + "-x-generic";
}

}  // namespace skiffrail
