/*
 * Checks the status reading in two ways: against real repositories built in a sandbox, and against
 * scripted child outcomes for output that a real git would hardly give. The first test builds a
 * folder per case and compares both is_git_repo and git_status with the expected values. The
 * scripted tests queue outcomes in the order git_status starts its runs, the status run first and
 * the count second.
 */
#include "git/status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "common/testing/recording_child_runner.h"
#include "git/git_test_support.h"

namespace oq {
namespace {

using testing::git_in;
using testing::GitSandbox;
using testing::RecordingChildRunner;

TEST(GitStatus, ReadsRealRepositories) {
    struct Case {
        const char* name;
        std::function<std::string(GitSandbox&)> make;  // returns the folder to ask about
        bool repo;
        GitStatus want;
    };
    // The braces of each expected status follow the field order of GitStatus: dirty, ahead,
    // behind, has_upstream. Reordering that struct would silently change what these cases mean.
    const std::vector<Case> cases = {
        {"a plain folder", [](GitSandbox& b) { ::mkdir(b.path("plain").c_str(), 0755); return b.path("plain"); },
         false, {false, 0, 0, false}},
        {"a fresh clone", [](GitSandbox& b) { return b.clone(); }, true, {false, 0, 0, true}},
        {"two commits ahead and an untracked file",
         [](GitSandbox& b) {
             b.commit_in_clone("A.md", "a\n", "one");
             b.commit_in_clone("B.md", "b\n", "two");
             testing::write_file(b.clone() + "/Untracked.md", "u\n");
             return b.clone();
         },
         true, {true, 2, 0, true}},
        {"behind after a fetch, with a staged change",
         [](GitSandbox& b) {
             b.colleague_pushes("C.md", "c\n", "theirs");
             git_in(b.clone(), {"fetch", "-q"});
             testing::write_file(b.clone() + "/Home.md", "edited\n");
             git_in(b.clone(), {"add", "Home.md"});
             return b.clone();
         },
         true, {true, 0, 1, true}},
        {"a branch without upstream",
         [](GitSandbox& b) {
             // The new branch starts from the local HEAD and tracks nothing, so the count run
             // fails. The commit made on it therefore still reads as 0 ahead.
             git_in(b.clone(), {"switch", "-q", "-c", "local-only"});
             b.commit_in_clone("D.md", "d\n", "local");
             return b.clone();
         },
         true, {false, 0, 0, false}},
        {"a detached head",
         [](GitSandbox& b) {
             // With no current branch there is no upstream to name, so the counts stay at zero
             // although the commit itself is on origin.
             git_in(b.clone(), {"switch", "-q", "--detach", "HEAD"});
             return b.clone();
         },
         true, {false, 0, 0, false}},
        {"a linked worktree (.git is a file)",
         [](GitSandbox& b) {
             // Here `.git` is a plain file that points to the main repository, and is_git_repo
             // must accept it. The branch "wt" has no upstream, and W.md alone makes the tree
             // dirty.
             git_in(b.clone(), {"worktree", "add", "-q", "-b", "wt", b.path("wt")});
             testing::write_file(b.path("wt") + "/W.md", "w\n");
             return b.path("wt");
         },
         true, {true, 0, 0, false}},
        {"a .git link that leads nowhere",
         [](GitSandbox& b) {
             ::mkdir(b.path("broken").c_str(), 0755);
             ::symlink(b.path("nowhere").c_str(), b.path("broken/.git").c_str());
             // stat follows the link to its missing target and fails, so an entry that does exist
             // in the folder still counts as no repository.
             return b.path("broken");
         },
         false, {false, 0, 0, false}},
        {"a folder that is gone", [](GitSandbox& b) { return b.path("gone"); }, false, {false, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sandbox for each case keeps commits, branches and pushes of one case out of the
        // next.
        GitSandbox box;
        const std::string folder = c.make(box);
        EXPECT_EQ(is_git_repo(folder), c.repo);
        const GitStatus got = git_status(folder);
        EXPECT_EQ(got, c.want);
    }
}

TEST(GitStatus, CountOutputRules) {
    // The number rule at its edges: a leading plus is accepted, 4294967295 is the largest uint32_t
    // and is kept, and 4294967296 is one too many and reads 0, while has_upstream stays true
    // because there are still two pieces.
    const std::vector<std::pair<std::string, GitStatus>> cases = {
        {"2\t0\n", {false, 2, 0, true}},
        {"5\n", {false, 0, 0, false}},             // one piece
        {"1\t2\t3\n", {false, 0, 0, false}},       // three pieces
        {"", {false, 0, 0, false}},
        {"+3 4", {false, 3, 4, true}},
        {"- 4", {false, 0, 4, true}},              // a bad piece reads 0 for that field alone
        {"4294967296\t1", {false, 0, 1, true}},
        {"4294967295 x", {false, 4294967295u, 0, true}},
    };
    for (const auto& [out, want] : cases) {
        RecordingChildRunner rec;
        rec.push_exit(0, "");     // status: clean
        rec.push_exit(0, out);    // rev-list
        EXPECT_EQ(git_status("/v", GitEnv{&rec}), want) << out;
    }
}

TEST(GitStatus, TheTwoRunsAreIndependent) {
    RecordingChildRunner rec;
    rec.push_exit(128, "", "fatal: index file corrupt\n");  // status fails …
    rec.push_exit(0, "1\t0\n");                              // … the counts are still read
    EXPECT_EQ(git_status("/v", GitEnv{&rec}), (GitStatus{false, 1, 0, true}));

    rec.push_exit(0, " M Home.md\n");
    rec.push(RecordingChildRunner::not_started("No such file or directory (os error 2)"));
    EXPECT_EQ(git_status("/v", GitEnv{&rec}), (GitStatus{true, 0, 0, false}));
    // The recorder is shared by both calls above, two runs each. Index 1 is thus the count run of
    // the first call.
    ASSERT_EQ(rec.requests().size(), 4u);
    EXPECT_EQ(rec.requests()[1].args,
              (std::vector<std::string>{"-C", "/v", "rev-list", "--left-right", "--count", "HEAD...@{u}"}));
}

TEST(GitStatus, Json) {
    EXPECT_EQ(git_status_json({true, 2, 0, true}), R"({"dirty":true,"ahead":2,"behind":0,"has_upstream":true})");
}

}  // namespace
}  // namespace oq
