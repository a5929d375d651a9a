// The vault watch: tells the interface that Markdown files below the open vault
// changed on disk. A burst of changes settles for 300 ms and yields one
// "vault-changed" event (payload null); continuous activity yields about one event
// every 300 ms. The watch also keeps a log of the paths it saw (ChangeLog), so the
// page can read only those. Holding a VaultWatch keeps the watch running; dropping it stops the
// platform watcher and ends the watch thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "common/event_sink.h"
#include "common/result.h"
#include "vault/change_log.h"
#include "vault/platform_watcher.h"
#include "vault/watch_queue.h"

namespace oq {

inline constexpr std::chrono::milliseconds kSettleDelay{300};
inline constexpr const char* kVaultChanged = "vault-changed";

class VaultWatch {
public:
    // Fails with the watcher's error text when `vault_path` cannot be watched. `sink`
    // must outlive the watch.
    static Result<std::unique_ptr<VaultWatch>> start(const std::string& vault_path, EventSink& sink,
                                                     std::chrono::milliseconds settle = kSettleDelay);
    ~VaultWatch();
    VaultWatch(const VaultWatch&) = delete;
    VaultWatch& operator=(const VaultWatch&) = delete;

    // The vault path as passed to start.
    const std::string& vault_path() const { return m_vault_path; }
    // The paths the watch saw change after `since` (see ChangeLog).
    ChangesSince changes(uint64_t since) const { return m_log->since(since); }

private:
    VaultWatch() = default;
    std::string m_vault_path;
    std::shared_ptr<ChangeLog> m_log;
    std::unique_ptr<PlatformWatcher> m_platform;
    std::shared_ptr<NotificationQueue> m_queue;
    std::thread m_thread;
};

}  // namespace oq
