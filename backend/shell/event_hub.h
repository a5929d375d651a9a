// Backend events for the browser-mode event stream: an EventSink that hands every
// event to each open stream's own queue. Each stream waits on its queue with a
// timeout (to send keep-alives) and unsubscribes by dropping its subscription.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/event_sink.h"

namespace oq {

struct HubEvent {
    std::string name;
    std::string payload_json;
};

// One Server-Sent Events frame: "event: <name>\ndata: <payload>\n\n".
std::string sse_frame(const HubEvent& e);

class EventHub final : public EventSink {
public:
    class Subscription {
    public:
        // The next event, or nothing after `timeout` or once the hub is closed.
        std::optional<HubEvent> wait(std::chrono::milliseconds timeout);
        bool closed() const;

    private:
        friend class EventHub;
        void push(const HubEvent& e);
        void close();
        mutable std::mutex m_mutex;
        std::condition_variable m_cv;
        std::deque<HubEvent> m_queue;
        bool m_closed = false;
    };

    explicit EventHub(size_t max_subscribers) : m_max(max_subscribers) {}

    // A new subscription, or null when `max_subscribers` streams are already open.
    std::shared_ptr<Subscription> subscribe();
    void emit(const std::string& event, const std::string& payload_json) override;
    // Wakes every stream and refuses new ones; used when the server stops.
    void close();
    size_t open_count();

private:
    void prune_locked();
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Subscription>> m_subs;
    size_t m_max;
    bool m_closed = false;
};

}  // namespace oq
