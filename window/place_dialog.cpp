// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/place_dialog.h"

#include <QWidget>

namespace skiffrail {

QPoint PlacedPosition(const QRect& main, const QSize& dialog) {
    int top = main.top() + (main.height() - dialog.height()) / 2;
    int left = main.left() + (main.width() - dialog.width()) / 2;
    if (top < 0) top = 0;
    // A wider dialog can go negative: main left 0, width 400, dialog width 600 gives -100, raised
    // to 0.
    if (left < 0) left = 0;
    return {left, top};
}

void PlaceDialog(QWidget* main, QWidget* dialog) {
    // Must come first, as the centring below reads the resulting size.
    dialog->adjustSize();
    const QRect bounds(main->pos(), main->size());
    dialog->move(PlacedPosition(bounds, dialog->size()));
}

}  // namespace skiffrail
