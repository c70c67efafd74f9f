// SPDX-License-Identifier: GPL-3.0-or-later
#include "list/icon_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <cstdlib>

#include "list/file_types.h"

namespace skiffrail {

ImageList Icon16List(16);
ImageList Icon32List(32);

namespace {

// Slot k names the location of image k of both lists; slots 0 and 1 belong to the fixed images.
std::vector<std::string> g_slots(2);

QImage Draw(const QIcon& icon, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!icon.isNull()) {
        // Scaled to fill the image, as the shell delivers an icon at the size asked for.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, size, size), icon.pixmap(size, size));
    }
    return image;
}

// A sheet with a folded corner, for a system whose icon theme has no generic file icon.
QIcon PaintedFileIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0, fold = 4 * s;
        QPainterPath sheet;
        sheet.moveTo(2.5 * s, 0.5 * s);
        sheet.lineTo(size - 2.5 * s - fold, 0.5 * s);
        sheet.lineTo(size - 2.5 * s, 0.5 * s + fold);
        sheet.lineTo(size - 2.5 * s, size - 0.5 * s);
        sheet.lineTo(2.5 * s, size - 0.5 * s);
        sheet.closeSubpath();
        p.setPen(QPen(QColor(96, 96, 96), s));
        p.setBrush(Qt::white);
        p.drawPath(sheet);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Without a desktop session Qt knows neither the icon folders nor a theme; take the freedesktop
// folders and the theme this program installs, so that icons still come from the system.
void EnsureIconTheme() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    // Outside a desktop session Qt names no theme, or only the bare fallback "hicolor", which
    // holds no file-type icons.
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != "hicolor") return;
    QStringList paths = QIcon::themeSearchPaths();
    paths << QDir::homePath() + "/.icons";
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths << dir + "/icons";
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName("Adwaita");
    QIcon::setFallbackThemeName("hicolor");
}

QIcon GenericFileIcon() {
    const QIcon themed = QIcon::fromTheme("text-x-generic");
    return themed.isNull() ? PaintedFileIcon() : themed;
}

}  // namespace

int ImageList::Add(const QImage& image) {
    images_.push_back(image.size() == QSize(size_, size_) ? image : image.scaled(size_, size_));
    return Count() - 1;
}

void ImageList::Delete(int index) { images_.erase(images_.begin() + index); }

QIcon ExtractIcon(const std::string& file, int /*index: one icon per image file or theme name*/) {
    EnsureIconTheme();
    const QString path = QString::fromStdString(file);
    if (path.compare("SHELL32.DLL", Qt::CaseInsensitive) == 0) return GenericFileIcon();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "png" || suffix == "svg" || suffix == "ico" || suffix == "xpm")
        return QFileInfo(path).isFile() ? QIcon(path) : QIcon();
    if (!path.isEmpty() && !path.contains('/') && QIcon::hasThemeIcon(path)) return QIcon::fromTheme(path);
    return {};
}

int GetIconIndex(ImageList& small, ImageList& large, const std::string& name) {
    const std::string location = GetIconLocation(name);
    for (size_t k = 2; k < g_slots.size(); ++k)
        if (g_slots[k] == location) return static_cast<int>(k);
    const size_t comma = location.find(',');
    if (comma == std::string::npos) return -1;
    if (g_slots.size() >= static_cast<size_t>(kIconCacheRoom)) return -1;

    // An index that is not a decimal number reads as 0.
    const int index = static_cast<int>(std::strtol(location.c_str() + comma + 1, nullptr, 10));
    const QIcon icon = ExtractIcon(location.substr(0, comma), index);
    const int at = small.Add(Draw(icon, small.Size()));
    g_slots.push_back(location);
    large.Add(Draw(icon, large.Size()));
    return at;
}

void ResetIconCache(ImageList& small, ImageList& large) {
    g_slots.resize(2);
    for (int i = small.Count() - 1; i >= 2; --i) small.Delete(i);
    for (int i = large.Count() - 1; i >= 2; --i) large.Delete(i);
}

}  // namespace skiffrail
