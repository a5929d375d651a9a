// The command line, parsed. Pure: tests call parse_launch_options directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace oq {

enum class LaunchMode { Desktop, Serve, Invoke, Watch, ListCommands, Version, Help };

struct LaunchOptions {
    LaunchMode mode = LaunchMode::Desktop;
    std::optional<std::string> vault;  // --vault PATH: registered and activated before the UI loads
    int port = 4317;                   // --serve --port N
    bool automation = false;           // --automation: WebKit automation mode for WebDriver
    std::string command;               // --invoke COMMAND
    std::string args_json = "{}";      // --invoke COMMAND 'JSON'
    std::string watch_path;            // --watch PATH
};

Result<LaunchOptions> parse_launch_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace oq
