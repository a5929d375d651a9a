/*
 * Decides which links may leave for the system's opener and which HTTP requests may proceed, and
 * makes the random token those requests must present. Link handling rejects control characters
 * first, then checks the scheme, then rebuilds mailto: queries without their attachment
 * parameters. Request handling runs from Host to Origin to token to body type, and the first
 * failure sets the status. Nothing is kept between calls, so the caller holds the token and passes
 * it in each time.
 */
#include "shell/guards.h"

#include <sys/random.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace oq {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool is_openable_url(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = url.substr(0, colon);
    for (size_t i = 0; i < scheme.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(scheme[i]);
        // The first character must be a letter; digits, plus, minus and dot count only after it.
        // So "-https" fails at index 0 and " https" fails on its space, before the allow-list is
        // consulted.
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    for (std::string_view allowed : {"http", "https", "mailto", "tel"})
        if (iequals(scheme, allowed)) return true;
    return false;
}

Result<std::string> url_for_opener(std::string_view url) {
    for (char ch : url) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // The cast to unsigned keeps bytes from 0x80 up, such as UTF-8 text, out of the below-0x20
        // range where a signed char would put them.
        if (c < 0x20 || c == 0x7f) return error("refused to open a link containing control characters");
    }
    if (!is_openable_url(url))
        return error("refused to open \"" + std::string(url) + "\": only http, https, mailto and tel links are opened");
    // substr clamps to the text's length, so a URL shorter than seven characters, such as "tel:1",
    // simply compares unequal.
    if (!iequals(url.substr(0, 7), "mailto:")) return std::string(url);
    const size_t q = url.find('?');
    if (q == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, q));
    // The separator becomes '&' only once a parameter has been kept. For "?attach=x&body=y" the
    // first is skipped and "?body=y" comes out; if all are dropped, no '?' is left behind.
    char sep = '?';
    std::string_view rest = url.substr(q + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view param = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (param.empty()) continue;
        // The name with percent escapes decoded, so "att%61ch" is caught too.
        std::string name;
        const std::string_view raw = param.substr(0, param.find('='));
        for (size_t i = 0; i < raw.size(); ++i) {
            // Both digits must lie inside the name, so a trailing "%4" stays literal and stoi only
            // ever sees two hex digits. In "att%61ch" the escape at index 3 becomes 'a', giving
            // "attach".
            if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                name.push_back(static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16)));
                i += 2;
            } else {
                name.push_back(raw[i]);
            }
        }
        if (iequals(name, "attach") || iequals(name, "attachment")) continue;
        out += sep;
        // The parameter is copied as it was written; the decoded name serves only for the
        // comparison.
        out += param;
        sep = '&';
    }
    return out;
}

bool is_allowed_host(std::string_view host, int port) {
    const std::string p = ":" + std::to_string(port);
    for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"})
        if (iequals(host, std::string(name) + p)) return true;
    return false;
}

Result<std::string> random_token() {
    unsigned char bytes[32];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it already has until all 32 are filled.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            return error(std::string("cannot make a token: ") + std::strerror(e) + " (os error " +
                         std::to_string(e) + ")");
        }
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

bool tokens_equal(std::string_view given, std::string_view expected) {
    // Walk the expected token's length whatever was given; fold every difference in.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Missing characters count as 0. The length difference already set diff to 1, and since
        // bits are only ever added, no later match can clear it.
        const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        diff |= g ^ static_cast<unsigned char>(expected[i]);
    }
    // An empty expected token would otherwise match an empty given one.
    return diff == 0 && !expected.empty();
}

std::optional<Refusal> check_static_request(std::string_view host, int port) {
    if (!is_allowed_host(host, port)) return Refusal{421, "unknown host"};
    return std::nullopt;
}

std::optional<Refusal> check_api_request(const ApiRequest& r, std::string_view token, int port) {
    // Host goes first because the Origin check below compares against r.host, which by then is
    // known to be one of our own names.
    if (auto refused = check_static_request(r.host, port)) return refused;
    // A browser names the page's origin on cross-origin requests and on every POST;
    // only our own origin (the scheme and the Host we answer to) may call.
    if (r.origin && !iequals(*r.origin, "http://" + std::string(r.host))) return Refusal{403, "foreign origin"};

    std::optional<std::string_view> given;
    // A present Authorization header decides alone: if it is malformed, a GET is refused even when
    // its query token is right.
    if (r.authorization) {
        const std::string_view auth = trim(*r.authorization);
        // Trimming strips the space from a bare "Bearer ", leaving six characters, so it is
        // refused here as having no token.
        if (auth.size() < 7 || !iequals(auth.substr(0, 7), "Bearer ")) return Refusal{401, "token required"};
        given = trim(auth.substr(7));
    } else if (r.query_token && r.method == "GET") {
        // Only the event stream takes its token in the query (EventSource sends no
        // headers); a POST must carry it in the header, which a page of another
        // origin cannot add without a CORS preflight that we never grant.
        given = *r.query_token;
    }
    if (!given || given->empty()) return Refusal{401, "token required"};
    if (!tokens_equal(*given, token)) return Refusal{403, "wrong token"};

    // Parameters after the semicolon are ignored, so "application/json; charset=utf-8" passes. A
    // missing type is treated as empty text and gets 415.
    if (r.method == "POST") {
        std::string_view type = r.content_type.value_or("");
        const size_t semi = type.find(';');
        if (semi != std::string_view::npos) type = type.substr(0, semi);
        if (!iequals(trim(type), "application/json")) return Refusal{415, "the body must be application/json"};
    }
    return std::nullopt;
}

}  // namespace oq
