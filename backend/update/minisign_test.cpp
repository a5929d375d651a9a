// Signature checks against signatures made by Debian's minisign in the test itself.
#include "update/minisign.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "update/test_support.h"

namespace oq {
namespace {

using testing::MinisignKey;
using testing::TempDir;

// sodium_base64_ENCODED_LEN counts the terminating zero that sodium_bin2base64 writes; the resize
// drops it. "hello" needs 9 bytes and leaves 8 characters.
std::string b64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// The text's own length is a sufficient upper bound for the decoded bytes. Without an end pointer,
// libsodium fails on trailing characters, so a stray newline throws.
std::string unb64(const std::string& text) {
    std::string out(text.size(), '\0');
    size_t len = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("bad base64 in test");
    out.resize(len);
    return out;
}

// A final newline adds no empty element. Without a newline, `nl - start` is still a huge count, so
// substr takes the rest of the text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// Ends each line with a newline, so it restores what `lines` split if that text ended in one.
std::string join(const std::vector<std::string>& ls) {
    std::string s;
    for (const auto& l : ls) s += l + "\n";
    return s;
}

// Each test gets its own directory and two fresh key pairs. The keys hold only file paths into
// `dir`, so they can be used only while it exists. SetUp needs the minisign program to run.
class Minisign : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        key = MinisignKey::generate(dir, "release");
        other = MinisignKey::generate(dir, "other");
        // Later calls of sign in the same directory overwrite its files, but this text has already
        // been read into a string and stays as it is.
        signature = key.sign(dir, archive, "timestamp:1765700000\tfile:orvo-quirn.tar.gz");
    }
    TempDir dir;
    MinisignKey key, other;
    // The explicit length keeps the bytes after the embedded zero, where a plain C string would
    // end.
    const std::string archive = std::string("\x1f\x8b update archive bytes \0\x01\x02", 28);
    std::string signature;
};

TEST_F(Minisign, AcceptsTheReleaseKeysSignatureAsTextOrBase64) {
    auto ok = verify_minisign(key.public_text(), signature, archive);
    EXPECT_TRUE(ok) << ok.error();
    // The build configuration and manifests carry both files' text in Base64.
    auto ok64 = verify_minisign(b64(key.public_text()), b64(signature), archive);
    EXPECT_TRUE(ok64) << ok64.error();
    // The key's id is what minisign prints for it.
    auto parsed = parse_minisign_public_key(key.public_text());
    ASSERT_TRUE(parsed);
    std::string id = minisign_key_id_text(parsed->key_id);
    while (id.size() > 1 && id[0] == '0') id.erase(0, 1);  // minisign drops leading zeros
    // The public key file names the key id in its comment line, which makes it an independent
    // source for the expected text.
    EXPECT_NE(key.public_text().find(id), std::string::npos) << id;
}

TEST_F(Minisign, RefusesEveryAlteredOrForeignSignature) {
    std::string flipped = archive;
    flipped[10] ^= 0x01;

    // The same signature claiming another key id (the rest left as it is).
    auto sig_lines = lines(signature);
    std::string sig_bytes = unb64(sig_lines[1]);
    // Byte 2 is the first byte of the key id, after the two algorithm bytes. The signature bytes
    // stay intact, so only the id comparison can refuse this case.
    sig_bytes[2] ^= 0x5a;
    auto other_id = sig_lines;
    other_id[1] = b64(sig_bytes);

    auto edited_comment = sig_lines;
    // The archive's own signature still verifies here; the refusal has to come from the global
    // signature, the last check.
    edited_comment[2] = "trusted comment: timestamp:1765700000\tfile:orvo-quirn-0.9.tar.gz";

    auto truncated_line = sig_lines;
    // Eight characters are two whole Base64 groups, so the line still decodes. It gives 69 bytes
    // in place of 74 and fails on its length.
    truncated_line[1] = truncated_line[1].substr(0, truncated_line[1].size() - 8);
    auto no_global = sig_lines;
    // Three lines are left where the parser wants four.
    no_global.pop_back();

    struct Case {
        const char* what;
        std::string key_text;
        std::string sig;
        std::string data;
        const char* error_part;
    };
    // `error_part` pins down which check refused the input, so that a case cannot pass for the
    // wrong reason. An empty part is found in any message and asks only for a refusal.
    const std::vector<Case> cases = {
        {"one flipped byte of the archive", key.public_text(), signature, flipped, "does not match"},
        {"signed by another key", key.public_text(), other.sign(dir, archive), archive, "not by the update key"},
        {"another key's id", key.public_text(), join(other_id), archive, "not by the update key"},
        {"an edited trusted comment", key.public_text(), join(edited_comment), archive, "trusted comment"},
        {"a truncated signature line", key.public_text(), join(truncated_line), archive, "malformed"},
        {"no trusted comment signature", key.public_text(), join(no_global), archive, "incomplete"},
        {"half a signature file", key.public_text(), signature.substr(0, signature.size() / 2), archive, ""},
        {"the legacy unhashed form", key.public_text(), key.sign(dir, archive, "release", /*legacy=*/true), archive,
         "legacy"},
        {"an empty signature", key.public_text(), "", archive, "empty"},
        {"a signature that is not minisign", key.public_text(), b64("hello"), archive, ""},
    };
    for (const Case& c : cases) {
        auto r = verify_minisign(c.key_text, c.sig, c.data);
        // Must stop the test on success, since the next line reads the error.
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.what << ": " << r.error();
    }
}

TEST_F(Minisign, RefusesAMalformedKey) {
    std::string key_bytes = unb64(lines(key.public_text())[1]);
    // In order: no text at all, a comment without a key line, 41 key bytes where 42 are needed, a
    // wrong algorithm at the right length, and Base64 of text without the untrusted comment.
    for (const std::string& bad : {std::string(""), std::string("untrusted comment: x\n"),
                                   "untrusted comment: x\n" + b64(key_bytes.substr(0, 41)) + "\n",
                                   "untrusted comment: x\n" + b64("Ex" + key_bytes.substr(2)) + "\n",
                                   b64("not a key file")}) {
        EXPECT_FALSE(parse_minisign_public_key(bad)) << bad;
        // The signature and archive are good, so the key alone causes the refusal.
        EXPECT_FALSE(verify_minisign(bad, signature, archive)) << bad;
    }
}

}  // namespace
}  // namespace oq
