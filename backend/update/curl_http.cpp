// The updater's HTTPS client: libcurl with the system's certificate store, HTTPS only
// (redirects included), time limits that end a stalled transfer, and a cancel flag.
#include <curl/curl.h>

#include <mutex>

#include "update/http.h"

namespace oq {

namespace {

// State for one request, handed to both curl callbacks as their user pointer. It sits on the stack
// of get() and only borrows the handle, the handlers and the cancel flag, so it is valid for that
// call alone. `started` limits on_start to one call, and `refused` lets get() tell a handler's
// stop from a real write failure.
struct Transfer {
    CURL* curl = nullptr;
    const HttpGetHandlers* handlers = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool started = false;
    bool refused = false;  // on_data asked to stop

    void start() {
        if (started) return;
        started = true;
        curl_off_t length = -1;
        std::optional<std::uint64_t> announced;
        // curl reports -1 while the length is unknown, which leaves `announced` empty; an
        // announced length of 0 is passed on as 0.
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            announced = static_cast<std::uint64_t>(length);
        if (handlers->on_start) handlers->on_start(announced);
    }
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    t->start();
    if (t->handlers->on_data && !t->handlers->on_data(std::string_view(data, n))) {
        t->refused = true;
        return 0;  // curl stops with CURLE_WRITE_ERROR
    }
    // curl treats a count other than the one it offered as a failed write, so all n bytes are
    // reported as taken even when no on_data is set.
    return n;
}

// curl calls this repeatedly during a transfer, also while no data arrives, so a set flag ends a
// stalled download too. A non-zero result makes curl_easy_perform return
// CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlOptions options) : m_options(std::move(options)) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    Result<void> get(const std::string& url, const HttpGetHandlers& handlers) override {
        if (!url.starts_with("https://")) return error("refusing a non-HTTPS address: " + url);
        CURL* curl = curl_easy_init();
        if (!curl) return error("cannot start a download");
        Transfer t{curl, &handlers, m_options.cancel};
        // curl writes its detailed reason here. The buffer starts empty so that the end of this
        // method can see when curl left no text and use the general one for the code.
        char message[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        // Without this, the page sent with a 404 would reach on_data as if it were the wanted
        // file, and the call would succeed.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // Keeps curl from using signals for its timeouts, which could disturb other threads of the
        // process.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A transfer slower than 1 byte/s for a minute is given up.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "orvo-quirn-updater");
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // the length seen is the transferred one
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
        // curl leaves the progress callback off by default; without this line the cancel flag
        // would have no effect.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        if (m_options.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, m_options.ca_file->c_str());

        const CURLcode code = curl_easy_perform(curl);
        // on_write does not run for an empty body. This must precede the cleanup, because start()
        // still queries the handle.
        if (code == CURLE_OK) t.start();  // an empty body still starts
        curl_easy_cleanup(curl);
        if (code == CURLE_OK) return {};
        if (t.refused) return error("the download from " + url + " was stopped");
        if (code == CURLE_ABORTED_BY_CALLBACK) return error("the download from " + url + " was cancelled");
        const std::string why = message[0] ? message : curl_easy_strerror(code);
        return error("cannot download " + url + ": " + why);
    }

private:
    CurlOptions m_options;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_http_client(CurlOptions options) {
    return std::make_unique<CurlHttpClient>(std::move(options));
}

Result<std::string> http_get_text(HttpClient& client, const std::string& url, std::uint64_t limit) {
    std::string body;
    bool too_large = false;
    HttpGetHandlers h;
    // on_start cannot stop a transfer, so it only sets the flag and the first chunk is then
    // refused. With a limit of 10, an announced 11 stores nothing; without an announced length,
    // chunks of 6 and 5 bytes stop at the second, as 11 > 10. Exactly 10 bytes pass.
    h.on_start = [&](std::optional<std::uint64_t> length) {
        if (length && *length > limit) too_large = true;
    };
    h.on_data = [&](std::string_view chunk) {
        if (too_large || body.size() + chunk.size() > limit) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto got = client.get(url, h);
    // Tested before `got`, because a refused chunk also makes get() fail, with a message that does
    // not mention the limit.
    if (too_large) return error(url + " answered more than " + std::to_string(limit) + " bytes");
    if (!got) return std::move(got).take_error();
    return body;
}

}  // namespace oq
