// The checks that keep the interface's front doors safe, as pure functions: the
// Content-Security-Policy, the link opener's scheme allow-list, and the browser-mode
// request guards (Host allow-list, same-origin, per-run token, JSON body).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// Sent with every page of the interface, in both front doors.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: http: https:; font-src 'self' data:; "
    "connect-src 'self' http://127.0.0.1:11434 http://localhost:11434 https://ai-gateway.vercel.sh; "
    "object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";

// True for a URL the system's default handler may open: scheme http, https, mailto
// or tel (compared case-insensitively), nothing before the scheme.
bool is_openable_url(std::string_view url);

// The URL as handed to the system's opener, or why it is refused: only openable URLs
// (above) without control characters (a line break could start another argument or
// header in the program that receives it); a mailto: URL loses the parameters that ask a
// mail program to attach files ("attach", "attachment", any case).
Result<std::string> url_for_opener(std::string_view url);

// The Host header names this server: 127.0.0.1, localhost or [::1] with our port.
bool is_allowed_host(std::string_view host, int port);

// A fresh per-run token: 256 random bits as 64 lower-case hex digits.
Result<std::string> random_token();

// Compares without an early exit, so the time taken does not reveal a prefix.
bool tokens_equal(std::string_view given, std::string_view expected);

// What the guard looks at in one request to the API.
struct ApiRequest {
    std::string_view method;  // "GET", "POST"
    std::string_view host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> authorization;  // the Authorization header
    std::optional<std::string_view> query_token;    // ?token=, taken on GET only (the event stream)
    std::optional<std::string_view> content_type;
};

struct Refusal {
    int status;
    std::string text;
};

// Empty when the request may proceed; otherwise the status and a short reason:
// 421 foreign Host, 403 foreign Origin or wrong token, 401 no token,
// 415 a POST whose body is not declared as JSON.
std::optional<Refusal> check_api_request(const ApiRequest& r, std::string_view token, int port);

// The Host check alone, for the static files, which need no token.
std::optional<Refusal> check_static_request(std::string_view host, int port);

}  // namespace oq
