// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/translate.h"

namespace skiffrail {

std::string TranslateText(const std::string& text) { return text; }

}  // namespace skiffrail
