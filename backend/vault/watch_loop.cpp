/*
 * Sorts out the watcher notifications that matter and folds each burst into one emission. The
 * blocking pop starts a cycle and also ends the loop; try_pop only empties the queue, without
 * waiting.
 */
#include "vault/watch_loop.h"

#include "vault/vault_scan.h"

namespace oq {

bool notification_counts(const Notification& n) {
    const auto* event = std::get_if<WatchEvent>(&n);
    if (!event) return false;
    if (event->overflow) return true;
    for (const std::string& path : event->paths) {
        auto slash = path.rfind('/');
        // Only the part after the last slash is tested, so "/v/x.md/pic" is judged as "pic".
        if (has_md_extension(slash == std::string::npos ? std::string_view(path)
                                                        : std::string_view(path).substr(slash + 1)))
            return true;
    }
    return false;
}

void run_watch_loop(NotificationQueue& queue, const std::function<void()>& settle,
                    const std::function<void()>& emit, const std::function<void(const WatchEvent&)>& record) {
    auto note = [&](const Notification& n) {
        if (!record) return;
        if (const auto* event = std::get_if<WatchEvent>(&n)) record(*event);
    };
    while (auto n = queue.pop()) {
        note(*n);
        if (!notification_counts(*n)) continue;
        settle();
        while (auto more = queue.try_pop()) note(*more);
        // Runs after the drain, so anything pushed during it stays queued for the next cycle.
        emit();
    }
}

}  // namespace oq
