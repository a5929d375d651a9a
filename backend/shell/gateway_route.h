// Runs the page's AI gateway requests for the two front doors: each forward runs on
// a thread of its own (common/gateway_forward.h) and reports to a GatewayStream,
// which the front door turns into its streamed answer.
#pragma once

#include <memory>

#include "common/gateway_forward.h"

namespace oq {

// Forwards that may run at once; beyond this a request is refused.
inline constexpr int kMaxGatewayForwards = 8;

class GatewayStream : public GatewayReceiver {
public:
    // Called once, last: success, or why the response did not arrive in full.
    virtual void end(const Result<void>& outcome) = 0;
};

// Starts the forward on its own thread. False when too many forwards are running
// (nothing is called on `stream` then).
bool start_gateway_forward(GatewayRequest request, std::shared_ptr<GatewayStream> stream);

}  // namespace oq
