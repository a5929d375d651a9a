#include "vault/change_log.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"
#include "vault/note_access.h"
#include "vault/vault_scan.h"
#include "vault/watcher.h"

namespace oq {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSink;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

WatchEvent paths(Paths p) { return WatchEvent{std::move(p), false}; }

TEST(ChangeLog, AnswersThePathsSinceANumberEachOnceInOrder) {
    ChangeLog log("/v");
    const uint64_t start = log.seq();
    log.record(paths({"/v/a.md"}));
    const uint64_t after_a = log.seq();
    EXPECT_GT(after_a, start);
    log.record(paths({"/v/b.md", "/v/a.md"}));
    log.record(paths({"/v/c/d.md"}));

    auto all = log.since(start);
    EXPECT_TRUE(all.complete);
    EXPECT_EQ(all.seq, log.seq());
    EXPECT_EQ(all.paths, (Paths{"/v/a.md", "/v/b.md", "/v/c/d.md"}));
    EXPECT_EQ(log.since(after_a).paths, (Paths{"/v/b.md", "/v/a.md", "/v/c/d.md"}));
    auto none = log.since(log.seq());
    EXPECT_TRUE(none.complete);
    EXPECT_TRUE(none.paths.empty());
}

TEST(ChangeLog, CannotTellAcrossAnOverflowADroppedEntryOrAnotherLogsNumber) {
    ChangeLog log("/v", 3);
    const uint64_t start = log.seq();
    log.record(paths({"/v/a.md"}));
    log.record(WatchEvent{{}, true});  // the watcher lost track
    const uint64_t after_overflow = log.seq();
    log.record(paths({"/v/b.md"}));
    EXPECT_FALSE(log.since(start).complete);
    EXPECT_EQ(log.since(start).seq, log.seq());
    EXPECT_EQ(log.since(after_overflow).paths, Paths{"/v/b.md"});

    // Three entries at most: the fourth drops the oldest, and a caller who has not seen it
    // must list the vault; one who has is still answered.
    const uint64_t before_burst = log.seq();
    log.record(paths({"/v/c.md", "/v/d.md", "/v/e.md"}));
    EXPECT_FALSE(log.since(after_overflow).complete);
    EXPECT_EQ(log.since(before_burst).paths, (Paths{"/v/c.md", "/v/d.md", "/v/e.md"}));

    ChangeLog later("/v");
    EXPECT_FALSE(later.since(log.seq()).complete);  // a number from the earlier log
    EXPECT_FALSE(log.since(later.seq()).complete);  // a number from the later one
    EXPECT_TRUE(later.since(later.seq()).complete);
}

TEST(ChangeLog, KeepsNothingFromIgnoredFolders) {
    ChangeLog log("/v/");
    const uint64_t start = log.seq();
    log.record(paths({"/v/.git/index", "/v/.git/x.md", "/v/node_modules/p/readme.md", "/v/a/_assets/x.md",
                      "/v/.hidden", "/v/a/b.md", "/v/_code"}));
    // A file or folder with an ignored name is kept itself (a folder renamed to ".trash"
    // must still leave the notes it held); only what lies inside one is dropped.
    EXPECT_EQ(log.since(start).paths, (Paths{"/v/.hidden", "/v/a/b.md", "/v/_code"}));
}

// The real watch, the log and the path checks together, as `vault_changes` uses them.
class ChangeLogWatchTest : public ::testing::Test {
protected:
    ChangeLogWatchTest() { fs::create_directories(v); }
    void start() {
        auto w = VaultWatch::start(v, sink, 50ms);
        ASSERT_TRUE(w.ok()) << w.error();
        watch = std::move(*w);
        seq = watch->changes(0).seq;
    }
    // Waits for the next "vault-changed", then sorts what changed since the last look into
    // listed notes (rel paths) and gone paths (relative to the vault).
    void next(Paths& notes, Paths& gone) {
        ASSERT_TRUE(sink.wait_for(++events, 5s));
        while (sink.wait_for(events + 1, 300ms)) ++events;
        auto changes = watch->changes(seq);
        ASSERT_TRUE(changes.complete);
        seq = changes.seq;
        auto checks = check_vault_paths(v, changes.paths);
        ASSERT_TRUE(checks.ok()) << checks.error();
        notes.clear();
        gone.clear();
        for (const PathCheck& c : *checks) {
            if (c.kind == PathCheck::Kind::Note) notes.push_back(c.entry.rel_path);
            if (c.kind == PathCheck::Kind::Gone) gone.push_back(c.entry.abs_path.substr(v.size() + 1));
        }
        std::sort(notes.begin(), notes.end());
        std::sort(gone.begin(), gone.end());
    }
    TempDir tmp;
    const std::string v = tmp / "vault";
    RecordingSink sink;
    std::unique_ptr<VaultWatch> watch;
    uint64_t seq = 0;
    size_t events = 0;
};

TEST_F(ChangeLogWatchTest, ASaveARenameAndFolderMovesShowAsNotesAndGonePaths) {
    write_file(v + "/a.md", "a");
    write_file(v + "/f/one.md", "1");
    write_file(v + "/f/sub/two.md", "2");
    fs::create_directories(tmp / "outside");
    start();
    Paths notes, gone;

    ASSERT_TRUE(write_note(v + "/a.md", "a, saved").ok());
    next(notes, gone);
    EXPECT_EQ(notes, Paths{"a.md"});
    EXPECT_EQ(gone, Paths{});

    // A rename is the old path gone and the new one listed.
    fs::rename(v + "/a.md", v + "/b.md");
    next(notes, gone);
    EXPECT_EQ(notes, Paths{"b.md"});
    EXPECT_EQ(gone, Paths{"a.md"});

    // A folder moved within the vault: the old folder is gone as a whole, and every note
    // under the new one is listed, however deep.
    fs::rename(v + "/f", v + "/g");
    next(notes, gone);
    EXPECT_EQ(notes, (Paths{"g/one.md", "g/sub/two.md"}));
    EXPECT_EQ(gone, Paths{"f"});

    // Moved out of the vault, the folder is gone; edits made out there are not reported.
    fs::rename(v + "/g", tmp / "outside/g");
    write_file(v + "/marker.md", "m");  // the folder move alone names no note, so it raises no event
    next(notes, gone);
    EXPECT_EQ(notes, Paths{"marker.md"});
    EXPECT_EQ(gone, Paths{"g"});
    write_file(tmp / "outside/g/one.md", "edited outside");
    write_file(v + "/marker.md", "m2");
    next(notes, gone);
    EXPECT_EQ(notes, Paths{"marker.md"});

    // A deletion, a link the listing skips, and a note in an ignored folder.
    fs::remove(v + "/b.md");
    fs::create_symlink("/nowhere.md", v + "/dangling.md");
    write_file(v + "/.trash/x.md", "x");
    next(notes, gone);
    EXPECT_EQ(notes, Paths{});
    EXPECT_EQ(gone, (Paths{"b.md", "dangling.md"}));
}

TEST(CheckVaultPaths, RefusesAMissingVaultAndIgnoresPathsOutsideIt) {
    TempDir tmp;
    EXPECT_FALSE(check_vault_paths(tmp / "missing", {}).ok());
    write_file(tmp / "v/n.md", "n");
    auto checks = check_vault_paths(tmp / "v", {tmp / "v2/n.md", tmp / "v", tmp / "other.md", tmp / "v/n.md"});
    ASSERT_TRUE(checks.ok());
    ASSERT_EQ(checks->size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*checks)[i].kind, PathCheck::Kind::Other) << i;
    EXPECT_EQ((*checks)[3].kind, PathCheck::Kind::Note);
    // The entry is the one a full listing gives, stamp aside.
    auto listed = list_vault(tmp / "v");
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    const NoteEntry& e = (*checks)[3].entry;
    EXPECT_EQ(e.rel_path, (*listed)[0].rel_path);
    EXPECT_EQ(e.abs_path, (*listed)[0].abs_path);
    EXPECT_EQ(e.name, (*listed)[0].name);
    EXPECT_EQ(e.size, (*listed)[0].size);
}

}  // namespace
}  // namespace oq
