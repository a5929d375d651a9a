// Opening files named by outside input (a note's image reference, a path from the
// interface) so that what is opened is what was checked: confinement beneath a folder is
// decided by the kernel at open time (openat2 with RESOLVE_BENEATH, or a walk one
// component at a time without following links where openat2 is missing), and only
// regular files are read, never devices, FIFOs or sockets, up to a size cap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace oq {

// The largest file read whole for the interface (an asset's data: URL or a note's text).
inline constexpr std::uint64_t kMaxReadBytes = 64ull * 1024 * 1024;
inline constexpr const char* kMaxReadText = "64 MB";

// An open file descriptor, closed when it goes out of scope.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(FileHandle&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    FileHandle& operator=(FileHandle&& o) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

enum class OpenOutcome { Opened, Outside, Missing, Failed };

struct BeneathOpen {
    OpenOutcome outcome = OpenOutcome::Failed;
    FileHandle file;
    int error = 0;  // errno for Failed and Missing
};

// Opens `rel` (relative, "/"-separated, ".." allowed while it stays inside) for reading
// beneath the folder `dir_fd`. Links are followed only while they stay beneath it
// (openat2); in the fallback walk no link is followed. Never blocks on a FIFO.
BeneathOpen open_beneath(int dir_fd, std::string_view rel);

// For tests: take the fallback walk even where openat2 exists.
void force_open_beneath_fallback(bool on);

// Reads the open file whole when it is a regular file of at most `cap` bytes. `what`
// names the file in the errors: "not a regular file: <what>", "larger than 64 MB: <what>".
// A folder fails with the system's is-a-directory error.
Result<std::string> read_regular_file(int fd, std::string_view what, std::uint64_t cap = kMaxReadBytes);

// The same for a path, opened without blocking on a FIFO; links are followed.
Result<std::string> read_regular_path(const std::string& path, std::uint64_t cap = kMaxReadBytes);

}  // namespace oq
