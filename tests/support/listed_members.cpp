// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/listed_members.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/lister_run.h"
#include "support/temp_dir.h"

namespace skiffrail::test {

// Turns the printed table of skiffrail-list into Member values that tests can compare.
// ListedMembers runs the lister through RunLister, cuts its output with Lines, splits each row at
// tabs, then undoes the escapes and reorders the date. This operator lets GoogleTest print a
// Member readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Member& m) {
    return out << "{" << m.name << " | " << m.size << " | " << m.compressed << " | " << m.crc << " | " << m.date
               << " | " << m.comment << "}";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {

std::string Ungrouped(std::string digits) {
    std::erase(digits, ' ');
    return digits;
}

// A cell of skiffrail-list as the member holds it: the lister writes "\\" for a backslash and
// escapes for control characters.
std::string Unescaped(const std::string& cell) {
    std::string out;
    for (size_t i = 0; i < cell.size(); ++i) {
        // A backslash that ends the cell has nothing to escape and is kept.
        if (cell[i] != '\\' || i + 1 == cell.size()) {
            out += cell[i];
            continue;
        }
        const char c = cell[++i];
        // Two hex digits must follow the x: \x1b becomes the single byte 0x1B.
        if (c == 'x' && i + 2 < cell.size()) {
            out += static_cast<char>(std::stoi(cell.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
        }
    }
    return out;
}

}  // namespace

// The rows of skiffrail-list in the C locale: "MM/DD/YY" and, unless midnight, " HH:MM:SS".
std::vector<Member> ListedMembers(const std::string& archive, std::string* err) {
    const ListerRun run = RunLister(ShellQuote(archive), "LC_ALL=C");
    *err = run.err;
    EXPECT_EQ(run.status, 0) << *err;
    std::vector<Member> members;
    const auto lines = Lines(run.out);
    // Starts at 1 because the first line of the output is not a member.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells;
        std::istringstream row(lines[i]);
        // Splitting comes before unescaping, so an escaped tab inside a name does not start a new
        // cell.
        for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(Unescaped(cell));
        // getline yields no cell for an empty end of row; resizing keeps the indexes up to 9
        // valid.
        cells.resize(10);
        const std::string& d = cells[2];
        // 03/09/24 10:20:30 becomes 24-03-09 10:20:30, and without a time 00:00:00 is added. A
        // cell under 8 characters is kept as it is before the time.
        std::string date = d.size() >= 8 ? d.substr(6, 2) + "-" + d.substr(0, 2) + "-" + d.substr(3, 2) : d;
        date += d.size() > 8 ? d.substr(8) : " 00:00:00";
        members.push_back({cells[0], Ungrouped(cells[3]), Ungrouped(cells[4]), cells[8], date, cells[9]});
    }
    return members;
}

}  // namespace skiffrail::test
