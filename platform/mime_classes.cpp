#include "platform/mime_classes.h"

#include <QMimeDatabase>

#include <cstdlib>
#include <cstring>

#include "platform/reg_file.h"

namespace skiffrail {

namespace {

bool MimeOff() {
    const char* off = std::getenv("SKIFFRAIL_NO_MIME");
    return off && std::strcmp(off, "1") == 0;
}

}  // namespace

std::optional<std::string> MimeDefaultValue(const std::string& key) {
    if (MimeOff() || key.empty()) return std::nullopt;
    const QMimeDatabase db;
    if (key[0] == '.') {
        // Only a plain extension: the database would take "/" as a folder.
        if (key.size() < 2 || key.find_first_of("/\\") != std::string::npos) return std::nullopt;
        const QList<QMimeType> types = db.mimeTypesForFileName(QString::fromStdString("a" + key));
        if (types.isEmpty()) return std::nullopt;
        return types.first().name().toStdString();
    }
    const size_t cut = key.find('\\');
    const std::string folded = FoldName(key);
    const QMimeType type = db.mimeTypeForName(QString::fromStdString(folded.substr(0, cut)));
    if (!type.isValid() || folded.find('/') >= cut) return std::nullopt;
    if (cut == std::string::npos) return type.comment().toStdString();
    if (folded.substr(cut) == "\\defaulticon") return type.genericIconName().toStdString() + ",0";
    return std::nullopt;
}

}  // namespace skiffrail
