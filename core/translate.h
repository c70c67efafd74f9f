// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail {

// The translation hook for status texts, outcome texts and dialog titles. There are no
// translation tables: the text comes back unchanged.
std::string TranslateText(const std::string& text);

}  // namespace skiffrail
