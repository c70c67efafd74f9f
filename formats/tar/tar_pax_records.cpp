// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/tar/tar_pax_records.h"

#include <cstdint>

namespace skiffrail::tar {

namespace {

// Decimal digits, as many leading zeros as a writer likes; nothing past 64 bits.
std::optional<uint64_t> DecimalValue(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A pax time: seconds, perhaps negative, perhaps with a fraction (dropped, rounding down).
std::optional<int64_t> PaxTime(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    const size_t dot = text.find('.');
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    const auto seconds = DecimalValue(text.substr(0, dot));
    if (!seconds || *seconds > static_cast<uint64_t>(INT64_MAX) - 1) return std::nullopt;
    const bool hasFraction = fraction.find_first_not_of('0') != std::string_view::npos;
    const auto s = static_cast<int64_t>(*seconds);
    return negative ? -s - (hasFraction ? 1 : 0) : s;
}

struct PaxRecord {
    std::string_view key, value;
    size_t valueAt;  // in the header's data
};

// The record that begins at `at` in data, moving `at` past it; nothing when it does not add up.
std::optional<PaxRecord> NextRecord(std::string_view data, size_t& at) {
    const size_t space = data.find(' ', at);
    if (space == std::string_view::npos) return std::nullopt;
    const auto length = DecimalValue(data.substr(at, space - at));
    if (!length || *length > data.size() - at || at + *length <= space + 1 || data[at + *length - 1] != '\n')
        return std::nullopt;
    const std::string_view record = data.substr(space + 1, at + *length - 1 - (space + 1));
    const size_t equals = record.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    at += *length;
    return PaxRecord{record.substr(0, equals), record.substr(equals + 1), space + 1 + equals + 1};
}

// The values that are each member's own: its names and sizes.
void TakeMemberValue(const PaxRecord& r, uint64_t valueAt, PaxValues& values) {
    if (r.key == "path") {
        values.path = std::string(r.value);
    } else if (r.key == "linkpath") {
        values.linkPath = std::string(r.value);
        values.linkAt = valueAt;
    } else if (r.key == "size") {
        if (auto s = DecimalValue(r.value)) values.size = s;
    } else if (r.key == "GNU.sparse.name") {
        values.sparseName = std::string(r.value);
    } else if (r.key == "GNU.sparse.realsize" || r.key == "GNU.sparse.size") {
        if (auto s = DecimalValue(r.value)) values.sparseSize = s;
    }
}

}  // namespace

bool TakePaxRecords(std::string_view data, uint64_t dataAt, PaxValues& values, bool global) {
    // Zeros may follow the last record.
    for (size_t at = 0; at < data.size() && data[at] != 0;) {
        const std::optional<PaxRecord> r = NextRecord(data, at);
        if (!r) return false;
        if (r->key == "hdrcharset") {
            values.binaryNames = r->value == "BINARY";
        } else if (r->key == "mtime") {
            if (auto t = PaxTime(r->value)) values.mtime = t;
        } else if (!global) {
            TakeMemberValue(*r, dataAt + r->valueAt, values);
        }
    }
    return true;
}

}  // namespace skiffrail::tar
