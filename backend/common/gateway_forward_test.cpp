/*
 * Checks the address rules and the envelope parser as plain functions, then runs whole forwards
 * against an HTTP server on loopback. The fixture starts that server on a free port and points the
 * test-origin variable at it, so requests still name the gateway's address and are redirected by
 * the code under test. A Collector records what each forward delivers, and its hook lets a test
 * act in the middle of a stream. A promise in the fixture holds back part of one response and is
 * released at the latest in TearDown, so that the server thread can finish.
 */
#include "common/gateway_forward.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace oq {
namespace {

using namespace std::chrono_literals;

// Sent as the bearer key, then searched for in error texts, where it must not appear.
constexpr const char* kKey = "vck_SECRET_key_0123456789";
// The two pieces are complete server-sent events, each ended by a blank line, and differ so that
// their order shows in the collected body.
constexpr std::string_view kFirst = "data: {\"type\":\"text-delta\",\"delta\":\"Hel\"}\n\n";
constexpr std::string_view kSecond = "data: {\"type\":\"text-delta\",\"delta\":\"lo\"}\n\n";
const std::string kLanguageModel = "https://ai-gateway.vercel.sh/v3/ai/language-model";

// Takes the bytes as unsigned: a negative char would be undefined for isalnum and would print more
// than two hex digits. The text {"a" becomes %7B%22a%22.
std::string envelope(const nlohmann::json& e) {
    // encodeURIComponent of the JSON text, as the page sends it.
    std::string out;
    for (unsigned char c : e.dump()) {
        if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two hex digits and the closing NUL.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The accepted cases show that the result is rebuilt: host in lower case, ":443" gone, "/" added
// for a missing path. Among the refused ones the gateway's name appears as a prefix of another
// host, as a user name and inside a query, so a search for the name in the text would not be
// enough.
TEST(GatewayDestination, OnlyTheGatewaysHttpsHostIsReachable) {
    struct Case {
        const char* url;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"https://ai-gateway.vercel.sh/v3/ai/language-model", "https://ai-gateway.vercel.sh/v3/ai/language-model"},
        {"https://AI-Gateway.Vercel.sh:443/v1/credits?x=1", "https://ai-gateway.vercel.sh/v1/credits?x=1"},
        {"https://ai-gateway.vercel.sh", "https://ai-gateway.vercel.sh/"},
        {"http://ai-gateway.vercel.sh/v3/ai/language-model", nullptr},
        {"https://ai-gateway.vercel.sh:8443/v3/ai", nullptr},
        {"https://ai-gateway.vercel.sh.example.com/v3/ai", nullptr},
        {"https://ai-gateway.vercel.sh@example.com/v3/ai", nullptr},
        {"https://user:pw@ai-gateway.vercel.sh/v3/ai", nullptr},
        {"https://example.com/?https://ai-gateway.vercel.sh/", nullptr},
        {"https://127.0.0.1/v3/ai", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/v3/ai/language-model", nullptr},
        {"https://ai-gateway.vercel.sh/v3\r\nHost: example.com", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        auto d = gateway_destination(c.url, std::nullopt);
        if (c.expected) {
            ASSERT_TRUE(d) << c.url << ": " << d.error();
            EXPECT_EQ(*d, c.expected) << c.url;
        } else {
            // The message is evaluated only when the expectation fails, that is, when `d` holds an
            // address, so reading *d here is valid.
            EXPECT_FALSE(d) << c.url << " went to " << *d;
        }
    }
}

TEST(GatewayDestination, TestOriginTakesTheGatewaysRequestsOnlyToLoopback) {
    auto d = gateway_destination(kLanguageModel + "?a=b", "http://127.0.0.1:4599");
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(*d, "http://127.0.0.1:4599/v3/ai/language-model?a=b");
    // The test origin does not loosen the first check: a request for another host is refused
    // before the origin is looked at.
    EXPECT_FALSE(gateway_destination("https://example.com/v3/ai", "http://127.0.0.1:4599"));
    // Each origin breaks one rule: host not loopback, https, no port, a path, a foreign name, no
    // scheme, a user part.
    for (const char* origin : {"http://10.0.0.1:80", "https://127.0.0.1:4599", "http://127.0.0.1",
                               "http://127.0.0.1:4599/prefix", "http://example.com:4599", "127.0.0.1:4599",
                               "http://u@127.0.0.1:4599"}) {
        auto refused = gateway_destination(kLanguageModel, origin);
        ASSERT_FALSE(refused) << origin;
        // The page address is valid here, so an error naming the variable shows that the origin
        // itself was refused.
        EXPECT_NE(refused.error().find(kTestGatewayOriginVariable), std::string::npos);
    }
}

// Sends five headers that are passed on and four that are not. The dropped ones are well formed,
// so they vanish without an error.
TEST(GatewayEnvelope, KeepsTheProvidersHeadersAndDropsTheRest) {
    auto r = parse_gateway_envelope(envelope({{"url", kLanguageModel},
                                              {"method", "POST"},
                                              {"headers",
                                               {{"authorization", std::string("Bearer ") + kKey},
                                                {"content-type", "application/json"},
                                                {"ai-language-model-id", "anthropic/claude-sonnet-4.6"},
                                                {"ai-gateway-protocol-version", "0.0.1"},
                                                {"user-agent", "ai-sdk/gateway/3"},
                                                {"cookie", "session=1"},
                                                {"host", "example.com"},
                                                {"x-forwarded-for", "1.2.3.4"},
                                                {"accept-encoding", "br"}}}}),
                                    "{\"prompt\":[]}");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->url, kLanguageModel);
    EXPECT_EQ(r->method, "POST");
    EXPECT_EQ(r->body, "{\"prompt\":[]}");
    // In alphabetical order, because the JSON object keeps its keys sorted and the parser walks
    // them in that order.
    HeaderList expected = {{"ai-gateway-protocol-version", "0.0.1"},
                           {"ai-language-model-id", "anthropic/claude-sonnet-4.6"},
                           {"authorization", std::string("Bearer ") + kKey},
                           {"content-type", "application/json"},
                           {"user-agent", "ai-sdk/gateway/3"}};
    EXPECT_EQ(r->headers, expected);
}

// Each case stops at a different check: bad escape, not an object, no url, method, line break in a
// value, space in a name, value not a string, headers not an object. All of them carry the key
// except the one with the number 42.
TEST(GatewayEnvelope, MalformedEnvelopesAreRefusedWithoutEchoingTheKey) {
    const std::string bearer = std::string("Bearer ") + kKey;
    const std::string cases[] = {
        "%ZZ" + std::string(kKey),
        envelope(nlohmann::json::array({kKey})),
        envelope({{"method", "POST"}, {"headers", {{"authorization", bearer}}}}),
        envelope({{"url", kLanguageModel}, {"method", "DELETE"}, {"headers", {{"authorization", bearer}}}}),
        envelope({{"url", kLanguageModel}, {"headers", {{"authorization", bearer + "\r\nX-Evil: 1"}}}}),
        envelope({{"url", kLanguageModel}, {"headers", {{"author ization", bearer}}}}),
        envelope({{"url", kLanguageModel}, {"headers", {{"authorization", 42}}}}),
        envelope({{"url", kLanguageModel}, {"headers", bearer}}),
    };
    for (const std::string& value : cases) {
        auto r = parse_gateway_envelope(value, "");
        ASSERT_FALSE(r) << value;
        EXPECT_EQ(r.error().find(kKey), std::string::npos) << r.error();
        // rfind with position 0 can match only at the start, so this tests for the prefix.
        EXPECT_EQ(r.error().rfind("invalid gateway request: ", 0), 0u) << r.error();
    }
    // The envelope itself is valid; the two-byte body is what makes this GET fail.
    auto get_with_body = parse_gateway_envelope(envelope({{"url", kLanguageModel}, {"method", "GET"}}), "{}");
    EXPECT_FALSE(get_with_body);
}

// Collects what a forward hands over; `on_data` runs on the forwarding thread.
class Collector final : public GatewayReceiver {
public:
    void head(int status, const HeaderList& headers) override {
        std::lock_guard lock(m);
        this->status = status;
        this->headers = headers;
        ++heads;
    }
    bool data(std::string_view chunk) override {
        {
            std::lock_guard lock(m);
            chunks.emplace_back(chunk);
        }
        cv.notify_all();
        if (on_data) on_data(chunk);
        // Read after the hook, so a hook that sets `stop_now` ends the transfer with the very
        // chunk it was given.
        return !stop_now;
    }
    bool stopped() const override { return stop_now; }
    bool wait_chunks(size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 10s, [&] { return chunks.size() >= n; });
    }
    std::string body() {
        std::lock_guard lock(m);
        std::string out;
        for (const auto& c : chunks) out += c;
        return out;
    }

    std::mutex m;
    std::condition_variable cv;
    int status = 0, heads = 0;
    HeaderList headers;
    std::vector<std::string> chunks;
    std::function<void(std::string_view)> on_data;
    std::atomic<bool> stop_now{false};
};

// A loopback stand-in for the gateway, reached through the test origin setting.
class FakeUpstream : public ::testing::Test {
protected:
    void SetUp() override {
        // Forwards keep their connection open for the next request; the server lets
        // such a connection go soon, so that stopping it does not wait long.
        server.set_keep_alive_timeout(1);
        // Binding comes before the thread starts, so the port is known here and the system can
        // pick a free one.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
        const char* old = std::getenv(kTestGatewayOriginVariable);
        if (old) saved = old;
        ::setenv(kTestGatewayOriginVariable, ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    }
    void TearDown() override {
        // Comes before stop and join: a content provider still waiting for the promise would keep
        // the server thread from ending. Setting a promise twice throws, so a test that uses it
        // must leave a fresh one behind.
        release_second.set_value();
        server.stop();
        thread.join();
        if (saved)
            ::setenv(kTestGatewayOriginVariable, saved->c_str(), 1);
        else
            ::unsetenv(kTestGatewayOriginVariable);
    }
    // Builds the request directly, without the envelope parser. The address names the gateway; the
    // test-origin setting turns it into the loopback one.
    GatewayRequest post(const std::string& path, std::string body = "{}") {
        return GatewayRequest{"https://ai-gateway.vercel.sh" + path,
                              "POST",
                              {{"authorization", std::string("Bearer ") + kKey}, {"content-type", "application/json"}},
                              std::move(body)};
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::optional<std::string> saved;
    std::promise<void> release_second;
};

// Proves streaming by a dependency: the server sends the second piece only after the first has
// reached the receiver. A forward that held everything back until the end would never release it,
// and would get no further until its own low-speed limit ended it.
TEST_F(FakeUpstream, StreamsEachChunkAsItArrivesWithStatusAndHeaders) {
    // A shared future can be copied, which the provider lambda needs because httplib stores it in
    // a std::function.
    std::shared_future<void> second = release_second.get_future().share();
    std::string seen_auth, seen_body, seen_origin;
    server.Post("/v3/ai/language-model", [&](const httplib::Request& req, httplib::Response& res) {
        seen_auth = req.get_header_value("Authorization");
        seen_origin = req.get_header_value("Origin");
        seen_body = req.body;
        res.status = 200;
        res.set_header("ai-gateway-request-id", "req_1");
        res.set_header("Set-Cookie", "tracking=1");
        // The provider is called again and again; the shared counter survives between calls and
        // any copies of the lambda. Step 0 sends the first piece, step 1 the second, step 2 ends
        // the response.
        auto step = std::make_shared<int>(0);
        res.set_chunked_content_provider("text/event-stream", [step, second](size_t, httplib::DataSink& sink) {
            if (*step == 0) {
                sink.write(kFirst.data(), kFirst.size());
            } else if (*step == 1) {
                // The second piece waits until the first has reached the receiver.
                second.wait();
                sink.write(kSecond.data(), kSecond.size());
            } else {
                sink.done();
            }
            ++*step;
            return true;
        });
    });

    Collector c;
    // The hook runs for each chunk, but set_value may be called only once on a promise.
    bool released = false;
    c.on_data = [&](std::string_view) {
        if (!released) {
            released = true;
            release_second.set_value();
        }
    };
    auto outcome = forward_to_gateway(post("/v3/ai/language-model", "{\"prompt\":\"hi\"}"), c);
    // Placed before the first ASSERT, which may leave the test early. Replacing a promise that was
    // never set also makes its future ready, so the provider wakes even if no chunk arrived.
    release_second = std::promise<void>();  // TearDown's release is for a promise not yet used
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(c.heads, 1);
    EXPECT_EQ(c.status, 200);
    // Set-Cookie is missing from the expected list because it is not passed back. Both lists are
    // in sorted order, so the order in which the server writes its headers does not matter.
    HeaderList expected = {{"ai-gateway-request-id", "req_1"}, {"content-type", "text/event-stream"}};
    std::sort(c.headers.begin(), c.headers.end());
    EXPECT_EQ(c.headers, expected);
    // At least two, since the transport may split a piece further; the joined body is compared
    // below.
    ASSERT_GE(c.chunks.size(), 2u);
    EXPECT_EQ(c.chunks.front(), kFirst);
    EXPECT_EQ(c.body(), std::string(kFirst) + std::string(kSecond));
    EXPECT_EQ(seen_auth, std::string("Bearer ") + kKey);
    EXPECT_EQ(seen_body, "{\"prompt\":\"hi\"}");
    // httplib gives an empty string for a missing header, so this shows that no Origin was sent.
    EXPECT_EQ(seen_origin, "");
}

// An HTTP error is still a completed forward: the outcome is success, and status and body reach
// the receiver unchanged.
TEST_F(FakeUpstream, GatewayErrorsPassThroughAndRedirectsAreNotFollowed) {
    int redirected_hits = 0;
    server.Post("/v3/ai/language-model", [](const httplib::Request&, httplib::Response& res) {
        res.status = 401;
        res.set_content(R"({"error":{"message":"Invalid API key","type":"authentication_error"}})", "application/json");
    });
    // A client that follows a 307 repeats the same method, so it would POST to /elsewhere and
    // raise the counter. The counter staying at 0 shows that the redirect was only passed back.
    server.Post("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", "/elsewhere");
    });
    server.Post("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
        ++redirected_hits;
        res.set_content("{}", "application/json");
    });

    Collector rejected;
    ASSERT_TRUE(forward_to_gateway(post("/v3/ai/language-model"), rejected));
    EXPECT_EQ(rejected.status, 401);
    EXPECT_EQ(rejected.body(), R"({"error":{"message":"Invalid API key","type":"authentication_error"}})");

    Collector moved;
    ASSERT_TRUE(forward_to_gateway(post("/moved"), moved));
    EXPECT_EQ(moved.status, 307);
    EXPECT_EQ(redirected_hits, 0);
}

// Each forward creates a new curl handle, so reuse can come only from the shared cache. The
// client's port identifies the connection: three equal ports mean one connection.
TEST_F(FakeUpstream, LaterRequestsReuseTheOpenConnection) {
    std::vector<int> client_ports;
    server.Post("/v3/ai/language-model", [&](const httplib::Request& req, httplib::Response& res) {
        client_ports.push_back(req.remote_port);
        res.set_content("{}", "application/json");
    });
    for (int i = 0; i < 3; ++i) {
        Collector c;
        ASSERT_TRUE(forward_to_gateway(post("/v3/ai/language-model"), c));
    }
    ASSERT_EQ(client_ports.size(), 3u);
    EXPECT_EQ(client_ports[0], client_ports[1]);
    EXPECT_EQ(client_ports[1], client_ports[2]);
}

// The provider never finishes by itself, so the forward can return only because the receiver stops
// it.
TEST_F(FakeUpstream, StoppedReceiverEndsTheTransfer) {
    std::atomic<bool> client_gone{false};
    server.Post("/v3/ai/language-model", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(20ms);
            if (!sink.write("data: {}\n\n", 10)) {
                client_gone = true;
                return false;
            }
            return true;
        });
    });
    Collector c;
    // Setting the flag makes data() return false for this first chunk. curl then delivers no more,
    // which is why exactly one chunk is expected.
    c.on_data = [&](std::string_view) { c.stop_now = true; };
    auto outcome = forward_to_gateway(post("/v3/ai/language-model"), c);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "the AI gateway request was stopped");
    EXPECT_EQ(c.chunks.size(), 1u);
}

TEST_F(FakeUpstream, FailuresNeverShowTheKey) {
    server.Post("/v3/ai/broken", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Length", "1000");
        // Promises 1000 bytes but sends 13 and gives up, so the head and some data arrive before
        // the failure.
        res.set_content_provider(1000, "text/event-stream", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("data: partial", 13);
            return false;  // the connection drops before the promised length
        });
    });
    std::vector<std::pair<std::string, Result<void>>> outcomes;
    Collector broken;
    outcomes.emplace_back("broken", forward_to_gateway(post("/v3/ai/broken"), broken));
    GatewayRequest foreign = post("/v3/ai/language-model");
    // Puts the key into the address itself: the refusal must not quote the URL it refuses.
    foreign.url = std::string("https://example.com/") + kKey;
    Collector c1;
    outcomes.emplace_back("foreign", forward_to_gateway(foreign, c1));
    ::setenv(kTestGatewayOriginVariable, "http://127.0.0.1:1", 1);  // nothing listens there
    Collector c2;
    outcomes.emplace_back("unreachable", forward_to_gateway(post("/v3/ai/language-model"), c2));
    ::setenv(kTestGatewayOriginVariable, "http://10.1.2.3:80", 1);
    // The variable now names a host that is not loopback, so this forward fails before a
    // connection is tried. TearDown restores the setting.
    Collector c3;
    outcomes.emplace_back("bad test origin", forward_to_gateway(post("/v3/ai/language-model"), c3));

    for (const auto& [what, outcome] : outcomes) {
        ASSERT_FALSE(outcome) << what;
        EXPECT_EQ(outcome.error().find(kKey), std::string::npos) << what << ": " << outcome.error();
        // Looks for the beginning of the key as well, so that a shortened copy would also be
        // noticed.
        EXPECT_EQ(outcome.error().find("vck_SECRET"), std::string::npos) << what << ": " << outcome.error();
    }
    // The prefixes tell the failures apart: this one had already delivered its head, while the
    // unreachable origin below never answered.
    EXPECT_EQ(outcomes[0].second.error().rfind("the AI gateway response broke off: ", 0), 0u)
        << outcomes[0].second.error();
    EXPECT_EQ(outcomes[1].second.error(),
              "the AI gateway request was refused: only https://ai-gateway.vercel.sh is reachable");
    EXPECT_EQ(outcomes[2].second.error().rfind("cannot reach the AI gateway: ", 0), 0u) << outcomes[2].second.error();
    // None of the three other forwards got a response, so head() must not have been called for any
    // of them.
    EXPECT_EQ(c1.heads + c2.heads + c3.heads, 0);
}

}  // namespace
}  // namespace oq
