// HTTPS downloads for the updater, behind a small interface: the real client uses
// libcurl; tests give their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

struct HttpGetHandlers {
    // Once, before any data: the announced length of the body, if any.
    std::function<void(std::optional<std::uint64_t> content_length)> on_start;
    // Each chunk of the body as it arrives; false stops the transfer with an error.
    std::function<bool(std::string_view chunk)> on_data;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // GETs `url` (HTTPS only, redirects to HTTPS followed). An error for a refused
    // address, a failed connection or certificate check, or an HTTP status of 400 or more.
    virtual Result<void> get(const std::string& url, const HttpGetHandlers& handlers) = 0;
};

struct CurlOptions {
    // A PEM file of certificates to trust instead of the system's store (tests only).
    std::optional<std::string> ca_file;
    // Set from another thread to abandon a transfer (the application is ending).
    const std::atomic<bool>* cancel = nullptr;
};

std::unique_ptr<HttpClient> make_curl_http_client(CurlOptions options);

// Collects a whole body of at most `limit` bytes.
Result<std::string> http_get_text(HttpClient& client, const std::string& url, std::uint64_t limit);

}  // namespace oq
