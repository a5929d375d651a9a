#include "vault/note_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vault/confined_file.h"
#include "common/base64.h"
#include "common/file_io.h"
#include "common/media_type.h"
#include "common/text.h"
#include "vault/vault_scan.h"

namespace oq {

namespace {

std::optional<std::string> real_path(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return std::nullopt;
    std::string out(r);
    std::free(r);
    return out;
}

// Every regular file's name, with the path (relative to the vault) of the first one the
// walk meets: depth first, in the order the file system lists entries; links are not
// followed and ignored folders are skipped, "_assets" excepted.
using NameIndex = std::unordered_map<std::string, std::string>;

void index_names(const std::string& dir_path, const std::string& rel, bool top, NameIndex& out) {
    const std::string prefix = dir_path.ends_with('/') ? dir_path : dir_path + "/";
    for (const DirEntry& it : list_dir(dir_path, top)) {
        if (it.type == DT_REG) out.try_emplace(it.name, rel + it.name);
        if (it.type == DT_DIR && (it.name == "_assets" || !is_ignored_dir(it.name)))
            index_names(prefix + it.name, rel + it.name + "/", false, out);
    }
}

// The name index of one vault, built at the first name search after a vault load, so a
// note with thousands of missing images walks the vault once, not once per image.
struct AssetNames {
    std::mutex lock;
    std::string vault;
    bool built = false;
    NameIndex names;
};

AssetNames& asset_names() {
    static AssetNames names;
    return names;
}

std::optional<std::string> find_by_name(const std::string& vault_path, const std::string& name) {
    AssetNames& a = asset_names();
    std::lock_guard<std::mutex> hold(a.lock);
    if (!a.built || a.vault != vault_path) {
        a.names.clear();
        index_names(vault_path, "", true, a.names);
        a.vault = vault_path;
        a.built = true;
    }
    auto it = a.names.find(name);
    if (it == a.names.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void forget_asset_names() {
    AssetNames& a = asset_names();
    std::lock_guard<std::mutex> hold(a.lock);
    a.built = false;
    a.names = {};
}

Result<std::string> read_note(const std::string& abs_path) {
    auto bytes = read_regular_path(abs_path);
    if (!bytes) return bytes;
    if (!utf8_valid(*bytes)) return error(kNotUtf8);
    return bytes;
}

Result<void> write_note(const std::string& abs_path, const std::string& content) {
    // Only a regular file (or a new one) is replaced; a device or FIFO under a note's
    // name is left alone.
    struct stat st;
    if (!has_nul(abs_path) && ::stat(abs_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return error("not a regular file: " + abs_path);
    return replace_file(abs_path, content);
}

namespace {

// The target as a path relative to the vault folder: a relative target as written; an
// absolute one only when it names a place inside the vault (as written or with links
// resolved).
std::optional<std::string> relative_to_vault(const std::string& vault_path, const std::string& target) {
    if (!target.starts_with('/')) {
        // A relative target that climbs out of the vault first ("../vault/x.png") is
        // read as the place it names when that lies inside; ".." further in is left to
        // the open, which keeps it beneath the vault.
        if (!target.starts_with("../")) return target;
        const std::string joined = std::filesystem::path(vault_path + "/" + target).lexically_normal().string();
        if (auto inside = relative_to_vault(vault_path, joined)) return inside;
        return target;
    }
    for (const std::optional<std::string>& base : {std::optional<std::string>(vault_path), real_path(vault_path)}) {
        if (!base) continue;
        std::string b = *base;
        while (b.size() > 1 && b.ends_with('/')) b.pop_back();
        if (!path_within(target, b)) continue;
        if (b == "/") return target.substr(1);
        return target.size() == b.size() ? std::string() : target.substr(b.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> read_asset(const std::string& vault_path, const std::string& target) {
    // The reference comes from a note that anyone with access to the vault may have
    // written: whatever it names must be a file inside the vault folder, decided when the
    // file is opened (a folder swapped for a link meanwhile cannot lead out).
    if (has_nul(vault_path)) return error("asset outside the vault: " + target);
    FileHandle vault(::open(vault_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));

    std::string chosen = target;
    BeneathOpen opened;
    const auto rel = has_nul(target) ? std::nullopt : relative_to_vault(vault_path, target);
    if (!vault.valid()) {
        // No vault folder: nothing can be found in it.
        opened.outcome = OpenOutcome::Missing;
    } else if (rel) {
        opened = open_beneath(vault.get(), *rel);
    } else {
        // An absolute path elsewhere: refused when something is there, searched by name
        // when nothing is.
        struct stat st;
        opened.outcome = !has_nul(target) && ::stat(target.c_str(), &st) == 0 ? OpenOutcome::Outside : OpenOutcome::Missing;
    }
    if (opened.outcome == OpenOutcome::Missing) {
        auto name = last_component(target);
        if (!name) return error("invalid asset name");
        auto hit = vault.valid() ? find_by_name(vault_path, *name) : std::nullopt;
        if (!hit) return error("asset not found: " + target);
        chosen = *hit;
        opened = open_beneath(vault.get(), *hit);
        if (opened.outcome == OpenOutcome::Missing) return error("asset not found: " + target);
    }
    if (opened.outcome == OpenOutcome::Outside) return error("asset outside the vault: " + target);
    if (opened.outcome == OpenOutcome::Failed) return error(os_error_text(opened.error));

    auto bytes = read_regular_file(opened.file.get(), target);
    if (!bytes) return std::move(bytes).take_error();
    const auto slash = chosen.rfind('/');
    const std::string file_name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    // Only image types go out as such: the page shows an asset as an image, and any
    // other file (a page, a script) as plain bytes.
    const std::string_view type = utf8_valid(file_name) ? media_type_for(file_name) : kOctetStream;
    return "data:" + std::string(type.starts_with("image/") ? type : kOctetStream) + ";base64," +
           base64_encode(*bytes);
}

}  // namespace oq
