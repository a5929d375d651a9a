/*
 * Turns the text of an update manifest into an offer to install, or into the finding that there is
 * nothing to install. The manifest's own fields are checked first, then its version is compared
 * with the running one, and only for a newer version is the platform's entry looked up and
 * checked. Errors therefore mean a malformed manifest or version, while an empty optional means no
 * update for this build.
 */
#include "update/manifest.h"

#include <nlohmann/json.hpp>

#include "update/semver.h"

namespace oq {

// Chosen when the program is compiled, not when it runs: a 32-bit x86 Linux build gives
// "linux-i686" even on a 64-bit system. Systems other than Apple's and Windows count as "linux".
std::string platform_key() {
#if defined(__APPLE__)
    std::string os = "darwin";
#elif defined(_WIN32)
    std::string os = "windows";
#else
    std::string os = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return os + "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return os + "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return os + "-i686";
#elif defined(__arm__)
    return os + "-armv7";
#else
    return os + "-unknown";
#endif
}

namespace {

// An optional text field: absent or null reads as "", anything but a string is an error.
Result<std::string> optional_text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::string();
    if (!it->is_string()) return error(std::string("\"") + key + "\" is not a string");
    return it->get<std::string>();
}

}  // namespace

Result<std::optional<UpdateOffer>> offer_from_manifest(std::string_view text, std::string_view current_version,
                                                       std::string_view platform) {
    auto current = parse_semver(current_version);
    if (!current) return error("the application's own version \"" + std::string(current_version) + "\" is not a semantic version");

    // With exceptions off, bad JSON yields a discarded value, which the next line turns into an
    // ordinary error.
    nlohmann::json m = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (m.is_discarded()) return error("the manifest is not JSON");
    if (!m.is_object()) return error("the manifest is not a JSON object");

    auto version_it = m.find("version");
    if (version_it == m.end() || !version_it->is_string()) return error("the manifest has no \"version\"");
    const std::string version = version_it->get<std::string>();
    auto offered = parse_semver(version);
    if (!offered) return error("the manifest's version \"" + version + "\" is not a semantic version");

    auto notes = optional_text(m, "notes");
    if (!notes) return error("the manifest's " + notes.error());
    auto date = optional_text(m, "pub_date");
    if (!date) return error("the manifest's " + date.error());

    auto platforms = m.find("platforms");
    if (platforms == m.end() || !platforms->is_object()) return error("the manifest has no \"platforms\" object");

    // An equal or older version is no offer: 1.2.0 against a running 1.2.0 compares as 0 and ends
    // here. A faulty platform entry goes unreported in that case.
    if (compare_semver(*offered, *current) <= 0) return std::optional<UpdateOffer>();
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end()) return std::optional<UpdateOffer>();

    const std::string where = "the manifest's entry for " + std::string(platform);
    if (!entry->is_object()) return error(where + " is not an object");
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || url->get<std::string>().empty())
        return error(where + " has no \"url\"");
    if (!url->get<std::string>().starts_with("https://")) return error(where + " is not an https:// address");
    if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty())
        return error(where + " has no \"signature\"");

    UpdateOffer offer;
    offer.version = version;
    offer.current_version = std::string(current_version);
    offer.date = std::move(*date);
    offer.body = std::move(*notes);
    offer.url = url->get<std::string>();
    offer.signature = signature->get<std::string>();
    // Written anew from the parsed value, so spacing and key order may differ from the received
    // text. The `replace` handler substitutes invalid UTF-8 where the default would throw.
    offer.raw_json = m.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace oq
