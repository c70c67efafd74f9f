// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/dos_date_time.h"

#include <climits>
#include <ctime>

namespace skiffrail {

namespace {

// Turns DOS stamps, POSIX times and FILETIME ticks into one kind of value: days since 1899-12-30,
// with the time of day as a fraction. The fields of a DOS stamp are checked and used as they
// stand, while the other two go through localtime_r and so depend on the time zone in force.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(int year, unsigned month) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 (Howard Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 has y 1969, era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The date-time value of a calendar date and time of day.
double OleDateTime(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
    return static_cast<double>(OleDays(year, month, day)) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// The date-time value of a POSIX time as the local date and time; 0 when it has none.
double LocalDateTime(std::time_t t) {
    std::tm tm{};
    // Adding 1900 to a greater tm_year would overflow int.
    if (!::localtime_r(&t, &tm) || tm.tm_year > INT_MAX - 1900) return 0.0;
    return OleDateTime(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                       static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                       static_cast<unsigned>(tm.tm_sec));
}

}  // namespace

int64_t OleDays(int year, unsigned month, unsigned day) {
    // 1970-01-01 gives 25569.
    return DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
}

double DosDateTime(uint32_t stamp) {
    const int year = static_cast<int>((stamp & 0xFE000000u) >> 25) + 1980;
    const unsigned month = (stamp & 0x01E00000u) >> 21;
    const unsigned day = (stamp & 0x001F0000u) >> 16;
    const unsigned hour = (stamp & 0x0000F800u) >> 11;
    const unsigned minute = (stamp & 0x000007E0u) >> 5;
    const unsigned second = (stamp & 0x0000001Fu) * 2;
    // The month is checked before DaysInMonth, which uses month - 1 as an index; the four-bit
    // field can hold 0 and 13 to 15.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return 0.0;
    return OleDateTime(year, month, day, hour, minute, second);
}

double UnixDateTime(int64_t seconds) { return LocalDateTime(static_cast<std::time_t>(seconds)); }

double FileTimeDateTime(uint64_t ticks) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    // Dividing while still unsigned leaves a number that fits int64_t for every tick count.
    return LocalDateTime(static_cast<std::time_t>(static_cast<int64_t>(ticks / 10000000) - kSecondsFrom1601To1970));
}

}  // namespace skiffrail
