#include "common/json_text.h"

#include <cstdint>
#include <cstring>

namespace oq {

namespace {

// Position of the first byte at or after `i` that needs escaping: a control
// character, a quote or a backslash. Eight bytes at a time.
size_t next_special(std::string_view s, size_t i) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    while (i + 8 <= s.size()) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        // Bytes below 0x20: (w - 0x20..) borrows into the high bit of bytes < 0x20
        // that did not have it set already.
        uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
        uint64_t quote = has_zero(w ^ (kOnes * '"'));
        uint64_t backslash = has_zero(w ^ (kOnes * '\\'));
        if (control | quote | backslash) break;
        i += 8;
    }
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return i;
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t i = 0;
    while (i < s.size()) {
        size_t j = next_special(s, i);
        out.append(s.data() + i, j - i);
        if (j >= s.size()) break;
        unsigned char c = static_cast<unsigned char>(s[j]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, 6);
            }
        }
        i = j + 1;
    }
    out.push_back('"');
}

std::string json_string(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    append_json_string(out, s);
    return out;
}

}  // namespace oq
