// Note and asset access beyond the scan: read one note, save one note, and fetch a
// file that a note refers to as a data: URL the web view can show.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// The file's whole text; "stream did not contain valid UTF-8" for other bytes.
Result<std::string> read_note(const std::string& abs_path);

// Saves `content` at exactly `abs_path`, replacing the file atomically (see
// replace_file). A missing parent folder fails and creates nothing.
Result<void> write_note(const std::string& abs_path, const std::string& content);

// Resolves `target` (absolute, or relative to the vault folder), or, when no such
// file exists, searches the vault for a regular file with the target's last name
// ("_assets" folders are searched, other ignored folders are not). The file must lie
// inside the vault once links and ".." are resolved: a note's reference never reads
// a file elsewhere. Returns "data:<type>;base64,<bytes>".
Result<std::string> read_asset(const std::string& vault_path, const std::string& target);

// "image/png" and friends by extension, case-insensitively; otherwise
// "application/octet-stream".
std::string media_type_for(std::string_view file_name);

// RFC 4648 Base64 with "+", "/" and "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace oq
