// The update component: asks the release manifests whether a newer release exists for
// this platform, and downloads, verifies and installs one. The downloaded archive is
// checked against the configured minisign key before anything of it is unpacked;
// nothing downloaded ever runs unverified.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "update/http.h"
#include "update/manifest.h"
#include "update/update_config.h"

namespace oq {

enum class DownloadEventKind { Started, Progress, Finished };

struct DownloadEvent {
    DownloadEventKind kind;
    std::optional<std::uint64_t> content_length;  // Started: when the server announced it
    std::uint64_t chunk_length = 0;               // Progress
};

using DownloadProgress = std::function<void(const DownloadEvent&)>;

inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{1} << 30;

class Updater {
public:
    // `executable`: the file an update replaces. `http` must outlive the updater.
    Updater(UpdateConfig config, std::string current_version, std::string executable, HttpClient& http,
            std::string platform = platform_key());

    // Asks the endpoints in order until one gives a usable manifest: its offer for this
    // platform when newer, else nothing. An error (naming every endpoint's failure) when
    // none gives a usable manifest, or when the build has no usable update key.
    Result<std::optional<UpdateOffer>> check();

    // Downloads the offer's archive (progress: Started, any Progress, Finished), verifies
    // its signature, then replaces the executable. Fails before downloading when the
    // executable's folder cannot be written.
    Result<void> download_and_install(const UpdateOffer& offer, const DownloadProgress& progress);

    const std::string& executable() const { return m_executable; }

private:
    UpdateConfig m_config;
    std::string m_current_version;
    std::string m_executable;
    HttpClient& m_http;
    std::string m_platform;
};

}  // namespace oq
