/*
 * Tests the packer from the reader's side: after each piece, everything sent so far is unpacked
 * from its first byte with a fresh decompressor and must equal the pieces so far, while the end of
 * the stream may show only after finish().
 */
#include "shell/deflate_pack.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace oq {
namespace {

struct Unpacked {
    std::string text;
    // True only once the decompressor met the stream's end, which tells a complete stream from a
    // flushed prefix.
    bool finished = false;
};

// Unpacks raw deflate bytes as far as they go.
Unpacked unpack(const std::string& packed) {
    GConverter* z = G_CONVERTER(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW));
    Unpacked out;
    std::string_view in = packed;
    std::array<char, 4096> buffer;
    for (;;) {
        gsize read = 0;
        gsize written = 0;
        GError* error = nullptr;
        const GConverterResult r = g_converter_convert(z, in.data(), in.size(), buffer.data(), buffer.size(),
                                                       G_CONVERTER_FLUSH, &read, &written, &error);
        EXPECT_NE(r, G_CONVERTER_ERROR) << (error ? error->message : "");
        g_clear_error(&error);
        in.remove_prefix(read);
        out.text.append(buffer.data(), written);
        if (r == G_CONVERTER_FINISHED) out.finished = true;
        // The 300 KiB piece needs at least 75 rounds of this 4096-byte buffer; an error also
        // leaves here, so `z` is still released.
        if (r != G_CONVERTER_CONVERTED || (in.empty() && written == 0)) break;
    }
    g_object_unref(z);
    return out;
}

TEST(DeflatePacker, WhatWasSentUnpacksToEveryPieceSoFarAndTheEndCloses) {
    DeflatePacker packer;
    const std::array<std::string, 4> pieces = {
        std::string("{\"rel_path\":\"a.md\",\"content\":\"— ✓\"}\n"),
        std::string(300 * 1024, 'x') + "\n",  // larger than one output buffer
        std::string(),
        std::string("{\"end\":2}\n"),
    };
    std::string sent;
    std::string expected;
    for (const auto& piece : pieces) {
        // The empty piece covers a flush without new input.
        sent += packer.pack(piece);
        expected += piece;
        const Unpacked so_far = unpack(sent);
        EXPECT_EQ(so_far.text, expected);
        EXPECT_FALSE(so_far.finished);
    }
    // The long run of one letter dominates, so this bound would not suit ordinary text.
    EXPECT_LT(sent.size(), expected.size() / 10);
    sent += packer.finish();
    const Unpacked whole = unpack(sent);
    EXPECT_EQ(whole.text, expected);
    EXPECT_TRUE(whole.finished);
}

}  // namespace
}  // namespace oq
