#include "common/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/text.h"

namespace oq {

namespace {

Error os_error(int err) { return error(os_error_text(err)); }

std::string dir_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows a chain of symbolic links to the path that a write through `path` would
// reach. The last target may not exist yet; a loop fails with ELOOP.
Result<std::string> follow_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0) return os_error(errno);
        std::string target(buf, static_cast<size_t>(n));
        path = target.starts_with('/') ? target : dir_of(path) + "/" + target;
    }
    return os_error(ELOOP);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string temp_name(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // Only the start of a long name: the temporary name must stay within the 255
    // bytes a file name may have, however long the note's own name is.
    const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 160);
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // A hidden name whose last extension is not "md", so neither the scan nor the
    // watcher takes it for a note.
    return dir + "." + base + ".oq-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(tick & 0xFFFFFF);
}

Result<std::string> read_open_file(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return os_error(errno);
    std::string out;
    if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        // Read straight into the string while it has room; fall back to a chunk.
        if (out.capacity() > out.size()) {
            size_t room = out.capacity() - out.size();
            size_t old = out.size();
            out.resize(out.capacity());
            ssize_t n = ::read(fd, out.data() + old, room);
            if (n < 0) {
                int err = errno;
                out.resize(old);
                if (err == EINTR) continue;
                return os_error(err);
            }
            out.resize(old + static_cast<size_t>(n));
            if (n == 0) break;
            continue;
        }
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;
        out.append(chunk, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
    if (has_nul(path)) return error(kNulInPath);
    // Non-blocking, so that a named pipe in place of a note answers at once (with what
    // it holds, or an error) instead of holding the command thread until a writer comes.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return os_error(errno);
    try {
        return read_open_file(fd.get());
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);  // a file larger than the memory there is
    } catch (const std::length_error&) {
        return os_error(ENOMEM);
    }
}

Result<std::string> read_text_file(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes) return bytes;
    if (!utf8_valid(*bytes)) return error(kNotUtf8);
    return bytes;
}

Result<void> replace_file(const std::string& path, std::string_view bytes) {
    if (has_nul(path)) return error(kNulInPath);
    auto resolved = follow_links(path);
    if (!resolved) return std::move(resolved).take_error();
    const std::string& target = *resolved;

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return os_error(EISDIR);
        // Honour a read-only file as an in-place write would.
        if (::access(target.c_str(), W_OK) != 0 && errno == EACCES) return os_error(EACCES);
    } else if (errno != ENOENT) {
        return os_error(errno);
    }

    std::string tmp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        tmp = temp_name(target);
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return os_error(errno);
    }
    if (raw < 0) return os_error(EEXIST);
    Fd fd(raw);

    auto fail = [&](int err) -> Result<void> {
        ::unlink(tmp.c_str());
        return os_error(err);
    };
    if (exists) {
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(errno);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] int ignored = ::fchown(fd.get(), old.st_uid, old.st_gid);  // best effort
        }
    }
    if (!write_all(fd.get(), bytes)) return fail(errno);
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (::close(fd.release()) != 0) return fail(errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);

    // Make the rename itself durable; a failure here no longer affects the content.
    Fd dir(::open(dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

}  // namespace oq
