// Note and asset access beyond the scan: read one note, save one note, and fetch a
// file that a note refers to as a data: URL the web view can show.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// The file's whole text; "stream did not contain valid UTF-8" for other bytes. Only a
// regular file up to 64 MB is read (never blocking on a FIFO or reading a device).
Result<std::string> read_note(const std::string& abs_path);

// Saves `content` at exactly `abs_path`, replacing the file atomically (see
// replace_file). A missing parent folder fails and creates nothing.
Result<void> write_note(const std::string& abs_path, const std::string& content);

// Resolves `target` (absolute, or relative to the vault folder), or, when no such
// file exists, looks the target's last name up among the vault's regular files
// ("_assets" folders are searched, other ignored folders are not; the first file the
// walk meets wins). The file is opened beneath the vault folder, so links and ".."
// never lead out, whatever changes meanwhile: a note's reference never reads a file
// elsewhere. Only regular files up to 64 MB are read. Returns
// "data:<type>;base64,<bytes>".
Result<std::string> read_asset(const std::string& vault_path, const std::string& target);

// Drops the name index of read_asset's search; the next search walks the vault again.
// Called on every vault load.
void forget_asset_names();

}  // namespace oq
