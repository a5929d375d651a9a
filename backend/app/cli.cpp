#include "app/cli.h"

#include <iostream>

#include "app/app_context.h"
#include "app/commands.h"

namespace oq {

int cli_invoke(const std::string& command, const std::string& args_json) {
    AppContext ctx;
    CommandTable table = make_command_table();
    Reply reply = table.call(command, args_json, ctx);
    if (reply.ok) {
        std::cout << reply.body << "\n";
        return 0;
    }
    std::cerr << reply.body << "\n";
    return 1;
}

int cli_watch(const std::string&) {
    std::cerr << "watch: not available yet\n";
    return 1;
}

}  // namespace oq
