/*
 * Turns the argument list into a LaunchOptions in one pass from left to right, stopping at the
 * first error. Options that take a value consume the argument after them. All modes share one
 * field, so the last one given wins: --serve --help ends as Help. Options are not checked against
 * the mode, so --port without --serve is still parsed and stored.
 */
#include "app/launch_options.h"

#include <charconv>

#include "common/identity.h"

namespace oq {

std::string usage_text() {
    return std::string(kProductName) + " " + kVersion +
           "\n"
           "\n"
           "Usage:\n"
           "  orvo-quirn [--vault PATH] [--automation]   open the desktop window\n"
           "  orvo-quirn --serve [--port N] [--vault PATH]\n"
           "                                            serve the interface to a browser on 127.0.0.1\n"
           "  orvo-quirn --invoke COMMAND ['JSON-ARGS']  run one command and print its reply\n"
           "  orvo-quirn --watch PATH                    watch a vault and print a line per change\n"
           "  orvo-quirn --list-commands                 print the commands and their argument keys as JSON\n"
           "  orvo-quirn --version                       print the version\n"
           "  orvo-quirn --help                          print this text\n";
}

Result<LaunchOptions> parse_launch_options(const std::vector<std::string>& args) {
    LaunchOptions o;
    // Moves the caller's index onto the value, so the loop's own increment then steps past it and
    // the value is not read as an option.
    auto need = [&](size_t& i, const std::string& flag) -> Result<std::string> {
        if (i + 1 >= args.size()) return error(flag + " needs a value");
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version" || a == "-V") {
            o.mode = LaunchMode::Version;
        } else if (a == "--help" || a == "-h") {
            o.mode = LaunchMode::Help;
        } else if (a == "--serve") {
            o.mode = LaunchMode::Serve;
        } else if (a == "--automation") {
            o.automation = true;
        } else if (a == "--port") {
            auto v = need(i, a);
            if (!v) return std::move(v).take_error();
            int port = 0;
            auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
            // from_chars stops at the first character that is not part of the number, so the end
            // pointer has to be checked as well: "80x" parses as 80 but leaves p before the x and
            // is refused. Port 0 is accepted.
            if (ec != std::errc() || p != v->data() + v->size() || port < 0 || port > 65535)
                return error("--port needs a number from 0 to 65535, not \"" + *v + "\"");
            o.port = port;
        } else if (a == "--vault") {
            auto v = need(i, a);
            if (!v) return std::move(v).take_error();
            o.vault = *v;
        } else if (a == "--invoke") {
            auto v = need(i, a);
            if (!v) return std::move(v).take_error();
            o.mode = LaunchMode::Invoke;
            o.command = *v;
            // The JSON is optional. A following argument that starts with "--" is left for the
            // loop as the next option, so --invoke get_settings --automation keeps "{}" and still
            // turns automation on.
            if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) o.args_json = args[++i];
        } else if (a == "--list-commands") {
            o.mode = LaunchMode::ListCommands;
        } else if (a == "--watch") {
            auto v = need(i, a);
            if (!v) return std::move(v).take_error();
            o.mode = LaunchMode::Watch;
            o.watch_path = *v;
        } else {
            return error("unknown option \"" + a + "\" (try --help)");
        }
    }
    return o;
}

}  // namespace oq
