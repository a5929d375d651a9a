// The watch thread's logic, free of threads and clocks so tests drive it directly:
// wait for a notification; on one that names a Markdown file (or an overflow), let
// the burst settle, drop everything queued meanwhile, and emit one change.
#pragma once

#include <functional>

#include "vault/watch_queue.h"

namespace oq {

// An event counts when one of its paths has the extension "md" (case-sensitive;
// folders are not filtered, so ".git/x.md" counts) or when the watcher overflowed.
// Errors never count.
bool notification_counts(const Notification& n);

// Runs until the queue is closed and empty. `settle` is the delay after a counting
// event (the real one waits 300 ms, returning early when the queue closes); `emit`
// sends "vault-changed". `record`, when set, sees every watcher event taken from the
// queue (counting or not) before the "vault-changed" that covers it.
void run_watch_loop(NotificationQueue& queue, const std::function<void()>& settle,
                    const std::function<void()>& emit,
                    const std::function<void(const WatchEvent&)>& record = {});

}  // namespace oq
