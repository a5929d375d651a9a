/*
 * Sends commands and other jobs to one command thread, which runs them on the shared context. The
 * blocking call is the queued one plus a future, and the start vault is opened through an ordinary
 * add_vault call.
 */
#include "shell/backend_host.h"

#include <unistd.h>

#include <future>
#include <iostream>
#include <memory>

#include "app/commands.h"

namespace oq {

BackendHost::BackendHost() : m_table(make_command_table()) {}
BackendHost::~BackendHost() = default;

void BackendHost::call_async(std::string name, std::string args_json, std::function<void(Reply)> done) {
    m_thread.post([this, name = std::move(name), args = std::move(args_json), done = std::move(done)] {
        done(m_table.call(name, args, m_ctx));
    });
}

void BackendHost::post(std::function<void(AppContext&)> job) {
    m_thread.post([this, job = std::move(job)] { job(m_ctx); });
}

// Must not be called on the command thread: it would wait for a job queued behind itself.
Reply BackendHost::call(std::string name, std::string args_json) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    call_async(std::move(name), std::move(args_json), [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

void BackendHost::add_start_vault(const std::string& path) {
    const std::string abs = absolute_from_cwd(path);
    const nlohmann::json args = {{"name", start_vault_name(abs)}, {"path", abs}};
    // A path need not be UTF-8; `replace` substitutes bad bytes where dump would otherwise throw.
    Reply r = call("add_vault", args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!r.ok) std::cerr << "orvo-quirn: could not open the vault " << abs << ": " << r.body << "\n";
}

std::string start_vault_name(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // "/a/notes//" gives "notes"; "/" is empty by now and gives "Vault".
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.empty() ? std::string("Vault") : std::string(last);
}

std::string absolute_from_cwd(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    std::string cwd(buf);
    if (path.empty() || path == ".") return cwd;
    // Only one leading "./" is dropped; "../x" is appended as it stands.
    if (path.rfind("./", 0) == 0) return cwd + "/" + path.substr(2);
    return cwd + "/" + path;
}

}  // namespace oq
