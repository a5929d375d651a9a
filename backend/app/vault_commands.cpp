// The vault store's commands: settings, scan, note and asset access, and the watch.
#include <charconv>
#include <mutex>

#include "app/app_context.h"
#include "app/commands.h"
#include "app/note_stream.h"
#include "app/opening_notes.h"
#include "app/prepared_listing.h"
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

// The notes changed since the page's last look, from the running watch's log. `since`
// is the "seq" of an earlier answer, or "" for none. The answer is
// {"seq", "complete", "notes": [entries as list_notes gives them], "gone": [abs paths]};
// with "complete" false the log cannot tell (no watch on this vault, the watcher
// overflowed, the log dropped entries, a number from another watch) and the page lists
// the whole vault instead.
Result<std::string> vault_changes(AppContext& ctx, const std::string& vault_path, const std::string& since_text) {
    uint64_t since = 0;
    if (!since_text.empty()) {
        const char* end = since_text.data() + since_text.size();
        auto [ptr, ec] = std::from_chars(since_text.data(), end, since);
        if (ec != std::errc() || ptr != end) return error("Not a change number: " + since_text);
    }
    ChangesSince changes;
    {
        std::lock_guard lock(ctx.state.watcher_mutex);
        if (ctx.state.watcher && ctx.state.watcher->vault_path() == vault_path && !since_text.empty())
            changes = ctx.state.watcher->changes(since);
        else if (ctx.state.watcher && ctx.state.watcher->vault_path() == vault_path)
            changes.seq = ctx.state.watcher->changes(0).seq;
    }
    std::string out = "{\"seq\":\"" + std::to_string(changes.seq) + "\",\"complete\":";
    out += changes.complete ? "true" : "false";
    std::vector<NoteEntry> notes;
    std::string gone = "[";
    if (changes.complete) {
        auto checks = check_vault_paths(vault_path, changes.paths);
        if (!checks) return std::move(checks).take_error();
        for (PathCheck& c : *checks) {
            if (c.kind == PathCheck::Kind::Note) notes.push_back(std::move(c.entry));
            if (c.kind != PathCheck::Kind::Gone) continue;
            if (gone.size() > 1) gone.push_back(',');
            append_json_string(gone, c.entry.abs_path);
        }
    }
    gone.push_back(']');
    out += ",\"notes\":" + note_entries_json(notes) + ",\"gone\":" + gone + "}";
    return out;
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
    // The note the vault opens on, without listing it: `links` holds the link texts to
    // try, one per line; the answer is its entry as list_notes gives it, or null for a
    // vault without notes. The entry also says whether the vault's note list will load
    // in parts ("in_parts", see note_part_bounds), so the page can get its readers ready.
    table.add("opening_note", {{"vault_path", T::Text}, {"links", T::Text}},
              [](AppContext& ctx, const CommandArgs& a) -> Result<std::string> {
                  std::vector<std::string> links;
                  const std::string& text = a.text(1);
                  for (size_t from = 0; from < text.size();) {
                      const size_t end = std::min(text.find('\n', from), text.size());
                      if (end > from) links.push_back(text.substr(from, end - from));
                      from = end + 1;
                  }
                  auto answer = ctx.state.opening->answer(a.text(0), links);
                  if (!answer) return std::move(answer).take_error();
                  if (!answer->entry) return std::string("null");
                  // The page asks for the listing once this note is drawn.
                  ctx.state.listing->prepare(a.text(0));
                  std::string out;
                  append_note_entry_json(out, *answer->entry);
                  out.pop_back();  // the entry's closing brace
                  out += answer->notes >= kNotePartsFrom ? R"(,"in_parts":true})" : R"(,"in_parts":false})";
                  return out;
              });
    table.add("vault_changes", {{"vault_path", T::Text}, {"since", T::Text}},
              [](AppContext& ctx, const CommandArgs& a) { return vault_changes(ctx, a.text(0), a.text(1)); });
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
