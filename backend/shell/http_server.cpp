/*
 * Puts limits under the HTTP library by handing it a stream of our own for each accepted socket.
 * While a request's head is arriving, the stream holds a slot in the server's shared waiting
 * count, and its reads obey one deadline and a byte and line cap. Once the blank line is seen the
 * slot is returned, and later reads and writes are bounded one by one. The server builds the
 * stream, lets the library process one request through it, and then closes the socket.
 */
#include "shell/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace oq {

namespace {

using Clock = std::chrono::steady_clock;

// For any other address family the port is left as the caller set it and ip becomes empty.
void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// One connection's socket as the library's stream, with the limits applied: until the
// blank line that ends the head, reads share one deadline and count bytes and lines.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(socket_t sock, const HttpLimits& limits, std::atomic<size_t>& waiting)
        : m_sock(sock), m_limits(limits), m_waiting(waiting) {
        // The count before this connection picks the time limit. With max_waiting at 24, the 25th
        // waiting connection sees 24 and gets only head_grace.
        const size_t before = m_waiting.fetch_add(1);
        m_head_deadline = Clock::now() + (before >= limits.max_waiting ? limits.head_grace : limits.head_time);
    }
    // Returns the slot when the connection ends before its head does; without this the count would
    // creep up and leave newcomers with the short limit.
    ~GuardedStream() override { end_head(); }

    bool is_readable() const override { return wait(POLLIN, m_limits.io_time); }
    bool is_writable() const override { return wait(POLLOUT, m_limits.io_time); }

    ssize_t read(char* ptr, size_t size) override {
        if (m_in_head) {
            // What remains is measured against the fixed deadline, so sending a byte now and then
            // does not buy more time.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_head_deadline - Clock::now());
            if (left.count() <= 0 || !wait(POLLIN, left)) return -1;
            // Never read past what the head may still hold, so a flood stops at the cap.
            const size_t room = m_limits.max_head_bytes - m_head_bytes;
            if (room == 0) return -1;
            // Clamping to the room left keeps m_head_bytes at or below the cap, so the unsigned
            // subtraction above cannot wrap.
            if (size > room) size = room;
        } else if (!wait(POLLIN, m_limits.io_time)) {
            return -1;
        }
        ssize_t n;
        do n = ::recv(m_sock, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        if (n > 0 && m_in_head) count_head(ptr, static_cast<size_t>(n));
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!wait(POLLOUT, m_limits.io_time)) return -1;
        ssize_t n;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process. Fewer bytes than asked may be sent, and the count is
        // returned.
        do n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
    }

    socket_t socket() const override { return m_sock; }

private:
    bool wait(short events, std::chrono::milliseconds time) const {
        pollfd p{m_sock, events, 0};
        for (;;) {
            const int r = ::poll(&p, 1, static_cast<int>(time.count()));
            if (r < 0 && errno == EINTR) continue;
            // A hang-up or socket error also makes poll return above zero; the recv or send that
            // follows then reports it. Zero means the time ran out.
            return r > 0;
        }
    }

    // Finds the blank line that ends the head ("\r\n\r\n", or "\n\n" as the library
    // also accepts); the head's lines are counted on the way.
    void count_head(const char* p, size_t n) {
        // Stops at the end of the head, so body bytes that arrived in the same read are not
        // counted.
        for (size_t i = 0; i < n && m_in_head; i++) {
            m_head_bytes++;
            const char c = p[i];
            if (c == '\n') {
                if (++m_lines > m_limits.max_head_lines) {
                    // Filling the count to the cap leaves no room, which makes the next read
                    // return -1.
                    m_head_bytes = m_limits.max_head_bytes;  // no more reads
                    return;
                }
                // '\r' is never added to the length, so "\r\n" counts as empty. In "Host:
                // x\r\n\r\n" the first newline finds length 7 and resets it; the second finds 0
                // and ends the head.
                if (m_line_length == 0) end_head();
                m_line_length = 0;
            } else if (c != '\r') {
                m_line_length++;
            }
        }
    }

    void end_head() {
        // The flag makes a second call harmless: the destructor also calls this after a normal
        // end, and the slot must be given back once only.
        if (m_in_head) {
            m_in_head = false;
            m_waiting.fetch_sub(1);
        }
    }

    socket_t m_sock;
    // Both references point into the server, which must outlive the stream.
    const HttpLimits& m_limits;
    std::atomic<size_t>& m_waiting;
    Clock::time_point m_head_deadline;
    bool m_in_head = true;
    size_t m_head_bytes = 0;
    size_t m_lines = 0;
    size_t m_line_length = 0;
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(HttpLimits limits) : m_limits(limits) {
    const size_t workers = m_limits.workers;
    // The worker count is captured by value, so the factory does not depend on this object's
    // address.
    new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // Bodies are capped at 256 MiB, separately from the limits on the head.
    set_payload_max_length(256ull * 1024 * 1024);
}

void GuardedHttpServer::raise_backlog() {
    const socket_t sock = svr_sock_;
    // Calling listen again on a socket that already listens updates its backlog. Before binding
    // there is no socket, and the call does nothing.
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    bool closed = false;
    {
        // The inner scope destroys the stream before the descriptor is closed, so nothing still
        // uses the number once the system may hand it to a new connection.
        GuardedStream stream(sock, m_limits, m_waiting);
        // One request per connection: the head limits then cover every request.
        process_request(stream, /*close_connection=*/true, closed, nullptr);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

}  // namespace oq
