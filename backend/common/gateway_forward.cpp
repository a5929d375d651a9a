/*
 * Turns a percent-encoded JSON envelope into a checked request and streams it through libcurl to
 * one fixed HTTPS host, or to a loopback origin named in the environment. Parsing checks the
 * method, headers and body size and drops headers outside a short list; the address is checked
 * only when forwarding starts, before a connection is opened. Each forward blocks its caller's
 * thread and has its own curl handle and Transfer, whose callbacks collect the response headers
 * and pass the body to the receiver. The forwards share one process-wide cache, which is set up
 * before the first handle is created.
 */
#include "common/gateway_forward.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

namespace oq {

namespace {

// Must stay in lower case: gateway_destination lowers the host before comparing it with this.
constexpr std::string_view kGatewayHost = "ai-gateway.vercel.sh";

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// substr clamps to the length of `s`, so a text shorter than the prefix simply does not match.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict decoding: one bad escape fails the whole text, and '+' stays a plus sign. "%41" gives 4 *
// 16 + 1 = 65, 'A'.
std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must exist: for "%4" the size is 2 and i + 2 is 2, so it is refused before
        // s[i + 2] is read.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// An HTTP token (header name): visible ASCII without separators.
bool is_token(std::string_view s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (c <= 32 || c >= 127) return false;
        if (std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

// A header value that cannot break the request apart: no CR, LF or NUL.
bool is_safe_value(std::string_view s) {
    // The explicit length 3 keeps the NUL in the searched set; as a plain C string the set would
    // end before it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// One connection cache (with DNS and TLS sessions) shared by all forwards, so that
// a question's requests reuse the open connection to the gateway instead of paying
// a new TCP and TLS handshake each time.
struct SharedCache {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data, indexed by the curl_lock_data value that libcurl
    // passes to the callbacks.
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

SharedCache& shared_cache() {
    // The static initialiser runs once even when several threads arrive together. Holding a
    // pointer means no destructor runs at exit, when another thread could still be using the
    // cache.
    static SharedCache* cache = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* c = new SharedCache();  // lives as long as the process
        c->share = curl_share_init();
        // Without a share object the cache stays usable as a struct; forward_to_gateway then
        // leaves out CURLOPT_SHARE and each request opens its own connection.
        if (c->share) {
            curl_share_setopt(c->share, CURLSHOPT_LOCKFUNC,
                              +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                                  static_cast<SharedCache*>(user)->locks[data].lock();
                              });
            curl_share_setopt(c->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
                static_cast<SharedCache*>(user)->locks[data].unlock();
            });
            curl_share_setopt(c->share, CURLSHOPT_USERDATA, c);
            curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(c->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        }
        return c;
    }();
    return *cache;
}

struct UrlHandle {
    CURLU* h = curl_url();
    ~UrlHandle() { curl_url_cleanup(h); }
    // Gives nullopt for a part the URL does not have, which callers use as "absent". libcurl
    // allocates the text, so it is copied and then released with curl_free.
    std::optional<std::string> part(CURLUPart what, unsigned flags = 0) const {
        char* out = nullptr;
        if (curl_url_get(h, what, &out, flags) != CURLUE_OK || !out) return std::nullopt;
        std::string s(out);
        curl_free(out);
        return s;
    }
};

constexpr const char* kRefused = "the AI gateway request was refused: ";

}  // namespace

bool is_forwardable_request_header(std::string_view name) {
    const std::string n = lower(name);
    return n == "authorization" || n == "content-type" || n == "accept" || n == "user-agent" ||
           starts_with(n, "ai-");
}

// Everything else is dropped, including Set-Cookie and headers that describe the connection, such
// as Transfer-Encoding. "x-ai-gateway-" needs its own test because it does not begin with "ai-".
bool is_forwardable_response_header(std::string_view name) {
    const std::string n = lower(name);
    return n == "content-type" || n == "retry-after" || n == "retry-after-ms" || starts_with(n, "ai-") ||
           starts_with(n, "x-vercel-") || starts_with(n, "x-ai-gateway-");
}

Result<GatewayRequest> parse_gateway_envelope(std::string_view header_value, std::string body) {
    auto decoded = percent_decode(header_value);
    if (!decoded) return error("invalid gateway request: the envelope is not URI-encoded");
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so fails
    // the next check.
    const auto envelope = nlohmann::json::parse(*decoded, nullptr, /*allow_exceptions=*/false);
    if (!envelope.is_object()) return error("invalid gateway request: the envelope is not a JSON object");
    GatewayRequest r;
    const auto url = envelope.find("url");
    if (url == envelope.end() || !url->is_string()) return error("invalid gateway request: `url` is missing");
    r.url = url->get<std::string>();
    const auto method = envelope.find("method");
    // A missing method, or one that is not a string, counts as GET; the comparison below is
    // case-sensitive, so "post" is refused.
    r.method = method != envelope.end() && method->is_string() ? method->get<std::string>() : "GET";
    if (r.method != "GET" && r.method != "POST")
        return error("invalid gateway request: only GET and POST are forwarded");
    const auto headers = envelope.find("headers");
    if (headers != envelope.end() && !headers->is_null()) {
        if (!headers->is_object()) return error("invalid gateway request: `headers` is not an object");
        // Headers are checked before they are filtered, so a malformed header refuses the envelope
        // even if it would have been dropped. The order of the tests matters: get_ref throws on a
        // value that is not a string. A name that is not a token is shown as "?".
        for (const auto& [name, value] : headers->items()) {
            // The name may be shown; the value never is (it can be the key).
            if (!value.is_string() || !is_token(name) || !is_safe_value(value.get_ref<const std::string&>()))
                return error("invalid gateway request: header `" + (is_token(name) ? name : std::string("?")) +
                             "` is malformed");
            if (is_forwardable_request_header(name)) r.headers.emplace_back(name, value.get<std::string>());
        }
    }
    // The limit is 32 * 1024 * 1024 = 33554432 bytes; a body of exactly that size still passes.
    if (body.size() > kMaxGatewayRequestBody) return error("invalid gateway request: the body is too large");
    if (r.method == "GET" && !body.empty()) return error("invalid gateway request: a GET request has no body");
    r.body = std::move(body);
    return r;
}

// The variable is read anew on each call, so a change takes effect with the next forward. The
// value is copied because a later setenv may invalidate getenv's pointer.
std::optional<std::string> test_gateway_origin() {
    const char* v = std::getenv(kTestGatewayOriginVariable);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

Result<std::string> gateway_destination(std::string_view url, std::optional<std::string_view> test_origin) {
    // Has to come before the URL parser, which takes a C string: a NUL would cut the text short,
    // and the address checked would not be the one given.
    if (!is_safe_value(url) || url.find(' ') != std::string_view::npos)
        return error(std::string(kRefused) + "the address is malformed");
    UrlHandle u;
    if (curl_url_set(u.h, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return error(std::string(kRefused) + "the address is malformed");
    const auto scheme = u.part(CURLUPART_SCHEME);
    const auto host = u.part(CURLUPART_HOST);
    const auto port = u.part(CURLUPART_PORT);
    if (!scheme || lower(*scheme) != "https" || !host || lower(*host) != kGatewayHost ||
        (port && *port != "443") || u.part(CURLUPART_USER) || u.part(CURLUPART_PASSWORD))
        return error(std::string(kRefused) + "only " + std::string(kGatewayOrigin) + " is reachable");
    const std::string path = u.part(CURLUPART_PATH).value_or("/");
    const auto query = u.part(CURLUPART_QUERY);
    const std::string rest = path + (query ? "?" + *query : std::string());

    if (!test_origin) return std::string(kGatewayOrigin) + rest;

    UrlHandle t;
    const std::string origin(*test_origin);
    const bool parsed = curl_url_set(t.h, CURLUPART_URL, origin.c_str(), 0) == CURLUE_OK;
    const auto t_scheme = parsed ? t.part(CURLUPART_SCHEME) : std::nullopt;
    const auto t_host = parsed ? t.part(CURLUPART_HOST) : std::nullopt;
    const auto t_port = parsed ? t.part(CURLUPART_PORT) : std::nullopt;
    const auto t_path = parsed ? t.part(CURLUPART_PATH) : std::nullopt;
    const bool loopback = t_host && (*t_host == "127.0.0.1" || *t_host == "localhost" || *t_host == "[::1]");
    // The port must be written out. A path of "/" is allowed because the parser reports it for an
    // origin without a path; a longer one would be lost, since the result uses only host and port.
    if (!parsed || !t_scheme || *t_scheme != "http" || !loopback || !t_port || (t_path && *t_path != "/") ||
        t.part(CURLUPART_QUERY) || t.part(CURLUPART_USER))
        return error(std::string(kRefused) + kTestGatewayOriginVariable + " must be http://127.0.0.1:<port>");
    return "http://" + *t_host + ":" + *t_port + rest;
}

namespace {

// State of one transfer, reached by the curl callbacks through their user pointer. It lives on the
// stack of forward_to_gateway, which blocks until curl has finished with it.
struct Transfer {
    explicit Transfer(GatewayReceiver& receiver) : to(receiver) {}
    GatewayReceiver& to;
    HeaderList headers;
    bool head_sent = false;
    bool stopped_by_receiver = false;
    CURL* curl = nullptr;

    // Called from the end of the headers, from the first data and after the transfer; the flag
    // lets only the first call reach the receiver, which keeps head() single and ahead of data().
    void send_head() {
        if (head_sent) return;
        head_sent = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        to.head(static_cast<int>(status), headers);
    }
};

// libcurl calls this with one header line at a time, not NUL-terminated. Each path returns the
// full length, since any other value makes curl abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (starts_with(line, "HTTP/")) {
        // A new response begins (after an interim 1xx answer): forget the old headers.
        t->headers.clear();
        return n;
    }
    // The blank line ends a header block. An interim 1xx block must not reach the receiver as the
    // answer, so the head goes out only from status 200 up.
    if (line.empty()) {
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) t->send_head();
        return n;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Names are stored in lower case: "Retry-After:  5" arrives at the receiver as "retry-after"
    // and "5".
    if (is_forwardable_response_header(name)) t->headers.emplace_back(lower(name), std::string(value));
    return n;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->send_head();
    if (!t->to.data(std::string_view(data, n))) {
        // Noted here because curl reports only a write error, which forward_to_gateway could not
        // tell from a real failure.
        t->stopped_by_receiver = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// libcurl calls this also while no data flows, so a receiver can end a silent stream. A non-zero
// result aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->to.stopped()) {
        t->stopped_by_receiver = true;
        return 1;
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<void> forward_to_gateway(const GatewayRequest& request, GatewayReceiver& to) {
    const auto test_origin = test_gateway_origin();
    auto destination = gateway_destination(request.url, test_origin ? std::optional<std::string_view>(*test_origin)
                                                                     : std::nullopt);
    if (!destination) return std::move(destination).take_error();

    SharedCache& cache = shared_cache();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return error("cannot reach the AI gateway: the HTTP client could not start");

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto add_header = [&](const std::string& line) {
        // The append returns the head of the list, which stays the same once there is an entry.
        // Ownership is released before reset; otherwise reset would free the list it is about to
        // hold.
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            headers.release();
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
    add_header("Expect:");  // no 100-continue round trip for larger bodies
    // For a POST without a content type libcurl would announce a URL-encoded form, so JSON is
    // named instead.
    if (request.method == "POST" && std::none_of(request.headers.begin(), request.headers.end(), [](const auto& h) {
            return lower(h.first) == "content-type";
        }))
        add_header("Content-Type: application/json");

    Transfer t(to);
    t.curl = curl.get();
    char error_text[CURL_ERROR_SIZE] = {0};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, destination->c_str());
    if (cache.share) curl_easy_setopt(c, CURLOPT_SHARE, cache.share);
    // The test origin is plain http, the gateway https; the other scheme is disabled in each case.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, test_origin ? "http" : "https");
    // Only the first address was checked. Following a redirect would go to a host that
    // gateway_destination never saw, so a 3xx answer is passed back as it is.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which is unsafe with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    // A stream may pause while the model thinks; a silent minute means it is gone.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Works with the limit above: less than 1 byte per second for 90 seconds ends the transfer
    // with a timeout. No total time is set, so a stream that keeps sending may run on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 90L);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress reporting is off by default; without this line on_progress would not be called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    if (request.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the request must stay unchanged until
        // perform returns. The explicit size lets the body contain NUL bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(c);
    // Success means that a whole response arrived, whatever its status: a 401 or a 307 ends here
    // too.
    if (code == CURLE_OK) {
        t.send_head();  // a response without a body
        return {};
    }
    if (t.stopped_by_receiver) return error("the AI gateway request was stopped");
    // curl's own texts name the host or the failure, never a header we sent.
    const std::string detail = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
    // The prefix tells whether the receiver has already been given a head, in which case part of
    // an answer may have been passed on.
    return error((t.head_sent ? "the AI gateway response broke off: " : "cannot reach the AI gateway: ") + detail);
}

}  // namespace oq
