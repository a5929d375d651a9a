// resolve_local_model: where the local model is, adopting it into the shared model
// folder on the way when the app keeps a copy (model_cache/model_cache.h).
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "model_cache/model_cache.h"

namespace oq {

void add_model_commands(CommandTable& table) {
    table.add("resolve_local_model", {{"model", ArgType::Text}},
              [](AppContext&, const CommandArgs& a) -> Result<std::string> {
                  namespace mc = orvo_model_cache;
                  auto found = mc::resolve_local_model(a.text(0), mc::adoption_sources());
                  if (!found) return std::move(found).take_error();
                  return nlohmann::ordered_json{{"present", found->present},
                                                {"source", found->source},
                                                {"path", found->path}}
                      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
              });
}

}  // namespace oq
