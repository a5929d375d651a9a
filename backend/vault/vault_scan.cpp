#include "vault/vault_scan.h"

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <cerrno>
#include <atomic>
#include <numeric>
#include <system_error>
#include <thread>

#include "common/file_io.h"
#include "common/json_text.h"
#include "common/text.h"

namespace oq {

std::vector<DirEntry> list_dir(const std::string& path, bool follow) {
    std::vector<DirEntry> out;
    if (has_nul(path)) return out;
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        out.push_back(DirEntry{n, type});
    }
    ::closedir(dir);
    return out;
}

namespace {

struct Found {
    std::string rel;       // raw bytes, relative to the vault folder
    std::string name;      // raw bytes, the file name
    std::string abs_disk;  // the path to read
};

// Notes come from a shared repository, so a committed link such as "notes.md" ->
// "~/.ssh/id_rsa" must not pull an arbitrary file into the vault: a link counts when
// its target lies inside the vault folder or is itself a Markdown note.
class LinkCheck {
public:
    explicit LinkCheck(std::string open_top) : m_open_top(std::move(open_top)) {}

    bool allowed(const std::string& link) {
        char buf[PATH_MAX];
        if (!::realpath(link.c_str(), buf)) return false;
        const std::string_view target(buf);
        if (m_real_top.empty()) {
            if (::realpath(m_open_top.c_str(), buf)) m_real_top = buf;
            else m_real_top = "/";  // unresolvable: nothing counts as inside
            if (!::realpath(link.c_str(), buf)) return false;
        }
        const std::string_view top(m_real_top);
        if (top != "/" && target != top && path_within(target, top)) return true;
        const size_t slash = target.rfind('/');
        return has_md_extension(target.substr(slash == std::string_view::npos ? 0 : slash + 1));
    }

private:
    std::string m_open_top;
    std::string m_real_top;  // the vault folder with links resolved, worked out at the first use
};

// Depth first, each folder's entries in the order the file system lists them.
class Walker {
public:
    // `open_top` is the vault path as passed (followed if a link); `base` the same
    // without trailing "/", the prefix of every path below it. With `rel_only`, only
    // the relative paths are kept (`rels`), not the names and disk paths of `found`.
    Walker(std::string open_top, std::string base, bool rel_only = false)
        : m_links(open_top), m_open_top(std::move(open_top)), m_base(std::move(base)), m_rel_only(rel_only) {}

    void walk(const std::string& rel) {
        const bool top = rel.empty();
        const std::string prefix = top ? std::string() : rel + "/";
        for (DirEntry& e : list_dir(top ? m_open_top : m_base + "/" + rel, top)) {
            if (e.type == DT_DIR) {
                if (!is_ignored_dir(e.name)) walk(prefix + e.name);
                continue;
            }
            if (!has_md_extension(e.name)) continue;
            std::string child = prefix + e.name;
            if (e.type == DT_LNK) {  // a link to a regular file counts; to a folder it is not entered
                struct stat st;
                if (::stat((m_base + "/" + child).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
                if (!link_target_allowed(m_base + "/" + child)) continue;
            } else if (e.type != DT_REG) {
                continue;
            }
            if (m_rel_only) {
                m_rels.push_back(std::move(child));
            } else {
                std::string disk = m_base + "/" + child;
                m_found.push_back(Found{std::move(child), std::move(e.name), std::move(disk)});
            }
        }
    }

    std::vector<Found>& found() { return m_found; }
    std::vector<std::string>& rels() { return m_rels; }

private:
    bool link_target_allowed(const std::string& link) { return m_links.allowed(link); }

    LinkCheck m_links;
    std::string m_open_top;
    std::string m_base;
    bool m_rel_only;
    std::vector<Found> m_found;
    std::vector<std::string> m_rels;
};

// The text of the open note `fd`, or empty when it cannot be read as UTF-8 text.
// Reads the size that fstat reports straight into the string, then checks for
// growth since.
std::string read_open_note(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string out;
    if (st.st_size > 0) out.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    char extra[16384];
    for (;;) {
        const bool into_out = have < out.size();
        ssize_t n = into_out ? ::read(fd, out.data() + have, out.size() - have) : ::read(fd, extra, sizeof extra);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        if (n == 0) break;
        if (into_out) {
            have += static_cast<size_t>(n);
        } else {
            out.append(extra, static_cast<size_t>(n));
            have = out.size();
        }
    }
    out.resize(have);
    if (!utf8_valid(out)) return {};
    return out;
}

std::string read_note_text(const std::string& path) {
    // Non-blocking open: a note swapped for a named pipe mid-scan must not stall it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    try {
        text = read_open_note(fd);
    } catch (const std::exception&) {
        // A note too large for memory is listed like any unreadable one, empty; it
        // must not end the scan (nor, on a reader thread, the process).
    }
    ::close(fd);
    return text;
}

// Reads the texts of `which` into `notes`, one to one, on up to four threads.
void read_texts(const std::vector<const Found*>& which, std::vector<Note>& notes) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < which.size();) notes[i].content = read_note_text(which[i]->abs_disk);
    };
    unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    if (which.size() < 64) threads = 1;
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: read with those there are
        }
    }
    work();
    for (auto& t : pool) t.join();
}

std::string stem(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(file_name);
    return std::string(file_name.substr(0, dot));
}

}  // namespace

bool is_ignored_dir(std::string_view name) {
    if (name.empty()) return false;
    return name[0] == '.' || name == "node_modules" || name == "_code" || name == "_assets";
}

bool has_md_extension(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || file_name == "..") return false;
    return file_name.substr(dot + 1) == "md";
}

namespace {

// The vault path checked, and the prefix every path below it is joined to (one "/"
// between the vault path and the relative path).
Result<std::string> join_base_for(const std::string& vault_path) {
    struct stat st;
    if (vault_path.empty() || has_nul(vault_path) || ::stat(vault_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return error("Not a folder: " + vault_path);
    std::string base = vault_path;
    while (base.size() > 1 && base.ends_with('/')) base.pop_back();
    return base == "/" ? std::string() : base;
}

// Load order: lower-cased relative path, byte order, stable for case-only ties. The
// records' indexes in that order; `keys`, when given, receives each record's key.
template <typename Record>
std::vector<size_t> load_order(const std::vector<Record>& records, std::vector<std::string>* keys_out = nullptr) {
    std::vector<std::string> keys(records.size());
    for (size_t i = 0; i < records.size(); ++i) keys[i] = unicode_lower(records[i].rel_path);
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    if (keys_out) *keys_out = std::move(keys);
    return order;
}

template <typename Record>
std::vector<Record> in_load_order(std::vector<Record> records) {
    const std::vector<size_t> order = load_order(records);
    std::vector<Record> sorted;
    sorted.reserve(records.size());
    for (size_t i : order) sorted.push_back(std::move(records[i]));
    return sorted;
}

// A relative path as the page has it: valid UTF-8, folders parted by "/".
std::string page_rel_path(std::string_view raw) {
    std::string path = utf8_lossy(raw);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A note's name as the page has it: its file name less the extension, valid UTF-8.
std::string page_name(std::string_view file_name) { return utf8_lossy(stem(file_name)); }

template <typename Record>
void fill_names(Record& r, const Found& f) {
    r.rel_path = page_rel_path(f.rel);
    r.abs_path = utf8_lossy(f.abs_disk);
    r.name = page_name(f.name);
}

constexpr long kUnsettledSeconds = 3;

void append_stat_time(std::string& out, const struct timespec& t) {
    out += std::to_string(static_cast<long long>(t.tv_sec));
    out.push_back('.');
    out += std::to_string(static_cast<long long>(t.tv_nsec));
}

// File times come from a coarse clock: two writes a few milliseconds apart may get
// the same time, and the second would look unchanged. A note modified within the
// last seconds therefore gets a stamp no later listing repeats, so it is read again
// until its time has settled.
std::atomic<unsigned long long> g_listings{0};

void fill_stamp(NoteEntry& e, const struct stat& st, const struct timespec& now, unsigned long long listing) {
    e.size = static_cast<uint64_t>(st.st_size);
    // Any rewrite changes the modification or status-change time (a save that
    // replaces the file also the inode), even one that keeps the size.
    e.stamp = std::to_string(static_cast<unsigned long long>(st.st_ino)) + ":" + std::to_string(e.size) + ":";
    append_stat_time(e.stamp, st.st_mtim);
    e.stamp.push_back(':');
    append_stat_time(e.stamp, st.st_ctim);
    if (now.tv_sec - st.st_mtim.tv_sec < kUnsettledSeconds) e.stamp += ":" + std::to_string(listing);
}

}  // namespace

Result<size_t> for_each_note(const std::string& vault_path, const std::function<bool(Note&)>& each,
                             const NoteRange& range) {
    auto join_base = join_base_for(vault_path);
    if (!join_base) return std::move(join_base).take_error();

    Walker walker(vault_path, *join_base);
    walker.walk("");
    const std::vector<Found>& found = walker.found();
    std::vector<Note> named(found.size());
    for (size_t i = 0; i < found.size(); ++i) fill_names(named[i], found[i]);
    const bool ranged = !range.from.empty() || !range.before.empty();
    std::vector<std::string> keys;
    std::vector<size_t> order = load_order(named, ranged ? &keys : nullptr);
    if (ranged) {
        const std::string from = unicode_lower(range.from);
        const std::string before = unicode_lower(range.before);
        std::erase_if(order, [&](size_t i) {
            return (!from.empty() && keys[i] < from) || (!before.empty() && keys[i] >= before);
        });
    }

    // Read a piece at a time, in load order: the first notes go out while the rest are
    // still on disk, and only one piece's texts are held here at once.
    constexpr size_t kPiece = 256;
    std::vector<Note> piece;
    std::vector<const Found*> which;
    size_t handed = 0;
    for (size_t at = 0; at < order.size(); at += kPiece) {
        const size_t end = std::min(order.size(), at + kPiece);
        piece.clear();
        which.clear();
        for (size_t i = at; i < end; ++i) {
            piece.push_back(std::move(named[order[i]]));
            which.push_back(&found[order[i]]);
        }
        read_texts(which, piece);
        for (Note& n : piece) {
            if (!each(n)) return handed;
            ++handed;
        }
    }
    return handed;
}

Result<std::vector<Note>> load_vault(const std::string& vault_path) {
    std::vector<Note> notes;
    auto count = for_each_note(vault_path, [&](Note& n) {
        notes.push_back(std::move(n));
        return true;
    });
    if (!count) return std::move(count).take_error();
    return notes;
}

Result<std::vector<NoteEntry>> list_vault(const std::string& vault_path) {
    auto join_base = join_base_for(vault_path);
    if (!join_base) return std::move(join_base).take_error();

    const unsigned long long listing = ++g_listings;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);

    Walker walker(vault_path, *join_base);
    walker.walk("");
    std::vector<NoteEntry> entries;
    entries.reserve(walker.found().size());
    for (const Found& f : walker.found()) {
        struct stat st;
        if (::stat(f.abs_disk.c_str(), &st) != 0) continue;  // gone since the folder was listed
        NoteEntry e;
        fill_names(e, f);
        fill_stamp(e, st, now, listing);
        entries.push_back(std::move(e));
    }
    return in_load_order(std::move(entries));
}

namespace {

// A link text's target as the page looks it up: before any "#" and "|", trimmed of
// blanks, lower-cased.
std::string link_key(std::string_view text) {
    text = text.substr(0, std::min(text.find('#'), text.size()));
    text = text.substr(0, std::min(text.find('|'), text.size()));
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const size_t from = text.find_first_not_of(blanks);
    if (from == std::string_view::npos) return {};
    text = text.substr(from, text.find_last_not_of(blanks) - from + 1);
    return unicode_lower(text);
}

}  // namespace

Result<NoteNames> walk_note_names(const std::string& vault_path) {
    auto join_base = join_base_for(vault_path);
    if (!join_base) return std::move(join_base).take_error();
    Walker walker(vault_path, *join_base, true);
    walker.walk("");
    NoteNames out;
    out.vault_path = vault_path;
    out.join_base = std::move(*join_base);
    out.rels = std::move(walker.rels());
    return out;
}

std::optional<NoteEntry> pick_opening_note(const NoteNames& names, const std::vector<std::string>& link_texts) {
    const auto at = opening_note_at(names, link_texts);
    if (!at) return std::nullopt;
    return note_entry_at(names, *at);
}

std::optional<size_t> opening_note_at(const NoteNames& names, const std::vector<std::string>& link_texts) {
    const auto& rels = names.rels;
    // Keys are worked out note by note as they are compared rather than kept for every
    // note: the walk is on the way to the first note, and a large vault's worth of
    // strings costs more to allocate than to compare. For the same reason each key is
    // written into one reused string, directly where the path is plain ASCII (a third
    // of the time of a 50,000-note pick went on allocating keys).
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    const auto lower_ascii = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    auto order_key = [&](std::string& out, const std::string& rel) {
        if (!ascii(rel)) {
            out = unicode_lower(page_rel_path(rel));
            return;
        }
        out.resize(rel.size());
        std::transform(rel.begin(), rel.end(), out.begin(), [&](char c) { return c == '\\' ? '/' : lower_ascii(c); });
    };
    auto name_key = [&](std::string& out, const std::string& rel) {
        const size_t slash = rel.rfind('/');
        const std::string_view file = std::string_view(rel).substr(slash == std::string::npos ? 0 : slash + 1);
        if (!ascii(file)) {
            out = unicode_lower(page_name(file));
            return;
        }
        const size_t dot = file.rfind('.');  // as stem() cuts it
        const std::string_view base = dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
        out.resize(base.size());
        std::transform(base.begin(), base.end(), out.begin(), lower_ascii);
    };
    // The targets to look for, in the order they are tried: each link text's, and after
    // a target "x.md" that names nothing, "x".
    std::vector<std::string> targets;
    for (const std::string& text : link_texts) {
        std::string key = link_key(text);
        std::string bare = key.ends_with(".md") ? key.substr(0, key.size() - 3) : std::string();
        targets.push_back(std::move(key));
        if (!bare.empty()) targets.push_back(std::move(bare));
    }
    // One pass finds them all. The first in load order is the least key, the earlier
    // found on a tie (the sort is stable); a link names the greatest matching key, the
    // later found on a tie.
    constexpr size_t none = SIZE_MAX;
    struct Best {
        size_t at = none;
        std::string key;
    };
    std::vector<Best> named(targets.size());
    Best first;
    std::string rel_key;
    std::string name;
    for (size_t i = 0; i < rels.size(); ++i) {
        order_key(rel_key, rels[i]);
        const std::string_view without_md = std::string_view(rel_key).substr(0, rel_key.size() - 3);
        bool named_yet = false;
        for (size_t t = 0; t < targets.size(); ++t) {
            if (targets[t] != without_md) {
                if (!named_yet) {
                    name_key(name, rels[i]);
                    named_yet = true;
                }
                if (targets[t] != name) continue;
            }
            if (named[t].at == none || rel_key >= named[t].key) named[t] = Best{i, rel_key};
        }
        if (first.at == none || rel_key < first.key) first = Best{i, rel_key};
    }
    size_t pick = first.at;
    for (const Best& b : named)
        if (b.at != none) {
            pick = b.at;
            break;
        }
    if (pick == none) return std::nullopt;
    return pick;
}

std::optional<NoteEntry> note_entry_at(const NoteNames& names, size_t at) {
    if (at >= names.rels.size()) return std::nullopt;
    const std::string& rel = names.rels[at];
    const size_t slash = rel.rfind('/');
    const Found found{rel, rel.substr(slash == std::string::npos ? 0 : slash + 1), names.join_base + "/" + rel};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st;
    if (::stat(found.abs_disk.c_str(), &st) != 0) return std::nullopt;  // gone meanwhile
    NoteEntry entry;
    fill_names(entry, found);
    fill_stamp(entry, st, now, ++g_listings);
    return entry;
}

Result<std::optional<NoteEntry>> opening_note(const std::string& vault_path, const std::vector<std::string>& link_texts) {
    auto names = walk_note_names(vault_path);
    if (!names) return std::move(names).take_error();
    return pick_opening_note(*names, link_texts);
}

Result<std::vector<PathCheck>> check_vault_paths(const std::string& vault_path, const std::vector<std::string>& paths) {
    auto join_base = join_base_for(vault_path);
    if (!join_base) return std::move(join_base).take_error();
    const std::string& base = *join_base;
    const unsigned long long listing = ++g_listings;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    LinkCheck links(vault_path);

    std::vector<PathCheck> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        PathCheck& check = out.emplace_back();
        if (path.size() <= base.size() + 1 || !path.starts_with(base) || path[base.size()] != '/') continue;
        const std::string rel = path.substr(base.size() + 1);
        const size_t slash = rel.rfind('/');
        const std::string file = slash == std::string::npos ? rel : rel.substr(slash + 1);
        bool ignored = file.empty();
        for (size_t from = 0, to; !ignored && (to = rel.find('/', from)) != std::string::npos; from = to + 1)
            ignored = to == from || is_ignored_dir(std::string_view(rel).substr(from, to - from));
        if (ignored) continue;

        const std::string disk = base + "/" + rel;
        struct stat lst;
        if (::lstat(disk.c_str(), &lst) != 0) {
            // Gone: a note, or a folder that may have held notes (not one the scan skips,
            // such as a save's hidden temporary file).
            if (!has_md_extension(file) && is_ignored_dir(file)) continue;
            check.kind = PathCheck::Kind::Gone;
        } else if (S_ISDIR(lst.st_mode)) {
            continue;  // a folder that is there: the notes in it report themselves
        } else if (!has_md_extension(file)) {
            continue;
        } else {
            struct stat st = lst;
            bool listed = S_ISREG(lst.st_mode);
            if (S_ISLNK(lst.st_mode))
                listed = ::stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode) && links.allowed(disk);
            if (!listed) {
                check.kind = PathCheck::Kind::Gone;
            } else {
                check.kind = PathCheck::Kind::Note;
                fill_names(check.entry, Found{rel, file, disk});
                fill_stamp(check.entry, st, now, listing);
            }
        }
        if (check.kind == PathCheck::Kind::Gone) check.entry.abs_path = utf8_lossy(disk);
    }
    return out;
}

void open_note_record(std::string& out, std::string_view rel_path, std::string_view abs_path, std::string_view name) {
    out += "{\"rel_path\":";
    append_json_string(out, rel_path);
    out += ",\"abs_path\":";
    append_json_string(out, abs_path);
    out += ",\"name\":";
    append_json_string(out, name);
}

void append_note_entry_json(std::string& out, const NoteEntry& e) {
    open_note_record(out, e.rel_path, e.abs_path, e.name);
    out += ",\"size\":";
    out += std::to_string(e.size);
    out += ",\"stamp\":";
    append_json_string(out, e.stamp);
    out.push_back('}');
}

std::string note_entries_json(const std::vector<NoteEntry>& entries) {
    std::string out;
    out.reserve(2 + entries.size() * 160);
    out.push_back('[');
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out.push_back(',');
        append_note_entry_json(out, entries[i]);
    }
    out.push_back(']');
    return out;
}

void append_note_json(std::string& out, const Note& n) {
    open_note_record(out, n.rel_path, n.abs_path, n.name);
    out += ",\"content\":";
    append_json_string(out, n.content);
    out.push_back('}');
}

std::string notes_json(std::vector<Note> notes) {
    size_t estimate = 2;
    for (const Note& n : notes) estimate += 64 + 2 * (n.rel_path.size() + n.abs_path.size()) + n.name.size() + n.content.size();
    estimate += estimate / 8;  // room for escapes; pages not written are never touched
    std::string out;
    out.reserve(estimate);
    out.push_back('[');
    size_t freed = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        Note& n = notes[i];
        if (i) out.push_back(',');
        append_note_json(out, n);
        freed += n.content.capacity();
        std::string().swap(n.content);
#ifdef __GLIBC__
        // Texts are small heap blocks that free() keeps; hand their pages back as the
        // reply grows, so the vault is not held twice at the peak.
        if (freed > (8u << 20)) {
            ::malloc_trim(0);
            freed = 0;
        }
#endif
    }
    out.push_back(']');
    return out;
}

}  // namespace oq
