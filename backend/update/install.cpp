/*
 * Replaces the program's executable with the one from an update archive held in memory. The
 * archive is unpacked into a temporary folder created beside the executable, the new file gets the
 * old one's mode and is flushed to disk, and a rename then puts it in place. Each step that fails
 * before the rename returns an error with the old program untouched. The temporary folder belongs
 * to an object whose destructor deletes it, so success and failure clean up the same way. The
 * folder check uses that same object, and so tries the very operation an installation starts with.
 */
#include "update/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace oq {

namespace {

std::string os_error(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// Works on the text alone: "/opt/app/prog" gives "/opt/app", "/prog" gives "/", and a bare "prog"
// gives "." for the current folder.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class EntryPath { Inside, TopFolder, Outside };

// Inside: a relative path of ordinary names ("./" allowed); TopFolder: "." itself, which
// archives made with `tar -C dir .` start with; Outside: absolute, empty or with "..".
EntryPath classify_entry(std::string_view name) {
    if (name.empty() || name[0] == '/') return EntryPath::Outside;
    bool any = false;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        // Refused wherever it stands, even if the path would end up inside: "bin/../x" is Outside
        // just like "../x".
        if (part == "..") return EntryPath::Outside;
        // Empty parts and "." name nothing, so "./" ends as TopFolder, while "./share" and "a//b"
        // are Inside.
        if (!part.empty() && part != ".") any = true;
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return any ? EntryPath::Inside : EntryPath::TopFolder;
}

// libarchive frees readers and writers with different functions, so each kind of handle has its
// own deleter. These run on every early return of unpack_archive.
struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

// A fresh folder beside the executable, removed again with everything in it.
class StagingDir {
public:
    static Result<StagingDir> create(const std::string& folder) {
        std::string tmpl = folder + "/.orvo-quirn-update-XXXXXX";
        // mkdtemp replaces the X's in the string itself, so afterwards `tmpl` holds the real path
        // of the new folder.
        if (!::mkdtemp(tmpl.data()))
            return error("cannot install the update: the folder " + folder + " cannot be written: " + os_error(errno));
        return StagingDir(tmpl);
    }
    // A moved-from string need not be empty. Clearing it keeps the source's destructor from
    // deleting the folder that the new object now owns.
    StagingDir(StagingDir&& o) noexcept : m_path(std::move(o.m_path)) { o.m_path.clear(); }
    ~StagingDir() {
        if (m_path.empty()) return;
        // The error_code overload keeps a failed removal from throwing out of a destructor; the
        // failure is ignored.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    explicit StagingDir(std::string p) : m_path(std::move(p)) {}
    std::string m_path;
};

}  // namespace

// Copies entry by entry from a reader over `bytes` to a disk writer, and judges each header before
// anything of that entry is written. An error leaves the entries already unpacked in `dir`;
// removing them is up to the caller, as install_update_archive does through its staging folder.
Result<void> unpack_archive(std::string_view bytes, const std::string& dir) {
    std::unique_ptr<archive, ReadCloser> in(archive_read_new());
    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    if (!in || !out) return error("cannot open the update archive: out of memory");
    archive_read_support_format_tar(in.get());
    archive_read_support_format_zip(in.get());
    archive_read_support_filter_gzip(in.get());
    archive_read_support_filter_bzip2(in.get());
    archive_read_support_filter_xz(in.get());
    archive_read_support_filter_zstd(in.get());
    // libarchive's own guards as a second line behind the checks below. Entries are
    // written under the canonical path of `dir` (so no link on the way there trips the
    // symlink guard); absolute entry names are refused before that.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    std::error_code ec;
    const std::string root = std::filesystem::canonical(dir, ec).string();
    if (ec) return error("cannot unpack the update into " + dir + ": " + ec.message());
    if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return error(std::string("cannot read the update archive: ") + archive_error_string(in.get()));

    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        // libarchive's failure codes lie below ARCHIVE_WARN (-20), for example ARCHIVE_FATAL
        // (-30), so a mere warning lets the unpacking go on. The same comparison guards the data
        // and write calls below.
        if (r < ARCHIVE_WARN) return error(std::string("cannot read the update archive: ") + archive_error_string(in.get()));
        const char* raw_name = archive_entry_pathname(entry);
        // An entry without a readable name becomes "", which classify_entry puts Outside.
        const std::string name = raw_name ? raw_name : "";
        const auto type = archive_entry_filetype(entry);
        const EntryPath where = classify_entry(name);
        // `dir` exists already, and skipping its entry keeps the archive from changing its mode. A
        // "." entry that is not a folder falls through to the refusal below.
        if (where == EntryPath::TopFolder && type == AE_IFDIR) continue;
        if (where != EntryPath::Inside)
            return error("the update archive has an entry outside its folder: \"" + name + "\"");
        // A hard link is marked by its target field, not by a file type of its own, so the type
        // test alone would not catch it.
        if (archive_entry_hardlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            return error("the update archive has a link or special file, which an update may not contain: \"" + name + "\"");
        archive_entry_set_pathname(entry, (root + "/" + name).c_str());
        // Drops set-user-ID, set-group-ID and sticky bits and write access for group and others:
        // 04775 becomes 0755, and 0666 becomes 0644.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return error("cannot unpack \"" + name + "\": " + archive_error_string(out.get()));
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int rb = archive_read_data_block(in.get(), &block, &size, &offset);
                if (rb == ARCHIVE_EOF) break;
                if (rb < ARCHIVE_WARN)
                    return error("cannot read \"" + name + "\" from the update archive: " + archive_error_string(in.get()));
                // Writing at the block's own offset keeps the gaps of a sparse file in place.
                if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN)
                    return error("cannot unpack \"" + name + "\": " + archive_error_string(out.get()));
            }
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return error("cannot unpack \"" + name + "\": " + archive_error_string(out.get()));
    }
    // The disk writer puts off some work, such as final folder permissions, until it is closed.
    // Closing here rather than in the deleter lets a failure be reported.
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return error(std::string("cannot finish unpacking the update: ") + archive_error_string(out.get()));
    return {};
}

// Creates a staging folder and deletes it again on return, which gives the system's real answer
// instead of one worked out from permission bits.
Result<void> check_install_folder(const std::string& executable) {
    auto staging = StagingDir::create(parent_of(executable));
    if (!staging) return std::move(staging).take_error();
    return {};
}

Result<void> install_update_archive(std::string_view archive, const std::string& executable) {
    struct stat old {};
    if (::stat(executable.c_str(), &old) != 0)
        return error("cannot install the update: " + executable + ": " + os_error(errno));
    // Beside the executable, so that both are on one file system; rename cannot cross from one to
    // another.
    auto staging = StagingDir::create(parent_of(executable));
    if (!staging) return std::move(staging).take_error();
    if (auto unpacked = unpack_archive(archive, staging->path()); !unpacked) return std::move(unpacked).take_error();

    const std::string fresh = staging->path() + "/" + name_of(executable);
    struct stat st {};
    // The program must lie at the top of the archive under the executable's own name; "bin/prog"
    // is not found for "prog". A folder of that name is refused too.
    if (::lstat(fresh.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return error("the update archive does not contain the program \"" + name_of(executable) + "\"");

    const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error("cannot install the update: " + os_error(errno));
    // Unpacking masked the mode, so the old file's full mode is set here. The data is flushed
    // before the rename, as a crash could otherwise leave the new name on a file whose contents
    // never reached the disk.
    const bool synced = ::fchmod(fd, old.st_mode & 07777) == 0 && ::fsync(fd) == 0;
    // Saved at once, because close() may overwrite errno.
    const int sync_err = errno;
    ::close(fd);
    if (!synced) return error("cannot install the update: " + os_error(sync_err));

    if (::rename(fresh.c_str(), executable.c_str()) != 0)
        return error("cannot replace " + executable + ": " + os_error(errno));
    // Flushes the folder so that the rename itself survives a crash. The new program is already in
    // place by now, so a failure here is not reported.
    const int dir = ::open(parent_of(executable).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace oq
