// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qt>

#include "core/columns.h"

namespace skiffrail {

// A column's or a panel's alignment as Qt aligns text: that side, centred in the height.
Qt::Alignment QtAlignment(Alignment a);

// The alignment a label shows, back as a column alignment (left unless right or centred).
Alignment AlignmentOfQt(Qt::Alignment a);

}  // namespace skiffrail
