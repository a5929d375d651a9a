#include "shell/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace oq {
namespace {

using namespace std::chrono_literals;

// A server on a free loopback port answering GET /ping with "pong".
class Running {
public:
    explicit Running(HttpLimits limits) : m_server(limits) {
        m_server.Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        port = m_server.bind_to_any_port("127.0.0.1");
        m_server.raise_backlog();
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(5ms);
    }
    ~Running() {
        m_server.stop();
        m_thread.join();
    }
    GuardedHttpServer& server() { return m_server; }
    int port = 0;

private:
    GuardedHttpServer m_server;
    std::thread m_thread;
};

// A loopback client socket; reads give up after 15 s so a hung server fails the test.
int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void send_all(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Everything the server sends until it closes (or 15 s pass without a byte).
std::string read_all(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

std::string ping(int port, const std::string& extra_headers = "") {
    int fd = connect_to(port);
    if (fd < 0) return "";
    send_all(fd, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n");
    std::string reply = read_all(fd);
    ::close(fd);
    return reply;
}

bool answered(const std::string& reply) { return reply.starts_with("HTTP/1.1 200") && reply.ends_with("pong"); }

TEST(HttpServer, IdleConnectionsTricklingHeadersDoNotCrowdOutRequests) {
    HttpLimits limits;
    limits.workers = 32;
    limits.head_time = 2000ms;
    limits.max_waiting = 8;
    Running run(limits);

    // Sixty connections that send their heads a line at a time and never finish.
    std::vector<int> idle;
    for (int i = 0; i < 60; i++) {
        int fd = connect_to(run.port);
        ASSERT_GE(fd, 0);
        send_all(fd, "GET /ping HTTP/1.1\r\n");
        idle.push_back(fd);
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            for (int fd : idle) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
            std::this_thread::sleep_for(200ms);
        }
    });

    // The page's own requests are answered meanwhile.
    int ok = 0;
    for (int i = 0; i < 20; i++) ok += answered(ping(run.port));
    EXPECT_EQ(ok, 20);

    // Every idle connection is closed by the server, none answered.
    int closed = 0;
    for (int fd : idle) {
        std::string reply = read_all(fd);
        if (!reply.starts_with("HTTP/1.1 200")) closed++;
    }
    stop = true;
    trickle.join();
    for (int fd : idle) ::close(fd);
    EXPECT_EQ(closed, 60);
}

TEST(HttpServer, AnswersManyConcurrentRequests) {
    Running run(HttpLimits{});
    std::atomic<int> ok{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 300; i++) clients.emplace_back([&] { ok += answered(ping(run.port)); });
    for (auto& c : clients) c.join();
    EXPECT_EQ(ok.load(), 300);
}

TEST(HttpServer, CapsTheHeadsSizeAndLineCount) {
    Running run(HttpLimits{});
    std::string fifty, five_hundred;
    for (int i = 0; i < 50; i++) fifty += "X-H" + std::to_string(i) + ": v\r\n";
    for (int i = 0; i < 500; i++) five_hundred += "X-H" + std::to_string(i) + ": v\r\n";
    EXPECT_TRUE(answered(ping(run.port, fifty)));
    EXPECT_FALSE(answered(ping(run.port, five_hundred)));
    EXPECT_FALSE(answered(ping(run.port, "X-Big: " + std::string(40 * 1024, 'a') + "\r\n")));

    // A flood of half a million header lines is cut at the cap: the connection closes
    // long before the flood is sent, and the server keeps answering.
    int fd = connect_to(run.port);
    ASSERT_GE(fd, 0);
    std::thread flood([fd] {
        std::string lines;
        for (int i = 0; i < 1000; i++) lines += "X-Flood: " + std::to_string(i) + "\r\n";
        send_all(fd, "GET /ping HTTP/1.1\r\n");
        for (int i = 0; i < 500; i++) {
            if (::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) <= 0) return;
        }
    });
    EXPECT_FALSE(answered(read_all(fd)));
    ::shutdown(fd, SHUT_RDWR);
    flood.join();
    ::close(fd);
    EXPECT_TRUE(answered(ping(run.port)));
}

}  // namespace
}  // namespace oq
