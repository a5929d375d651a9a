// The command line's own front door: one command through the bridge, or a watch
// that prints a line per "vault-changed".
#pragma once

#include <string>

namespace oq {

// Prints the reply on stdout (exit 0) or the error text on stderr (exit 1).
int cli_invoke(const std::string& command, const std::string& args_json);
// Prints the command table as one line of JSON: every command's name and argument keys.
int cli_list_commands();
// Prints "vault-changed" once per event until interrupted.
int cli_watch(const std::string& path);

}  // namespace oq
