// The AI gateway key, through the credential store: get_gateway_key, set_gateway_key
// and delete_gateway_key. The interface trims the key; the backend stores what it
// is given but refuses an empty key. The key is never echoed in an error.
#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/commands.h"
#include "secrets/secret_store.h"

namespace oq {

namespace {

SecretStore& store_of(AppContext& ctx) {
    if (!ctx.secrets) ctx.secrets = make_system_secret_store();
    return *ctx.secrets;
}

}  // namespace

void add_secret_commands(CommandTable& table) {
    table.add("get_gateway_key", {}, [](AppContext& ctx, const CommandArgs&) -> Result<std::string> {
        auto key = store_of(ctx).get();
        if (!key) return std::move(key).take_error();
        return nlohmann::json(key->value_or("")).dump();
    });
    table.add("set_gateway_key", {{"key", ArgType::Text}},
              [](AppContext& ctx, const CommandArgs& a) -> Result<std::string> {
                  if (a.text(0).empty()) return error("the gateway key is empty");
                  // The store takes C text: a NUL would silently cut the key short.
                  if (a.text(0).find('\0') != std::string::npos)
                      return error("the gateway key contains a NUL character");
                  auto stored = store_of(ctx).set(a.text(0));
                  if (!stored) return std::move(stored).take_error();
                  return std::string("null");
              });
    table.add("delete_gateway_key", {}, [](AppContext& ctx, const CommandArgs&) -> Result<std::string> {
        auto removed = store_of(ctx).remove();
        if (!removed) return std::move(removed).take_error();
        return std::string("null");
    });
}

}  // namespace oq
