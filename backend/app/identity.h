// The application's identity, fixed at build time.
#pragma once

namespace oq {

inline constexpr const char* kProductName = "Orvo Quirn";
extern const char kVersion[];  // CMake's project version (app/version.cpp.in)
inline constexpr const char* kIdentifier = "digital.orvo.quirn";

}  // namespace oq
