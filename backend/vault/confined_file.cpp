/*
 * Opens paths beneath an already open folder and reads regular files whole, up to a cap.
 * open_beneath asks openat2 first and turns to walk_beneath when that call is unavailable; the
 * result is a BeneathOpen, whose FileHandle owns the descriptor. The read functions judge type and
 * size on the open descriptor, not on the name, so swapping the file behind the name afterwards
 * does not change what is read.
 */
#include "vault/confined_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "common/file_io.h"
#include "common/text.h"

namespace oq {

namespace {

// Shared by the whole process and kept until changed, so a test that turns it on must turn it off
// again.
std::atomic<bool> g_force_fallback{false};

// O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
// terminal from becoming the controlling one. The file type is checked after the open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

Error os_error(int err) { return error(os_error_text(err)); }

BeneathOpen failed(OpenOutcome outcome, int err) {
    BeneathOpen r;
    r.outcome = outcome;
    r.error = err;
    return r;
}

// err counts only when fd is negative, so callers may pass a stale errno along with a good
// descriptor.
BeneathOpen classify(int fd, int err) {
    if (fd >= 0) {
        BeneathOpen r;
        r.outcome = OpenOutcome::Opened;
        r.file = FileHandle(fd);
        return r;
    }
    // EXDEV: the path or a link in it leads out; ELOOP: a link where none may be.
    if (err == EXDEV || err == ELOOP) return failed(OpenOutcome::Outside, err);
    // ENOTDIR means a plain file stands where a folder is needed, as in "a.md/b", so nothing can
    // exist at that path.
    if (err == ENOENT || err == ENOTDIR) return failed(OpenOutcome::Missing, err);
    return failed(OpenOutcome::Failed, err);
}

// One component at a time from the folder, links never followed, ".." only back up
// the components already walked.
BeneathOpen walk_beneath(int dir_fd, std::string_view rel) {
    std::vector<std::string> parts;
    // Empty parts and "." are dropped: "a//./b/" gives "a" and "b". Without a further slash, start
    // ends up past the size and the loop stops.
    for (size_t start = 0; start <= rel.size();) {
        size_t slash = rel.find('/', start);
        if (slash == std::string_view::npos) slash = rel.size();
        std::string part(rel.substr(start, slash - start));
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (parts.empty()) parts.emplace_back(".");
    std::vector<FileHandle> chain;
    // The chain holds one open handle per folder level. The first is a duplicate, so closing the
    // chain leaves the caller's dir_fd open.
    int here = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (here < 0) return failed(OpenOutcome::Failed, errno);
    chain.emplace_back(here);
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part == "..") {
            // One handle left means the walk is at the starting folder. For "a/../../b" the first
            // ".." returns there and the second is refused.
            if (chain.size() == 1) return failed(OpenOutcome::Outside, EXDEV);
            // Going up reuses the handle already held; opening ".." could lead elsewhere if the
            // folder was moved meanwhile.
            chain.pop_back();
            if (last) {
                // A folder handle opened with O_PATH cannot be read, so the folder is opened again
                // through it with read flags.
                int fd = ::openat(chain.back().get(), ".", kReadFlags);
                return classify(fd, errno);
            }
            continue;
        }
        const int flags = last ? (kReadFlags | O_NOFOLLOW) : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int fd = ::openat(chain.back().get(), part.c_str(), flags);
        if (fd < 0) {
            const int err = errno;
            // A link met on the way (O_NOFOLLOW on the last component gives ELOOP; on a
            // folder component O_PATH|O_NOFOLLOW|O_DIRECTORY gives ENOTDIR for a link).
            if (err == ENOTDIR) {
                // Tells a link from a plain file in the way: the link is Outside, the file falls
                // through to Missing. errno was saved first because fstatat may overwrite it.
                struct stat st;
                if (::fstatat(chain.back().get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                    return failed(OpenOutcome::Outside, ELOOP);
            }
            return classify(-1, err);
        }
        if (last) return classify(fd, 0);
        chain.emplace_back(fd);
    }
    // Not reached: parts holds at least one entry, and its last one returns in either branch.
    return failed(OpenOutcome::Failed, EINVAL);
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &o) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = o.m_fd;
        o.m_fd = -1;
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (m_fd >= 0) ::close(m_fd);
}

void force_open_beneath_fallback(bool on) { g_force_fallback = on; }

BeneathOpen open_beneath(int dir_fd, std::string_view rel) {
    // c_str() would end at a NUL, so the kernel would open a shorter path than the one given.
    if (has_nul(rel) || rel.starts_with('/')) return failed(OpenOutcome::Outside, EXDEV);
    const std::string path = rel.empty() ? std::string(".") : std::string(rel);
    if (!g_force_fallback) {
        struct open_how how {};
        how.flags = kReadFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        for (;;) {
            long fd = ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
            if (fd >= 0) return classify(static_cast<int>(fd), 0);
            // openat2 gives EAGAIN when a rename or mount during a ".." step kept it from ruling
            // out an escape; asking again is the expected answer.
            if (errno == EINTR || errno == EAGAIN) continue;
            // Kernels before 5.6 (or a sandbox that filters the call): walk instead.
            if (errno == ENOSYS || errno == EPERM) break;
            return classify(-1, errno);
        }
    }
    return walk_beneath(dir_fd, path);
}

Result<std::string> read_regular_file(int fd, std::string_view what, std::uint64_t cap) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return os_error(errno);
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(st.st_mode)) return error("not a regular file: " + std::string(what));
    if (static_cast<std::uint64_t>(st.st_size) > cap)
        return error("larger than " + std::string(kMaxReadText) + ": " + std::string(what));
    // A regular file never blocks; reading stops past the cap should it grow meanwhile.
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows and reads again until read
        // gives 0. A file of 100 bytes fills 100, grows to 65636, reads 0 and is cut back to 100.
        if (have == out.size()) {
            if (out.size() > cap) return error("larger than " + std::string(kMaxReadText) + ": " + std::string(what));
            out.resize(out.size() + 65536);
        }
        ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    // Catches a file that grew past the cap without filling the enlarged buffer, which the test
    // inside the loop does not see.
    if (have > cap) return error("larger than " + std::string(kMaxReadText) + ": " + std::string(what));
    out.resize(have);
    return out;
}

Result<std::string> read_regular_path(const std::string& path, std::uint64_t cap) {
    if (has_nul(path)) return error(kNulInPath);
    FileHandle file(::open(path.c_str(), kReadFlags));
    if (!file.valid()) return os_error(errno);
    return read_regular_file(file.get(), path, cap);
}

}  // namespace oq
