// Fast JSON text building for large replies (the note list runs to tens of MB):
// strings are escaped the usual compact way ("\n", "\"", "\u001f"), other text is
// copied through untouched.
#pragma once

#include <string>
#include <string_view>

namespace oq {

// Appends `s` (UTF-8) as a quoted JSON string.
void append_json_string(std::string& out, std::string_view s);

// `s` as a quoted JSON string.
std::string json_string(std::string_view s);

}  // namespace oq
