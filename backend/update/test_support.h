// Helpers for the updater's tests: running `minisign` to make real keys and
// signatures, and writing tar archives (hostile ones included) with libarchive.
// Test code only.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "vault/test_support.h"

namespace oq::testing {

// Runs a shell command line made of test-owned temporary paths; throws when it fails.
inline void run_or_throw(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

// A minisign key pair without a password, made by Debian's minisign in `dir`.
struct MinisignKey {
    std::string public_file;
    std::string secret_file;

    static MinisignKey generate(const TempDir& dir, const std::string& name) {
        MinisignKey k{dir / (name + ".pub"), dir / (name + ".key")};
        run_or_throw("minisign -G -W -p " + k.public_file + " -s " + k.secret_file);
        return k;
    }
    std::string public_text() const { return file_bytes(public_file); }

    // Signs `data` (written to a file first) and answers the .minisig file's text.
    std::string sign(const TempDir& dir, const std::string& data, const std::string& trusted_comment = "release",
                     bool legacy = false) const {
        const std::string file = dir / "signed-data";
        write_file(file, data);
        run_or_throw("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + secret_file + " -m " + file +
                     " -x " + file + ".minisig -t '" + trusted_comment + "'");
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
