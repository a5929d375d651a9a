#include "app/backend_host.h"

#include <unistd.h>

#include <iostream>
#include <system_error>
#include <thread>

#include "app/commands.h"
#include "app/note_stream.h"
#include "app/opening_notes.h"
#include "app/prepared_listing.h"
#include "vault/settings.h"
#include "common/text.h"

namespace oq {

BackendHost::BackendHost() : m_table(make_command_table()) {}
BackendHost::~BackendHost() { m_closing->store(true); }

void BackendHost::call_async(std::string name, std::string args_json, ReplyDone done) {
    m_thread.post([this, name = std::move(name), args = std::move(args_json), done = std::move(done)] {
        done(m_table.call(name, args, m_ctx));
    });
}

void BackendHost::stream_notes_async(NoteStreamRequest request, PieceWrite write, std::function<void()> end) {
    // Getting ready for a page's load touches what saves touch (their leftover temporary
    // files), so it runs on the command thread, after the commands asked before it. The
    // list itself goes out from a thread of its own: a page slow to read it (a large
    // vault in a busy window) holds up no command meanwhile. That thread owns all it
    // uses; once the host goes, the list stops at its next piece.
    m_thread.post([request = std::move(request), write = std::move(write), end = std::move(end),
                   closing = m_closing, listing = m_ctx.state.listing]() mutable {
        if (request.what == NoteStream::Notes) prepare_page_load(request.vault_path);
        auto run = [request = std::move(request), write = std::move(write), end = std::move(end), closing, listing] {
            auto piece = [&](std::string text) { return !closing->load() && write(std::move(text)); };
            if (request.what == NoteStream::Listing)
                stream_vault_listing(request.vault_path, request.parts, piece, listing->take(request.vault_path));
            else stream_vault_notes(request.vault_path, {request.from, request.before}, piece);
            end();
        };
        try {
            std::thread(run).detach();  // a copy: `run` stays whole should the thread not start
        } catch (const std::system_error&) {
            run();  // no thread to be had: send it from here
        }
    });
}

Reply BackendHost::call(std::string name, std::string args_json) {
    return call_and_wait(*this, std::move(name), std::move(args_json));
}

void BackendHost::page_starting() {
    auto settings = read_settings(m_ctx.config_dir());
    if (settings && settings->active) m_ctx.state.opening->prepare(*settings->active);
}

bool BackendHost::provides_service(std::string_view service) const { return UpdateService::provides(service); }

void BackendHost::call_service_async(const std::string& service, const std::string& args_json, ReplyDone done) {
    m_updates.call_async(service, args_json, std::move(done));
}

void BackendHost::add_start_vault(const std::string& path) {
    const std::string abs = absolute_from_cwd(path);
    const nlohmann::json args = {{"name", start_vault_name(abs)}, {"path", abs}};
    Reply r = call("add_vault", args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!r.ok) std::cerr << "orvo-quirn: could not open the vault " << abs << ": " << r.body << "\n";
}

std::string start_vault_name(std::string_view path) { return last_component(path).value_or("Vault"); }

std::string absolute_from_cwd(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    std::string cwd(buf);
    if (path.empty() || path == ".") return cwd;
    if (path.rfind("./", 0) == 0) return cwd + "/" + path.substr(2);
    return cwd + "/" + path;
}

}  // namespace oq
