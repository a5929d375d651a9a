// The backend's route to the AI gateway. The page's gateway client cannot count on
// the gateway answering cross-origin requests from the app's own origins, so its
// requests come to a front door wrapped in an envelope and go out from here:
//
//   page → front door:  POST <app>/api/gateway
//                       X-Gateway-Request: encodeURIComponent(JSON {url, method, headers})
//                       body: the request body, unchanged
//   front door → here:  parse_gateway_envelope, then forward_to_gateway on a worker thread
//   here → gateway:     libcurl, only to https://ai-gateway.vercel.sh (no redirects)
//   gateway → page:     the status, a few response headers and the body, chunk by chunk,
//                       marked X-Gateway-Forwarded: 1 (the backend's own failures are not)
//
// The key travels in the forwarded Authorization header. It is never logged, never
// stored, and no error text made here contains a header value.
//
// Test setting: ORVO_TEST_GATEWAY_ORIGIN=http://127.0.0.1:<port> sends what would go to
// the gateway's host to that loopback origin instead (same path and query). Only a
// loopback http origin is accepted; anything else refuses every request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace oq {

inline constexpr std::string_view kGatewayOrigin = "https://ai-gateway.vercel.sh";
inline constexpr const char* kTestGatewayOriginVariable = "ORVO_TEST_GATEWAY_ORIGIN";
// The envelope header, and the header that marks an answer as the gateway's own (any
// other answer on the route is the backend's refusal or failure to reach the gateway).
inline constexpr const char* kGatewayEnvelopeHeader = "X-Gateway-Request";
inline constexpr const char* kGatewayForwardedHeader = "X-Gateway-Forwarded";
// Bodies above this are refused (a request holds the prompt and the conversation).
inline constexpr size_t kMaxGatewayRequestBody = 32u << 20;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct GatewayRequest {
    std::string url;     // as the page's client named it
    std::string method;  // "GET" or "POST"
    HeaderList headers;  // only the forwardable ones
    std::string body;
};

// Reads the envelope header's value and takes the body. Headers that are not
// forwardable are dropped; the destination is checked when forwarding.
Result<GatewayRequest> parse_gateway_envelope(std::string_view header_value, std::string body);

// The address a request for `url` is sent to: `url` itself when it is on the
// gateway's HTTPS host (default port, no user part); with a test origin, the same
// path and query on that origin. Anything else is refused.
Result<std::string> gateway_destination(std::string_view url, std::optional<std::string_view> test_origin);

// The test origin from the environment, if set and not empty.
std::optional<std::string> test_gateway_origin();

// Request headers passed on: authorization, content-type, accept, user-agent and the
// gateway's own "ai-…" headers. Response headers passed back: content-type,
// retry-after and the gateway's "ai-…", "x-vercel-…" and "x-ai-gateway-…" headers.
bool is_forwardable_request_header(std::string_view name);
bool is_forwardable_response_header(std::string_view name);

// Receives one response as it arrives, on the forwarding thread.
class GatewayReceiver {
public:
    virtual ~GatewayReceiver() = default;
    // The status and the forwardable headers, once, before any data.
    virtual void head(int status, const HeaderList& headers) = 0;
    // A piece of the body; false stops the transfer.
    virtual bool data(std::string_view chunk) = 0;
    // Polled while waiting: true stops the transfer (the page went away).
    virtual bool stopped() const = 0;
};

// Sends the request and hands the response to `to` as it arrives; blocks until the
// response has ended. Fails when the destination is refused, when the gateway cannot
// be reached, or when the transfer breaks off or is stopped (head() may have been
// called by then). Error texts never contain header values or the body.
Result<void> forward_to_gateway(const GatewayRequest& request, GatewayReceiver& to);

}  // namespace oq
