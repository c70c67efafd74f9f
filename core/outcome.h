#pragma once

#include <cstdint>
#include <string>

namespace skiffrail {

// "Done" for 0, "Aborted" for 1, the failure text for 3, empty for the closing code 2 (the
// window closes instead).
std::string OutcomeText(int32_t outcome);

}  // namespace skiffrail
