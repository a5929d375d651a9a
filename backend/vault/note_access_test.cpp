/*
 * Exercises note reading, note saving, asset lookup and the open beneath the vault on real files
 * in temporary folders, comparing exact error texts and data: URLs. Many cases sit in tables of
 * input and expected result, so a new case there is one more row. Two pieces of state outlast a
 * single call: the name index behind read_asset, held until another vault path is searched or
 * forget_asset_names runs, and the mode set by force_open_beneath_fallback, which has to be put
 * back to false. The tests that start threads or change process limits undo that before they end.
 */
#include "vault/note_access.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "vault/confined_file.h"
#include "common/base64.h"
#include "common/file_io.h"

namespace oq {
namespace {

using testing::file_bytes;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test a new vault with a folder next to it, so a reference can be checked both for
// what it finds inside and for what it must not reach.
class AssetTest : public ::testing::Test {
protected:
    // Three logos differ only in letter case (logo.png, logo.PNG, Logo.png), so each spelling has
    // exactly one match and the result does not hang on the order of the walk. secret.png exists
    // only in folders the search skips; one more copy elsewhere would break the "not found" case.
    AssetTest() {
        write_file(v + "/images/logo.png", "PNGDATA");
        write_file(v + "/Notes/deep/_assets/logo.PNG", "upper");
        write_file(v + "/Other/_assets/Logo.png", "case");
        write_file(v + "/.git/secret.png", "git");
        write_file(v + "/node_modules/pkg/secret.png", "dep");
        write_file(v + "/_code/secret.png", "code");
        write_file(v + "/data.BIN", "bin");
        write_file(v + "/page.html", "<script>");
        write_file(v + "/.png", "dot");
        write_file(v + "/empty.png", "");
        write_file(tmp / "outside/private.png", "private");
    }
    // Must stay declared before `v`: members are initialised in this order, and `v` is built from
    // it.
    TempDir tmp;
    const std::string v = tmp / "vault";
};

// "../vault/images/logo.png" is normalised against the vault path, found to lie inside it and cut
// to "images/logo.png". "logo.PNG" is not at the vault's top, so the open reports it missing and
// the index supplies Notes/deep/_assets/logo.PNG. The media type is taken from the file found, and
// an empty file gives a URL that ends at the comma.
TEST_F(AssetTest, ReadsByPathOrByBareNameSearch) {
    const std::pair<std::string, std::string> cases[] = {
        {"images/logo.png", "data:image/png;base64," + base64_encode("PNGDATA")},
        {v + "/images/logo.png", "data:image/png;base64," + base64_encode("PNGDATA")},
        {"../vault/images/logo.png", "data:image/png;base64," + base64_encode("PNGDATA")},
        {"logo.PNG", "data:image/png;base64," + base64_encode("upper")},
        {"elsewhere/logo.PNG", "data:image/png;base64," + base64_encode("upper")},  // searched by its last name
        {"Logo.png", "data:image/png;base64," + base64_encode("case")},
        {"data.BIN", "data:application/octet-stream;base64," + base64_encode("bin")},
        {"page.html", "data:application/octet-stream;base64," + base64_encode("<script>")},  // only images as such
        {".png", "data:application/octet-stream;base64," + base64_encode("dot")},
        {"empty.png", "data:image/png;base64,"},
    };
    for (const auto& [target, url] : cases) {
        auto r = read_asset(v, target);
        ASSERT_TRUE(r.ok()) << target << ": " << r.error();
        EXPECT_EQ(*r, url) << target;
    }
}

// An empty target opens the vault folder itself, so the error comes from the read and no search is
// made. "missing/.." fails to open and has no last name to search for, hence "invalid asset name".
// Without a vault folder every target counts as missing: "" again has no name, while "x.png" has
// one and is reported as not found.
TEST_F(AssetTest, FailsWithClearTexts) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {v, "nope/logo.png.gone", "asset not found: nope/logo.png.gone"},
        {v, "logo.PNg", "asset not found: logo.PNg"},  // names match case-sensitively
        {v, "secret.png", "asset not found: secret.png"},  // .git, node_modules and _code are not searched
        {v, "", "Is a directory (os error 21)"},  // the vault folder itself
        {v, "images", "Is a directory (os error 21)"},
        {v, "missing/..", "invalid asset name"},
        {tmp / "no-vault", "", "invalid asset name"},
        {tmp / "no-vault", "x.png", "asset not found: x.png"},
    };
    for (const auto& [vault, target, text] : cases) {
        auto r = read_asset(vault, target);
        ASSERT_FALSE(r.ok()) << target;
        EXPECT_EQ(r.error(), text) << target;
    }
}

TEST_F(AssetTest, NeverReadsAFileOutsideTheVault) {
    fs::create_symlink(tmp / "outside/private.png", v + "/images/link.png");
    fs::create_symlink(tmp / "outside", v + "/shared");
    // The absolute targets have to exist on the machine: read_asset calls stat on a path elsewhere
    // and refuses it only when something is there. One that names nothing would go to the name
    // search and give "asset not found" instead.
    for (const std::string& target : {std::string("../outside/private.png"), tmp / "outside/private.png",
                                      std::string("images/../../outside/private.png"),
                                      std::string("images/link.png"), std::string("shared/private.png"),
                                      std::string("/etc/passwd")}) {
        auto r = read_asset(v, target);
        ASSERT_FALSE(r.ok()) << target << " gave " << *r;
        EXPECT_EQ(r.error(), "asset outside the vault: " + target);
    }
    // The search meets only regular files: a bare name that exists only as the link
    // target's name is not found through the link.
    auto bare = read_asset(v, "private.png");
    ASSERT_FALSE(bare.ok());
    EXPECT_EQ(bare.error(), "asset not found: private.png");

    // A vault opened through a link still reads its own files.
    fs::create_symlink(v, tmp / "vault-link");
    // Only links below the vault folder are refused; the folder's own path may be one. The index
    // is keyed by the path text as given, so "vault-link" causes a walk of its own although it is
    // the same folder.
    auto via_link = read_asset(tmp / "vault-link", "logo.PNG");
    ASSERT_TRUE(via_link.ok()) << via_link.error();
}

// Line ends and the missing final newline must come back byte for byte. In the Latin-1 file, \xE9
// would start a three-byte UTF-8 sequence, but a space follows it, so the text is refused.
TEST(ReadNote, ReturnsTextUnchangedOrTheError) {
    TempDir tmp;
    write_file(tmp / "crlf.md", "a\r\nb\r\nno final newline");
    write_file(tmp / "latin1.md", "caf\xE9 cr\xE8me");
    EXPECT_EQ(*read_note(tmp / "crlf.md"), "a\r\nb\r\nno final newline");
    const std::pair<std::string, const char*> failures[] = {
        {tmp / "latin1.md", "stream did not contain valid UTF-8"},
        {tmp / "missing.md", "No such file or directory (os error 2)"},
        {tmp.path(), "Is a directory (os error 21)"},
    };
    for (const auto& [path, text] : failures) {
        auto r = read_note(path);
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error(), text);
    }
}

// A NUL byte would cut the path short at the system call: "n.md\0.txt" would read or
// overwrite n.md. Such paths name no file at all.
TEST(NoteAccess, PathsWithANulByteNameNoFile) {
    TempDir tmp;
    write_file(tmp / "n.md", "keep");
    write_file(tmp / "images/logo.png", "PNG");
    // Built by count, because appending the literal "\0" would add an empty C string and no byte
    // at all.
    const std::string nul(1, '\0');

    auto read = read_note(tmp / "n.md" + nul + ".txt");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "file name contained an unexpected NUL byte");

    auto write = write_note(tmp / "n.md" + nul + ".txt", "lost");
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error(), "file name contained an unexpected NUL byte");
    EXPECT_EQ(file_bytes(tmp / "n.md"), "keep");
    // n.md and the images folder are the two entries; a third would mean the refused write had
    // still created something.
    EXPECT_EQ(testing::entry_count(tmp.path()), 2u);

    // A target with a NUL is never opened. It goes straight to the name search, where no indexed
    // file can match, since a file name cannot hold that byte.
    const std::string target = "images/logo.png" + nul + ".txt";
    auto asset = read_asset(tmp.path(), target);
    ASSERT_FALSE(asset.ok());
    EXPECT_EQ(asset.error(), "asset not found: " + target);
    // Here the NUL is in the vault path, which read_asset refuses before it opens the folder.
    auto in_vault = read_asset(tmp.path() + nul + "x", "images/logo.png");
    EXPECT_FALSE(in_vault.ok());
}

// A plain open of a FIFO for reading waits until a writer comes, so both reads run on a second
// thread and the test gives them five seconds.
TEST(ReadNote, ANamedPipeDoesNotHoldTheCaller) {
    TempDir tmp;
    const std::string fifo = tmp / "pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // This file is here only to bring the vault folder into being, which mkfifo needs.
    write_file(tmp / "vault/_assets/x.png", "");
    ASSERT_EQ(::mkfifo((tmp / "vault/pipe.png").c_str(), 0644), 0);
    auto reads = std::async(std::launch::async, [&] {
        (void)read_note(fifo);
        (void)read_asset(tmp / "vault", "pipe.png");
    });
    const bool answered = reads.wait_for(5s) == std::future_status::ready;
    // Let a blocked reader go (a writer that opens and closes), so the test can end.
    while (reads.wait_for(10ms) != std::future_status::ready) {
        // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody is reading, so
        // this loop cannot get stuck itself. It is needed because the future from std::async waits
        // for its thread when destroyed, and a blocked read would hang the whole run.
        for (const std::string& p : {fifo, tmp / "vault/pipe.png"}) ::close(::open(p.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_TRUE(answered);
}

TEST(ReadNote, AFileOverTheCapIsAnErrorNamingTheCap) {
    TempDir tmp;
    write_file(tmp / "huge.md", "");
    // Stretches the empty file to 1 TiB without writing data, so the size is far over the cap
    // while hardly any disk space is used.
    ASSERT_EQ(::truncate((tmp / "huge.md").c_str(), off_t(1) << 40), 0);
    auto r = read_note(tmp / "huge.md");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "larger than 64 MB: " + (tmp / "huge.md"));
}

// Devices, FIFOs and oversized files are never read, whether named by a path or found
// by the name search, and the error says why.
TEST(ReadAsset, ReadsOnlyRegularFilesUpToTheCap) {
    TempDir tmp;
    const std::string v = tmp / "vault";
    write_file(v + "/ok.png", "fine");
    write_file(v + "/big/huge.png", "");
    // One byte over the cap, the smallest size that must be refused.
    ASSERT_EQ(::truncate((v + "/big/huge.png").c_str(), off_t(kMaxReadBytes) + 1), 0);
    ASSERT_EQ(::mkfifo((v + "/pipe.png").c_str(), 0644), 0);
    // "huge.png" is not at the top, so the index leads to big/huge.png, yet the error repeats the
    // reference as the note has it. With "/dev" as the vault, "/dev/zero" lies inside and is
    // opened as "zero"; it is then refused for its type, not its place.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {v, "big/huge.png", "larger than 64 MB: big/huge.png"},
        {v, "huge.png", "larger than 64 MB: huge.png"},  // found by its name
        {v, "pipe.png", "not a regular file: pipe.png"},
        {"/dev", "zero", "not a regular file: zero"},      // a character device
        {"/dev", "/dev/zero", "not a regular file: /dev/zero"},
    };
    for (const auto& [vault, target, text] : cases) {
        auto r = read_asset(vault, target);
        ASSERT_FALSE(r.ok()) << target;
        EXPECT_EQ(r.error(), text) << target;
    }
    EXPECT_EQ(*read_asset(v, "ok.png"), "data:image/png;base64," + base64_encode("fine"));

    auto pipe_note = read_note(v + "/pipe.png");
    ASSERT_FALSE(pipe_note.ok());
    EXPECT_EQ(pipe_note.error(), "not a regular file: " + v + "/pipe.png");
    // write_note's own stat finds something that is neither a regular file nor a folder and
    // returns before replace_file is called.
    auto write = write_note(v + "/pipe.png", "x");
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error(), "not a regular file: " + v + "/pipe.png");
}

// While a folder of the vault is swapped back and forth with a link to a folder outside
// it, no read may return the outside file: the check is the open itself.
TEST(ReadAsset, AFolderSwappedForALinkNeverLeadsOutside) {
    TempDir tmp;
    const std::string v = tmp / "vault";
    write_file(v + "/d/x.png", "inside");
    write_file(tmp / "outside/x.png", "OUTSIDE");
    fs::create_symlink(tmp / "outside", v + "/swap");
    const std::string outside_url = "data:image/png;base64," + base64_encode("OUTSIDE");
    // Both ways of opening have to stand the same race, so the whole run is done once for each.
    for (bool fallback : {false, true}) {
        force_open_beneath_fallback(fallback);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            // RENAME_EXCHANGE swaps the two names in one step, so "d" exists at every moment, as
            // the real folder or as the link, and a read cannot fall into a gap between two
            // renames.
            const std::string a = v + "/d", b = v + "/swap";
            while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        });
        // A read refused because the link was in place counts in neither number; only successful
        // reads are sorted by what they returned.
        int escapes = 0, inside = 0;
        for (int i = 0; i < 3000; i++) {
            auto r = read_asset(v, "d/x.png");
            if (r.ok() && *r == outside_url) escapes++;
            if (r.ok() && *r != outside_url) inside++;
        }
        stop = true;
        // The thread uses `stop` and `v` by reference and must be joined before they go;
        // destroying a thread that is still joinable would also end the program.
        swapper.join();
        force_open_beneath_fallback(false);
        EXPECT_EQ(escapes, 0) << (fallback ? "component walk" : "openat2");
        // Without this check the test would pass even if every read failed, since that too gives
        // zero escapes.
        EXPECT_GT(inside, 0) << "the race never let a read through";
    }
}

// The walk used where openat2 is missing confines as openat2 does (links are not
// followed at all there).
TEST(OpenBeneath, ConfinesWithAndWithoutOpenat2) {
    TempDir tmp;
    const std::string v = tmp / "vault";
    write_file(v + "/a/b.png", "b");
    write_file(tmp / "out.png", "o");
    fs::create_symlink(tmp / "out.png", v + "/a/link.png");
    fs::create_symlink("/", v + "/root");
    // O_PATH gives a handle that only marks the place to open beneath; file contents cannot be
    // read through it.
    FileHandle dir(::open(v.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.valid());
    // ".." is fine as long as it stays inside, as in "a/../a/b.png", and "" opens the folder
    // itself. An absolute path is refused at this level even if it names a place in the vault;
    // read_asset cuts the vault's prefix off first.
    const std::pair<const char*, OpenOutcome> cases[] = {
        {"a/b.png", OpenOutcome::Opened},       {"a/./b.png", OpenOutcome::Opened},
        {"a/../a/b.png", OpenOutcome::Opened},  {"", OpenOutcome::Opened},
        {"../out.png", OpenOutcome::Outside},   {"a/../../out.png", OpenOutcome::Outside},
        {"a/link.png", OpenOutcome::Outside},   {"root/etc/passwd", OpenOutcome::Outside},
        {"/etc/passwd", OpenOutcome::Outside},  {"a/missing.png", OpenOutcome::Missing},
        {"none/b.png", OpenOutcome::Missing},
    };
    for (bool fallback : {false, true}) {
        force_open_beneath_fallback(fallback);
        for (auto [rel, outcome] : cases) EXPECT_EQ(open_beneath(dir.get(), rel).outcome, outcome) << rel << " fallback " << fallback;
    }
    // The mode stays set after the loop, so without this line later tests would run on the
    // component walk.
    force_open_beneath_fallback(false);
}

// A note with thousands of missing images walks the vault once per load, not per image.
TEST(ReadAsset, NameSearchesShareOneIndexPerLoad) {
    TempDir tmp;
    const std::string v = tmp / "vault";
    write_file(v + "/_assets/a.png", "a");
    // Starts from no index, so the search for a.png below is the one that builds it.
    forget_asset_names();
    EXPECT_TRUE(read_asset(v, "a.png").ok());
    write_file(v + "/later/b.png", "b");
    // Not yet known: the index is from before the file came.
    EXPECT_EQ(read_asset(v, "b.png").error(), "asset not found: b.png");
    forget_asset_names();  // what a vault load does
    EXPECT_TRUE(read_asset(v, "b.png").ok());
    // Another vault gets its own index.
    write_file(tmp / "other/_assets/c.png", "c");
    // A different vault path makes the search rebuild the index. Only one vault's names are held
    // at a time, so going back to the first vault would mean another walk.
    EXPECT_TRUE(read_asset(tmp / "other", "c.png").ok());
    EXPECT_EQ(read_asset(tmp / "other", "b.png").error(), "asset not found: b.png");
}

TEST(WriteNote, WritesExactlyAndFailsWithoutCreatingFolders) {
    TempDir tmp;
    ASSERT_TRUE(write_note(tmp / "n.md", "x\r\ny").ok());
    EXPECT_EQ(file_bytes(tmp / "n.md"), "x\r\ny");
    // Saving empty text must leave an empty file, not remove the note.
    ASSERT_TRUE(write_note(tmp / "n.md", "").ok());
    EXPECT_TRUE(testing::exists(tmp / "n.md"));
    EXPECT_EQ(file_bytes(tmp / "n.md"), "");

    auto missing = write_note(tmp / "no/such/dir/n.md", "x");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(testing::exists(tmp / "no"));

    // A folder passes write_note's type check, so this error text comes from replace_file.
    auto dir = write_note(tmp.path(), "x");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), "Is a directory (os error 21)");
    EXPECT_EQ(testing::entry_count(tmp.path()), 1u);  // no temporary file left behind
}

TEST(WriteNote, ReplacesAtomicallyKeepingModeAndLink) {
    TempDir tmp;
    write_file(tmp / "real/target.md", "old");
    ::chmod((tmp / "real/target.md").c_str(), 0640);
    fs::create_directories(tmp / "notes");
    // The link's text is resolved from the notes folder that holds it, not from the working
    // directory.
    fs::create_symlink("../real/target.md", tmp / "notes/link.md");  // relative link

    // The write has to land in the file the link points to: renaming a new file over link.md would
    // turn the link into a plain file and leave target.md old.
    ASSERT_TRUE(write_note(tmp / "notes/link.md", "new").ok());
    EXPECT_TRUE(fs::is_symlink(tmp / "notes/link.md"));
    EXPECT_EQ(file_bytes(tmp / "real/target.md"), "new");
    struct stat st;
    ASSERT_EQ(::stat((tmp / "real/target.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A write that fails part-way leaves the old text whole.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard one
    // again. Writing past 4 bytes then fails with "File too large", provided SIGXFSZ is ignored,
    // as its default action ends the process.
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto failed = write_note(tmp / "notes/link.md", "a text longer than the limit");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // Limit and handler are both back before the first ASSERT, which would leave the test early
    // and pass them on to the tests that follow.
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "File too large (os error 27)");
    EXPECT_EQ(file_bytes(tmp / "real/target.md"), "new");
    EXPECT_EQ(testing::entry_count(tmp / "real"), 1u);
}

// 255 bytes is the usual longest name on Linux file systems, so a temporary file named after the
// note plus a suffix would not fit. 126 two-byte letters make the 252 bytes before ".md".
TEST(WriteNote, SavesANoteWhoseNameIsAsLongAsNamesGo) {
    TempDir tmp;
    std::string name;
    while (name.size() < 252) name += "\xC3\xA9";  // 252 bytes of "é", then ".md": 255 in all
    name += ".md";
    write_file(tmp / name, "old");
    auto r = write_note(tmp / name, "new");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(file_bytes(tmp / name), "new");
    EXPECT_EQ(testing::entry_count(tmp.path()), 1u);
}

// Renaming a new file over an old one needs write permission on the folder only, so the 0444 mode
// would not stop a replace by itself; the refusal has to come from a check of the file.
TEST(WriteNote, RespectsReadOnlyFiles) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir tmp;
    write_file(tmp / "ro.md", "keep");
    ::chmod((tmp / "ro.md").c_str(), 0444);
    auto r = write_note(tmp / "ro.md", "x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Permission denied (os error 13)");
    EXPECT_EQ(file_bytes(tmp / "ro.md"), "keep");
}

}  // namespace
}  // namespace oq

