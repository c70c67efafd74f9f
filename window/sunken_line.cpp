// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/sunken_line.h"

#include <QFrame>

namespace skiffrail {

QFrame* SunkenLine(QWidget* parent, const char* name) {
    // With a parent, Qt deletes the frame together with it; with a null parent, the caller owns
    // it.
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

}  // namespace skiffrail
