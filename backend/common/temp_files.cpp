/*
 * Finds and deletes files in a folder tree whose names fit the temporary pattern.
 * remove_leftover_temp_files opens the root and hands its descriptor to remove_in, which unlinks
 * matches that are old enough and then calls itself for the folders it collected. Entries are
 * reached through the open folder's descriptor, so renaming a parent during the scan does not
 * redirect them.
 */
#include "common/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

namespace oq {

namespace {

constexpr time_t kRecentSeconds = 10;
constexpr int kMaxDepth = 256;

size_t remove_in(int dir_fd, int depth) {
    if (depth > kMaxDepth) return 0;
    // closedir also closes the descriptor given to fdopendir, so the stream gets a duplicate;
    // dir_fd stays usable for openat below.
    const int own = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return 0;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return 0;
    }
    size_t removed = 0;
    // An age of 9 seconds keeps a file, 10 lets it go; a modification time in the future gives a
    // negative age and keeps it.
    const time_t now = ::time(nullptr);
    std::vector<std::string> folders;  // entered after this folder is closed
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        struct stat st;
        if (::fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name[0] != '.' && name != "node_modules") folders.emplace_back(name);
        } else if (S_ISREG(st.st_mode) && is_leftover_temp_name(name) && now - st.st_mtime >= kRecentSeconds) {
            if (::unlinkat(dir_fd, e->d_name, 0) == 0) ++removed;
        }
    }
    ::closedir(dir);
    for (const std::string& f : folders) {
        const int sub = ::openat(dir_fd, f.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        removed += remove_in(sub, depth + 1);
        ::close(sub);
    }
    return removed;
}

}  // namespace

bool is_leftover_temp_name(std::string_view name) {
    constexpr std::string_view kMark = ".oq-tmp-";
    if (name.size() < 2 || name[0] != '.') return false;
    const size_t at = name.rfind(kMark);
    // At least one character must stand between the dot and the mark: ".oq-tmp-1-2-3" has the mark
    // at 0 and is refused.
    if (at == std::string_view::npos || at < 2) return false;
    // pid-counter-tick: three non-empty runs of digits.
    int dashes = 0;
    size_t digits = 0;
    for (char c : name.substr(at + kMark.size())) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && digits > 0 && dashes < 2) {
            ++dashes;
            digits = 0;
        } else {
            return false;
        }
    }
    return dashes == 2 && digits > 0;
}

size_t remove_leftover_temp_files(const std::string& folder) {
    // c_str() would end at the NUL, and a different, shorter path would be scanned.
    if (folder.find('\0') != std::string::npos) return 0;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const size_t removed = remove_in(fd, 0);
    ::close(fd);
    return removed;
}

}  // namespace oq
