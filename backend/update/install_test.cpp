// Safe unpacking and the atomic replacement of the executable.
#include "update/install.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "update/test_support.h"

namespace oq {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntrySpec;
using testing::file_bytes;
using testing::make_tar_gz;
using testing::TempDir;
using testing::write_file;

// Every path under `dir`, relative, sorted.
std::vector<std::string> tree(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    // Folder iteration has no fixed order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Unpack, UnpacksFilesAndFolders) {
    TempDir tmp;
    const std::string target = tmp / "target";
    fs::create_directories(target);
    // Mixes names with and without "./" and starts with the top folder's own entry, as `tar -C dir
    // .` writes it; that entry must be skipped, not refused.
    auto archive = make_tar_gz({{ArchiveEntrySpec::Dir, "./", "", 0755},
                                {ArchiveEntrySpec::File, "./orvo-quirn", "#!new", 0755},
                                {ArchiveEntrySpec::Dir, "share", "", 0755},
                                {ArchiveEntrySpec::File, "share/notes.txt", "hello", 0644}});
    auto r = unpack_archive(archive, target);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tree(target), (std::vector<std::string>{"orvo-quirn", "share", "share/notes.txt"}));
    EXPECT_EQ(file_bytes(target + "/share/notes.txt"), "hello");
    struct stat st {};
    ASSERT_EQ(::stat((target + "/orvo-quirn").c_str(), &st), 0);
    // The exact mode depends on ARCHIVE_EXTRACT_PERM; otherwise the umask of the test process
    // would take bits away.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Runs each hostile archive against a target that is a sibling of `outside`, so the relative paths
// would really reach it: from "t-1", "bin/../../outside/evil" leads to "outside/evil". In the two
// cases with a symbolic link, unpacking stops at the link, so the file behind it is never reached.
TEST(Unpack, NoEntryEscapesTheTargetFolder) {
    struct Case {
        const char* what;
        std::vector<ArchiveEntrySpec> entries;
        const char* error_part;
    };
    TempDir tmp;
    const std::string outside = tmp / "outside";
    fs::create_directories(outside);
    const std::vector<Case> cases = {
        {"a ../ entry", {{ArchiveEntrySpec::File, "../outside/evil", "x"}}, "outside its folder"},
        {"a ../ inside the path", {{ArchiveEntrySpec::File, "bin/../../outside/evil", "x"}}, "outside its folder"},
        {"an absolute entry", {{ArchiveEntrySpec::File, outside + "/evil", "x"}}, "outside its folder"},
        {"a link, then a file through it",
         {{ArchiveEntrySpec::Symlink, "link", outside}, {ArchiveEntrySpec::File, "link/evil", "x"}},
         "link"},
        {"a relative link, then a file through it",
         {{ArchiveEntrySpec::Symlink, "link", "../outside"}, {ArchiveEntrySpec::File, "link/evil", "x"}},
         "link"},
        {"a hard link to a file outside", {{ArchiveEntrySpec::Hardlink, "evil", outside + "/victim"}}, "link"},
    };
    // Gives the hard link a real target, and lets the loop notice both an added file and a changed
    // one.
    write_file(outside + "/victim", "untouched");
    for (const Case& c : cases) {
        // The case's index in the vector names its folder ("t-0", "t-1" and so on), so leftovers
        // of one case cannot affect the next.
        const std::string target = tmp / (std::string("t-") + std::to_string(&c - cases.data()));
        fs::create_directories(target);
        auto r = unpack_archive(make_tar_gz(c.entries), target);
        ASSERT_FALSE(r) << c.what;
        // Checks the reason as well, so that a case cannot pass because of some unrelated failure.
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.what << ": " << r.error();
        EXPECT_EQ(tree(outside), std::vector<std::string>{"victim"}) << c.what;
        EXPECT_EQ(file_bytes(outside + "/victim"), "untouched") << c.what;
        EXPECT_FALSE(fs::exists(tmp / "evil")) << c.what;
    }
}

TEST(Unpack, RefusesWhatIsNotAnArchive) {
    TempDir tmp;
    auto r = unpack_archive("definitely not an archive", tmp.path());
    EXPECT_FALSE(r);
    // Half of a valid archive must fail too, whether the cut shows in the header or in the data.
    // Only the error is checked, since part of the file may already have been written.
    auto archive = make_tar_gz({{ArchiveEntrySpec::File, "orvo-quirn", std::string(4000, 'x')}});
    auto cut = unpack_archive(std::string_view(archive).substr(0, archive.size() / 2), tmp.path());
    EXPECT_FALSE(cut);
}

// Sets up an installed program in a folder of its own below the temporary one. Staging folders are
// created in that same folder, so listing it shows whether one was left behind. The mode 0750
// differs from the 0644 in the test archive and from the 0755 mask used in unpacking, so finding
// it afterwards proves that it came from the old file.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tmp / "app";
        fs::create_directories(folder);
        executable = folder + "/orvo-quirn";
        write_file(executable, "old program");
        ::chmod(executable.c_str(), 0750);
    }
    // No staging folders are left behind.
    void expect_only_the_program() { EXPECT_EQ(tree(folder), std::vector<std::string>{"orvo-quirn"}); }

    TempDir tmp;
    std::string folder, executable;
};

TEST_F(Install, ReplacesTheExecutableKeepingItsPermissions) {
    // README is unpacked into the staging folder and goes away with it; only the file named like
    // the executable is moved out.
    auto archive = make_tar_gz({{ArchiveEntrySpec::File, "orvo-quirn", "new program", 0644},
                                {ArchiveEntrySpec::File, "README", "ignored"}});
    // Taken before the update, because its inode number is compared with the new file's at the
    // end.
    struct stat before {};
    ::stat(executable.c_str(), &before);
    auto r = install_update_archive(archive, executable);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(file_bytes(executable), "new program");
    struct stat after {};
    ::stat(executable.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0750u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed into place, not rewritten
    expect_only_the_program();
}

// Covers an archive without the program, a folder bearing its name, a good program followed by a
// forbidden entry, and data that is no archive. In the third, the new program is already unpacked
// when the error comes, which shows that nothing is installed from a partly unpacked archive.
TEST_F(Install, LeavesTheExecutableAloneWhenTheArchiveIsWrong) {
    for (const std::string& archive :
         {make_tar_gz({{ArchiveEntrySpec::File, "something-else", "new program"}}),
          make_tar_gz({{ArchiveEntrySpec::Dir, "orvo-quirn", "", 0755}}),
          make_tar_gz({{ArchiveEntrySpec::File, "orvo-quirn", "new program"}, {ArchiveEntrySpec::File, "../x", "x"}}),
          std::string("garbage")}) {
        auto r = install_update_archive(archive, executable);
        EXPECT_FALSE(r);
        EXPECT_EQ(file_bytes(executable), "old program") << r.error();
        expect_only_the_program();
    }
}

// A folder the user cannot write: checked in a child that gives up root's privileges
// (tests here may run as root, who may write anywhere).
TEST_F(Install, AFolderThatCannotBeWrittenGivesAClearError) {
    ::chmod(folder.c_str(), 0555);
    ::chmod(tmp.path().c_str(), 0755);
    // Carries the child's messages back, since a failed expectation in the child would not count
    // in the parent.
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipefd[0]);
        // The group goes first, because without root's user ID the process could no longer change
        // it. Exit status 3 tells the parent that the privileges could not be dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        auto checked = check_install_folder(executable);
        // The archive is valid, so the folder is the only obstacle. Staging comes before
        // unpacking, which is why both calls give the same message.
        auto installed = install_update_archive(make_tar_gz({{ArchiveEntrySpec::File, "orvo-quirn", "new"}}), executable);
        const std::string text = (checked ? std::string("ok") : checked.error()) + "\n" +
                                 (installed ? std::string("ok") : installed.error());
        [[maybe_unused]] auto n = ::write(pipefd[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipefd[1]);
    std::string text;
    char buf[512];
    // Reads until the end of the pipe, which comes only because the parent has closed its own
    // writing end. Waiting for the child follows, so the child cannot block on a full pipe.
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(folder.c_str(), 0755);
    // Comes after the folder's mode is restored, because a failed ASSERT leaves the test at once.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    const std::string expected = "the folder " + folder + " cannot be written: Permission denied (os error 13)";
    EXPECT_EQ(text, "cannot install the update: " + expected + "\ncannot install the update: " + expected);
    EXPECT_EQ(file_bytes(executable), "old program");
}

}  // namespace
}  // namespace oq
