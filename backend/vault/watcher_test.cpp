#include "vault/watcher.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "vault/note_access.h"
#include "common/testing/test_support.h"

namespace oq {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSink;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// How long to wait before concluding that no event is coming: well over the settle delay.
constexpr auto kQuiet = 900ms;

class WatcherTest : public ::testing::Test {
protected:
    WatcherTest() { fs::create_directories(v); }
    void start() {
        auto w = VaultWatch::start(v, sink);
        ASSERT_TRUE(w.ok()) << w.error();
        watch = std::move(*w);
    }
    // The number of events once none has come for a while.
    size_t count_when_quiet() {
        for (;;) {
            size_t n = sink.count();
            if (!sink.wait_for(n + 1, kQuiet)) return n;
        }
    }
    TempDir tmp;
    const std::string v = tmp / "vault";
    RecordingSink sink;
    std::unique_ptr<VaultWatch> watch;
};

TEST_F(WatcherTest, ASavedNoteGivesOneEvent) {
    write_file(v + "/n.md", "old");
    start();
    ASSERT_TRUE(write_note(v + "/n.md", "new").ok());
    ASSERT_TRUE(sink.wait_for(1));
    EXPECT_FALSE(sink.wait_for(2, kQuiet));
    EXPECT_EQ(sink.events(), std::vector<std::string>{"vault-changed null"});
}

TEST_F(WatcherTest, ABurstOfManyNotesGivesFewEvents) {
    start();
    for (int i = 0; i < 200; ++i) write_file(v + "/bulk/n" + std::to_string(i) + ".md", "x");
    ASSERT_TRUE(sink.wait_for(1));
    // One per 300 ms of copying at most; far fewer than one per file.
    EXPECT_LE(count_when_quiet(), 20u);
}

TEST_F(WatcherTest, OtherFilesGiveNoEvent) {
    fs::create_directories(v + "/sub");
    start();
    write_file(v + "/pic.png", "png");
    write_file(v + "/Notes.MD", "upper-case extension");
    write_file(v + "/notes.markdown", "x");
    fs::create_directories(v + "/sub/folder");
    fs::rename(v + "/sub", v + "/renamed");
    EXPECT_FALSE(sink.wait_for(1, kQuiet));
}

TEST_F(WatcherTest, FoldersCreatedLaterAreWatched) {
    start();
    fs::create_directories(v + "/a/b/c");
    EXPECT_FALSE(sink.wait_for(1, 600ms));  // folders alone do not count
    write_file(v + "/a/b/c/deep.md", "x");
    ASSERT_TRUE(sink.wait_for(1));

    // A folder moved in from outside reports the notes inside it, and is watched.
    write_file(tmp / "outside/x.md", "x");
    size_t seen = count_when_quiet();
    fs::rename(tmp / "outside", v + "/moved");
    ASSERT_TRUE(sink.wait_for(seen + 1));
    seen = count_when_quiet();
    write_file(v + "/moved/later.md", "y");
    ASSERT_TRUE(sink.wait_for(seen + 1));
}

TEST_F(WatcherTest, AFolderMovedAwayIsWatchedWhereItGoes) {
    write_file(v + "/a/b/n.md", "x");
    start();
    // Renamed within the vault: edits inside it, at any depth, are still seen.
    fs::rename(v + "/a", v + "/renamed");
    size_t seen = count_when_quiet();
    write_file(v + "/renamed/b/n.md", "y");
    ASSERT_TRUE(sink.wait_for(seen + 1));

    // Moved out of the vault: edits there are none of the vault's business.
    seen = count_when_quiet();
    fs::rename(v + "/renamed", tmp / "gone");
    seen = count_when_quiet();
    write_file(tmp / "gone/b/n.md", "z");
    write_file(tmp / "gone/new.md", "z");
    EXPECT_FALSE(sink.wait_for(seen + 1, kQuiet));
}

TEST_F(WatcherTest, NotesInIgnoredFoldersCount) {
    fs::create_directories(v + "/.git/refs");
    start();
    write_file(v + "/.git/refs/x.md", "x");
    ASSERT_TRUE(sink.wait_for(1));
}

TEST_F(WatcherTest, AMissingFolderFails) {
    auto w = VaultWatch::start(tmp / "missing", sink);
    ASSERT_FALSE(w.ok());
    EXPECT_EQ(w.error(), "No such file or directory (os error 2)");
    auto cut = VaultWatch::start(v + '\0' + "x", sink);  // not `v` cut short at the NUL
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error(), "file name contained an unexpected NUL byte");
}

TEST_F(WatcherTest, DroppingTheWatchStopsEventsPromptly) {
    start();
    write_file(v + "/a.md", "x");
    std::this_thread::sleep_for(50ms);  // likely inside the settle delay
    watch.reset();                      // must neither hang nor crash
    const size_t seen = sink.count();
    EXPECT_LE(seen, 1u);
    write_file(v + "/b.md", "x");
    EXPECT_FALSE(sink.wait_for(seen + 1, kQuiet));
}

}  // namespace
}  // namespace oq
