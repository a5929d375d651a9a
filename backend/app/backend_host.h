// The backend as both front doors run it (a BackendPort): the application context,
// the command table and the one command thread, plus the updater's services. Calls
// are queued in arrival order and answered from that thread; the caller decides
// where the reply goes (the GUI loop, an HTTP worker).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/command_bridge.h"
#include "app/command_thread.h"
#include "app/update_service.h"
#include "common/backend_port.h"

namespace oq {

class BackendHost final : public BackendPort {
public:
    BackendHost();
    ~BackendHost() override;  // finishes the queued commands first

    AppContext& context() { return m_ctx; }
    const CommandTable& table() const { return m_table; }

    void call_async(std::string name, std::string args_json, ReplyDone done) override;
    // The list comes from app/note_stream.h: it starts after the commands asked before it
    // and goes out from a thread of its own.
    void stream_notes_async(NoteStreamRequest request, PieceWrite write, std::function<void()> end) override;
    // Queues the call and waits for its reply.
    Reply call(std::string name, std::string args_json);

    bool provides_service(std::string_view service) const override;
    void call_service_async(const std::string& service, const std::string& args_json, ReplyDone done) override;
    // Starts the walk for the note the active vault opens on.
    void page_starting() override;
    void attach_events(EventSink* sink) override { m_ctx.events.attach(sink); }
    Result<std::string> data_dir() const override { return m_ctx.data_dir(); }
    // add_vault with the folder's last path component as its name.
    void add_start_vault(const std::string& path) override;

private:
    AppContext m_ctx;
    CommandTable m_table;
    UpdateService m_updates{m_ctx.events};
    std::shared_ptr<std::atomic<bool>> m_closing = std::make_shared<std::atomic<bool>>(false);
    CommandThread m_thread;  // declared last: joins before the updater, table and context go
};

// The name a vault gets from its folder: the last path component ignoring trailing
// slashes, "Vault" when there is none (the root).
std::string start_vault_name(std::string_view path);
// `path` made absolute against the working folder when it is relative; otherwise unchanged.
std::string absolute_from_cwd(const std::string& path);

}  // namespace oq
