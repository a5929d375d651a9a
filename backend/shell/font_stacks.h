// The interface's font stacks, cut down for the desktop window to the families this
// machine has. The web view looks each family of a stack up through fontconfig, for
// every size and weight the page draws, until it comes to one it has; every family it
// lacks costs a full match. The sans-serif stack names seven families before its
// generic one, most of them fonts of other systems. On a machine with none of them the
// window's first paint made about 19,000 fontconfig calls (2,000 with the stacks cut)
// and the note showed 100-300 ms later, the same on 2 notes as on 50,000; a machine
// with more fonts installed pays more for each lookup.
//
// A family is left out only where the web view would refuse it: no font of that name is
// installed, fontconfig gives for it the font of a generic family (sans-serif, serif,
// monospace), as it does for any name it knows nothing of, and that font is neither the
// first family fontconfig puts in the name's place nor one it binds to the name
// strongly. That is the web view's own test of a match (it takes a font of another
// family only for a generic family, or for a name so aliased); it asks fontconfig for
// "system-ui" and "-apple-system" by name too, so they are tested the same way. A
// family that is installed, or that fontconfig maps to some other font (an alias such
// as a metric-compatible replacement), stays, in its place, as do the generic families.
// A stack without a generic family is left whole. So the first family the web view
// accepts is the same with the cut stack as with the whole one.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_files.h"

namespace oq {

// What fontconfig makes of a family name: the family of the font it gives (empty when it
// gives none), and the families a match may have for the web view to take it: the first
// family of the name's pattern after fontconfig's substitutions, and those the
// substitutions bind to it strongly.
struct FontMatch {
    std::string family;
    std::vector<std::string> accepted;
};

// What the stacks are cut by: whether a font of a family is installed, and the match.
struct FontLookup {
    std::function<bool(const std::string& family)> installed;
    std::function<FontMatch(const std::string& family)> match;
};

// The machine's fontconfig.
FontLookup fontconfig_lookup();

// `stack` (a CSS font-family value) less the families that cannot be drawn with (see
// above); the stack as it is when it names no generic family or nothing goes.
std::string trimmed_font_stack(std::string_view stack, const FontLookup& lookup);

// The value of the first declaration of the custom property `name` ("--font-sans") in
// `css`, trimmed; nothing when there is none.
std::optional<std::string> css_custom_property(std::string_view css, std::string_view name);

// A style sheet that sets the interface's font stacks ("--font-sans", "--font-mono", as
// its style sheets declare them) cut down; empty when nothing would change.
std::string font_stack_overrides(std::span<const EmbeddedFile> files, const FontLookup& lookup);

}  // namespace oq
