#pragma once

#include <string>

namespace skiffrail {

// Puts "http://" before an address that begins with "www." (any case).
std::string NormaliseAddress(const std::string& text);

}  // namespace skiffrail
