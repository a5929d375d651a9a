// The vault store's commands: settings, scan, note and asset access, and the watch.
#include <mutex>

#include "app/app_context.h"
#include "app/commands.h"
#include "app/note_stream.h"
#include "common/json_text.h"
#include "vault/note_access.h"
#include "vault/settings.h"
#include "vault/vault_scan.h"
#include "vault/watcher.h"

namespace oq {

namespace {

Result<std::string> settings_reply(Result<Settings> s) {
    if (!s) return std::move(s).take_error();
    return settings_json(*s);
}

Result<std::string> start_watch(AppContext& ctx, const std::string& vault_path) {
    auto watch = VaultWatch::start(vault_path, ctx.events);
    if (!watch) return std::move(watch).take_error();  // the previous watch keeps running
    std::unique_ptr<VaultWatch> old;
    {
        std::lock_guard lock(ctx.state.watcher_mutex);
        old = std::move(ctx.state.watcher);
        ctx.state.watcher = std::move(*watch);
    }
    old.reset();  // stopped outside the lock
    return std::string("null");
}

}  // namespace

void add_vault_commands(CommandTable& table) {
    using T = ArgType;
    table.add("get_settings", {}, [](AppContext& ctx, const CommandArgs&) {
        return settings_reply(get_settings(ctx.config_dir()));
    });
    table.add("add_vault", {{"name", T::Text}, {"path", T::Text}}, [](AppContext& ctx, const CommandArgs& a) {
        return settings_reply(add_vault(ctx.config_dir(), a.text(0), a.text(1)));
    });
    table.add("set_active_vault", {{"path", T::Text}}, [](AppContext& ctx, const CommandArgs& a) {
        return settings_reply(set_active_vault(ctx.config_dir(), a.text(0)));
    });
    table.add("remove_vault", {{"path", T::Text}}, [](AppContext& ctx, const CommandArgs& a) {
        return settings_reply(remove_vault(ctx.config_dir(), a.text(0)));
    });
    table.add("set_sync_mode", {{"mode", T::Text}}, [](AppContext& ctx, const CommandArgs& a) {
        return settings_reply(set_sync_mode(ctx.config_dir(), a.text(0)));
    });
    table.add("load_vault", {{"vault_path", T::Text}}, [](AppContext&, const CommandArgs& a) -> Result<std::string> {
        auto notes = load_vault_for_page(a.text(0));
        if (!notes) return std::move(notes).take_error();
        return notes_json(std::move(*notes));
    });
    // The notes without their texts, with a stamp each: what the page opens a vault
    // with, and compares against to read only what changed.
    table.add("list_notes", {{"vault_path", T::Text}}, [](AppContext&, const CommandArgs& a) -> Result<std::string> {
        auto entries = list_vault(a.text(0));
        if (!entries) return std::move(entries).take_error();
        return note_entries_json(*entries);
    });
    table.add("read_note", {{"abs_path", T::Text}}, [](AppContext&, const CommandArgs& a) -> Result<std::string> {
        auto text = read_note(a.text(0));
        if (!text) return std::move(text).take_error();
        return json_string(*text);
    });
    table.add("write_note", {{"abs_path", T::Text}, {"content", T::Text}},
              [](AppContext&, const CommandArgs& a) -> Result<std::string> {
                  auto done = write_note(a.text(0), a.text(1));
                  if (!done) return std::move(done).take_error();
                  return std::string("null");
              });
    table.add("read_asset", {{"vault_path", T::Text}, {"target", T::Text}},
              [](AppContext&, const CommandArgs& a) -> Result<std::string> {
                  auto url = read_asset(a.text(0), a.text(1));
                  if (!url) return std::move(url).take_error();
                  return json_string(*url);
              });
    table.add("start_watch", {{"vault_path", T::Text}},
              [](AppContext& ctx, const CommandArgs& a) { return start_watch(ctx, a.text(0)); });
}

}  // namespace oq
