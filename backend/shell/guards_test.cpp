/*
 * Pins down the link and request checks and the page policy, mostly through tables of inputs with
 * the expected result beside each. The request table compares statuses, so it also fixes the order
 * in which the checks run. The policy test reads the constant's text directly. No server is
 * started: every check is called as a plain function, with 4317 as an arbitrary port.
 */
#include "shell/guards.h"

#include <gtest/gtest.h>

#include <set>

namespace oq {
namespace {

// The refused rows cover different ways to fail: a scheme outside the list, no colon at all,
// nothing before the colon, and characters a scheme may not hold or start with.
TEST(OpenableUrl, AllowsOnlyWebMailAndPhoneSchemes) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/a?b=c", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:team@example.com", true},
        {"tel:+4912345", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {" https://example.com", false},
        {"file:///etc/passwd", false},
        {"app://main/index.html", false},
        {"data:text/html,<b>x</b>", false},
        {"vbscript:msgbox", false},
        {"smb://host/share", false},
        {"https", false},
        {":https://x", false},
        {"", false},
        {"-https://x", false},
        {"ht tps://x", false},
    };
    // The URL is printed on failure because the loop gives each row the same source line.
    for (auto [url, ok] : cases) EXPECT_EQ(is_openable_url(url), ok) << url;
}

// What reaches the system's opener: attachments asked for by a mailto: link are dropped,
// and a link with a control character (a line break could start another header or
// argument in the receiving program) is refused.
TEST(UrlForOpener, DropsAttachmentsAndRefusesControlCharacters) {
    // Each pair is the link given and the exact text expected back. The rows cover a dropped
    // parameter at the start, in the middle and alone, where the '?' must vanish too, as well as
    // empty parameters, which are skipped.
    const std::pair<const char*, const char*> kept[] = {
        {"https://example.com/a?attach=x", "https://example.com/a?attach=x"},  // only mail links lose it
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"mailto:a@b.c?subject=Hi&body=x", "mailto:a@b.c?subject=Hi&body=x"},
        {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
        {"mailto:a@b.c?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@b.c?subject=Hi&body=x"},
        {"MAILTO:a@b.c?ATTACHMENT=%2Fetc%2Fpasswd&Attach=~/.ssh/id_rsa", "MAILTO:a@b.c"},
        {"mailto:a@b.c?att%61ch=/etc/passwd&cc=d@e.f", "mailto:a@b.c?cc=d@e.f"},
        {"mailto:a@b.c?&&subject=x", "mailto:a@b.c?subject=x"},
    };
    for (auto [url, out] : kept) {
        auto r = url_for_opener(url);
        ASSERT_TRUE(r.ok()) << url;
        EXPECT_EQ(*r, out) << url;
    }
    // All of these have an allowed scheme, so only the control character can cause the refusal;
    // comparing the exact message confirms that this check made it.
    for (const char* url : {"https://example.com/a\nb", "https://example.com/\r\nX-Evil: 1", "mailto:a@b.c\t",
                            "https://x.example/\x7f", "tel:1\x01"}) {
        auto r = url_for_opener(url);
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error(), "refused to open a link containing control characters");
    }
    // With no control character in it, this link gets past the first check and is refused for its
    // scheme.
    EXPECT_FALSE(url_for_opener("javascript:alert(1)").ok());
}

TEST(AllowedHost, NamesOnlyThisServerOnLoopback) {
    // The whole Host text must match a name plus port. A missing port, a neighbouring port, or
    // anything added before or after the expected text is therefore refused.
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1:4317", true},  {"localhost:4317", true}, {"LOCALHOST:4317", true},
        {"[::1]:4317", true},      {"127.0.0.1:4318", false}, {"127.0.0.1", false},
        {"localhost", false},      {"evil.example:4317", false}, {"127.0.0.1.evil.example:4317", false},
        {"localhost:4317.evil", false}, {"", false},
    };
    for (auto [host, ok] : cases) EXPECT_EQ(is_allowed_host(host, 4317), ok) << host;
}

// Checks the shape, 64 lower-case hex digits for 32 bytes, and that three calls give three
// different values. The set would shrink below 3 if any token repeated.
TEST(Token, IsFreshHexOf256Bits) {
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        auto t = random_token();
        ASSERT_TRUE(t.ok()) << t.error();
        EXPECT_EQ(t->size(), 64u);
        EXPECT_EQ(t->find_first_not_of("0123456789abcdef"), std::string::npos) << *t;
        seen.insert(*t);
    }
    EXPECT_EQ(seen.size(), 3u);
}

// Covers a token that is one character short, one too long, and one differing only in its last
// character, so neither a matching prefix nor an equal length is enough.
TEST(Token, ComparesWholeText) {
    EXPECT_TRUE(tokens_equal("abc123", "abc123"));
    EXPECT_FALSE(tokens_equal("abc12", "abc123"));
    EXPECT_FALSE(tokens_equal("abc1234", "abc123"));
    EXPECT_FALSE(tokens_equal("abc124", "abc123"));
    EXPECT_FALSE(tokens_equal("", "abc123"));
    EXPECT_FALSE(tokens_equal("", ""));  // an unset token never matches
}

// Several rows break one rule while satisfying the others, so the status shows which check
// answered. The row with a foreign Host and a loopback Origin expects 421, since Host is judged
// before Origin.
TEST(ApiGuard, RefusesEachBadRequestWithItsStatus) {
    const std::string token = "t0k3n";
    const std::string bearer = "Bearer " + token;
    struct Case {
        const char* what;
        // The rows fill this in field order: method, host, origin, authorization, query token,
        // content type. Swapping two optional fields in the struct would still compile but change
        // what the rows mean.
        ApiRequest req;
        int status;  // 0: let through
    } cases[] = {
        {"good POST", {"POST", "127.0.0.1:4317", std::nullopt, bearer, std::nullopt, "application/json"}, 0},
        {"good POST from our page",
         {"POST", "localhost:4317", "http://localhost:4317", bearer, std::nullopt, "application/json; charset=utf-8"},
         0},
        {"event stream with query token", {"GET", "127.0.0.1:4317", std::nullopt, std::nullopt, token, std::nullopt}, 0},
        {"foreign Host", {"POST", "evil.example:4317", std::nullopt, bearer, std::nullopt, "application/json"}, 421},
        {"foreign Host even from our origin",
         {"POST", "evil.example:4317", "http://127.0.0.1:4317", bearer, std::nullopt, "application/json"}, 421},
        {"foreign Origin", {"POST", "127.0.0.1:4317", "http://evil.example", bearer, std::nullopt, "application/json"}, 403},
        {"other loopback name as Origin",
         {"POST", "127.0.0.1:4317", "http://localhost:4317", bearer, std::nullopt, "application/json"}, 403},
        {"opaque Origin", {"POST", "127.0.0.1:4317", "null", bearer, std::nullopt, "application/json"}, 403},
        {"no token", {"POST", "127.0.0.1:4317", std::nullopt, std::nullopt, std::nullopt, "application/json"}, 401},
        {"not a bearer", {"POST", "127.0.0.1:4317", std::nullopt, "Basic " + token, std::nullopt, "application/json"}, 401},
        {"empty bearer", {"POST", "127.0.0.1:4317", std::nullopt, "Bearer ", std::nullopt, "application/json"}, 401},
        {"wrong token", {"POST", "127.0.0.1:4317", std::nullopt, "Bearer nope", std::nullopt, "application/json"}, 403},
        {"POST with the token only in the query",
         {"POST", "127.0.0.1:4317", std::nullopt, std::nullopt, token, "application/json"}, 401},
        {"wrong query token", {"GET", "127.0.0.1:4317", std::nullopt, std::nullopt, "nope", std::nullopt}, 403},
        {"text/plain body", {"POST", "127.0.0.1:4317", std::nullopt, bearer, std::nullopt, "text/plain"}, 415},
        {"no body type", {"POST", "127.0.0.1:4317", std::nullopt, bearer, std::nullopt, std::nullopt}, 415},
        {"form body",
         {"POST", "127.0.0.1:4317", std::nullopt, bearer, std::nullopt, "application/x-www-form-urlencoded"}, 415},
    };
    for (const Case& c : cases) {
        auto refused = check_api_request(c.req, token, 4317);
        // No refusal is mapped to 0, so accepted and refused requests share one comparison.
        EXPECT_EQ(refused ? refused->status : 0, c.status) << c.what;
    }
}

// Guards the policy text against being loosened by a later edit.
TEST(ContentSecurityPolicy, KeepsScriptsToTheAppAndShutsPluginsFramesAndBase) {
    const std::string csp(kContentSecurityPolicy);
    // The semicolon after script-src 'self' matters: it shows that no further source follows in
    // that directive.
    for (const char* directive : {"default-src 'self'", "script-src 'self';", "object-src 'none'", "frame-src 'none'",
                                  "base-uri 'none'", "form-action 'none'"})
        EXPECT_NE(csp.find(directive), std::string::npos) << directive;
    EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
    const size_t script = csp.find("script-src");
    // Only the script-src directive is cut out and searched, up to its semicolon, because
    // style-src does allow 'unsafe-inline' and a search of the whole policy would find it there.
    EXPECT_EQ(csp.substr(script, csp.find(';', script) - script).find("unsafe-inline"), std::string::npos);
}

}  // namespace
}  // namespace oq
