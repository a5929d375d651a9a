// Version precedence and the release manifest's rules.
#include "update/manifest.h"

#include <gtest/gtest.h>

#include "update/semver.h"

namespace oq {
namespace {

// Answers compare_semver's result for two version texts. EXPECT_TRUE records a failure without
// leaving the function, so the second check is what keeps an empty optional from being
// dereferenced. 99 lies outside the -1, 0 and 1 that compare_semver returns.
int cmp(const char* a, const char* b) {
    auto x = parse_semver(a);
    auto y = parse_semver(b);
    EXPECT_TRUE(x && y) << a << " / " << b;
    if (!x || !y) return 99;
    return compare_semver(*x, *y);
}

// Every pair runs in both directions, so a comparison that answers "lower" whatever the order of
// its arguments fails here as well.
TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
    struct Case {
        const char* lower;
        const char* higher;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"0.1.3", "0.1.4"},
             {"0.1.9", "0.1.10"},  // numeric, not text, order
             {"0.9.9", "0.10.0"},
             {"1.9.9", "2.0.0"},
             {"1.0.0-alpha", "1.0.0"},  // a pre-release comes before its release
             {"1.0.0-alpha", "1.0.0-alpha.1"},
             {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers below alphanumeric
             {"1.0.0-beta.2", "1.0.0-beta.11"},
             {"1.0.0-rc.1", "1.0.0"},
             {"0.1.3", "v0.1.4"},
         }) {
        EXPECT_LT(cmp(c.lower, c.higher), 0) << c.lower << " < " << c.higher;
        EXPECT_GT(cmp(c.higher, c.lower), 0) << c.higher << " > " << c.lower;
    }
    // Equality needs its own checks, as the table above can only express "lower than".
    EXPECT_EQ(cmp("1.0.0+build.7", "1.0.0"), 0);  // build metadata does not count
    EXPECT_EQ(cmp("v1.2.3", "1.2.3"), 0);
}

// Most texts break a single rule. "1.2.3-01" has a leading zero in a numeric pre-release
// identifier, "vv1.2.3" keeps one "v" after the accepted one is removed, and in "-1.2.3" the first
// dash leaves an empty core before it.
TEST(SemVer, RefusesWhatIsNotAVersion) {
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3-01",
                            "1.2.3-a..b", "1.2.3+", "1.2.3 ", " 1.2.3", "vv1.2.3", "-1.2.3", "1.2.3-a_b"})
        EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
}

constexpr const char* kPlatform = "linux-x86_64";

// Builds a manifest by plain concatenation. `platforms` is spliced in as raw JSON and must be a
// complete value, while `version` goes between quotes unescaped and must hold no quote or
// backslash.
std::string manifest(const std::string& version, const std::string& platforms) {
    return R"({"version":")" + version + R"(","notes":"Faster search","pub_date":"2026-12-01T10:00:00Z","platforms":)" +
           platforms + "}";
}

// Two platforms, so that a test can tell the entry picked for kPlatform from the rest of the
// manifest.
const std::string kEntry =
    R"({"linux-x86_64":{"url":"https://example.test/oq.tar.gz","signature":"c2ln"},"darwin-aarch64":{"url":"https://example.test/mac.tar.gz","signature":"bWFj"}})";

TEST(Manifest, OffersOnlyANewerReleaseForThisPlatform) {
    auto offer = offer_from_manifest(manifest("0.1.4", kEntry), "0.1.3", kPlatform);
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(offer->has_value());
    // The first star opens the Result, the second the optional inside it; both were asserted
    // above.
    const UpdateOffer& o = **offer;
    EXPECT_EQ(o.version, "0.1.4");
    EXPECT_EQ(o.current_version, "0.1.3");
    EXPECT_EQ(o.body, "Faster search");
    EXPECT_EQ(o.date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(o.url, "https://example.test/oq.tar.gz");
    EXPECT_EQ(o.signature, "c2ln");
    // The other platform's key shows that raw_json holds the whole manifest and not just the
    // chosen entry.
    EXPECT_NE(o.raw_json.find("\"darwin-aarch64\""), std::string::npos);

    // Not newer, a pre-release of the running version, or no entry for this platform: nothing.
    for (const auto& [version, platforms] : std::vector<std::pair<std::string, std::string>>{
             {"0.1.3", kEntry}, {"0.1.2", kEntry}, {"0.1.3-rc.1", kEntry}, {"0.1.3+rebuild", kEntry},
             {"0.2.0", R"({"darwin-aarch64":{"url":"https://example.test/mac.tar.gz","signature":"bWFj"}})"}}) {
        // "No update" is a success holding an empty optional. The two checks keep it apart from an
        // error, which would fail the first. "0.1.3+rebuild" belongs here because build metadata
        // leaves it equal to 0.1.3.
        auto none = offer_from_manifest(manifest(version, platforms), "0.1.3", kPlatform);
        ASSERT_TRUE(none) << version << ": " << none.error();
        EXPECT_FALSE(none->has_value()) << version;
    }

    // Missing notes and date are simply empty.
    auto bare = offer_from_manifest(R"({"version":"1.0.0","platforms":)" + kEntry + "}", "0.1.3", kPlatform);
    ASSERT_TRUE(bare && bare->has_value());
    EXPECT_EQ((*bare)->body, "");
    EXPECT_EQ((*bare)->date, "");
}

// Each text must give an error, not an empty offer. The version 0.2.0 is newer than 0.1.3, so the
// malformed entries cannot pass unnoticed as "not newer". With "notes":5 the empty "platforms"
// alone would mean no offer, so the wrong type of the notes is what has to cause the refusal.
TEST(Manifest, RefusesAnUnusableManifest) {
    for (const std::string& text : std::vector<std::string>{
             "",
             "<html>404</html>",
             "[]",
             R"({"platforms":{}})",
             R"({"version":7,"platforms":{}})",
             R"({"version":"latest","platforms":{}})",
             R"({"version":"0.2.0"})",
             R"({"version":"0.2.0","platforms":[]})",
             R"({"version":"0.2.0","notes":5,"platforms":{}})",
             manifest("0.2.0", R"({"linux-x86_64":"https://example.test/oq.tar.gz"})"),
             manifest("0.2.0", R"({"linux-x86_64":{"url":"https://example.test/oq.tar.gz"}})"),
             manifest("0.2.0", R"({"linux-x86_64":{"url":"https://example.test/oq.tar.gz","signature":""}})"),
             manifest("0.2.0", R"({"linux-x86_64":{"url":"http://example.test/oq.tar.gz","signature":"c2ln"}})"),
             manifest("0.2.0", R"({"linux-x86_64":{"url":"file:///tmp/oq.tar.gz","signature":"c2ln"}})"),
         }) {
        auto offer = offer_from_manifest(text, "0.1.3", kPlatform);
        EXPECT_FALSE(offer) << text;
    }
}

// The exact key is checked on x86-64 Linux only; elsewhere the test asks for a dash and for no
// "unknown" part.
TEST(Manifest, PlatformKeyNamesSystemAndProcessor) {
    const std::string key = platform_key();
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(key, "linux-x86_64");
#endif
    EXPECT_NE(key.find('-'), std::string::npos);
    EXPECT_EQ(key.find("unknown"), std::string::npos);
}

}  // namespace
}  // namespace oq
