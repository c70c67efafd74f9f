// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/sort_marks.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "list/icon_cache.h"

namespace skiffrail {

namespace {

// A small grey triangle, pointing up for ascending and down for descending.
QImage Mark(int size, bool up) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the triangle is drawn.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 96, 96));
    // The points lie on a 16-unit grid: size 32 makes s 2, and the upward tip (8, 5) lands at (16,
    // 10).
    const qreal s = size / 16.0;
    QPolygonF triangle;
    if (up)
        triangle << QPointF(8 * s, 5 * s) << QPointF(12 * s, 11 * s) << QPointF(4 * s, 11 * s);
    else
        triangle << QPointF(4 * s, 5 * s) << QPointF(12 * s, 5 * s) << QPointF(8 * s, 11 * s);
    p.drawPolygon(triangle);
    return image;
}

}  // namespace

void AddSortMarks() {
    // One filled list stops both, so the marks are added only where they land at 0 and 1.
    if (Icon16List.Count() != 0 || Icon32List.Count() != 0) return;
    for (ImageList* list : {&Icon16List, &Icon32List}) {
        list->Add(Mark(list->Size(), true));
        list->Add(Mark(list->Size(), false));
    }
}

}  // namespace skiffrail
