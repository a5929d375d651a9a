/*
 * Parses the arguments and dispatches on the resulting mode. Version and Help print and return at
 * once, the command-line modes go to the cli functions, and Serve and Desktop receive the
 * front-door options plus a way to make a backend. The exit status is whatever the chosen function
 * returns.
 */
#include "app/run.h"

#include <cstdio>
#include <iostream>

#include "app/backend_host.h"
#include "app/cli.h"
#include "app/launch_options.h"
#include "common/identity.h"
#include "shell/desktop.h"
#include "shell/serve.h"

namespace oq {

namespace {

FrontDoorOptions front_door_options(const LaunchOptions& o) {
    FrontDoorOptions f;
    f.vault = o.vault;
    f.port = o.port;
    f.automation = o.automation;
    return f;
}

// Passed on as a function, so run itself creates no BackendHost.
std::unique_ptr<BackendPort> make_backend() { return std::make_unique<BackendHost>(); }

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parse_launch_options(args);
    if (!parsed) {
        std::cerr << "orvo-quirn: " << parsed.error() << "\n";
        // A command line that does not parse gives status 2, with the reason on stderr.
        return 2;
    }
    const LaunchOptions& o = *parsed;
    switch (o.mode) {
        case LaunchMode::Version:
            std::cout << kVersion << "\n";
            return 0;
        case LaunchMode::Help:
            std::cout << usage_text();
            return 0;
        case LaunchMode::Invoke:
            return cli_invoke(o.command, o.args_json);
        case LaunchMode::Watch:
            return cli_watch(o.watch_path);
        case LaunchMode::ListCommands:
            return cli_list_commands();
        case LaunchMode::Serve:
            return run_serve(front_door_options(o), make_backend);
        case LaunchMode::Desktop:
            return run_desktop(argc, argv, front_door_options(o), make_backend);
    }
    return 2;
}

}  // namespace oq
