// Helpers for the updater's tests: running Debian's `minisign` to make real keys and
// signatures, and writing tar archives (hostile ones included) with libarchive.
// Test code only.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/process.h"
#include "common/testing/test_support.h"

namespace oq::testing {

// Runs `minisign` with `args`; throws when it fails.
inline void minisign(std::vector<std::string> args) {
    ChildRequest request{.program = "minisign", .args = std::move(args), .time_limit = std::chrono::seconds(30)};
    ChildOutcome outcome = system_child_runner().run(request);
    if (!outcome.succeeded())
        throw std::runtime_error(describe_outcome(outcome, request) + ": " + outcome.err + outcome.start_error);
}

// A minisign key pair without a password, made by Debian's minisign in `dir`.
struct MinisignKey {
    std::string public_file;
    std::string secret_file;

    static MinisignKey generate(const TempDir& dir, const std::string& name) {
        MinisignKey k{dir / (name + ".pub"), dir / (name + ".key")};
        minisign({"-G", "-W", "-p", k.public_file, "-s", k.secret_file});
        return k;
    }
    std::string public_text() const { return file_bytes(public_file); }

    // Signs `data` (written to a file first) and answers the .minisig file's text.
    std::string sign(const TempDir& dir, const std::string& data, const std::string& trusted_comment = "release",
                     bool legacy = false) const {
        const std::string file = dir / "signed-data";
        write_file(file, data);
        std::vector<std::string> args{"-S", "-s", secret_file, "-m", file, "-x", file + ".minisig", "-t", trusted_comment};
        if (legacy) args.push_back("-l");
        minisign(std::move(args));
        return file_bytes(file + ".minisig");
    }
};

struct ArchiveEntrySpec {
    enum Kind { File, Dir, Symlink, Hardlink } kind = File;
    std::string name;
    std::string content;  // File: the bytes; Symlink/Hardlink: the target
    int mode = 0644;
};

// A gzip-compressed tar (pax) archive holding exactly `entries`, names unchanged.
inline std::string make_tar_gz(const std::vector<ArchiveEntrySpec>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
    std::vector<char> buffer(1 << 22);
    size_t used = 0;
    if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error("archive_write_open_memory");
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
            case ArchiveEntrySpec::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case ArchiveEntrySpec::Dir:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ArchiveEntrySpec::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case ArchiveEntrySpec::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
        }
        archive_write_header(a, entry);
        if (e.kind == ArchiveEntrySpec::File) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

}  // namespace oq::testing
