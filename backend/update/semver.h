// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence:
// numbers compare numerically, a pre-release sorts before its release, pre-release
// identifiers compare one by one (numeric below alphanumeric), build metadata is ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oq {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;  // empty for a release
};

// A strict parse; one leading "v" is accepted ("v0.1.4"). Nothing for anything else
// (missing parts, leading zeros, empty identifiers, stray characters).
std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0 or >0 as `a` has lower, equal or higher precedence than `b`.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace oq
