// Whole-file reads and atomic whole-file replacement, with errors worded as
// operating-system errors ("No such file or directory (os error 2)").
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// A path with a NUL byte inside cannot name a file: the system would read it only up
// to the NUL, that is, as another path. Every file operation refuses it first.
inline bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }
inline constexpr const char* kNulInPath = "file name contained an unexpected NUL byte";

// The file's bytes, read whole.
Result<std::string> read_file(const std::string& path);

// The file's text, read whole; fails with "stream did not contain valid UTF-8" when
// the bytes are not UTF-8.
Result<std::string> read_text_file(const std::string& path);

// Replaces the file at `path` with `bytes` so that a reader sees either the old or
// the new content, never a mix: the bytes go to a temporary file in the same folder,
// which is flushed to disk and renamed over the target. An existing file keeps its
// permission bits (and owner, where allowed); a new one gets 0666 less the umask.
// A symbolic link is followed, so its target is replaced and the link stays. A
// missing folder is an error (nothing is created); a read-only or directory target
// fails as writing it in place would.
Result<void> replace_file(const std::string& path, std::string_view bytes);


}  // namespace oq
