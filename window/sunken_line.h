// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QFrame;
class QWidget;

namespace skiffrail {

// A sunken horizontal line (a bevel) named name; the caller gives it its place and height.
QFrame* SunkenLine(QWidget* parent, const char* name);

}  // namespace skiffrail
