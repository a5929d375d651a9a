// The interface's font stacks, cut down for the desktop window to the families this
// machine has. The web view looks each family of a stack up through fontconfig, for
// every size and weight the page draws, until it comes to one it has; every family it
// lacks costs a full match. The sans-serif stack names seven families before its
// generic one, most of them fonts of other systems. On a machine with none of them the
// window's first paint made about 19,000 fontconfig calls (6,500 with the stacks cut)
// and the note showed 150-300 ms later, the same on 2 notes as on 50,000; a machine
// with more fonts installed pays more for each lookup.
//
// A family is left out only where it cannot be what the page draws with: no font of
// that name is installed and fontconfig gives for it the font of a generic family
// (sans-serif, serif, monospace), as it does for any name it knows nothing of; the web
// view refuses such a match and goes on to the next family. A family that is
// installed, or that fontconfig maps to some other font (an alias such as a
// metric-compatible replacement), stays, in its place, as do the generic families and
// the keywords of the CSS ("system-ui", "-apple-system"), whose lookup the web view does
// its own way. A stack without a generic family is left whole. So the first family the
// web view accepts is the same with the cut stack as with the whole one.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_files.h"

namespace oq {

// What the stacks are cut by: whether a font of a family is installed, and the family of
// the font fontconfig gives for a family name (empty when it gives none).
struct FontLookup {
    std::function<bool(const std::string& family)> installed;
    std::function<std::string(const std::string& family)> matched;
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
