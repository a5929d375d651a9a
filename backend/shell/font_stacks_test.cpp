#include "shell/font_stacks.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace oq {
namespace {

// A machine with DejaVu fonts, Liberation Sans as Arial's metric-compatible stand-in, and
// Roboto installed, whose configuration binds "Helvetica" strongly to DejaVu Sans and
// puts DejaVu Sans Mono first in place of "Menlo"; every other name falls to DejaVu Sans.
FontLookup fake_machine() {
    return {
        [](const std::string& f) { return std::set<std::string>{"DejaVu Sans", "DejaVu Sans Mono", "Roboto", "Liberation Sans"}.contains(f); },
        [](const std::string& f) {
            static const std::map<std::string, FontMatch> to = {
                {"sans-serif", {"DejaVu Sans", {"sans-serif"}}},
                {"monospace", {"DejaVu Sans Mono", {"monospace"}}},
                {"serif", {"DejaVu Serif", {"serif"}}},
                {"Roboto", {"Roboto", {"Roboto"}}},
                {"Arial", {"Liberation Sans", {"Arial", "Liberation Sans"}}},
                {"Helvetica", {"DejaVu Sans", {"Helvetica", "DejaVu Sans"}}},
                {"Menlo", {"DejaVu Sans Mono", {"DejaVu Sans Mono"}}},
            };
            const auto it = to.find(f);
            return it == to.end() ? FontMatch{"DejaVu Sans", {f}} : it->second;
        },
    };
}

TEST(FontStacks, LeavesOutOnlyFamiliesThatFallToTheGenericFont) {
    const FontLookup machine = fake_machine();
    const std::pair<const char*, const char*> cases[] = {
        // Missing names go, "system-ui" and "-apple-system" with them (the web view asks
        // fontconfig for them by name); installed ones, aliases to another font and
        // generic families stay, in their places.
        {R"(Inter, system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif)",
         R"(Roboto, Arial, sans-serif)"},
        {R"(ui-monospace, SFMono-Regular, Consolas, "Liberation Mono", monospace)", R"(monospace)"},
        // A name bound strongly to the generic font, or given it first in its place, is
        // one the web view takes: it stays.
        {R"(Helvetica, Roboto, sans-serif)", R"(Helvetica, Roboto, sans-serif)"},
        {R"(Inter, Menlo, monospace)", R"(Menlo, monospace)"},
        {R"('Segoe UI' , DejaVu Sans,sans-serif)", R"(DejaVu Sans, sans-serif)"},
        // No generic family to fall back on, nothing to leave out, or not a list of names: as it is.
        {R"(Inter, "Segoe UI")", R"(Inter, "Segoe UI")"},
        {R"(Roboto, sans-serif)", R"(Roboto, sans-serif)"},
        {R"(Inter, "Segoe UI, sans-serif)", R"(Inter, "Segoe UI, sans-serif)"},
    };
    for (const auto& [stack, cut] : cases) EXPECT_EQ(trimmed_font_stack(stack, machine), cut) << stack;
}

TEST(FontStacks, ReadsTheStacksFromTheStyleSheetsAndOverridesOnlyWhatChanges) {
    EXPECT_EQ(css_custom_property(":root{--x-font-sans:a;--font-sans: Inter, sans-serif ;--font-mono:x}", "--font-sans"),
              "Inter, sans-serif");
    EXPECT_EQ(css_custom_property("--font-mono:x}", "--font-sans"), std::nullopt);
    EXPECT_EQ(css_custom_property("--font-sans:unterminated", "--font-sans"), std::nullopt);

    const std::string css = R"(@layer theme{:root{--font-sans:Inter, "Segoe UI", sans-serif;--font-mono:ui-monospace, monospace}})";
    const std::string js = "const s = '--font-sans:Menlo, sans-serif;'";
    const EmbeddedFile files[] = {
        {"assets/index.js", reinterpret_cast<const unsigned char*>(js.data()), js.size()},
        {"assets/index.css", reinterpret_cast<const unsigned char*>(css.data()), css.size()},
    };
    EXPECT_EQ(font_stack_overrides(files, fake_machine()), ":root{--font-sans:sans-serif !important;--font-mono:monospace !important;}");
    EXPECT_EQ(font_stack_overrides(std::span(files, 1), fake_machine()), "");
}

TEST(FontStacks, AsksTheMachinesFontconfig) {
    const FontLookup fc = fontconfig_lookup();
    const std::string sans = fc.match("sans-serif").family;
    if (sans.empty()) GTEST_SKIP() << "no fonts on this machine";
    EXPECT_TRUE(fc.installed(sans));
    const std::string none = "Oq Family That No Machine Has 7";
    EXPECT_FALSE(fc.installed(none));
    EXPECT_EQ(trimmed_font_stack("\"" + none + "\", \"" + sans + "\", sans-serif", fc), "\"" + sans + "\", sans-serif");
}

}  // namespace
}  // namespace oq
