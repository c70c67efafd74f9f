#pragma once

#include <string>

namespace skiffrail {

// The type name of a member name, from the file classes its extension belongs to. Safe to call
// from the worker thread.
std::string GetFileTypeName(const std::string& name);

}  // namespace skiffrail
