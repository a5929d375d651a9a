/*
 * Checks how runs become outcomes, how gh and the host name are found, and how the text helpers
 * treat odd input. Tests that need real behaviour build a GitSandbox and start real children, some
 * through a SpyRunner that also keeps the requests. Tests about arguments, limits and time-outs
 * use a RecordingChildRunner with prepared outcomes, so their paths need not exist. Several tests
 * change PATH or the stub programs midway, so the order of the steps within them matters.
 */
#include "git/runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/testing/recording_child_runner.h"
#include "git/git_test_support.h"

namespace oq {
namespace {

using testing::GitSandbox;
using testing::RecordingChildRunner;
using testing::SpyRunner;

// Wraps arguments that have no builder in git_args. The name "git" would appear only in a time-out
// text.
Invocation raw(std::vector<std::string> args) { return Invocation{std::move(args), TimeLimitKind::Local, "git"}; }

TEST(RunGit, OutputUntrimmedOnSuccessAndTrimmedStandardErrorOnFailure) {
    GitSandbox box;
    // One line of output keeps its line break.
    RunOutcome head = run_git(box.clone(), raw({"rev-parse", "--abbrev-ref", "HEAD"}));
    // Stops the test here on failure and shows the error text, which is what RunOutcome holds
    // instead of the output.
    ASSERT_TRUE(head.ok()) << head.text;
    EXPECT_EQ(head.text, "main\n");

    // A folder that is not a repository: git's own complaint, without the line break.
    RunOutcome plain = run_git(box.root(), raw({"status", "--porcelain"}));
    EXPECT_EQ(plain.kind, RunOutcome::Kind::Failed);
    // rfind with position 0 can match only at the start, so this is a prefix check that ignores
    // the rest of git's wording.
    EXPECT_EQ(plain.text.rfind("fatal: not a git repository", 0), 0u) << plain.text;
    EXPECT_NE(plain.text.back(), '\n');

    // A failure with nothing on standard error (and output that is dropped).
    testing::write_file(box.clone() + "/Home.md", "changed\n");
    // --exit-code makes diff exit with 1 when there are changes. The statistics go to standard
    // output, which outcome_of drops for a failed run, so the text is empty.
    RunOutcome quiet = run_git(box.clone(), raw({"diff", "--exit-code", "--stat"}));
    EXPECT_EQ(quiet.kind, RunOutcome::Kind::Failed);
    EXPECT_EQ(quiet.text, "");
}

TEST(RunGit, MissingProgramsReadAsNotAvailable) {
    GitSandbox box;
    ::setenv("PATH", box.bin().c_str(), 1);  // an empty folder: no git on the search path
    // The sandbox has already made its repositories with the full PATH, and its destructor puts
    // that PATH back.
    RunOutcome git = run_git(box.clone(), git_args::status_porcelain());
    EXPECT_EQ(git.kind, RunOutcome::Kind::Failed);
    EXPECT_EQ(git.text, "git not available: No such file or directory (os error 2)");

    // The same start error as for git, but with the prefix that run_gh passes to outcome_of.
    RunOutcome gh = run_gh(box.path("nowhere/gh"), box.clone(), gh_args::version());
    EXPECT_EQ(gh.text, "gh not available: No such file or directory (os error 2)");
}

TEST(RunGit, ChildrenNeverPromptAndGetTheLimitOfTheirKind) {
    RecordingChildRunner rec;
    // Two different limits show which one each run picked; with equal values a mix-up of local and
    // network would go unnoticed.
    GitEnv env{&rec, {}, std::chrono::milliseconds(111), std::chrono::milliseconds(222)};
    rec.set_responder([](const ChildRequest&) { return RecordingChildRunner::exited(0, "out\n"); });

    // One invocation, whether it goes through run_gh or run_git, and the limit expected in
    // milliseconds.
    struct Case {
        Invocation inv;
        bool gh;
        long limit;
    };
    // The order counts: requests are compared by position, and the check after the loop reads the
    // commit at index 3.
    const std::vector<Case> cases = {
        {git_args::status_porcelain(), false, 111}, {git_args::rev_list_left_right(), false, 111},
        {git_args::add_all(), false, 111},          {git_args::commit("Edit: A \"quoted\" note"), false, 111},
        {git_args::rev_list_ahead(), false, 111},   {git_args::pull_rebase(), false, 222},
        {git_args::push_review_branch("desktop-sync-x"), false, 222},
        {gh_args::pr_list_open("desktop-sync-x"), true, 222},
        {gh_args::pr_create("desktop-sync-x", "t", "b"), true, 222},
    };
    for (const auto& c : cases) {
        RunOutcome o = c.gh ? run_gh("/opt/gh", "/vault", c.inv, env) : run_git("/vault", c.inv, env);
        EXPECT_TRUE(o.ok());
        EXPECT_EQ(o.text, "out\n");
    }
    const auto reqs = rec.requests();
    // Must stop the test on a mismatch, because the loop below indexes reqs with positions from
    // cases.
    ASSERT_EQ(reqs.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].inv.what);
        const auto& r = reqs[i];
        EXPECT_EQ(r.time_limit.count(), cases[i].limit);
        EXPECT_NE(std::find(r.env_add.begin(), r.env_add.end(), std::pair<std::string, std::string>{"GIT_TERMINAL_PROMPT", "0"}),
                  r.env_add.end());
        // A copy, since the git branch puts -C and the folder in front while gh gets its arguments
        // unchanged.
        std::vector<std::string> expected = cases[i].inv.args;
        if (cases[i].gh) {
            EXPECT_EQ(r.program, "/opt/gh");
            EXPECT_EQ(r.cwd, "/vault");
        } else {
            EXPECT_EQ(r.program, "git");
            // git learns its folder from -C alone, so the working directory of the request stays
            // empty.
            EXPECT_EQ(r.cwd, "");
            expected.insert(expected.begin(), {"-C", "/vault"});
        }
        EXPECT_EQ(r.args, expected);
    }
    // The commit message travels as one argument, quotes and all.
    EXPECT_EQ(reqs[3].args, (std::vector<std::string>{"-C", "/vault", "commit", "-m", "Edit: A \"quoted\" note"}));
}

TEST(RunGit, AChildPastItsLimitIsNamed) {
    RecordingChildRunner rec;
    // 1500 ms is not a whole number of seconds and must be shown in milliseconds, while the
    // network limit reads as 120 seconds.
    GitEnv env{&rec, {}, std::chrono::milliseconds(1500), std::chrono::seconds(120)};
    // Output printed before the time-out must not reach the text, which names only the program and
    // the limit.
    rec.push(RecordingChildRunner::timed_out("partial", "partial err"));
    rec.push(RecordingChildRunner::timed_out());
    EXPECT_EQ(run_git("/v", git_args::pull_rebase(), env).text, "git pull did not finish within 120 seconds and was stopped");
    RunOutcome status = run_git("/v", git_args::status_porcelain(), env);
    EXPECT_TRUE(status.timed_out());
    EXPECT_EQ(status.text, "git status did not finish within 1500 ms and was stopped");
}

TEST(FindGh, FixedLocationsFirstThenTheSearchPath) {
    GitSandbox box;
    // The folder loc/a is never made, so a does not exist; dir ends in "gh" but becomes a folder.
    const std::string a = box.path("loc/a/gh"), b = box.path("loc/b/gh"), dir = box.path("loc/c/gh");
    ::mkdir(box.path("loc").c_str(), 0755);
    ::mkdir(box.path("loc/b").c_str(), 0755);
    ::mkdir(box.path("loc/c").c_str(), 0755);
    testing::write_file(b, "not even a program");
    ::mkdir(dir.c_str(), 0755);
    ::symlink(box.path("loc/missing").c_str(), box.path("loc/dangling").c_str());

    RecordingChildRunner rec;
    rec.set_responder([](const ChildRequest&) { return RecordingChildRunner::exited(0); });
    // Only existence counts, and nothing is run: a plain file, a folder.
    EXPECT_EQ(find_gh({&rec, {a, b, dir}}), b);
    // The same three entries with the last two swapped give the other result, so list order
    // decides and not the kind of file.
    EXPECT_EQ(find_gh({&rec, {a, dir, b}}), dir);
    // The responder would have answered any run with success, so only the request list can show
    // that none was made.
    EXPECT_TRUE(rec.requests().empty());

    // Nothing at the fixed locations (a dangling link counts as absent): one --version run.
    SpyRunner spy;
    GitEnv env{&spy, {a, box.path("loc/dangling")}};
    EXPECT_EQ(find_gh(env), std::nullopt);  // no gh on PATH either
    box.stub_gh(box.bin() + "/gh", "", "");
    // Drops the request left by the find_gh call above, so that the count below covers the next
    // call alone.
    spy.clear();
    EXPECT_EQ(find_gh(env), "gh");
    ASSERT_EQ(spy.requests().size(), 1u);
    EXPECT_EQ(spy.requests()[0].program, "gh");
    EXPECT_EQ(spy.requests()[0].args, std::vector<std::string>{"--version"});

    // A gh on PATH that fails its version run is no gh.
    testing::write_program(box.bin() + "/gh", "#!/bin/sh\necho broken >&2\nexit 1\n");
    EXPECT_EQ(find_gh(env), std::nullopt);
}

TEST(Hostname, SanitisedToBranchSafeText) {
    // In the Kelvin entry the literal is split because "e" is a hex digit and would otherwise join
    // the \xAA escape. "Café" loses its last letter to a hyphen, which is then cut off, and the
    // Greek name leaves nothing but a hyphen, hence "desktop".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Janes-MacBook-Pro", "janes-macbook-pro"},
        {"Build_Box (2)", "build-box-2"},
        {"Café", "caf"},
        {"--Mac--", "mac"},
        {"", "desktop"},
        {"----", "desktop"},
        {"Ωμέγα", "desktop"},
        {"  host.local\n", "host-local"},
        {"a..__..b", "a-b"},
        {"\xE2\x84\xAA" "elvin", "kelvin"},  // the Kelvin sign lower-cases to an ASCII k
        {"bad\xFFname", "bad-name"},
    };
    for (const auto& [raw, want] : cases) EXPECT_EQ(sanitize_hostname(raw), want) << raw;
}

TEST(Hostname, RunsHostnameEachTimeAndFallsBack) {
    GitSandbox box;
    box.stub_hostname("Janes-MacBook-Pro", 1);  // a failing exit still names the machine
    SpyRunner spy;
    // Only the runner is set; the gh locations and both limits keep their defaults.
    GitEnv env{&spy};
    EXPECT_EQ(sanitized_hostname(env), "janes-macbook-pro");
    box.stub_hostname("Build_Box (2)");
    // The stub was rewritten between the calls, so a remembered first name would fail here.
    EXPECT_EQ(sanitized_hostname(env), "build-box-2");
    ASSERT_EQ(spy.requests().size(), 2u);
    EXPECT_EQ(spy.requests()[0].args, std::vector<std::string>{"-s"});

    ::setenv("PATH", box.path("empty-bin").c_str(), 1);  // hostname cannot be started
    // The folder is never created, so the child does not start and the empty text falls back to
    // "desktop".
    EXPECT_EQ(sanitized_hostname(env), "desktop");
}

TEST(GitText, CountsAndWhiteSpace) {
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> counts = {
        {"0", 0u},           {"12", 12u},        {"+7", 7u},          {"4294967295", 4294967295u},
        {"4294967296", {}},  {"+", {}},          {"", {}},            {"-1", {}},
        {"1e3", {}},         {" 1", {}},         {"00012", 12u},      {"99999999999999999999", {}},
    };
    // The pair 4294967295 and 4294967296 marks the edge of 32 bits, and the twenty nines show that
    // a longer number is refused rather than wrapped.
    for (const auto& [piece, want] : counts) EXPECT_EQ(parse_count(piece), want) << piece;

    // U+00A0 and U+3000 take two and three bytes, so this passes only if trimming goes by code
    // point. The space inside the text stays.
    EXPECT_EQ(trim_white_space("\u00A0\t fatal: x \u3000\n"), "fatal: x");
    EXPECT_EQ(trim_white_space(" \n "), "");
    EXPECT_EQ(split_white_space("2\t0\n"), (std::vector<std::string>{"2", "0"}));
    // The em space U+2003 between two plain spaces forms one run, so no empty piece appears.
    EXPECT_EQ(split_white_space("  a \u2003 b  c"), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace oq
