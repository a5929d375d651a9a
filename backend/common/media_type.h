// Media types by file extension, for the interface files the front doors serve and
// for the assets a note shows.
#pragma once

#include <string_view>

namespace oq {

inline constexpr std::string_view kOctetStream = "application/octet-stream";

// The media type (with "; charset=utf-8" for text) of the last component of `path`,
// by its extension compared after ASCII lower-casing; kOctetStream for an unknown
// extension or none (a name that only starts with a dot has none).
std::string_view media_type_for(std::string_view path);

}  // namespace oq
