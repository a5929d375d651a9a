// Raw deflate for an answer streamed to the desktop window. The web view hands a scheme
// answer to the page in reads of a few kilobytes, each its own message through the
// page's main thread, so a note list reaches the page at a rate set by the number of
// reads, not by its bytes. Packed, the list takes a third or less of the reads; the
// page unpacks it as it arrives (DecompressionStream "deflate-raw").
//
// Each piece is flushed as it is packed, so what has been sent always unpacks to every
// piece so far: the page never waits on bytes the packer still holds.
#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace oq {

// The request header by which the page asks for a packed answer, and the answer's header
// saying it is packed; the one value both take.
inline constexpr const char* kPackingHeader = "X-Oq-Packing";
inline constexpr const char* kPackingDeflateRaw = "deflate-raw";

class DeflatePacker {
public:
    DeflatePacker();
    ~DeflatePacker();
    DeflatePacker(const DeflatePacker&) = delete;
    DeflatePacker& operator=(const DeflatePacker&) = delete;

    // The packed bytes of `piece`, flushed.
    std::string pack(std::string_view piece);
    // The bytes that end the packed stream; nothing may be packed after.
    std::string finish();

private:
    std::string convert(std::string_view in, GConverterFlags flags);
    GConverter* m_zlib;
};

}  // namespace oq
