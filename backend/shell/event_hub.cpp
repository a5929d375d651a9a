/*
 * Fans each emitted event out to bounded per-subscription queues and formats events as Server-Sent
 * Events frames. The hub holds only weak pointers, so a stream leaves by dropping its shared
 * pointer, and subscribe, emit and open_count prune expired entries. Hub and subscription each
 * have a mutex, and the hub's is released before a subscription's is taken.
 */
#include "shell/event_hub.h"

#include <algorithm>

namespace oq {

namespace {
// A stream that stopped reading must not hold memory without bound; the interface
// only needs to know that something changed, so the oldest events can go.
constexpr size_t kMaxQueued = 64;
}  // namespace

std::string sse_frame(const HubEvent& e) {
    std::string out = "event: " + e.name + "\n";
    size_t start = 0;
    // Each payload line needs its own data field: "a\nb" gives "data: a" and "data: b", and an
    // empty payload still gives one empty data line.
    for (;;) {
        const size_t nl = e.payload_json.find('\n', start);
        out += "data: " + e.payload_json.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\n";
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    out += "\n";
    return out;
}

std::optional<HubEvent> EventHub::Subscription::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_cv.wait_for(lock, timeout, [this] { return m_closed || !m_queue.empty(); });
    // Events queued before the close are still handed out; after an empty result, closed() tells a
    // close from a timeout.
    if (m_queue.empty()) return std::nullopt;
    HubEvent e = std::move(m_queue.front());
    m_queue.pop_front();
    return e;
}

bool EventHub::Subscription::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void EventHub::Subscription::push(const HubEvent& e) {
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() >= kMaxQueued) m_queue.pop_front();
        m_queue.push_back(e);
    }
    m_cv.notify_all();
}

void EventHub::Subscription::close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
}

void EventHub::prune_locked() {
    m_subs.erase(std::remove_if(m_subs.begin(), m_subs.end(), [](const auto& w) { return w.expired(); }),
                 m_subs.end());
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
    std::lock_guard lock(m_mutex);
    prune_locked();
    if (m_closed || m_subs.size() >= m_max) return nullptr;
    auto sub = std::make_shared<Subscription>();
    m_subs.push_back(sub);
    return sub;
}

void EventHub::emit(const std::string& event, const std::string& payload_json) {
    // Strong references keep each stream alive through the push, which runs after the hub's lock
    // is released.
    std::vector<std::shared_ptr<Subscription>> live;
    {
        std::lock_guard lock(m_mutex);
        prune_locked();
        for (const auto& w : m_subs)
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    const HubEvent e{event, payload_json};
    for (const auto& s : live) s->push(e);
}

void EventHub::close() {
    std::vector<std::shared_ptr<Subscription>> live;
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock as the copy below, so no stream can join in between and miss the
        // close.
        m_closed = true;
        for (const auto& w : m_subs)
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    for (const auto& s : live) s->close();
}

size_t EventHub::open_count() {
    std::lock_guard lock(m_mutex);
    prune_locked();
    return m_subs.size();
}

}  // namespace oq
