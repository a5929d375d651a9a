#include "vault/watcher.h"

#include <system_error>

#include "common/text.h"
#include "vault/watch_loop.h"

namespace oq {

Result<std::unique_ptr<VaultWatch>> VaultWatch::start(const std::string& vault_path, EventSink& sink,
                                                      std::chrono::milliseconds settle) {
    auto queue = std::make_shared<NotificationQueue>();
    auto platform = make_platform_watcher(vault_path, queue);
    if (!platform) return std::move(platform).take_error();

    std::unique_ptr<VaultWatch> watch(new VaultWatch());
    watch->m_platform = std::move(*platform);
    watch->m_queue = queue;
    watch->m_vault_path = vault_path;
    auto log = std::make_shared<ChangeLog>(vault_path);
    watch->m_log = log;
    EventSink* out = &sink;
    // The thread shares the queue, not the watch, so it never touches a dropped handle.
    try {
        watch->m_thread = std::thread([queue, out, settle, log] {
            run_watch_loop(
                *queue, [&] { queue->wait_closed_for(settle); }, [&] { out->emit(kVaultChanged, "null"); },
                [&](const WatchEvent& e) { log->record(e); });
        });
    } catch (const std::system_error& e) {
        return error(os_error_text(e.code().value()));  // dropping `watch` stops the platform watcher
    }
    return watch;
}

VaultWatch::~VaultWatch() {
    m_platform.reset();  // no more notifications
    m_queue->close();    // the watch thread takes what is left, emits at most once more, and ends
    if (m_thread.joinable()) m_thread.join();
}

}  // namespace oq
