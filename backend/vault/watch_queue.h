// The queue between the platform watcher and the watch thread: unbounded, so the
// watcher never blocks on it; closed when the watch is dropped, which ends the
// watch thread once it has taken what was queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace oq {

// A change the watcher saw: the paths it names, or `overflow` when the watcher lost
// track (its own queue overflowed) and anything may have changed.
struct WatchEvent {
    std::vector<std::string> paths;
    bool overflow = false;
};

// A problem the watcher reports while running; the watch goes on.
struct WatchError {
    std::string text;
};

using Notification = std::variant<WatchEvent, WatchError>;

class NotificationQueue {
public:
    // Never blocks. Ignored once the queue is closed.
    void push(Notification n) {
        {
            std::lock_guard lock(m_mutex);
            if (m_closed) return;
            m_items.push_back(std::move(n));
        }
        m_cv.notify_all();
    }

    // The next notification, waiting for one; none once the queue is closed and empty.
    std::optional<Notification> pop() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_closed || !m_items.empty(); });
        return take_locked();
    }

    // The next notification if one is waiting.
    std::optional<Notification> try_pop() {
        std::lock_guard lock(m_mutex);
        return take_locked();
    }

    // Waits until `d` has passed or the queue is closed; true when it was closed.
    bool wait_closed_for(std::chrono::milliseconds d) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, d, [this] { return m_closed; });
    }

    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_cv.notify_all();
    }

private:
    std::optional<Notification> take_locked() {
        if (m_items.empty()) return std::nullopt;
        Notification n = std::move(m_items.front());
        m_items.pop_front();
        return n;
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Notification> m_items;
    bool m_closed = false;
};

}  // namespace oq
