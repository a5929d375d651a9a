#include "app/commands.h"

namespace oq {

void add_secret_commands(CommandTable&) {}

}  // namespace oq
