// The command table the interface talks to: every command, its parameters and its handler.
#pragma once

#include "app/command_bridge.h"

namespace oq {

CommandTable make_command_table();

// Each area registers its own commands.
void add_vault_commands(CommandTable& table);   // settings, scan, notes, assets, watch
void add_secret_commands(CommandTable& table);  // the AI gateway key in the credential store
void add_git_commands(CommandTable& table);     // repository status and sync with review proposal
void add_model_commands(CommandTable& table);   // the local model lookup

}  // namespace oq
