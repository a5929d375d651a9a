/*
 * Checks the encoder against known pairs covering each remainder length and the empty input.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

namespace oq {
namespace {

TEST(Base64, EncodesRfc4648Vectors) {
    // "\xFB\xFF" reaches the last two alphabet characters, and the explicit length keeps the NUL
    // bytes in the string.
    const std::pair<std::string, const char*> cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

}  // namespace
}  // namespace oq
