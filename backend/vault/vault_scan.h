// The vault scan: every Markdown note below a vault folder, outside the folders the
// vault ignores, with its paths, name and whole text, in load order (sorted by the
// lower-cased relative path). Nothing is cached; each call reads the folder afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace oq {

struct Note {
    std::string rel_path;  // "/"-separated, relative to the vault folder, with ".md"
    std::string abs_path;  // the vault path as passed, "/", the relative path
    std::string name;      // the file name without its last extension
    std::string content;   // the whole text; empty when unreadable or not UTF-8
    bool operator==(const Note&) const = default;
};

// Folder names that the scan and the asset search skip: ".git", "node_modules",
// "_code", "_assets" and every other name that begins with ".".
bool is_ignored_dir(std::string_view name);

// True for a file name whose last extension is exactly "md" (so not "Notes.MD",
// not ".md").
bool has_md_extension(std::string_view file_name);

struct DirEntry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_REG, DT_LNK or DT_UNKNOWN; links are not followed
};

// The entries of one folder, in the order the file system lists them, "." and ".."
// left out; empty when the folder cannot be opened (no permission, gone meanwhile,
// or a link while `follow` is false).
std::vector<DirEntry> list_dir(const std::string& path, bool follow);

// Fails with "Not a folder: " and the path when `vault_path` does not name a folder
// (symbolic links followed). Links below the vault folder are not descended; a link
// to a Markdown file counts under its own path. Unreadable entries are skipped.
Result<std::vector<Note>> load_vault(const std::string& vault_path);

// A part of the load order, by relative paths: the notes whose lower-cased path sorts at
// or after `from`'s and before `before`'s; an empty bound leaves that end open.
struct NoteRange {
    std::string from;
    std::string before;
};

// The notes `load_vault` returns (those in `range`), in the same order, handed to `each`
// a few hundred at a time as they are read, so the first arrive before the last are
// read; `each` may take the note's text. Stops when `each` answers false. Answers how
// many `each` took; same failure as `load_vault`.
Result<size_t> for_each_note(const std::string& vault_path, const std::function<bool(Note&)>& each,
                             const NoteRange& range = {});

// One note as the listing reports it: its paths and name without its text, the size,
// and a stamp that changes whenever the file is rewritten (inode, size, modification
// and status-change times, to the nanosecond), so a later listing tells which notes
// changed since an earlier one. File times are coarse: a note modified in the last
// few seconds gets a stamp that no other listing repeats, so it counts as changed.
struct NoteEntry {
    std::string rel_path;
    std::string abs_path;
    std::string name;
    uint64_t size = 0;
    std::string stamp;
    bool operator==(const NoteEntry&) const = default;
};

// The notes `load_vault` would return, in the same order, without reading them: one
// walk and one stat per note. Same failure as `load_vault`.
Result<std::vector<NoteEntry>> list_vault(const std::string& vault_path);

// A vault's notes by relative path only, from one walk without a stat or a read: what
// the note a vault opens on is chosen from.
struct NoteNames {
    std::string vault_path;
    std::string join_base;          // the vault path without a trailing "/", which disk paths start with
    std::vector<std::string> rels;  // raw paths relative to the vault folder, in walk order
};

// Same failure as `load_vault`.
Result<NoteNames> walk_note_names(const std::string& vault_path);

// The note a vault opens on: the note that the first of `link_texts` to name one
// names, resolved as a wiki link is (the last note in load order whose lower-cased
// name, or relative path without ".md", is the text's target lower-cased; "#heading"
// and "|label" ignored, and "x.md" that names nothing read as "x"); else the first
// note in load order. Nothing for a vault without notes, or when the note picked is
// gone since the walk. The entry is as `list_vault` gives it.
std::optional<NoteEntry> pick_opening_note(const NoteNames& names, const std::vector<std::string>& link_texts);
// The two steps of pick_opening_note: where in `names.rels` the note is (nothing for a
// vault without notes), and that note's entry, its stamp taken now (nothing when it is
// gone since the walk).
std::optional<size_t> opening_note_at(const NoteNames& names, const std::vector<std::string>& link_texts);
std::optional<NoteEntry> note_entry_at(const NoteNames& names, size_t at);

// The two in one.
Result<std::optional<NoteEntry>> opening_note(const std::string& vault_path, const std::vector<std::string>& link_texts);

// What a listing would say now about one path below the vault (a path the watch
// reported, joined to the vault path as passed).
struct PathCheck {
    enum class Kind {
        Note,   // a note the listing includes: `entry` as list_vault gives it
        Gone,   // nothing listable there (removed, moved away, a link the listing
                // skips): no note at this path or below it as a folder; `entry.abs_path`
                // is the path as the listing spells it
        Other,  // anything else: a folder that is still there, a file of another
                // kind, a path outside the vault or inside an ignored folder
    };
    Kind kind = Kind::Other;
    NoteEntry entry;
};

// One check per path, in the order given. Same failure as `load_vault`.
Result<std::vector<PathCheck>> check_vault_paths(const std::string& vault_path, const std::vector<std::string>& paths);

// The start of a note's record as compact JSON, `{"rel_path":…,"abs_path":…,"name":…`:
// the caller adds its other fields and the closing brace.
void open_note_record(std::string& out, std::string_view rel_path, std::string_view abs_path, std::string_view name);

// One listing entry as a compact JSON object {rel_path, abs_path, name, size, stamp}.
void append_note_entry_json(std::string& out, const NoteEntry& e);

// The listing as a compact JSON list of {rel_path, abs_path, name, size, stamp}.
std::string note_entries_json(const std::vector<NoteEntry>& entries);

// Appends one note record as compact JSON ({rel_path, abs_path, name, content}).
void append_note_json(std::string& out, const Note& n);

// The reply: a compact JSON list of note records (rel_path, abs_path, name, content).
// Takes the notes by value and frees each text once written, so a large vault is not
// held twice.
std::string notes_json(std::vector<Note> notes);

}  // namespace oq
