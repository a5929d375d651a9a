// Base64 for binary replies (data: URLs).
#pragma once

#include <string>
#include <string_view>

namespace oq {

// RFC 4648 Base64 with "+", "/" and "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace oq
