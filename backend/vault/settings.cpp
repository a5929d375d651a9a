/*
 * Loads, changes and saves the settings kept as settings.json in the configuration folder. Each
 * changing call reads and parses the whole file, alters the resulting Settings value, writes it
 * back through replace_file and returns what it saved; nothing is cached between calls. An error
 * at any step ends the call and is passed on, so a file that cannot be parsed is not overwritten.
 * Parsing also turns the older single-vault form into a vault list, which reaches the disk with
 * the next save.
 */
#include "vault/settings.h"

#include <sys/stat.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/text.h"

namespace oq {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Makes every leading part of the path in turn: "/a/b" gives "", "/a" and "/a/b", where the empty
// part before the first slash is skipped. Parts that already exist are accepted, so repeated calls
// do no harm.
Result<void> create_dirs(const std::string& dir) {
    std::string partial;
    size_t pos = 0;
    while (pos <= dir.size()) {
        size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        partial = dir.substr(0, next);
        pos = next + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return error(os_error_text(errno));
    }
    // mkdir reports EEXIST for a plain file of that name as well, so only this check proves that
    // the path ends in a folder. It also catches an empty `dir`, for which the loop creates
    // nothing.
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return error(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return error(os_error_text(EEXIST));
    return {};
}

// nlohmann words a syntax error as "[json.exception.parse_error.101] parse error at
// line L, column C: <what>"; the store reports "<what> at line L column C".
std::string parse_error_text(const json::parse_error& e) {
    std::string what = e.what();
    std::string where;
    const std::string at = "parse error at ";
    auto a = what.find(at);
    auto colon = what.find(": ", a == std::string::npos ? 0 : a);
    if (a != std::string::npos && colon != std::string::npos) {
        where = what.substr(a + at.size(), colon - a - at.size());  // "line L, column C"
        // `where` has to be cut out before this, because both offsets refer to the full text.
        what = what.substr(colon + 2);
        auto comma = where.find(", ");
        if (comma != std::string::npos) where.replace(comma, 2, " ");
    }
    return where.empty() ? what : what + " at " + where;
}

const char* json_kind(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        case json::value_t::discarded: return "nothing";
        // Covers the signed, unsigned and floating-point types, which the library keeps apart.
        default: return "a number";
    }
}

// A missing key and an explicit null both mean "not set"; any other non-string is an error, so
// `"active": 5` is reported as a number where a string or null was expected.
Result<std::optional<std::string>> optional_text(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string())
        return error(std::string("invalid type: ") + json_kind(*it) + ", expected a string or null for `" + key + "`");
    return std::optional<std::string>(it->get<std::string>());
}

// Accepts a vault as an object with "name" and "path" or as a two-element array in that order.
// `index` serves only the messages: the third entry is named as `vaults[2]`. Other keys of an
// object are ignored.
Result<Vault> parse_vault(const json& v, size_t index) {
    const std::string where = " in `vaults[" + std::to_string(index) + "]`";
    if (v.is_array()) {
        if (v.size() != 2)
            return error("invalid length " + std::to_string(v.size()) + ", expected a vault of name and path" + where);
        // Reports the first of the two elements that is not a string.
        if (!v[0].is_string() || !v[1].is_string())
            return error(std::string("invalid type: ") + json_kind(v[v[0].is_string() ? 1 : 0]) +
                         ", expected a string" + where);
        return Vault{v[0].get<std::string>(), v[1].get<std::string>()};
    }
    if (!v.is_object()) return error(std::string("invalid type: ") + json_kind(v) + ", expected a vault object" + where);
    Vault out;
    for (const char* key : {"name", "path"}) {
        auto it = v.find(key);
        if (it == v.end()) return error(std::string("missing field `") + key + "`" + where);
        if (!it->is_string())
            return error(std::string("invalid type: ") + json_kind(*it) + ", expected a string for `" + key + "`" + where);
        (std::string_view(key) == "name" ? out.name : out.path) = it->get<std::string>();
    }
    return out;
}

// ordered_json writes keys in the order they are added, where plain json would sort them, so the
// order of these statements is the order in the file.
ordered_json to_json(const Settings& s) {
    ordered_json out = ordered_json::object();
    ordered_json vaults = ordered_json::array();
    for (const Vault& v : s.vaults) {
        ordered_json entry = ordered_json::object();
        entry["name"] = v.name;
        entry["path"] = v.path;
        vaults.push_back(std::move(entry));
    }
    out["vaults"] = std::move(vaults);
    // Unset `active` and `sync_mode` are written as null, while an unset `vault_path` is left out
    // altogether.
    out["active"] = s.active ? ordered_json(*s.active) : ordered_json(nullptr);
    out["sync_mode"] = s.sync_mode ? ordered_json(*s.sync_mode) : ordered_json(nullptr);
    if (s.vault_path) out["vault_path"] = *s.vault_path;
    return out;
}

}  // namespace

// Asking for the file's path also creates its folder, for reads as well as writes, so a call that
// only reads can fail with "create config dir".
Result<std::string> settings_file(const ConfigDir& config_dir) {
    if (!config_dir) return error("config dir: " + config_dir.error());
    auto made = create_dirs(*config_dir);
    if (!made) return error("create config dir: " + made.error());
    const std::string& dir = *config_dir;
    return dir.ends_with('/') ? dir + "settings.json" : dir + "/settings.json";
}

// Keys that are absent leave their fields at the defaults and unknown ones are ignored, so "{}" is
// a valid file. A wrong type in a known key refuses the whole text.
Result<Settings> parse_settings(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        return error(parse_error_text(e));
    } catch (const json::exception& e) {
        // A number too large for a double ("1e400") is refused after parsing.
        std::string what = e.what();
        if (what.starts_with("[json.exception.")) what = what.substr(what.find("] ") + 2);
        return error(what);
    }
    if (!doc.is_object()) return error(std::string("invalid type: ") + json_kind(doc) + ", expected a settings object");

    Settings s;
    if (auto it = doc.find("vaults"); it != doc.end()) {
        if (!it->is_array())
            return error(std::string("invalid type: ") + json_kind(*it) + ", expected a list for `vaults`");
        for (size_t i = 0; i < it->size(); ++i) {
            auto v = parse_vault((*it)[i], i);
            if (!v) return std::move(v).take_error();
            s.vaults.push_back(std::move(*v));
        }
    }
    for (auto [key, field] : {std::pair{"active", &s.active}, std::pair{"sync_mode", &s.sync_mode},
                              std::pair{"vault_path", &s.vault_path}}) {
        auto v = optional_text(doc, key);
        if (!v) return std::move(v).take_error();
        *field = std::move(*v);
    }

    // The earlier single-vault setting becomes the one registered, active vault.
    if (s.vaults.empty() && s.vault_path) {
        // "/home/me/Notes" becomes a vault named "Notes"; a path without a last component gets the
        // name "Vault".
        auto name = last_component(*s.vault_path);
        s.vaults.push_back(Vault{name ? utf8_lossy(*name) : "Vault", *s.vault_path});
        s.active = s.vault_path;
    }
    // Dropped even when a vault list was present, so settings that came through here are saved
    // without the old key.
    s.vault_path.reset();
    return s;
}

// The replace handler puts U+FFFD in place of bytes that are not UTF-8; the library's default
// would throw an exception there.
std::string settings_file_text(const Settings& s) {
    return to_json(s).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

// An indent of -1 gives the same content on a single line.
std::string settings_json(const Settings& s) {
    return to_json(s).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<Settings> read_settings(const ConfigDir& config_dir) {
    auto file = settings_file(config_dir);
    if (!file) return std::move(file).take_error();
    struct stat st;
    // No file yet means default settings, not an error. A file that is there but cannot be read or
    // parsed does fail, which keeps the callers below from saving defaults over it.
    if (::stat(file->c_str(), &st) != 0) return Settings{};
    auto text = read_text_file(*file);
    if (!text) return std::move(text).take_error();
    return parse_settings(*text);
}

Result<void> write_settings(const ConfigDir& config_dir, const Settings& s) {
    auto file = settings_file(config_dir);
    if (!file) return std::move(file).take_error();
    return replace_file(*file, settings_file_text(s));
}

Result<Settings> get_settings(const ConfigDir& config_dir) { return read_settings(config_dir); }

// The path identifies a vault. Adding a known path again keeps its entry and old name, ignores the
// new `name` and only makes it active.
Result<Settings> add_vault(const ConfigDir& config_dir, const std::string& name, const std::string& path) {
    auto s = read_settings(config_dir);
    if (!s) return s;
    bool known = false;
    for (const Vault& v : s->vaults) known = known || v.path == path;
    if (!known) s->vaults.push_back(Vault{name, path});
    s->active = path;
    auto w = write_settings(config_dir, *s);
    if (!w) return std::move(w).take_error();
    return s;
}

// A path that is not registered changes nothing: the settings come back as read, without an error
// and without a write.
Result<Settings> set_active_vault(const ConfigDir& config_dir, const std::string& path) {
    auto s = read_settings(config_dir);
    if (!s) return s;
    for (const Vault& v : s->vaults) {
        if (v.path != path) continue;
        s->active = path;
        auto w = write_settings(config_dir, *s);
        if (!w) return std::move(w).take_error();
        return s;
    }
    return s;
}

// The active vault changes only if it was the one removed; the first remaining vault then takes
// over, or none. With A, B, C and B active, removing B activates A, while removing C leaves B
// active. The erase has to come first, or front() could still be the removed vault.
Result<Settings> remove_vault(const ConfigDir& config_dir, const std::string& path) {
    auto s = read_settings(config_dir);
    if (!s) return s;
    std::erase_if(s->vaults, [&](const Vault& v) { return v.path == path; });
    if (s->active == path)
        s->active = s->vaults.empty() ? std::nullopt : std::optional<std::string>(s->vaults.front().path);
    auto w = write_settings(config_dir, *s);
    if (!w) return std::move(w).take_error();
    return s;
}

// The mode is stored as given; its value is not looked at here.
Result<Settings> set_sync_mode(const ConfigDir& config_dir, const std::string& mode) {
    auto s = read_settings(config_dir);
    if (!s) return s;
    s->sync_mode = mode;
    auto w = write_settings(config_dir, *s);
    if (!w) return std::move(w).take_error();
    return s;
}

}  // namespace oq
