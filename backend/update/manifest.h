// The release manifest ("latest.json") and what it offers this installation.
//
//   {"version": "0.1.4", "notes": "…", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/orvo-quirn.tar.gz",
//                                   "signature": "<Base64 of the .minisig file>"}}}
//
// Pure: tests feed texts straight in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// What a newer release offers this platform.
struct UpdateOffer {
    std::string version;          // as the manifest writes it
    std::string current_version;  // the running application's
    std::string date;             // "pub_date", "" when absent
    std::string body;             // "notes", "" when absent
    std::string url;              // the archive, always https://
    std::string signature;        // the archive's minisign signature, as given
    std::string raw_json;         // the whole manifest, compact
};

// This build's platform key: operating system and processor ("linux-x86_64",
// "linux-aarch64", "darwin-aarch64", …).
std::string platform_key();

// Reads a manifest and answers the offer for `platform` when its version is newer than
// `current_version`, nothing when it is not newer or names no release for `platform`.
// An error when the text is not a usable manifest (not JSON, no valid "version", no
// "platforms" object, or a malformed entry for `platform`).
Result<std::optional<UpdateOffer>> offer_from_manifest(std::string_view text, std::string_view current_version,
                                                       std::string_view platform);

}  // namespace oq
