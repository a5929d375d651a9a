/*
 * Runs the text helpers over tables of inputs with the expected results beside them. Ill-formed
 * input is written as byte escapes, and a failing table row prints its input through the streamed
 * message. The cases lean on boundaries: cut sequences, sigma at a word's end, and folder names
 * that are prefixes of other names.
 */
#include "common/text.h"

#include <cerrno>
#include <tuple>

#include <gtest/gtest.h>

namespace oq {
namespace {

TEST(Utf8, ValidatesWellFormedTextOnly) {
    // The NUL case passes its length, 10, since a plain literal would stop at the NUL. In the cut
    // case 25 ASCII characters come first, so the broken bytes are met after one sixteen-byte
    // step.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii long enough to take the sixteen byte path", true},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", true},
        {std::string("nul\0inside", 10), true},
        {"caf\xE9", false},                             // Latin-1
        {"\xC0\xAF", false},                            // overlong "/"
        {"\xED\xA0\x80", false},                        // surrogate
        {"\xF4\x90\x80\x80", false},                    // above U+10FFFF
        {"sixteen ascii bytes then \xE2\x80", false},   // truncated at the end
        {"\x80 leading continuation", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(utf8_valid(text), ok) << text;
}

TEST(Utf8, LossyReplacesEachMaximalBadSubpart) {
    // Literals are split before "b" because a hex escape would otherwise take it in as another
    // digit.
    const std::pair<std::string, std::string> cases[] = {
        {"ok.md", "ok.md"},
        {"caf\xE9.md", "caf\xEF\xBF\xBD.md"},
        {"\xE2\x80.md", "\xEF\xBF\xBD.md"},                        // one replacement for a cut sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong: two bad bytes
        {"a\xF0\x9F\x98\x80" "b\xFF", "a\xF0\x9F\x98\x80" "b\xEF\xBF\xBD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;
}

TEST(UnicodeLower, MatchesFullLowerCasing) {
    // Sigma rows depend on what follows: a slash or blank ends the word and gives ς, while an
    // accent or "." is skipped and what comes next decides.
    const std::pair<const char*, const char*> cases[] = {
        {"Guides/Intro.MD", "guides/intro.md"},
        {"ÄÖÜ Ünïcödé", "äöü ünïcödé"},
        {"ĀāĂ", "āāă"},  // alternating upper/lower block
        {"ДОКУМЕНТ", "документ"},
        {"ǅ", "ǆ"},  // title case
        {"\xE2\x84\xAA", "k"},  // Kelvin sign
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, outside the BMP
        {"İx", "i\xCC\x87x"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευς"},  // final sigma
        {"Σ", "σ"},
        {"ΑΣ.md", "ασ.md"},   // "." is case-ignorable: the word goes on
        {"ΑΣ/b", "ας/b"},
        {"ΑΣ\xCC\x81 B", "ας\xCC\x81 b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(unicode_lower(in), out) << in;
}

TEST(OsErrorText, IsTheSystemMessageAndNumber) {
    EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
}

TEST(PathWithin, ComparesWholeComponents) {
    // "/v//" is cut to "/v" before comparing; an empty folder is refused before that, so even an
    // empty path is not within it.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/v/a.md", "/v", true},       {"/v", "/v", true},          {"/v/", "/v", true},
        {"/v/a/b", "/v/", true},       {"/v/a", "/v//", true},      {"/vault/a.md", "/v", false},
        {"/v2", "/v", false},          {"/", "/v", false},          {"/x/v/a", "/v", false},
        {"/anything", "/", true},      {"/", "/", true},            {"relative/v", "/", false},
        {"/v/a", "", false},           {"", "", false},
    };
    for (const auto& [path, folder, within] : cases) EXPECT_EQ(path_within(path, folder), within) << path << " in " << folder;
}

}  // namespace
}  // namespace oq
