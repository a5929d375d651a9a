// Pieces of a streamed answer handed from the thread that makes them to the HTTP
// worker that writes them (browser mode's note list).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace oq {

class PieceQueue {
public:
    // False once the reader went away: the maker can stop.
    bool push(std::string piece) {
        std::lock_guard lock(m_mutex);
        if (m_stopped) return false;
        m_pieces.push_back(std::move(piece));
        m_cv.notify_one();
        return true;
    }
    // No more pieces follow.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_cv.notify_one();
    }
    // The next piece, waiting for it; nothing once closed and drained.
    std::optional<std::string> next() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_pieces.empty() || m_closed; });
        if (m_pieces.empty()) return std::nullopt;
        std::string piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        return piece;
    }
    // The reader went away: what is queued is dropped and later pushes are refused.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_pieces.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::string> m_pieces;
    bool m_closed = false;
    bool m_stopped = false;
};

}  // namespace oq
