// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/settings_records.h"

namespace skiffrail {

enum class Alignment { Left, Right, Center };

struct ColumnInfo {
    std::string_view Caption;
    int32_t Tag;
    Alignment Align;
    int32_t VisibleBit;  // bit in VisibleColumns; Name's bit 1 is never consulted
    int32_t TUserSettings::*Width;
    int32_t FirstRunWidth;
};

inline constexpr int kColumnCount = 10;

inline constexpr std::array<ColumnInfo, kColumnCount> Columns{{
    {"Name", 2001, Alignment::Left, 1, &TUserSettings::ColumnWidthForName, 150},
    {"Type", 2002, Alignment::Left, 2, &TUserSettings::ColumnWidthForType, 100},
    {"Mod. Date", 2003, Alignment::Left, 4, &TUserSettings::ColumnWidthForDate, 80},
    {"Size", 2004, Alignment::Right, 8, &TUserSettings::ColumnWidthForOriginalSize, 70},
    {"Compressed", 2005, Alignment::Right, 16, &TUserSettings::ColumnWidthForCompressedSize, 70},
    {"%", 2006, Alignment::Right, 32, &TUserSettings::ColumnWidthForRatio, 50},
    {"Attributes", 2007, Alignment::Left, 64, &TUserSettings::ColumnWidthForAttributes, 60},
    {"#", 2008, Alignment::Right, 128, &TUserSettings::ColumnWidthForPosition, 40},
    {"CRC", 2009, Alignment::Right, 256, &TUserSettings::ColumnWidthForCRC, 50},
    {"Comment", 2010, Alignment::Left, 512, &TUserSettings::ColumnWidthForComment, 50},
}};

// The captions alone, by which a sort finds a column's index; never translated.
inline constexpr std::array<std::string_view, kColumnCount> ColumnCaptions = [] {
    std::array<std::string_view, kColumnCount> captions{};
    for (int i = 0; i < kColumnCount; ++i) captions[i] = Columns[i].Caption;
    return captions;
}();

constexpr int ColumnIndexOfTag(int32_t tag) { return tag - 2001; }

// Index of the column with this caption, or -1.
int ColumnIndexOfCaption(std::string_view caption);

// Whether column index is shown under a VisibleColumns value; Name is always shown.
bool ColumnVisible(int index, int32_t visibleColumns);

}  // namespace skiffrail
