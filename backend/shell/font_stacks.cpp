#include "shell/font_stacks.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace oq {

namespace {

// The generic families the web view takes whatever font fontconfig gives for.
constexpr std::array kGenericFamilies = {"sans", "sans-serif", "serif", "monospace", "fantasy", "cursive"};
// The generic families fontconfig knows by the same name, which a stack falls back on.
constexpr std::array kFallbackFamilies = {"sans-serif", "serif", "monospace"};

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

struct Entry {
    std::string text;    // as written, quotes and all
    std::string family;  // the name itself
    bool generic;        // unquoted and a generic family (kGenericFamilies)
};

// The entries of a font-family value, split at the commas outside quotes.
std::vector<Entry> entries(std::string_view stack) {
    std::vector<Entry> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i <= stack.size(); ++i) {
        const char c = i < stack.size() ? stack[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        if (c != ',') continue;
        const std::string_view text = trim(stack.substr(start, i - start));
        start = i + 1;
        if (text.empty()) continue;
        const bool quoted = text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
        const std::string family(quoted ? text.substr(1, text.size() - 2) : text);
        const std::string low = lower_ascii(family);
        const bool generic = !quoted && std::ranges::find(kGenericFamilies, low) != kGenericFamilies.end();
        out.push_back({std::string(text), family, generic});
    }
    if (quote) return {};  // an open quote: not a stack to cut
    return out;
}

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

Pattern family_pattern(const std::string& family) {
    Pattern p(FcPatternCreate());
    if (p) FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    return p;
}

}  // namespace

FontLookup fontconfig_lookup() {
    return {
        [](const std::string& family) {
            const Pattern p = family_pattern(family);
            if (!p) return true;  // cannot tell: keep it
            FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
            FcFontSet* fonts = FcFontList(nullptr, p.get(), fields);
            const bool any = !fonts || fonts->nfont > 0;
            if (fonts) FcFontSetDestroy(fonts);
            if (fields) FcObjectSetDestroy(fields);
            return any;
        },
        [](const std::string& family) {
            FontMatch out;
            const Pattern p = family_pattern(family);
            if (!p) return out;
            FcConfigSubstitute(nullptr, p.get(), FcMatchPattern);
            FcDefaultSubstitute(p.get());
            FcValue value;
            FcValueBinding binding;
            for (int i = 0; FcPatternGetWithBinding(p.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i)
                if (value.type == FcTypeString && (i == 0 || binding == FcValueBindingStrong || binding == FcValueBindingSame))
                    out.accepted.emplace_back(reinterpret_cast<const char*>(value.u.s));
            FcResult result;
            const Pattern match(FcFontMatch(nullptr, p.get(), &result));
            FcChar8* name = nullptr;
            if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &name) == FcResultMatch && name)
                out.family = reinterpret_cast<const char*>(name);
            return out;
        },
    };
}

std::string trimmed_font_stack(std::string_view stack, const FontLookup& lookup) {
    const std::vector<Entry> all = entries(stack);
    // A stack without a generic family ends in the web view's own default: as it is.
    const bool generic = std::ranges::any_of(all, [](const Entry& e) {
        return e.generic && std::ranges::find(kFallbackFamilies, lower_ascii(e.family)) != kFallbackFamilies.end();
    });
    if (!generic) return std::string(stack);
    // The fonts of the generic families: what a name fontconfig knows nothing of comes to.
    std::vector<std::string> defaults;
    for (const char* g : kFallbackFamilies)
        if (std::string f = lower_ascii(lookup.match(g).family); !f.empty()) defaults.push_back(std::move(f));
    const auto refused = [&](const Entry& e) {
        if (e.generic || lookup.installed(e.family)) return false;
        const FontMatch m = lookup.match(e.family);
        const std::string got = lower_ascii(m.family);
        if (std::ranges::find(defaults, got) == defaults.end()) return false;
        return std::ranges::none_of(m.accepted, [&](const std::string& a) { return lower_ascii(a) == got; });
    };
    std::string out;
    bool dropped = false;
    for (const Entry& e : all) {
        if (refused(e)) {
            dropped = true;
            continue;
        }
        if (!out.empty()) out += ", ";
        out += e.text;
    }
    return dropped ? out : std::string(stack);
}

std::optional<std::string> css_custom_property(std::string_view css, std::string_view name) {
    const std::string key = std::string(name) + ":";
    for (size_t at = css.find(key); at != std::string_view::npos; at = css.find(key, at + 1)) {
        // A whole property name: not the end of a longer one ("--x-font-sans").
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(css[at - 1])) || css[at - 1] == '-' || css[at - 1] == '_')) continue;
        const size_t from = at + key.size();
        const size_t end = css.find_first_of(";}", from);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(trim(css.substr(from, end - from)));
    }
    return std::nullopt;
}

std::string font_stack_overrides(std::span<const EmbeddedFile> files, const FontLookup& lookup) {
    std::string rules;
    for (const char* property : {"--font-sans", "--font-mono"}) {
        for (const EmbeddedFile& f : files) {
            if (!f.path.ends_with(".css")) continue;
            const auto stack = css_custom_property({reinterpret_cast<const char*>(f.data), f.size}, property);
            if (!stack) continue;
            const std::string cut = trimmed_font_stack(*stack, lookup);
            // The value goes into a style sheet: only a cut of a value that is a plain list of names.
            if (cut != *stack && cut.find_first_of("{};<>\\") == std::string::npos)
                rules += std::string(property) + ":" + cut + " !important;";
            break;
        }
    }
    return rules.empty() ? std::string() : ":root{" + rules + "}";
}

}  // namespace oq
