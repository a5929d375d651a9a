#include "app/run.h"

#include <cstdio>
#include <iostream>

#include "app/cli.h"
#include "app/identity.h"
#include "app/launch_options.h"
#include "shell/desktop.h"
#include "shell/serve.h"

namespace oq {

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parse_launch_options(args);
    if (!parsed) {
        std::cerr << "orvo-quirn: " << parsed.error() << "\n";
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
        case LaunchMode::Serve:
            return run_serve(o);
        case LaunchMode::Desktop:
            return run_desktop(argc, argv, o);
    }
    return 2;
}

}  // namespace oq
