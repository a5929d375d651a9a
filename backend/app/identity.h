// The application's identity, fixed at build time.
#pragma once

namespace oq {

inline constexpr const char* kProductName = "Orvo Quirn";
inline constexpr const char* kVersion = "0.1.3";
inline constexpr const char* kIdentifier = "digital.orvo.quirn";

}  // namespace oq
