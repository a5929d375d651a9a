// Text and path helpers shared by the backend: UTF-8 checking and lossy conversion of
// file-system names, locale-independent Unicode lower-casing for the note order,
// the wording of operating-system errors, and path components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oq {

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF). Runs through ASCII eight bytes at a time.
bool utf8_valid(std::string_view s);

// `s` with every ill-formed sequence replaced by U+FFFD, one replacement per maximal
// ill-formed subpart (the usual lossy conversion).
std::string utf8_lossy(std::string_view s);

// Full Unicode lower-casing of well-formed UTF-8, independent of the locale:
// the simple mappings, U+0130 to "i̇", and Σ to ς at the end of a word.
std::string unicode_lower(std::string_view utf8);

// The system's message for `err`, a blank, and "(os error N)":
// "No such file or directory (os error 2)".
std::string os_error_text(int err);

// The last component of a path, trailing "/" and "." ignored; none for "", "/" or a
// path that ends in "..".
std::optional<std::string> last_component(std::string_view path);

// True when `path` is `folder` itself or lies below it, compared by whole components
// of the text as given (no links resolved, no ".." folded): "/a/b" is within "/a" and
// "/a/", "/ab" is not; every absolute path is within "/". An empty folder holds nothing.
bool path_within(std::string_view path, std::string_view folder);

inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

}  // namespace oq
