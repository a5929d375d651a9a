// Putting a verified update in place: safe unpacking of the update archive and the
// atomic replacement of the application's executable.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// Unpacks a tar or zip archive (gzip, bzip2, xz or zstd compressed, or not) into the
// existing folder `dir`. Only regular files and folders are accepted; an absolute entry,
// an entry with a ".." component, a link or a special file stops the unpacking with
// an error, and nothing is ever written outside `dir`.
Result<void> unpack_archive(std::string_view archive, const std::string& dir);

// Whether an update could replace `executable`: its folder must let us create files.
// The error names the folder and the system's reason.
Result<void> check_install_folder(const std::string& executable);

// Replaces `executable` with the file of the same name in `archive`: unpacks into a
// fresh folder beside it, then renames the new file over the old one (keeping the old
// file's permissions), so that the executable is always either the old or the new one.
Result<void> install_update_archive(std::string_view archive, const std::string& executable);

}  // namespace oq
