// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace skiffrail {

// The OLE Automation date of a DOS stamp whose upper 16 bits are the date and lower 16 bits the
// time. A stamp that is no real calendar date and time of day (month 0, 31 April, hour 25,
// seconds field above 29, ...) gives 0, which the date-time text shows as no date.
double DosDateTime(uint32_t stamp);

// The OLE Automation date of a POSIX time (seconds since 1970 UTC) as the local date and time;
// 0 for a time the calendar cannot hold.
double UnixDateTime(int64_t seconds);

// The OLE Automation date of a Windows FILETIME (100-nanosecond ticks since 1601 UTC) as the
// local date and time, to the second.
double FileTimeDateTime(uint64_t ticks);

// Days from 1899-12-30 to a proleptic Gregorian date.
int64_t OleDays(int year, unsigned month, unsigned day);

}  // namespace skiffrail
