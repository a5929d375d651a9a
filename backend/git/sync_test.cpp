/*
 * Runs git_sync against real repositories in a sandbox, with a stubbed host name, a stubbed gh and
 * a spy that records the child processes. Most tests set up the clone and its origin, sync once,
 * then check three things: the result, the order of the recorded steps, and the state left in both
 * repositories. The order matters because an early return in git_sync shows up only as steps that
 * are missing from the list. Later tests cover conflicts, a remote that hangs, leftover temporary
 * files and the text helpers.
 */
#include "git/sync.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "git/git_test_support.h"
#include "git/status.h"

namespace oq {
namespace {

using testing::git_in;
using testing::GitSandbox;
using testing::SpyRunner;
using testing::trimmed;

// The stubbed name "Janes-MacBook-Pro" in its sanitized, lower-case form behind the fixed prefix.
const std::string kBranch = "desktop-sync-janes-macbook-pro";

// A sandbox whose machine is "Janes-MacBook-Pro" and whose gh is looked for only on
// PATH (or at the fixed locations a test passes).
struct SyncBox {
    GitSandbox box;
    // `env` points at this member, so a SyncBox must not be copied or moved: the copy's `env`
    // would still record into the old object's spy.
    SpyRunner spy;
    GitEnv env;
    explicit SyncBox(std::vector<std::string> gh_locations = {}) : env{&spy, std::move(gh_locations)} {
        box.stub_hostname("Janes-MacBook-Pro");
    }
    // Only runs made through `env` reach the spy. The git_in calls that prepare or inspect a
    // repository take no environment, so they don't appear in steps().
    Result<SyncResult> sync(const std::string& message, bool push) { return git_sync(box.clone(), message, push, env); }
    std::string head() { return trimmed(git_in(box.clone(), {"rev-parse", "HEAD"})); }
    std::string remote_branch() {
        return trimmed(git_in(box.origin(), {"rev-parse", "--verify", "-q", "refs/heads/" + kBranch}));
    }
    bool remote_has_branch() {
        // `branch --list` succeeds with empty output when nothing matches, while `rev-parse
        // --verify` fails for a missing ref. Absence is therefore asked for this way.
        return !trimmed(git_in(box.origin(), {"branch", "--list", kBranch})).empty();
    }
};

TEST(GitSync, CommitOnly) {
    {
        SyncBox s;
        auto r = s.sync("unused", false);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, (SyncResult{false, false, "Nothing to commit"}));
        // A clean tree skips add and commit, and push = false returns before the first rebase
        // probe, which leaves the status run alone.
        EXPECT_EQ(s.spy.steps(), std::vector<std::string>{"git status"});
    }
    {
        SyncBox s;
        testing::write_file(s.box.clone() + "/Home.md", "# Home\n\nEdited.\n");
        // An untracked note beside an edited one: both must end up in the commit, which the empty
        // status at the end confirms.
        testing::write_file(s.box.clone() + "/New note.md", "new\n");
        auto r = s.sync("Edit: Home — \"quoted\"", false);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, (SyncResult{true, false, "Committed locally"}));
        EXPECT_EQ(s.spy.steps(), (std::vector<std::string>{"git status", "git add", "git commit"}));
        // Two line breaks end the output: one closes the stored message, the other is added by
        // `log` after the entry.
        EXPECT_EQ(git_in(s.box.clone(), {"log", "-1", "--format=%B"}), "Edit: Home — \"quoted\"\n\n");
        EXPECT_EQ(git_in(s.box.clone(), {"status", "--porcelain"}), "");
    }
}

TEST(GitSync, NotARepositoryIsNeverAnError) {
    SyncBox s;
    const std::string plain = s.box.path("plain");
    std::filesystem::create_directories(plain);
    // The status run fails in a plain folder, and a failed status counts as clean, so there is
    // nothing to commit.
    auto commit_only = git_sync(plain, "m", false, s.env);
    ASSERT_TRUE(commit_only.ok());
    EXPECT_EQ(commit_only->message, "Nothing to commit");
    // With push the pull fails as well and is passed over. The count then fails too, which reads
    // the same as zero commits ahead.
    auto propose = git_sync(plain, "m", true, s.env);
    ASSERT_TRUE(propose.ok()) << propose.error();
    EXPECT_EQ(*propose, (SyncResult{false, false, "Up to date \u2014 nothing to propose"}));
}

TEST(GitSync, NothingAheadOrNoUpstreamProposesNothing) {
    {
        SyncBox s;  // clean and level with origin/main
        auto r = s.sync("m", true);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(*r, (SyncResult{false, false, "Up to date \u2014 nothing to propose"}));
        // rev-parse is the rebase probe before the pull. It is not repeated because the pull
        // succeeded, and the count of 0 returns before the host name is asked for.
        EXPECT_EQ(s.spy.steps(), (std::vector<std::string>{"git status", "git rev-parse", "git pull", "git rev-list"}));
    }
    {
        SyncBox s;  // a branch without upstream: committed, the pull and the count fail quietly
        git_in(s.box.clone(), {"switch", "-q", "-c", "local-only"});
        testing::write_file(s.box.clone() + "/Home.md", "edited\n");
        auto r = s.sync("Edit: Home", true);
        ASSERT_TRUE(r.ok()) << r.error();
        // `committed` stays true although nothing was proposed: the local commit is kept whatever
        // the later steps find.
        EXPECT_EQ(*r, (SyncResult{true, false, "Up to date \u2014 nothing to propose"}));
        EXPECT_FALSE(s.remote_has_branch());
        EXPECT_EQ(trimmed(git_in(s.box.clone(), {"log", "-1", "--format=%s"})), "Edit: Home");
    }
}

TEST(GitSync, RebasesPushesTheMachineBranchAndCreatesTheProposal) {
    SyncBox s;
    // The empty text is what the stub prints for `pr list`, meaning no open proposal; the URL is
    // its answer to `pr create`.
    s.box.stub_gh(s.box.bin() + "/gh", "", "https://github.com/acme/vault/pull/12");
    // Pushed after the clone was made, so the clone learns of this commit only through the pull
    // inside the sync.
    s.box.colleague_pushes("Theirs.md", "theirs\n", "Their change");
    // An older state of the machine's branch is overwritten, whatever it held.
    git_in(s.box.origin(), {"branch", kBranch, "main"});
    testing::write_file(s.box.clone() + "/Home.md", "# Home\n\nMine.\n");

    auto r = s.sync("Edit: Home", true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, (SyncResult{true, true, "Proposed for review (PR #12)"}));

    // Rebased onto the newer origin/main, and the branch on origin is the local commit.
    EXPECT_EQ(trimmed(git_in(s.box.clone(), {"log", "--format=%s", "-2"})), "Edit: Home\nTheir change");
    EXPECT_EQ(s.remote_branch(), s.head());
    EXPECT_EQ(trimmed(git_in(s.box.clone(), {"symbolic-ref", "--short", "HEAD"})), "main");

    // The host name is read twice, once for the branch and once for the title. gh runs three
    // times: the version check that finds it on PATH, the list and the create.
    EXPECT_EQ(s.spy.steps(), (std::vector<std::string>{"git status", "git add", "git commit", "git rev-parse",
                                                       "git pull", "git rev-list", "hostname -s", "git push",
                                                       "gh --version", "gh pr", "hostname -s", "gh pr"}));
    const auto reqs = s.spy.requests();
    const auto& push = reqs[7];
    // The first two arguments are "-C" and the folder, so the comparison starts behind them. The
    // refspec names the review branch in full; "main" on origin is not a target of the push.
    EXPECT_EQ(std::vector<std::string>(push.args.begin() + 2, push.args.end()),
              (std::vector<std::string>{"push", "--force", "origin", "HEAD:refs/heads/" + kBranch}));
    const auto calls = s.box.gh_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], (std::vector<std::string>{"pr", "list", "--head", kBranch, "--state", "open", "--json",
                                                  "number", "--jq", ".[0].number"}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"pr", "create", "--base", "main", "--head", kBranch, "--title",
                                                  "Desktop edits \u2014 janes-macbook-pro", "--body", kPrBody}));
    // The comparison above uses kPrBody on both sides and would accept any wording. The fixed
    // length makes a change to the text show up here.
    EXPECT_EQ(std::string(kPrBody).size(), 178u);
    // gh works out the repository from its working directory, so the request has to carry the
    // clone as `cwd`.
    EXPECT_EQ(reqs.back().cwd, s.box.clone());
}

TEST(GitSync, FindsTheOpenProposalAtAFixedLocation) {
    SyncBox s;
    const std::string fixed = s.box.path("opt/homebrew/bin/gh");
    std::filesystem::create_directories(s.box.path("opt/homebrew/bin"));
    // Only the first location gets a program; the second path does not exist and must not be
    // needed.
    s.env.gh_locations = {fixed, s.box.path("usr/local/bin/gh")};
    s.box.stub_gh(fixed, "7\n", "https://github.com/acme/vault/pull/99");
    // The commit exists before the sync and the tree is clean. The result therefore has committed
    // = false and yet pushed = true, since the count looks at commits ahead, not at what this sync
    // did.
    s.box.commit_in_clone("Rock.md", "rock\n", "Earlier edit");

    auto r = s.sync("Manual sync from Orvo Quirn", true);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, (SyncResult{false, true, "Proposed for review (PR #7)"}));
    EXPECT_EQ(s.remote_branch(), s.head());
    const auto calls = s.box.gh_calls();  // no --version run and no create
    // A single call also shows that the open proposal "7" ended the sync before `pr create`.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], "list");
    EXPECT_EQ(s.spy.requests().back().program, fixed);
}

TEST(GitSync, ProposalFailuresNameTheBranch) {
    {
        SyncBox s;  // no gh anywhere
        // Points the fixed location at a path inside the sandbox that was never created, so
        // neither lookup can find a program.
        s.env.gh_locations = {s.box.path("opt/homebrew/bin/gh")};
        testing::write_file(s.box.clone() + "/Home.md", "edited\n");
        auto r = s.sync("Edit: Home", true);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(),
                  "Edits pushed to branch 'desktop-sync-janes-macbook-pro' but the GitHub CLI (gh) is missing, so no "
                  "review PR was opened. Install it (brew install gh; gh auth login) or open the PR manually on "
                  "GitHub.");
        EXPECT_EQ(s.remote_branch(), s.head());  // pushed all the same
    }
    {
        SyncBox s;  // no open proposal, and the create fails
        // The last argument makes `pr create` fail with the text "E", which must reach the user
        // behind the branch name.
        s.box.stub_gh(s.box.bin() + "/gh", "", "", "E");
        s.box.commit_in_clone("Rock.md", "rock\n", "Earlier edit");
        auto r = s.sync("m", true);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Edits pushed to 'desktop-sync-janes-macbook-pro' but opening the review PR failed: E");
        EXPECT_EQ(s.remote_branch(), s.head());
    }
}

TEST(GitSync, StopsOnAFailedCommitOrPushWithGitsText) {
    {
        SyncBox s;  // an empty message: git refuses the commit
        // The tree must be dirty here, otherwise git_sync would skip the commit and the empty
        // message would go unnoticed.
        testing::write_file(s.box.clone() + "/Home.md", "edited\n");
        auto r = s.sync("", true);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("empty commit message"), std::string::npos) << r.error();
        // The commit being the last step proves that neither the pull nor the push ran after the
        // failure.
        EXPECT_EQ(s.spy.steps().back(), "git commit");
    }
    {
        SyncBox s;  // origin refuses the push; the commit stays and is proposed next time
        // A pre-receive hook that exits with 1 makes git reject the whole push, and its stderr is
        // relayed to the pushing side. That is how the text gets into the error.
        testing::write_program(s.box.origin() + "/hooks/pre-receive", "#!/bin/sh\necho 'refused by policy' >&2\nexit 1\n");
        testing::write_file(s.box.clone() + "/Home.md", "edited\n");
        auto r = s.sync("Edit: Home", true);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("refused by policy"), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find_first_of(" \n"), r.error().find(' '));  // trimmed, no leading break
        EXPECT_EQ(trimmed(git_in(s.box.clone(), {"log", "-1", "--format=%s"})), "Edit: Home");
    }
}

TEST(GitSync, AConflictingPullLeavesTheRepositoryAsBefore) {
    SyncBox s;
    s.box.stub_gh(s.box.bin() + "/gh", "", "https://github.com/acme/vault/pull/3");
    s.box.colleague_pushes("Home.md", "# Home\n\nTheirs.\n", "Their edit");
    git_in(s.box.clone(), {"fetch", "-q"});  // so that the pull really replays onto theirs
    testing::write_file(s.box.clone() + "/Home.md", "# Home\n\nMine.\n");
    testing::write_file(s.box.clone() + "/Untracked.md", "kept\n");

    auto r = s.sync("Edit: Home", true);
    ASSERT_TRUE(r.ok()) << r.error();
    // The failed pull is not fatal. Once the rebase is undone, the local commit is still ahead of
    // origin/main, so the sync goes on to push it and open the proposal.
    EXPECT_EQ(*r, (SyncResult{true, true, "Proposed for review (PR #3)"}));

    // On its branch, the note as the user wrote it, no rebase left behind, nothing staged.
    EXPECT_EQ(trimmed(git_in(s.box.clone(), {"symbolic-ref", "--short", "HEAD"})), "main");
    EXPECT_EQ(testing::file_bytes(s.box.clone() + "/Home.md"), "# Home\n\nMine.\n");
    // An empty status also covers Untracked.md: it went into the commit with the edit and was not
    // left over by the undone rebase.
    EXPECT_EQ(git_in(s.box.clone(), {"status", "--porcelain"}), "");
    const std::string git_dir = s.box.clone() + "/.git";
    EXPECT_FALSE(std::filesystem::exists(git_dir + "/rebase-merge"));
    EXPECT_FALSE(std::filesystem::exists(git_dir + "/rebase-apply"));
    // The parent is still "Start" and not "Their edit", so the commit was put back where it was
    // before the pull.
    EXPECT_EQ(trimmed(git_in(s.box.clone(), {"log", "--format=%s", "-2"})), "Edit: Home\nStart");
    // The review branch carries the local commit; the conflict is settled in review.
    EXPECT_EQ(s.remote_branch(), s.head());
    const auto steps = s.spy.steps();
    // The pull is recorded as "git pull", so a "git rebase" step can only be the abort.
    EXPECT_NE(std::find(steps.begin(), steps.end(), "git rebase"), steps.end());
}

TEST(GitSync, ARebaseTheUserStartedIsLeftAlone) {
    SyncBox s;
    s.box.colleague_pushes("Home.md", "# Home\n\nTheirs.\n", "Their edit");
    s.box.commit_in_clone("Home.md", "# Home\n\nMine.\n", "Mine");
    git_in(s.box.clone(), {"fetch", "-q"});
    // Run through the system runner and not the spy, so that the search for "git rebase" at the
    // end sees only what git_sync did.
    ChildRequest rebase{"git", {"-C", s.box.clone(), "rebase", "origin/main"}};
    ASSERT_FALSE(system_child_runner().run(rebase).succeeded());  // stops on the conflict
    ASSERT_TRUE(std::filesystem::exists(s.box.clone() + "/.git/rebase-merge"));

    auto r = s.sync("m", true);
    ASSERT_TRUE(r.ok()) << r.error();
    // The probe before the pull already found this folder, so git_sync must not abort, whatever
    // the pull returns. The user's half-finished conflict work depends on that.
    EXPECT_TRUE(std::filesystem::exists(s.box.clone() + "/.git/rebase-merge"));
    const auto steps = s.spy.steps();
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "git rebase"), steps.end());
}

// Waits up to about 2 seconds (100 tries, 20 ms apart) for a process to end, reading its state
// from Linux's /proc. A stat file that can't be read counts as gone. So does state Z, a process
// that has ended but has not been reaped by its parent yet.
bool process_gone(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        // The program name stands in parentheses and may itself contain spaces or a ")". Searching
        // from the end finds the real closing one: in "42 (a) b) Z 1" the state is two characters
        // after the last ")".
        const auto paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(GitSync, AHangingRemoteIsStoppedAtTheLimitWithTheStepNamed) {
    struct Case {
        const char* config_key;  // which URL goes through the hanging transport
        const char* step;
        int limit_ms;            // long enough for the local pull before a hanging push
        const char* limit_text;
    };
    for (const Case c : {Case{"remote.origin.url", "pull", 400, "400 ms"},
                         Case{"remote.origin.pushurl", "push", 5000, "5 seconds"}}) {
        SCOPED_TRACE(c.step);
        SyncBox s;
        // The limit must be set before the sync starts; the expected error repeats it in words, as
        // "400 ms" or "5 seconds".
        s.env.network_limit = std::chrono::milliseconds(c.limit_ms);
        // A commit ahead of the upstream is needed for the push case, because a count of 0 would
        // end the sync before the push.
        s.box.commit_in_clone("Rock.md", "rock\n", "Earlier edit");
        // An ssh that never answers (and would wait for a person if it could).
        const std::string pid_file = s.box.path("ssh.pid");
        // `exec` keeps the process id, so the number written to the file is that of the sleeping
        // process. Its 60 seconds are well above the 30 allowed below, so a sync that merely
        // waited for it to finish would fail the test.
        testing::write_program(s.box.bin() + "/hanging-ssh", "#!/bin/sh\necho $$ > '" + pid_file + "'\nexec sleep 60\n");
        git_in(s.box.clone(), {"config", "core.sshCommand", s.box.bin() + "/hanging-ssh"});
        git_in(s.box.clone(), {"config", c.config_key, "ssh://git@example.invalid/acme/vault.git"});

        const auto started = std::chrono::steady_clock::now();
        auto r = s.sync("m", true);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), std::string("Sync stopped at the ") + c.step + " step: git " + c.step +
                                 " did not finish within " + c.limit_text + " and was stopped");
        EXPECT_LT(took, std::chrono::seconds(30));
        // The whole group ended, the transport included.
        const pid_t pid = std::stoi(testing::file_bytes(pid_file));
        EXPECT_TRUE(process_gone(pid));
        // Stopping the child halfway must not leave a detached head behind.
        EXPECT_EQ(trimmed(git_in(s.box.clone(), {"symbolic-ref", "--short", "HEAD"})), "main");
    }
}

TEST(GitSync, LeftoverTemporaryFilesAreNeverCommitted) {
    SyncBox s;
    // One left by a save that a crash cut short a while ago, and one being written now.
    const std::string old_leftover = s.box.clone() + "/Notes/.Plan.md.oq-tmp-4242-0-123456";
    const std::string fresh = s.box.clone() + "/.Home.md.oq-tmp-77-3-9";
    testing::write_file(old_leftover, "half a save");
    // Access time and modification time, both an hour back, so that this file looks abandoned
    // while `fresh` keeps the present time.
    const struct timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old_leftover.c_str(), an_hour_ago, 0), 0);
    testing::write_file(fresh, "being written");
    testing::write_file(s.box.clone() + "/Notes/Plan.md", "plan\n");

    auto r = s.sync("Edit: Plan", false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->message, "Committed locally");
    // ls-files lists the index, so a temporary file picked up by the add step would appear here.
    EXPECT_EQ(git_in(s.box.clone(), {"ls-files"}), "Home.md\nNotes/Plan.md\n");
    EXPECT_FALSE(std::filesystem::exists(old_leftover));

    // A tree whose only change is such a file is clean: nothing to show, nothing to commit.
    testing::write_file(old_leftover, "again");
    // This time the leftover keeps its present time, yet the result must be the same as for a
    // clean tree.
    auto again = s.sync("m", false);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->message, "Nothing to commit");
    // git_status does no clean-up of its own, so if the file is still there the status run has to
    // overlook it.
    EXPECT_FALSE(git_status(s.box.clone()).dirty);
}

TEST(GitSync, PullRequestNumberAndJson) {
    // The last slash of the whole trimmed text decides, so lines printed before the URL do no
    // harm. Text without a slash is returned whole, and a URL ending in a slash gives an empty
    // number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://github.com/acme/vault/pull/12\n", "12"},
        {"Creating pull request…\n\nhttps://github.com/acme/vault/pull/345\n", "345"},
        {"  17  ", "17"},
        {"https://github.com/acme/vault/pull/", ""},
    };
    for (const auto& [out, want] : cases) EXPECT_EQ(pr_number_from_url(out), want) << out;
    EXPECT_EQ(sync_result_json({true, false, "Up to date \u2014 nothing to propose"}),
              "{\"committed\":true,\"pushed\":false,\"message\":\"Up to date \u2014 nothing to propose\"}");
    // The expected text is a raw string: its backslashes are part of the JSON and show the quote,
    // the backslash and the line break escaped.
    EXPECT_EQ(sync_result_json({false, true, "a\"b\\c\n"}), R"({"committed":false,"pushed":true,"message":"a\"b\\c\n"})");
}

}  // namespace
}  // namespace oq
