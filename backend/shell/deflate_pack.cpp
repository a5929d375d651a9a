#include "shell/deflate_pack.h"

#include <array>
#include <stdexcept>

namespace oq {

namespace {
// The fastest level: the list is packed as it is written, on the thread that reads the
// notes, and text still shrinks to about a third.
constexpr int kLevel = 1;
}  // namespace

DeflatePacker::DeflatePacker() : m_zlib(G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_RAW, kLevel))) {}

DeflatePacker::~DeflatePacker() { g_object_unref(m_zlib); }

std::string DeflatePacker::pack(std::string_view piece) { return convert(piece, G_CONVERTER_FLUSH); }

std::string DeflatePacker::finish() { return convert({}, G_CONVERTER_INPUT_AT_END); }

std::string DeflatePacker::convert(std::string_view in, GConverterFlags flags) {
    std::string out;
    out.reserve(in.size() / 2 + 64);
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        gsize read = 0;
        gsize written = 0;
        GError* error = nullptr;
        const GConverterResult result = g_converter_convert(m_zlib, in.data(), in.size(), buffer.data(), buffer.size(),
                                                            flags, &read, &written, &error);
        if (result == G_CONVERTER_ERROR) {
            const std::string message = error ? error->message : "deflate failed";
            g_clear_error(&error);
            throw std::runtime_error(message);
        }
        in.remove_prefix(read);
        out.append(buffer.data(), written);
        if (result == G_CONVERTER_FLUSHED || result == G_CONVERTER_FINISHED) return out;
    }
}

}  // namespace oq
