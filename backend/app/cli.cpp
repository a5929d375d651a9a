#include "app/cli.h"

#include <csignal>
#include <cstdio>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/commands.h"

namespace oq {

namespace {

void print_reply(const Reply& reply) {
    FILE* out = reply.ok ? stdout : stderr;
    std::fwrite(reply.body.data(), 1, reply.body.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Prints one line per event, flushed at once so a pipe sees it immediately.
class LinePrinter final : public EventSink {
public:
    void emit(const std::string& event, const std::string&) override {
        std::lock_guard lock(m_mutex);
        std::fputs(event.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

}  // namespace

int cli_invoke(const std::string& command, const std::string& args_json) {
    AppContext ctx;
    CommandTable table = make_command_table();
    Reply reply = table.call(command, args_json, ctx);
    print_reply(reply);
    return reply.ok ? 0 : 1;
}

int cli_list_commands() {
    std::fputs(make_command_table().describe().dump().c_str(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

int cli_watch(const std::string& path) {
    // Block the stop signals before any thread starts, so that every thread inherits
    // the mask and this one takes them with sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    LinePrinter printer;
    int status = 0;
    {
        AppContext ctx;
        ctx.events.attach(&printer);
        CommandTable table = make_command_table();
        Reply reply = table.call_json("start_watch", nlohmann::json{{"vaultPath", path}}, ctx);
        if (!reply.ok) {
            print_reply(reply);
            status = 1;
        } else {
            std::fprintf(stderr, "watching %s (Ctrl-C to stop)\n", path.c_str());
            int sig = 0;
            sigwait(&stop, &sig);
        }
        ctx.events.attach(nullptr);
    }  // the watch stops here
    return status;
}

}  // namespace oq
