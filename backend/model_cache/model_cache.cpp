/*
 * Finds the file for a model name, preferring what is already on the machine. resolve_local_model
 * first asks ollama_has, which needs both a listening local port and a matching manifest on disk;
 * otherwise resolve looks in the shared folder and then tries to adopt the file from the given
 * source folders. Adoption makes a hard link where it can and falls back to a copy that appears
 * under its final name only when complete. A model found nowhere is a normal result with source
 * "missing", while errors are kept for an unusable shared folder or a bad name.
 */
#include "model_cache/model_cache.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "common/fd.h"

namespace oq::orvo_model_cache {

namespace {

constexpr const char* kSharedFolder = "digital.orvo.shared/models";
constexpr const char* kAppFolder = "digital.orvo.quirn";

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// Unset and empty variables look the same to callers, so an empty setting falls back to the
// default.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The per-user data folder: $XDG_DATA_HOME when absolute, else $HOME/.local/share.
std::string data_home() {
    const std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    const std::string home = env("HOME");
    if (home.empty()) return {};
    return home + "/.local/share";
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists_following_links(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Creates `path` and its missing parents; an existing folder is fine.
int make_folders(const std::string& path) {
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        // Searching from `at + 1` passes over a leading slash: "/a/b" yields "/a" first, then the
        // whole path once no further slash is found.
        const size_t next = path.find('/', at + 1);
        partial = path.substr(0, next);
        at = next;
        if (partial.empty() || partial == "/") continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    // mkdir also reports EEXIST when a plain file has that name, so the end result is checked to
    // be a folder.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// The walk below the manifests folder. `on_path` holds the folders (device, inode) on
// the way down, so that a link back to one of them is not walked forever.
bool walk_manifests(const std::string& folder, const std::string& folder_name, const std::string& name,
                    const std::string& tag, std::set<std::pair<dev_t, ino_t>>& on_path) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    struct stat self {};
    // A failed insert means this folder is already being walked further up. The entry belongs to
    // that outer call, so it is not erased here.
    if (::fstat(::dirfd(dir), &self) == 0 && !on_path.insert({self.st_dev, self.st_ino}).second) {
        ::closedir(dir);
        return false;
    }
    bool found = false;
    while (!found) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        const std::string path = folder + "/" + entry_name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;  // unreadable, or a dangling link
        // Only something other than a folder can match, and only by its own name and that of its
        // direct parent: for name "m" and tag "latest", any ".../m/latest" will do, however deep.
        if (S_ISDIR(st.st_mode))
            found = walk_manifests(path, entry_name, name, tag, on_path);
        else
            found = entry_name == tag && folder_name == name;
    }
    // Removed on the way up, so a folder reached again by a second, separate path is walked again.
    on_path.erase({self.st_dev, self.st_ino});
    ::closedir(dir);
    return found;
}

// A model identifier names one file in the shared folder and nothing else.
bool is_plain_file_name(const std::string& model) {
    return !model.empty() && model != "." && model != ".." && model.find('/') == std::string::npos &&
           model.find('\0') == std::string::npos;
}

// write may take only part of the data, so the loop goes on from where it stopped. On false, errno
// still holds the reason for the caller.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies `from` into a new file under a temporary name beside `to`, then renames it to
// `to`. On failure the temporary file is removed: nothing appears under `to`.
Result<void> copy_into_place(const std::string& from, const std::string& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return error(os_error(errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return error(os_error(errno));

    const size_t slash = to.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : to.substr(0, slash);
    const std::string base = slash == std::string::npos ? to : to.substr(slash + 1);
    // In the same folder as the target, because rename can't cross file systems.
    std::string temp = dir + "/." + base + ".partial-XXXXXX";
    // mkostemp replaces the X's inside `temp`, so the later unlink and rename use the real name.
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) return error(os_error(errno));

    // Takes the error number by value, since close and unlink may overwrite errno before the
    // message is built.
    auto fail = [&](int err) -> Result<void> {
        ::close(out.release());
        ::unlink(temp.c_str());
        return error(os_error(err));
    };
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        if (!write_all(out.get(), buffer.data(), static_cast<size_t>(n))) return fail(errno);
    }
    // mkostemp creates the file for its owner only, so the source's permissions are carried over.
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return fail(errno);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    if (::fsync(out.get()) != 0) return fail(errno);
    // close can still report a failed write. release() gives up ownership first, so that `out`
    // does not close the descriptor a second time.
    if (::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return error(os_error(err));
    }
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return error(os_error(err));
    }
    return {};
}

}  // namespace

bool ollama_has(const std::string& model, int port) {
    // Non-blocking, so that the wait for the connection is bounded by kOllamaConnectMs in poll.
    Fd sock(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (sock.get() < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd p{sock.get(), POLLOUT, 0};
        if (::poll(&p, 1, kOllamaConnectMs) != 1) return false;
        int err = 0;
        socklen_t len = sizeof err;
        // poll also reports the socket as ready when the connection failed; only SO_ERROR tells
        // the two apart.
        if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
    }
    // Connected; nothing is sent.
    ::close(sock.release());

    // "m:7b" gives name "m" and tag "7b"; "m" alone gets the tag "latest".
    const size_t colon = model.find(':');
    const std::string name = colon == std::string::npos ? model : model.substr(0, colon);
    const std::string tag = colon == std::string::npos ? "latest" : model.substr(colon + 1);
    return manifest_matches(ollama_models_dir() + "/manifests", name, tag);
}

std::string ollama_models_dir() {
    const std::string configured = env("OLLAMA_MODELS");
    if (!configured.empty()) return configured;
    const char* home = std::getenv("HOME");
    if (!home) return ".ollama/models";
    return std::string(home) + "/.ollama/models";
}

bool manifest_matches(const std::string& folder, const std::string& name, const std::string& tag) {
    std::set<std::pair<dev_t, ino_t>> on_path;
    const size_t slash = folder.find_last_of('/');
    return walk_manifests(folder, slash == std::string::npos ? folder : folder.substr(slash + 1), name, tag,
                          on_path);
}

Result<std::string> shared_root() {
    std::string root = env("ORVO_SHARED_MODELS_DIR");
    if (root.empty()) {
        const std::string data = data_home();
        if (data.empty()) return error("HOME not set");
        root = data + "/" + kSharedFolder;
    }
    // The folder is created on every call if needed, so merely resolving a name can create it.
    if (const int err = make_folders(root)) return error("shared model dir: " + os_error(err));
    return root;
}

std::vector<std::string> adoption_sources() {
    const std::string data = data_home();
    if (data.empty()) return {};
    return {data + "/" + kAppFolder + "/models"};
}

Result<void> adopt_file(const std::string& from, const std::string& to) {
    // Whatever already stands at the target is kept and reported as success, even if it is not a
    // regular file.
    if (exists_following_links(to)) return {};
    // A hard link takes no extra space for the data and leaves the source in place.
    if (::link(from.c_str(), to.c_str()) == 0) return {};
    // Different file systems (or links not allowed there): copy instead.
    return copy_into_place(from, to);
}

Result<Resolved> resolve(const std::string& model, const std::vector<std::string>& sources) {
    auto root = shared_root();
    if (!root) return std::move(root).take_error();
    if (!is_plain_file_name(model)) return error("invalid model name: it must not contain \"/\"");
    const std::string target = *root + "/" + model;
    if (is_regular_file(target)) return Resolved{target, "shared"};
    for (const std::string& folder : sources) {
        const std::string candidate = folder + "/" + model;
        if (!is_regular_file(candidate)) continue;
        // A source that can't be adopted is skipped without an error, and the next folder gets its
        // turn.
        if (!adopt_file(candidate, target)) continue;
        // Checked again because adopt_file also succeeds when something else already has that
        // name.
        if (is_regular_file(target)) return Resolved{target, "adopted"};
    }
    return Resolved{target, "missing"};
}

Result<LocalModel> resolve_local_model(const std::string& model, const std::vector<std::string>& sources,
                                       int ollama_port) {
    // Asked first, so when Ollama has the model the shared folder is neither searched nor created.
    if (ollama_has(model, ollama_port)) return LocalModel{true, "ollama", ollama_models_dir()};
    auto found = resolve(model, sources);
    if (!found) return std::move(found).take_error();
    // The path is filled in for "missing" too: it is where the file would be in the shared folder.
    return LocalModel{found->source != "missing", found->source, found->path};
}

}  // namespace oq::orvo_model_cache
