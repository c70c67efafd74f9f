#include "list/status_texts.h"

#include "readers/field_texts.h"

namespace skiffrail {

std::string TotalsText(int32_t totalEntries, int32_t totalBytes) {
    std::string text = "Total: ";
    if (totalEntries > 0) {
        text += std::to_string(totalEntries) + " file";
        if (totalEntries > 1) text += "s";
        text += ", ";
    }
    if (totalBytes > 0) text += GroupDigits(totalBytes) + " bytes";
    return text;
}

}  // namespace skiffrail
