/*
 * Parses minisign public keys and signatures and checks a signature against data held in memory.
 * Both parsers follow one path: file_text yields the plain text, lines_of cuts it, base64_bytes
 * decodes the lines that carry binary data, and a length check comes before the fields are copied
 * out at fixed offsets. Parsing settles the form only; the algorithm, the key id and both
 * signatures are judged in verify_minisign. The overload taking texts chains the two parsers and
 * that check, and passes on the first error.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace oq {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The trailing space counts: this length is where the comment's text begins, and the global
// signature covers that text without the prefix.
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
    // The static runs sodium_init once, even with several threads. It answers 0 the first time, 1
    // when already initialised and -1 on failure, hence ">= 0".
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Result<std::vector<std::uint8_t>> base64_bytes(std::string_view text) {
    // Four characters give three bytes, and the extra 3 leave room for an incomplete last group. A
    // 74-byte signature takes 100 characters, so the buffer has 78 bytes.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character and still reports
    // success. Comparing `end` with the end of the text is what refuses trailing characters.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return error("not valid Base64");
    out.resize(len);
    return out;
}

// The file's text: as given when it starts with the untrusted comment, otherwise decoded
// from Base64 (surrounding white space ignored).
Result<std::string> file_text(std::string_view text, const char* what) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return error(std::string(what) + " is empty");
    text.remove_prefix(first);
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
    // The two forms cannot be confused, as the space and colon of the prefix are not Base64
    // characters.
    if (text.starts_with(kUntrusted)) return std::string(text);
    auto decoded = base64_bytes(text);
    if (!decoded) return error(std::string(what) + " is neither minisign text nor its Base64");
    std::string s(decoded->begin(), decoded->end());
    if (!s.starts_with(kUntrusted)) return error(std::string(what) + " does not start with an untrusted comment");
    return s;
}

// The views point into `text`, which must outlive them. Empty lines in between are kept because
// the parsers go by position, but a final newline adds no line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// N comes from the destination, and `from` must have that many readable bytes. The callers' length
// checks ensure it.
template <size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
    std::copy(from, from + N, to.begin());
}

}  // namespace

std::string minisign_key_id_text(const std::array<std::uint8_t, 8>& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    // The id is stored with its lowest byte first, so it is printed from the end: bytes 43 5B 99
    // C3 B9 C5 3A F1 give "F13AC5B9C3995B43". The result has 16 digits, leading zeros included.
    for (size_t i = id.size(); i-- > 0;) {
        s += kHex[id[i] >> 4];
        s += kHex[id[i] & 15];
    }
    return s;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view input) {
    auto text = file_text(input, "the public key");
    if (!text) return std::move(text).take_error();
    auto lines = lines_of(*text);
    if (lines.size() < 2) return error("the public key is incomplete");
    auto bytes = base64_bytes(lines[1]);
    // 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, which gives the
    // offsets 2 and 10 below.
    if (!bytes || bytes->size() != 42) return error("the public key is malformed");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return error("the public key is not an Ed25519 minisign key");
    MinisignPublicKey key;
    copy_into(key.key_id, bytes->data() + 2);
    copy_into(key.key, bytes->data() + 10);
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view input) {
    auto text = file_text(input, "the signature");
    if (!text) return std::move(text).take_error();
    auto lines = lines_of(*text);
    if (lines.size() < 4) return error("the signature is incomplete");
    auto sig = base64_bytes(lines[1]);
    // 74 bytes: 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!sig || sig->size() != 74) return error("the signature is malformed");
    if (!lines[2].starts_with(kTrusted)) return error("the signature has no trusted comment");
    auto global = base64_bytes(lines[3]);
    if (!global || global->size() != 64) return error("the signature's trusted comment signature is malformed");
    MinisignSignature s;
    // Copied unjudged, so a legacy signature parses and is refused only by verify_minisign.
    copy_into(s.algorithm, sig->data());
    copy_into(s.key_id, sig->data() + 2);
    copy_into(s.signature, sig->data() + 10);
    s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(s.global_signature, global->data());
    return s;
}

Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view data) {
    if (!sodium_ready()) return error("cannot initialise libsodium");
    if (sig.algorithm[0] == 'E' && sig.algorithm[1] == 'd')
        return error("the signature is in minisign's legacy unhashed form, which is not accepted");
    if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D') return error("the signature uses an unknown algorithm");
    // The id lies outside the signed bytes, so a match proves nothing by itself; the signature
    // check below must still pass.
    if (sig.key_id != key.key_id)
        return error("the signature was made by key " + minisign_key_id_text(sig.key_id) + ", not by the update key " +
                     minisign_key_id_text(key.key_id));

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    static_assert(crypto_generichash_BYTES_MAX == 64);
    // The null key of length 0 selects plain, unkeyed hashing.
    if (crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0) != 0)
        return error("cannot hash the update");
    // The signed message is the 64-byte hash, not `data` itself.
    if (crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
        return error("the signature does not match the update");

    // The global signature covers the 64 signature bytes followed directly by the comment's text.
    // The algorithm and key id are not part of it.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
        return error("the signature's trusted comment does not verify");
    return {};
}

Result<void> verify_minisign(std::string_view public_key_text, std::string_view signature_text, std::string_view data) {
    auto key = parse_minisign_public_key(public_key_text);
    if (!key) return std::move(key).take_error();
    auto sig = parse_minisign_signature(signature_text);
    if (!sig) return std::move(sig).take_error();
    return verify_minisign(*key, *sig, data);
}

}  // namespace oq
