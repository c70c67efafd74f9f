#include "core/outcome.h"

#include "core/listing_state.h"

namespace skiffrail {

std::string OutcomeText(int32_t outcome) {
    switch (outcome) {
        case kOutcomeDone: return "Done";
        case kOutcomeAborted: return "Aborted";
        case kOutcomeDamaged: return FileInfo.DamageText;
        default: return {};
    }
}

}  // namespace skiffrail
