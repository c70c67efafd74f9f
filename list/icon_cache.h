// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

#include <string>
#include <vector>

namespace skiffrail {

// Images of one square size, addressed by index, as the list and its menus show them.
class ImageList {
public:
    explicit ImageList(int size) : size_(size) {}
    int Size() const { return size_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // Appends the image, drawn at the list's size; returns its index.
    int Add(const QImage& image);
    const QImage& Image(int index) const { return images_.at(static_cast<size_t>(index)); }
    void Delete(int index);

private:
    int size_;
    std::vector<QImage> images_;
};

// The list's small and large images; 0 and 1 are the sort marks, member icons follow at the
// same index in both.
extern ImageList Icon16List;
extern ImageList Icon32List;

// The most icon locations the cache holds, the two fixed slots included. A name whose location
// is new once the cache is full gets no icon (-1).
inline constexpr int kIconCacheRoom = 1024;

// Index of the icon of a name in both lists, extracting it once per distinct location; -1 when
// the location names no icon (no ",") or the cache is full. Window thread only.
int GetIconIndex(ImageList& small, ImageList& large, const std::string& name);

// Empties the cache down to its two fixed slots and deletes images 2 and up from both lists.
void ResetIconCache(ImageList& small, ImageList& large);

// The icon at a location's file and index: an image file (.png, .svg, .ico, .xpm), an icon of
// the theme by name, or for SHELL32.DLL the generic file icon. A null icon when there is none.
QIcon ExtractIcon(const std::string& file, int index);

}  // namespace skiffrail
