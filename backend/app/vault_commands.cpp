#include "app/commands.h"

namespace oq {

void add_vault_commands(CommandTable&) {}

}  // namespace oq
