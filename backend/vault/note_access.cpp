#include "vault/note_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "vault/file_io.h"
#include "common/text.h"
#include "vault/vault_scan.h"

namespace oq {

namespace {

std::string join(const std::string& base, const std::string& rel) {
    if (base.empty()) return rel;
    if (base.ends_with('/')) return base + rel;
    return base + "/" + rel;
}

std::optional<std::string> real_path(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return std::nullopt;
    std::string out(r);
    std::free(r);
    return out;
}

bool lies_within(const std::string& inner, const std::string& outer) {
    if (outer == "/") return true;
    return inner == outer || (inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/');
}

// Depth first, in the order the file system lists entries; links are not followed
// and ignored folders are skipped, "_assets" excepted.
std::optional<std::string> search(const std::string& dir_path, const std::string& name, bool top) {
    const std::string prefix = dir_path.ends_with('/') ? dir_path : dir_path + "/";
    for (const DirEntry& it : list_dir(dir_path, top)) {
        if (it.type == DT_REG && it.name == name) return prefix + it.name;
        if (it.type == DT_DIR && (it.name == "_assets" || !is_ignored_dir(it.name))) {
            if (auto hit = search(prefix + it.name, name, false)) return hit;
        }
    }
    return std::nullopt;
}

}  // namespace

Result<std::string> read_note(const std::string& abs_path) { return read_text_file(abs_path); }

Result<void> write_note(const std::string& abs_path, const std::string& content) {
    return replace_file(abs_path, content);
}

std::string media_type_for(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
    std::string ext(file_name.substr(dot + 1));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "webp") return "image/webp";
    if (ext == "bmp") return "image/bmp";
    if (ext == "avif") return "image/avif";
    return "application/octet-stream";
}

std::string base64_encode(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    if (size_t rest = bytes.size() - i) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

Result<std::string> read_asset(const std::string& vault_path, const std::string& target) {
    std::string chosen = target.starts_with('/') ? target : join(vault_path, target);
    struct stat st;
    if (has_nul(chosen) || ::stat(chosen.c_str(), &st) != 0) {
        auto name = last_component(target);
        if (!name) return error("invalid asset name");
        auto hit = search(vault_path, *name, true);
        if (!hit) return error("asset not found: " + target);
        chosen = *hit;
    }

    // The reference comes from a note that anyone with access to the vault may have
    // written: whatever it names must resolve to a file inside the vault folder.
    auto vault_real = has_nul(vault_path) ? std::nullopt : real_path(vault_path);
    auto chosen_real = real_path(chosen);
    if (!vault_real || !chosen_real || !lies_within(*chosen_real, *vault_real))
        return error("asset outside the vault: " + target);

    auto bytes = read_file(*chosen_real);
    if (!bytes) return std::move(bytes).take_error();
    const auto slash = chosen.rfind('/');
    const std::string file_name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    return "data:" + media_type_for(utf8_valid(file_name) ? file_name : std::string()) + ";base64," +
           base64_encode(*bytes);
}

}  // namespace oq
