/*
 * Fills a fresh table on each call, area by area, and returns it by value.
 */
#include "app/commands.h"

namespace oq {

CommandTable make_command_table() {
    CommandTable table;
    add_vault_commands(table);
    add_secret_commands(table);
    add_git_commands(table);
    add_model_commands(table);
    return table;
}

}  // namespace oq
