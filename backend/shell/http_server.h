// The browser mode's HTTP server with limits that hold under abuse: each connection
// carries one request, whose head (request line and headers) must arrive within a time
// limit and stay within a size and line count; body reads and writes time out; and once
// many connections are waiting for their heads, a newcomer gets only a moment to send
// its own, so idle connections cannot crowd out the page's requests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace oq {

struct HttpLimits {
    // Worker threads: each open connection holds one.
    size_t workers = 64;
    // Time for a request's head to arrive in full.
    std::chrono::milliseconds head_time{5000};
    // Past this many connections waiting for their heads, a new one gets head_grace.
    size_t max_waiting = 24;
    std::chrono::milliseconds head_grace{250};
    // The head's size and line count (request line and headers).
    size_t max_head_bytes = 32 * 1024;
    size_t max_head_lines = 100;
    // Longest wait for one read of the body or one write of the reply.
    std::chrono::milliseconds io_time{5000};
};

class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(HttpLimits limits = {});

    // Call after binding: lets the kernel queue many connections while all workers are
    // busy, instead of refusing them.
    void raise_backlog();

    // Connections waiting for their heads right now (for tests).
    size_t waiting() const { return m_waiting.load(); }

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpLimits m_limits;
    std::atomic<size_t> m_waiting{0};
};

}  // namespace oq
