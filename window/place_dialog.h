// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace skiffrail {

// Where a dialog of size dialog goes over a main window with bounds main (screen coordinates):
// centred, never at a negative top or left. Halves round toward zero.
QPoint PlacedPosition(const QRect& main, const QSize& dialog);

// Moves dialog over the main window by PlacedPosition.
void PlaceDialog(QWidget* main, QWidget* dialog);

}  // namespace skiffrail
