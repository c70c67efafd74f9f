// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/qt_alignment.h"

namespace skiffrail {

Qt::Alignment QtAlignment(Alignment a) {
    switch (a) {
        case Alignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case Alignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        // Leaves the switch for the shared return, which also takes a value outside the
        // enumerators.
        case Alignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

Alignment AlignmentOfQt(Qt::Alignment a) {
    // Tests single flags, so the vertical part that QtAlignment adds does not matter here.
    if (a & Qt::AlignRight) return Alignment::Right;
    if (a & Qt::AlignHCenter) return Alignment::Center;
    return Alignment::Left;
}

}  // namespace skiffrail
