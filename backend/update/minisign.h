// Minisign signatures, checked with libsodium.
//
// Accepted is the form minisign writes by default: an Ed25519 signature over the
// BLAKE2b-512 hash of the file (algorithm "ED"), made by the key whose id it names,
// with a trusted comment whose own (global) signature covers the file signature and
// the comment. The legacy form over the unhashed file ("Ed") is refused, as
// `minisign -V -H` refuses it; so is anything malformed or truncated.
//
// Keys and signatures come as the text of their files ("untrusted comment: …" first),
// or as that text in Base64 (how the build configuration and release manifests carry
// them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    std::array<std::uint8_t, 2> algorithm{};
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Ok only when `signature` is a prehashed signature of `data` by `key` with a valid
// trusted comment.
Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view data);

// Both parses and the check in one.
Result<void> verify_minisign(std::string_view public_key_text, std::string_view signature_text, std::string_view data);

// A key id as minisign prints it ("F13AC5B9C3995B43").
std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& id);

}  // namespace oq
