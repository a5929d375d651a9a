/*
 * Makes a queued call blocking; never call it on the command thread, which has to deliver the
 * reply.
 */
#include "common/backend_port.h"

#include <future>

namespace oq {

Reply call_and_wait(BackendPort& backend, std::string name, std::string args_json) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    backend.call_async(std::move(name), std::move(args_json),
                       [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

}  // namespace oq
