/*
 * Each admitted request gets a detached thread that forwards it, ends its stream and only then
 * frees its slot in a process-wide atomic count.
 */
#include "shell/gateway_route.h"

#include <atomic>
#include <thread>

namespace oq {

namespace {
std::atomic<int> g_running{0};
}

bool start_gateway_forward(GatewayRequest request, std::shared_ptr<GatewayStream> stream) {
    // fetch_add returns the count before this call, so with eight forwards running it yields 8 and
    // the request is refused.
    if (g_running.fetch_add(1) >= kMaxGatewayForwards) {
        g_running.fetch_sub(1);
        return false;
    }
    std::thread([request = std::move(request), stream = std::move(stream)] {
        const Result<void> outcome = forward_to_gateway(request, *stream);
        stream->end(outcome);
        g_running.fetch_sub(1);
    }).detach();
    return true;
}

}  // namespace oq
