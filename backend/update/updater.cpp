/*
 * Looks for a newer release and installs it. check asks the configured endpoints in turn and
 * answers the first usable manifest's offer, or nothing when that manifest has none.
 * download_and_install takes such an offer, collects the archive in memory under a size limit,
 * verifies its signature with the built-in key and only then hands the same bytes to the
 * installer.
 */
#include "update/updater.h"

#include "update/install.h"
#include "update/minisign.h"

namespace oq {

Updater::Updater(UpdateConfig config, std::string current_version, std::string executable, HttpClient& http,
                 std::string platform)
    : m_config(std::move(config)),
      m_current_version(std::move(current_version)),
      m_executable(std::move(executable)),
      m_http(http),
      m_platform(std::move(platform)) {}

Result<std::optional<UpdateOffer>> Updater::check() {
    // Comes before any request, so a build whose key cannot be parsed never announces an update it
    // could not verify.
    if (auto key = parse_minisign_public_key(m_config.public_key); !key)
        return error("the update key of this build is unusable: " + key.error());
    if (m_config.endpoints.empty()) return error("no update endpoints are configured");
    std::string failures;
    for (const std::string& endpoint : m_config.endpoints) {
        auto text = http_get_text(m_http, endpoint, kMaxManifestBytes);
        Result<std::optional<UpdateOffer>> offer =
            text ? offer_from_manifest(*text, m_current_version, m_platform) : Result<std::optional<UpdateOffer>>(std::move(text).take_error());
        // "Nothing newer" is a success too and ends the search; later endpoints are asked only
        // after a failure.
        if (offer) return offer;
        if (!failures.empty()) failures += "; ";
        failures += endpoint + ": " + offer.error();
    }
    return error("no usable update manifest: " + failures);
}

Result<void> Updater::download_and_install(const UpdateOffer& offer, const DownloadProgress& progress) {
    // Comes first, so an unsuitable install folder is reported before anything is downloaded.
    if (auto writable = check_install_folder(m_executable); !writable) return writable;

    std::string archive;
    bool too_large = false;
    HttpGetHandlers h;
    h.on_start = [&](std::optional<std::uint64_t> length) {
        // This handler returns nothing, so it only sets the flag; on_data then refuses the first
        // chunk.
        if (length && *length > kMaxArchiveBytes) too_large = true;
        if (progress) progress({DownloadEventKind::Started, length, 0});
    };
    h.on_data = [&](std::string_view chunk) {
        // The announced length may be absent or wrong, so the real total is checked before each
        // append. An archive of exactly kMaxArchiveBytes is accepted.
        if (too_large || archive.size() + chunk.size() > kMaxArchiveBytes) {
            too_large = true;
            return false;
        }
        archive.append(chunk);
        if (progress) progress({DownloadEventKind::Progress, std::nullopt, chunk.size()});
        return true;
    };
    auto got = m_http.get(offer.url, h);
    // Tested before `got`, so that the size limit is reported as the reason even if the refused
    // transfer comes back as an error.
    if (too_large) return error("the update archive is larger than " + std::to_string(kMaxArchiveBytes) + " bytes");
    if (!got) return got;
    // Marks the end of the transfer only; verification and installation can still fail.
    if (progress) progress({DownloadEventKind::Finished, std::nullopt, 0});

    if (auto verified = verify_minisign(m_config.public_key, offer.signature, archive); !verified)
        return error("the update was not installed: its signature is not valid: " + verified.error());
    return install_update_archive(archive, m_executable);
}

}  // namespace oq
