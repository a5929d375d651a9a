/*
 * Checks, repairs and lower-cases UTF-8, words system errors and compares paths as plain text.
 * decode is the one place that judges a multi-byte sequence: validation stops at its first
 * failure, lossy conversion replaces the span it reports, and lower-casing feeds its code points
 * to the case tables. Lower-casing looks at neighbouring text only for capital sigma, reading
 * backwards and forwards in the input. The tables are searched by halving, so their rows must stay
 * sorted.
 */
#include "common/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace oq {

namespace {

// The code points first, first + stride and so on up to last share one signed delta; stride must
// not be 0, since simple_lower divides by it.
struct LowerRun {
    char32_t first, last;
    int32_t delta;
    uint32_t stride;
};
struct CodeRange {
    char32_t first, last;
};

#include "common/lower_case_table.inc"

template <size_t N>
bool in_ranges(const CodeRange (&table)[N], char32_t cp) {
    // upper_bound gives the first range starting after cp, so only the one before it can hold cp;
    // this needs sorted ranges that do not overlap.
    auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                               [](char32_t c, const CodeRange& r) { return c < r.first; });
    return it != std::begin(table) && cp <= std::prev(it)->last;
}

char32_t simple_lower(char32_t cp) {
    auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), cp,
                               [](char32_t c, const LowerRun& r) { return c < r.first; });
    if (it == std::begin(kLowerRuns)) return cp;
    const LowerRun& r = *std::prev(it);
    // In a run from 0x100 with stride 2 and delta 1, 0x102 becomes 0x103, while 0x101 leaves a
    // remainder of 1 and is returned unchanged.
    if (cp > r.last || (cp - r.first) % r.stride != 0) return cp;
    return static_cast<char32_t>(static_cast<int32_t>(cp) + r.delta);
}

// Length of the well-formed sequence at s[i], or 0 when it is ill-formed; on success
// `cp` holds the code point. For an ill-formed sequence `bad` is the length of its
// maximal subpart (at least 1), the span one U+FFFD replaces.
size_t decode(std::string_view s, size_t i, char32_t& cp, size_t& bad) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    const unsigned char c = b(0);
    bad = 1;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len;
    // Limits for the second byte only. The narrowed ones refuse overlong forms (E0, F0),
    // surrogates (ED) and values above U+10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if (k >= left) return 0;
        const unsigned char t = b(k);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
        cp = (cp << 6) | (t & 0x3F);
        // Counts the bytes accepted so far: E2 80 followed by "." fails at k = 2 with bad = 2, so
        // one U+FFFD stands for both.
        bad = k + 1;
    }
    return len;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

size_t ascii_prefix(std::string_view s, size_t i) {
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (i + 16 <= s.size()) {
        uint64_t a, b;
        std::memcpy(&a, s.data() + i, 8);
        std::memcpy(&b, s.data() + i + 8, 8);
        // A set top bit anywhere in the sixteen bytes ends the fast loop; the byte loop below then
        // finds exactly where.
        if ((a | b) & kHigh) break;
        i += 16;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Decodes the code point that ends just before `end` (text known to be well-formed).
char32_t decode_before(std::string_view s, size_t& end) {
    // end must be above 0. Steps back over continuation bytes (10xxxxxx) to the lead byte, then
    // moves end there for the next call.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp = 0;
    size_t bad;
    decode(s, start, cp, bad);
    end = start;
    return cp;
}

// The final-sigma condition: a cased letter before (case-ignorables skipped) and
// none after.
bool is_final_sigma(std::string_view s, size_t at, size_t after) {
    bool cased_before = false;
    for (size_t end = at; end > 0;) {
        char32_t cp = decode_before(s, end);
        // Ignorables are passed over and the first other code point decides; if there is none, the
        // sigma counts as having no letter before it.
        if (in_ranges(kCaseIgnorableRanges, cp)) continue;
        cased_before = in_ranges(kCasedRanges, cp);
        break;
    }
    if (!cased_before) return false;
    for (size_t i = after; i < s.size();) {
        char32_t cp = 0;
        size_t bad;
        size_t n = decode(s, i, cp, bad);
        if (n == 0) return true;
        i += n;
        if (in_ranges(kCaseIgnorableRanges, cp)) continue;
        return !in_ranges(kCasedRanges, cp);
    }
    return true;
}

}  // namespace

bool utf8_valid(std::string_view s) {
    size_t i = 0;
    for (;;) {
        i = ascii_prefix(s, i);
        if (i >= s.size()) return true;
        char32_t cp;
        size_t bad;
        size_t n = decode(s, i, cp, bad);
        if (n == 0) return false;
        i += n;
    }
}

std::string utf8_lossy(std::string_view s) {
    if (utf8_valid(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp;
        size_t bad;
        size_t n = decode(s, i, cp, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // bad is at least 1, so the loop moves on even when a lead byte is refused outright.
            i += bad;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    return out;
}

// Lengths can change: İ grows from two bytes to three, the Kelvin sign shrinks from three to one.
std::string unicode_lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp;
        size_t bad;
        size_t n = decode(s, i, cp, bad);
        if (n == 0) {  // not expected for checked text; keep the byte as it is
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // One code point becomes two here, which a run's single delta cannot express.
        if (cp == 0x130) {
            out += "i\xCC\x87";  // İ lowers to i followed by a combining dot above
        } else if (cp == 0x3A3 && is_final_sigma(s, i, i + n)) {
            append_utf8(out, 0x3C2);
        } else {
            append_utf8(out, simple_lower(cp));
        }
        i += n;
    }
    return out;
}

namespace {
// strerror_r comes in two flavours; both are handled without knowing which one the
// C library offers.
[[maybe_unused]] const char* pick_message(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
// This flavour may return a fixed string and leave buf untouched, so the pointer itself must be
// used.
[[maybe_unused]] const char* pick_message(const char* msg, const char*) { return msg; }
}  // namespace

std::string os_error_text(int err) {
    char buf[256] = {0};
    const char* msg = pick_message(strerror_r(err, buf, sizeof buf), buf);
    std::string out = msg && *msg ? msg : "Unknown error " + std::to_string(err);
    return out + " (os error " + std::to_string(err) + ")";
}

std::optional<std::string> last_component(std::string_view path) {
    std::optional<std::string> last;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        std::string_view part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".") continue;
        last = std::string(part);
    }
    // Only the final component matters: "a/../b" gives "b", "a/.." gives none.
    if (last && *last == "..") return std::nullopt;
    return last;
}

bool path_within(std::string_view path, std::string_view folder) {
    if (folder.empty()) return false;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    // Handled apart because the test below would look for a second slash at path[1] and refuse
    // "/anything".
    if (folder == "/") return path.starts_with('/');
    // With folder "/v", path[2] is "/" in "/v/a" but "a" in "/vault", which is refused.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace oq
