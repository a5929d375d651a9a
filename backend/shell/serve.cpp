// Browser mode: the embedded interface and the command bridge over HTTP on
// 127.0.0.1, for machines without a desktop and for tests in a real browser.
//
//   POST /api/invoke/<command>  body: JSON arguments → {"ok":true,"value":…} | {"ok":false,"error":"…"}
//   POST /api/shell/<service>   open_url {url}, exit {}, restart {}, the backend's (the
//                               updater's, app_info; shell/front_door.h) — same reply shape
//   GET  /api/events?token=…    Server-Sent Events ("event: vault-changed", "data: null")
//   POST /api/notes             body {vaultPath, from?, before?}: the vault's notes (or a
//                               part of the load order) streamed (app/note_stream.h,
//                               BackendPort::stream_notes_async), read by the page as they arrive
//   POST /api/listing           body {vaultPath}: the vault's listing (no texts), streamed likewise
//   POST /api/gateway           the page's AI gateway requests, forwarded and streamed back
//                               (envelope and rules in common/gateway_forward.h)
//   GET  /…                     the embedded interface files
//
// Every API call needs the per-run token (Authorization: Bearer, or ?token= for the
// event stream); every request needs a Host naming this server; a request from
// another origin is refused; no CORS headers are ever sent.
#include "shell/serve.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process.h"
#include "shell/event_hub.h"
#include "shell/front_door.h"
#include "shell/gateway_route.h"
#include "shell/piece_queue.h"
#include "shell/guards.h"
#include "shell/http_server.h"

namespace oq {

namespace {

// Event streams hold a worker each for as long as the page is open; the pool (see
// HttpLimits: 64 workers) is sized so that the most streams we accept still leave
// workers for the API and for connections waiting for their heads.
constexpr size_t kMaxStreams = 24;
// A page that went away is noticed at the second write after it left, so keep-alives
// are frequent enough to free its place within a few seconds.
constexpr auto kKeepAlive = std::chrono::seconds(2);

int g_stop_pipe[2] = {-1, -1};
std::atomic<bool> g_restart{false};

// A restart keeps the page's address and token working: the new process takes them
// over from these variables (private to the user, unlike the command line) and
// removes them from its environment at once.
constexpr const char* kRestartToken = "ORVO_QUIRN_RESTART_TOKEN";
constexpr const char* kRestartPort = "ORVO_QUIRN_RESTART_PORT";

void request_stop() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(g_stop_pipe[1], &byte, 1);
}

extern "C" void on_stop_signal(int) { request_stop(); }

std::optional<std::string_view> header(const httplib::Request& req, const char* name,
                                       std::string& storage) {
    if (!req.has_header(name)) return std::nullopt;
    storage = req.get_header_value(name);
    return std::string_view(storage);
}

void send_json(httplib::Response& res, int status, std::string body) {
    res.status = status;
    res.body = std::move(body);
    res.set_header("Content-Type", "application/json; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
}

void send_error(httplib::Response& res, int status, const std::string& text) {
    send_json(res, status, nlohmann::ordered_json{{"ok", false}, {"error", text}}.dump());
}

void send_reply(httplib::Response& res, Reply r) {
    if (r.ok) {
        std::string body;
        body.reserve(r.body.size() + 20);
        body += "{\"ok\":true,\"value\":";
        body += r.body;
        body += "}";
        send_json(res, 200, std::move(body));
    } else {
        send_json(res, 200,
                  nlohmann::ordered_json{{"ok", false}, {"error", r.body}}.dump(-1, ' ', false,
                                                                        nlohmann::ordered_json::error_handler_t::replace));
    }
}

// A reply made by the backend itself on the gateway route; unlike the gateway's own
// answers it carries no X-Gateway-Forwarded mark.
void send_gateway_failure(httplib::Response& res, int status, const std::string& text) {
    send_error(res, status, text);
}

// One forwarded response on its way to the page: the forwarding thread queues its
// parts, the connection's worker writes them out as they come.
class QueuedGatewayStream final : public GatewayStream {
public:
    struct Part {
        enum Kind { Head, Data, End } kind;
        int status = 0;
        HeaderList headers;
        std::string text;  // the data, or the failure for End
        bool ok = true;
    };

    void head(int status, const HeaderList& headers) override { push(Part{Part::Head, status, headers, {}, true}); }
    bool data(std::string_view chunk) override {
        push(Part{Part::Data, 0, {}, std::string(chunk), true});
        return !m_stopped;
    }
    bool stopped() const override { return m_stopped; }
    void end(const Result<void>& outcome) override {
        push(Part{Part::End, 0, {}, outcome ? std::string() : outcome.error(), outcome.ok()});
    }

    Part next() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_parts.empty(); });
        Part p = std::move(m_parts.front());
        m_parts.pop_front();
        return p;
    }
    void stop() { m_stopped = true; }

private:
    void push(Part p) {
        {
            std::lock_guard lock(m_mutex);
            m_parts.push_back(std::move(p));
        }
        m_cv.notify_one();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Part> m_parts;
    std::atomic<bool> m_stopped{false};
};

class Server {
public:
    Server(BackendPort& backend, EventHub& hub, std::string token)
        : m_backend(backend), m_hub(hub), m_token(std::move(token)) {}

    // Binds 127.0.0.1:port (0 picks a free port); the port, or an error text.
    Result<int> bind(int port) {
        if (port == 0) {
            const int p = m_http.bind_to_any_port("127.0.0.1");
            if (p < 0) return error(std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno));
            m_port = p;
        } else {
            if (!m_http.bind_to_port("127.0.0.1", port))
                return error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
            m_port = port;
        }
        m_http.raise_backlog();
        routes();
        return m_port;
    }

    void listen() { m_http.listen_after_bind(); }
    void stop() {
        m_hub.close();
        m_http.stop();
    }

private:
    std::optional<Refusal> check_api(const httplib::Request& req) {
        std::string host, origin, auth, type, query;
        ApiRequest r;
        r.method = req.method;
        r.host = header(req, "Host", host).value_or("");
        r.origin = header(req, "Origin", origin);
        r.authorization = header(req, "Authorization", auth);
        r.content_type = header(req, "Content-Type", type);
        if (req.has_param("token")) {
            query = req.get_param_value("token");
            r.query_token = query;
        }
        return check_api_request(r, m_token, m_port);
    }

    void routes() {
        m_http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Referrer-Policy", "no-referrer");
            // The library would compress text replies with Brotli at its slowest
            // setting; on loopback that only costs time (a vault's note list is tens
            // of megabytes). The request is ours to adjust before routing.
            const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
            std::string host;
            if (auto refused = check_static_request(header(req, "Host", host).value_or(""), m_port)) {
                res.status = refused->status;
                res.set_content(refused->text + "\n", "text/plain; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.path.rfind("/api/", 0) == 0) {
                if (auto refused = check_api(req)) {
                    send_error(res, refused->status, refused->text);
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        m_http.Post(R"(/api/invoke/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            send_reply(res, call_and_wait(m_backend, req.matches[1], req.body));
        });

        m_http.Post(R"(/api/shell/([A-Za-z0-9_]+))", [this](const httplib::Request& req, httplib::Response& res) {
            shell_service(req.matches[1], req.body, res);
        });

        m_http.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) { events(res); });

        m_http.Post("/api/notes", [this](const httplib::Request& req, httplib::Response& res) {
            note_list(req, res, NoteStream::Notes);
        });
        m_http.Post("/api/listing", [this](const httplib::Request& req, httplib::Response& res) {
            note_list(req, res, NoteStream::Listing);
        });

        m_http.Post("/api/gateway", [](const httplib::Request& req, httplib::Response& res) { gateway(req, res); });

        m_http.Get(R"(/api/.*)", [](const httplib::Request&, httplib::Response& res) {
            send_error(res, 404, "unknown path");
        });
        m_http.Post(R"(.*)", [](const httplib::Request&, httplib::Response& res) {
            send_error(res, 404, "unknown path");
        });

        m_http.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            if (is_page_path(req.path)) m_backend.page_starting();
            static_file(req, res);
        });
    }

    // Browser mode's part of the shell services: no folder picker and no window.
    class BrowserDoor final : public FrontDoor {
    public:
        bool offers(std::string_view service) const override {
            return service == "open_url" || service == "exit" || service == "restart";
        }
        std::string_view where() const override { return " in browser mode"; }
        void quit(bool restart) override {
            if (restart) g_restart = true;
            stop_after_reply = true;
        }
        bool stop_after_reply = false;
    };

    void shell_service(const std::string& service, const std::string& body, httplib::Response& res) {
        BrowserDoor door;
        std::promise<Reply> answer;
        auto reply = answer.get_future();
        call_shell_service(door, m_backend, service, body, [&answer](Reply r) { answer.set_value(std::move(r)); });
        if (!door.stop_after_reply) return send_reply(res, reply.get());
        // exit, restart: the reply goes out first. The releaser runs once the response
        // has been written, and the stop thread then stops the server.
        auto text = std::make_shared<const std::string>("{\"ok\":true,\"value\":null}");
        res.set_header("Cache-Control", "no-store");
        res.set_header("Connection", "close");
        res.set_content_provider(
            text->size(), "application/json; charset=utf-8",
            [text](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(text->data() + offset, length);
            },
            [](bool) { request_stop(); });
    }

    void events(httplib::Response& res) {
        auto sub = m_hub.subscribe();
        if (!sub) return send_error(res, 503, "too many open event streams");
        res.set_header("Cache-Control", "no-store");
        auto started = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream",
            [sub, started](size_t, httplib::DataSink& sink) {
                std::string out;
                if (!*started) {
                    *started = true;
                    out = ": connected\n\n";
                } else {
                    auto e = sub->wait(std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAlive));
                    if (sub->closed() && !e) {
                        sink.done();
                        return true;
                    }
                    out = e ? sse_frame(*e) : ": keep-alive\n\n";
                }
                // A failed write means the page went away: ending here drops the subscription.
                return sink.write(out.data(), out.size());
            });
    }

    void note_list(const httplib::Request& req, httplib::Response& res, NoteStream what) {
        auto request = note_list_request(req.body, what);
        if (!request) return send_reply(res, Reply{false, request.error()});
        auto queue = std::make_shared<PieceQueue>();
        m_backend.stream_notes_async(
            std::move(*request), [queue](std::string piece) { return queue->push(std::move(piece)); },
            [queue] { queue->close(); });
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "application/x-ndjson; charset=utf-8",
            [queue](size_t, httplib::DataSink& sink) {
                auto piece = queue->next();
                if (!piece) {
                    sink.done();
                    return true;
                }
                return sink.write(piece->data(), piece->size());
            },
            [queue](bool) { queue->stop(); });
    }

    static void gateway(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_header(kGatewayEnvelopeHeader))
            return send_gateway_failure(res, 400, "invalid gateway request: the envelope header is missing");
        auto request = parse_gateway_envelope(req.get_header_value(kGatewayEnvelopeHeader), req.body);
        if (!request) return send_gateway_failure(res, 400, request.error());
        auto stream = std::make_shared<QueuedGatewayStream>();
        if (!start_gateway_forward(std::move(*request), stream))
            return send_gateway_failure(res, 503, "too many AI gateway requests at once");
        auto first = stream->next();
        if (first.kind == QueuedGatewayStream::Part::End)
            return send_gateway_failure(res, 502, first.ok ? "the AI gateway sent no answer" : first.text);
        res.status = first.status;
        res.set_header(kGatewayForwardedHeader, "1");
        res.set_header("Cache-Control", "no-store");
        std::string type = "application/octet-stream";
        for (const auto& [name, value] : first.headers) {
            if (name == "content-type")
                type = value;
            else
                res.set_header(name, value);
        }
        // Each piece goes out as its own chunk as soon as it arrives. A failed write
        // means the page went away; a broken upstream ends the reply unfinished, so
        // the page sees the failure instead of a short answer.
        res.set_chunked_content_provider(
            type,
            [stream](size_t, httplib::DataSink& sink) {
                auto part = stream->next();
                if (part.kind == QueuedGatewayStream::Part::Data) return sink.write(part.text.data(), part.text.size());
                if (part.kind == QueuedGatewayStream::Part::End && part.ok) {
                    sink.done();
                    return true;
                }
                return part.kind == QueuedGatewayStream::Part::Head;
            },
            [stream](bool) { stream->stop(); });
    }

    static void static_file(const httplib::Request& req, httplib::Response& res) {
        res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
        const StaticAnswer answer = static_answer(req.path);
        res.status = answer.status;
        res.set_content(answer.body.data(), answer.body.size(), std::string(answer.content_type));
    }

    BackendPort& m_backend;
    EventHub& m_hub;
    std::string m_token;
    int m_port = 0;
    GuardedHttpServer m_http;
};


// The program's arguments as it was started, for a restart.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

// Takes over the token and port of the process that restarted into this one, if any.
void adopt_restart_settings(std::string& token, int& port) {
    const char* t = std::getenv(kRestartToken);
    const char* p = std::getenv(kRestartPort);
    if (t && std::strlen(t) == 64 && std::strspn(t, "0123456789abcdef") == 64) token = t;
    if (p && *p) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (*end == '\0' && n > 0 && n < 65536) port = static_cast<int>(n);
    }
    ::unsetenv(kRestartToken);
    ::unsetenv(kRestartPort);
}

}  // namespace

int run_serve(const FrontDoorOptions& o, const BackendFactory& make_backend) {
    const std::vector<std::string> args = own_arguments();
    (void)running_executable();  // found now, before an update replaces the file

    // SIGINT, SIGTERM and the exit service all end up as a byte in this pipe, which
    // the stop thread turns into a clean server stop. A handler rather than a blocked
    // mask: libraries start threads of their own before we run, with signals open.
    if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) {
        std::cerr << "orvo-quirn: cannot create a pipe: " << std::strerror(errno) << "\n";
        return 1;
    }
    struct sigaction on_stop {};
    on_stop.sa_handler = on_stop_signal;
    sigemptyset(&on_stop.sa_mask);
    sigaction(SIGINT, &on_stop, nullptr);
    sigaction(SIGTERM, &on_stop, nullptr);

    auto fresh_token = random_token();
    if (!fresh_token) {
        std::cerr << "orvo-quirn: " << fresh_token.error() << "\n";
        return 1;
    }
    std::string token = *fresh_token;
    int wanted_port = o.port;
    adopt_restart_settings(token, wanted_port);

    int bound_port = 0;
    {
        EventHub hub(kMaxStreams);
        std::unique_ptr<BackendPort> backend = make_backend();
        backend->attach_events(&hub);
        if (o.vault) backend->add_start_vault(*o.vault);

        Server server(*backend, hub, token);
        auto port = server.bind(wanted_port);
        if (!port) {
            std::cerr << "orvo-quirn: " << port.error() << "\n";
            backend->attach_events(nullptr);
            return 1;
        }
        bound_port = *port;

        // Waits in short slices so that it also ends when the server stops for another reason.
        std::atomic<bool> finished{false};
        std::thread stop_thread([&] {
            pollfd fd{g_stop_pipe[0], POLLIN, 0};
            while (!finished) {
                if (poll(&fd, 1, 200) > 0) {
                    server.stop();
                    return;
                }
            }
        });

        std::cout << "Orvo Quirn is serving the interface at http://127.0.0.1:" << bound_port << "/#token=" << token
                  << std::endl;

        server.listen();

        finished = true;
        stop_thread.join();
        backend->attach_events(nullptr);
    }  // the command thread finishes what is queued before the backend goes

    if (!g_restart) return 0;
    auto executable = running_executable();
    if (executable && !args.empty()) {
        ::setenv(kRestartToken, token.c_str(), 1);
        ::setenv(kRestartPort, std::to_string(bound_port).c_str(), 1);
        std::vector<char*> exec_args;
        for (const std::string& a : args) exec_args.push_back(const_cast<char*>(a.c_str()));
        exec_args.push_back(nullptr);
        execv(executable->c_str(), exec_args.data());
    }
    std::cerr << "orvo-quirn: cannot restart: "
              << (executable ? std::string(std::strerror(errno)) : executable.error()) << "\n";
    return 1;
}

}  // namespace oq
