// The Linux watcher: inotify has no recursive mode, so every folder below the root
// gets a watch of its own, added at start and whenever a folder appears.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "common/file_io.h"
#include "vault/platform_watcher.h"
#include "common/text.h"

namespace oq {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

class InotifyWatcher final : public PlatformWatcher {
public:
    InotifyWatcher(int fd, int wake, std::shared_ptr<NotificationQueue> queue)
        : m_fd(fd), m_wake(wake), m_queue(std::move(queue)) {}

    ~InotifyWatcher() override {
        if (m_thread.joinable()) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        ::close(m_fd);
        ::close(m_wake);
    }

    // Watches the root (following a link there); folders below it are added as found.
    Result<void> watch_root(const std::string& root) {
        int wd = ::inotify_add_watch(m_fd, root.c_str(), kMask);
        if (wd < 0) return error(os_error_text(errno));
        m_root = root;
        m_dirs[wd] = root;
        struct stat st;
        if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) add_below(root, nullptr);
        return {};
    }

    Result<void> start() {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            return error(os_error_text(e.code().value()));
        }
        return {};
    }

private:
    static std::string child(const std::string& dir, const char* name) {
        return dir.ends_with('/') ? dir + name : dir + "/" + name;
    }

    // Adds watches for every folder below `dir` (links not followed). With `report`
    // set, every path found is appended to it: files created in a new folder before
    // its watch existed are reported that way.
    void add_below(const std::string& dir, std::vector<std::string>* report) {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return;
        std::vector<std::string> subdirs;
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            std::string path = child(dir, n);
            bool is_dir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                is_dir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (report) report->push_back(path);
            if (is_dir) subdirs.push_back(std::move(path));
        }
        ::closedir(d);
        for (const std::string& sub : subdirs) add_dir(sub, report);
    }

    void add_dir(const std::string& dir, std::vector<std::string>* report) {
        int wd = ::inotify_add_watch(m_fd, dir.c_str(), kMask | IN_DONT_FOLLOW | IN_ONLYDIR);
        if (wd < 0) return;  // gone meanwhile, or out of watches: the rest still works
        m_dirs[wd] = dir;
        add_below(dir, report);
    }

    // Removes the watches of `dir` and of every folder below it.
    void drop_below(const std::string& dir) {
        for (auto it = m_dirs.begin(); it != m_dirs.end();) {
            const std::string& p = it->second;
            if (path_within(p, dir)) {
                ::inotify_rm_watch(m_fd, it->first);
                it = m_dirs.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handle(const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            m_queue->push(WatchEvent{{}, true});
            // Creations were lost with the rest: watch the folders made meanwhile too.
            struct stat st;
            if (::stat(m_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) add_below(m_root, nullptr);
            return;
        }
        auto it = m_dirs.find(ev.wd);
        if (it == m_dirs.end()) return;
        if (ev.mask & IN_IGNORED) {
            m_dirs.erase(it);
            return;
        }
        WatchEvent out;
        out.paths.push_back(ev.len > 0 && ev.name[0] ? child(it->second, ev.name) : it->second);
        if ((ev.mask & IN_ISDIR) && (ev.mask & IN_MOVED_FROM)) {
            // The folder left its place: stop watching it, or edits made after it was
            // moved out of the vault would still be reported. A move within the vault
            // arrives as a creation next, which watches it again under its new path.
            drop_below(out.paths.front());
        }
        if ((ev.mask & IN_ISDIR) && (ev.mask & (IN_CREATE | IN_MOVED_TO))) {
            const std::string dir = out.paths.front();
            add_dir(dir, &out.paths);
        }
        m_queue->push(std::move(out));
    }

    void run() {
        alignas(inotify_event) char buf[64 * 1024];
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                m_queue->push(WatchError{os_error_text(errno)});
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                m_queue->push(WatchError{os_error_text(errno)});
                continue;
            }
            for (ssize_t off = 0; off < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                handle(*ev);
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
    }

    int m_fd;
    int m_wake;
    std::shared_ptr<NotificationQueue> m_queue;
    std::string m_root;
    std::unordered_map<int, std::string> m_dirs;  // watch descriptor → folder path
    std::thread m_thread;
};

}  // namespace

Result<std::unique_ptr<PlatformWatcher>> make_platform_watcher(const std::string& path,
                                                               std::shared_ptr<NotificationQueue> queue) {
    if (has_nul(path)) return error(kNulInPath);
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return error(os_error_text(errno));
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        int err = errno;
        ::close(fd);
        return error(os_error_text(err));
    }
    auto watcher = std::make_unique<InotifyWatcher>(fd, wake, std::move(queue));
    auto root = watcher->watch_root(path);
    if (!root) return std::move(root).take_error();
    auto started = watcher->start();
    if (!started) return std::move(started).take_error();
    return std::unique_ptr<PlatformWatcher>(std::move(watcher));
}

}  // namespace oq
