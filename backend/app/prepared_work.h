// Work started ahead of the ask it answers, on a thread of its own: the front door or
// an earlier answer knows what the page will ask for next and starts it, and the ask
// takes the result while it is fresh, once. Anything else (no work prepared, another
// key, stale) leaves the ask to do the work itself.
#pragma once

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace oq {

template <typename T>
class PreparedWork {
public:
    explicit PreparedWork(std::chrono::milliseconds fresh_for) : m_fresh_for(fresh_for) {}
    ~PreparedWork() { settle(); }
    PreparedWork(const PreparedWork&) = delete;
    PreparedWork& operator=(const PreparedWork&) = delete;

    // Starts `work` (a callable giving T) for `key`, replacing any earlier work. Work for
    // the same key that still runs or finished less than a second ago serves instead, so
    // an ask repeated over and over starts at most one piece of work a second.
    template <typename Work>
    void prepare(const std::string& key, Work work) {
        // Earlier work still running is let go by the new work's thread, not here: the
        // last hold of running work waits for it, and the caller may be the window's loop.
        std::shared_future<T> earlier;
        {
            std::lock_guard lock(m_mutex);
            const bool running = m_work.valid() && m_work.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
            if (m_work.valid() && m_key == key &&
                (running || std::chrono::steady_clock::now() - m_started < std::chrono::seconds(1)))
                return;
            earlier = std::move(m_work);
        }
        std::shared_future<T> started;
        try {
            started = std::async(std::launch::async, [earlier = std::move(earlier), work = std::move(work)]() mutable {
                          earlier = {};
                          return work();
                      }).share();
        } catch (const std::system_error&) {
            return;  // no thread to be had: the ask does the work
        }
        std::lock_guard lock(m_mutex);
        m_key = key;
        m_started = std::chrono::steady_clock::now();
        m_work = std::move(started);
    }

    // Waits until prepared work, if any, has finished.
    void settle() {
        std::shared_future<T> work;
        {
            std::lock_guard lock(m_mutex);
            work = m_work;
        }
        if (work.valid()) work.wait();
    }

    // The work prepared for `key` while fresh, taken: nothing is left for a later ask.
    // Empty (not valid) when there is none to take.
    std::shared_future<T> take(const std::string& key) {
        std::lock_guard lock(m_mutex);
        std::shared_future<T> work;
        if (m_work.valid() && m_key == key && std::chrono::steady_clock::now() - m_started <= m_fresh_for)
            work = m_work;
        m_work = {};
        return work;
    }

private:
    std::chrono::milliseconds m_fresh_for;
    std::mutex m_mutex;
    std::string m_key;
    std::chrono::steady_clock::time_point m_started;
    std::shared_future<T> m_work;
};

}  // namespace oq
