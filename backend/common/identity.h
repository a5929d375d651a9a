// The application's identity, fixed at build time.
#pragma once

namespace oq {

inline constexpr const char* kProductName = "Orvo Quirn";
inline constexpr const char* kIdentifier = "digital.orvo.quirn";

// CMake's project version, the only place it is stated (package.json must agree: the
// configuration checks). Generated from common/version.cpp.in into an object of its
// own that each program links, so a test build can link the same program under
// another version.
extern const char kVersion[];  // "0.1.3"
extern const int kVersionMajor, kVersionMinor, kVersionPatch;

}  // namespace oq
