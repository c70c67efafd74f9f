// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace skiffrail {

// Puts the two fixed images into empty Icon16List and Icon32List: 0 the ascending mark, 1 the
// descending mark (never shown in the 32-pixel list, where they keep the indices equal). Must
// run before the first icon lookup; lists that hold images already are left alone.
void AddSortMarks();

}  // namespace skiffrail
