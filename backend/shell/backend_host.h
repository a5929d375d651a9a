// What both front doors run on: the application context, the command table and the
// one command thread. Calls are queued in arrival order and answered from that
// thread; the caller decides where the reply goes (the GUI loop, an HTTP worker).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/command_bridge.h"
#include "app/command_thread.h"

namespace oq {

class BackendHost {
public:
    BackendHost();
    ~BackendHost();  // finishes the queued commands first

    AppContext& context() { return m_ctx; }
    const CommandTable& table() const { return m_table; }

    // Queues the call; `done` runs on the command thread with the reply. `args_json`
    // is the raw argument text as the page sent it ("" counts as no arguments).
    void call_async(std::string name, std::string args_json, std::function<void(Reply)> done);
    // Queues other work for the command thread, after the calls already queued (the
    // streamed note list runs there, in order with the commands).
    void post(std::function<void(AppContext&)> job);
    // Queues the call and waits for its reply.
    Reply call(std::string name, std::string args_json);

    // Registers and activates the vault named on the command line (add_vault with the
    // folder's last path component as its name). A failure is printed; start-up goes on.
    void add_start_vault(const std::string& path);

private:
    AppContext m_ctx;
    CommandTable m_table;
    CommandThread m_thread;  // declared last: joins before the table and context go
};

// The name a vault gets from its folder: the last path component ignoring trailing
// slashes, "Vault" when there is none (the root).
std::string start_vault_name(std::string_view path);
// `path` made absolute against the working folder when it is relative; otherwise unchanged.
std::string absolute_from_cwd(const std::string& path);

}  // namespace oq
