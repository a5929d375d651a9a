// Git sync's commands: is_git_repo and git_status, which never fail, and git_sync.
#include "app/app_context.h"
#include "app/commands.h"
#include "git/status.h"
#include "git/sync.h"

namespace oq {

void add_git_commands(CommandTable& table) {
    using T = ArgType;
    table.add("is_git_repo", {{"path", T::Text}}, [](AppContext&, const CommandArgs& a) -> Result<std::string> {
        // The reply is JSON text, and the bare words true and false are complete JSON values.
        return std::string(is_git_repo(a.text(0)) ? "true" : "false");
    });
    table.add("git_status", {{"path", T::Text}}, [](AppContext&, const CommandArgs& a) -> Result<std::string> {
        return git_status_json(git_status(a.text(0)));
    });
    table.add("git_sync", {{"path", T::Text}, {"message", T::Text}, {"push", T::Flag}},
              [](AppContext&, const CommandArgs& a) -> Result<std::string> {
                  // Arguments are read by their position in the list above: 0 is path, 1 is
                  // message, 2 is push. Reordering that list means changing these indexes too.
                  auto result = git_sync(a.text(0), a.text(1), a.flag(2));
                  // A failed sync passes its error on unchanged as the command's own error.
                  if (!result) return std::move(result).take_error();
                  return sync_result_json(*result);
              });
}

}  // namespace oq
