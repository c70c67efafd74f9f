// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace skiffrail {

// Bit helpers with which the settings are applied to the window and captured from it.
constexpr bool HasFlag(int32_t mask, int32_t value) { return (value & mask) > 0; }

constexpr int32_t AddFlagIf(int32_t mask, int32_t value, bool on) { return on ? (value | mask) : value; }

constexpr int32_t PickIf(int32_t onValue, int32_t offValue, bool on) { return on ? onValue : offValue; }

}  // namespace skiffrail
