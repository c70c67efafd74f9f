/*
 * Turns an outcome number into its display text; an unknown number gives an empty text, as closing
 * does.
 */
#include "core/outcome.h"

#include "core/listing_state.h"

namespace skiffrail {

std::string OutcomeText(int32_t outcome) {
    switch (outcome) {
        case kOutcomeDone: return "Done";
        case kOutcomeAborted: return "Aborted";
        case kOutcomeFailed: return FileInfo.FailureText;
        default: return {};
    }
}

}  // namespace skiffrail
