/*
 * Exercises the child-process code with real programs, mostly small shell scripts, and reads back
 * what they print, how they end and what /proc says about them. Tests of group killing have the
 * shell print a background process's pid, then poll that pid until it is gone or a zombie. The
 * last test starts nothing and checks the recording fake through the same runner interface.
 */
#include "common/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/testing/recording_child_runner.h"
#include "common/testing/test_support.h"

namespace oq {
namespace {

using namespace std::chrono_literals;
using Status = ChildOutcome::Status;

ChildOutcome sh(const std::string& script, std::chrono::milliseconds limit = 30s) {
    // The default limit turns a hung script into a TimedOut outcome instead of blocking the whole
    // test run.
    return system_child_runner().run({.program = "sh", .args = {"-c", script}, .time_limit = limit});
}

// The state letter of a process in /proc ('Z' for a zombie), or 0 once it is gone.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // The command name stands in parentheses and may itself hold spaces or ')', so only the last
    // ')' is a reliable mark. In "42 (a) b) S 1" the state letter S is two characters after it.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

TEST(ChildRunner, ReportsHowTheChildEnded) {
    ChildOutcome done = sh("printf out; printf err >&2; exit 3");
    EXPECT_EQ(done.status, Status::Exited);
    EXPECT_EQ(done.exit_code, 3);
    EXPECT_EQ(done.out, "out");
    EXPECT_EQ(done.err, "err");
    EXPECT_FALSE(done.succeeded());

    // The shell signals itself, so there is no exit status and exit_code carries the signal number
    // instead.
    ChildOutcome killed = sh("kill -9 $$");
    EXPECT_EQ(killed.status, Status::Signalled);
    EXPECT_EQ(killed.exit_code, 9);

    EXPECT_TRUE(sh("true").succeeded());
}

// A full pipe on one stream while the other is being read would stall a reader that
// takes the streams one after the other; both are a megabyte here.
TEST(ChildRunner, ReadsLargeOutputOnBothStreamsWithoutStalling) {
    // Standard error is filled first, then standard output, then standard error again. Each block
    // exceeds the usual 64 KiB pipe buffer (70000 against 65536), so the script blocks at every
    // stage unless both streams are being drained.
    ChildOutcome o = sh(
        "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o; "
        "head -c 70000 /dev/zero | tr '\\0' E >&2",
        60s);
    ASSERT_EQ(o.status, Status::Exited) << o.start_error;
    EXPECT_EQ(o.out, std::string(1048576, 'o'));
    EXPECT_EQ(o.err, std::string(1048576, 'e') + std::string(70000, 'E'));
}

TEST(ChildRunner, ReplacesIllFormedUtf8OnBothStreams) {
    // Octal 377 never occurs in UTF-8, 303 is a lead byte cut off by the end of the stream, and
    // 351 is a lead byte followed by a space; each becomes one U+FFFD. The last three bytes form a
    // valid character and must survive unchanged.
    ChildOutcome o = sh("printf '\\377ok\\303'; printf 'caf\\351 \\342\\200\\224' >&2");
    EXPECT_EQ(o.out, "\xEF\xBF\xBDok\xEF\xBF\xBD");
    EXPECT_EQ(o.err, "caf\xEF\xBF\xBD \xE2\x80\x94");
}

// The limit ends the whole group: a background grandchild holding the output open
// is killed too, and what was written before the limit is kept.
TEST(ChildRunner, TimeLimitKillsTheWholeGroup) {
    const auto start = std::chrono::steady_clock::now();
    ChildOutcome o = sh("sleep 60 & echo $!; wait", 300ms);
    // The bound lies well below the 60 s sleep, so waiting for the grandchild to finish by itself
    // would fail here, while a slow machine still has room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(o.status, Status::TimedOut);
    const pid_t grandchild = std::stoi(o.out);
    // A kill takes effect asynchronously, and an orphan remains a zombie until its new parent
    // reaps it. Hence up to 200 polls of 10 ms, with both "gone" and 'Z' accepted.
    for (int i = 0; i < 200 && process_state(grandchild) != 0 && process_state(grandchild) != 'Z'; ++i)
        std::this_thread::sleep_for(10ms);
    const char state = process_state(grandchild);
    EXPECT_TRUE(state == 0 || state == 'Z') << "the grandchild is still running: " << state;
}

TEST(ChildRunner, ReportsWhyAProgramDidNotStart) {
    testing::TempDir tmp;
    testing::write_file(tmp / "plain.txt", "not a program");
    struct Case {
        ChildRequest request;
        // The paths with a slash are tried as they stand, without a PATH search. In the fourth
        // case sh exists but changing to the folder fails before exec, so the error is about the
        // folder. The last case searches the PATH given in the request.
        std::string error;
    } cases[] = {
        {{.program = "oq-no-such-program"}, "No such file or directory (os error 2)"},
        {{.program = tmp / "missing/prog"}, "No such file or directory (os error 2)"},
        {{.program = tmp / "plain.txt"}, "Permission denied (os error 13)"},
        {{.program = "sh", .cwd = tmp / "no-such-folder"}, "No such file or directory (os error 2)"},
        {{.program = "oq-no-such-program", .env_add = {{"PATH", tmp.path()}}}, "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        ChildOutcome o = system_child_runner().run(c.request);
        EXPECT_EQ(o.status, Status::NotStarted) << c.request.program;
        EXPECT_EQ(o.start_error, c.error) << c.request.program;
        EXPECT_EQ(describe_outcome(o, c.request), "cannot start " + c.request.program + ": " + c.error);
    }
}

TEST(ChildRunner, RunsInTheGivenFolderWithTheAddedEnvironment) {
    testing::TempDir tmp;
    ::setenv("OQ_PARENT_VAR", "inherited", 1);
    // OQ_ADDED is given twice and the later value must win, while HOME replaces the inherited one.
    // The value "a b;$(c)" must arrive literally, with nothing in it run or split.
    ChildOutcome o = system_child_runner().run({
        .program = "sh",
        .args = {"-c", "pwd; printf '%s|%s|%s' \"$OQ_PARENT_VAR\" \"$OQ_ADDED\" \"$HOME\""},
        .cwd = tmp.path(),
        .env_add = {{"OQ_ADDED", "first"}, {"HOME", "/elsewhere"}, {"OQ_ADDED", "a b;$(c)"}},
    });
    ::unsetenv("OQ_PARENT_VAR");
    ASSERT_TRUE(o.succeeded()) << o.start_error << o.err;
    // The shell reports the folder with symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(o.out, std::filesystem::canonical(tmp.path()).string() + "\ninherited|a b;$(c)|/elsewhere");
}

TEST(ChildRunner, ArgumentsReachTheProgramUnchanged) {
    // printf repeats its format for each remaining argument, so the brackets show where every
    // argument begins and ends, and the empty one still appears as "[]".
    ChildOutcome o = system_child_runner().run(
        {.program = "printf", .args = {"[%s]", "two words", "$HOME", "'q'", "; rm -rf /", ""}});
    EXPECT_EQ(o.out, "[two words][$HOME]['q'][; rm -rf /][]");
}

// Standard input is empty, the child leads its own session and group with no
// terminal, and descriptors of this process do not leak into it.
TEST(ChildRunner, StartsDetachedFromThisProcess) {
    // F_DUPFD picks the lowest free number from 50 up, far from those a program opens itself, and
    // leaves close-on-exec unset, so only the runner's own handling can keep it out of the child.
    const int leaked = ::fcntl(::open("/dev/null", O_RDONLY), F_DUPFD, 50);  // no close-on-exec
    ASSERT_GE(leaked, 50);
    ChildOutcome stat = system_child_runner().run({.program = "cat", .args = {"/proc/self/stat"}, .time_limit = 10s});
    ChildOutcome input = system_child_runner().run({.program = "cat", .time_limit = 10s});
    ChildOutcome fds = system_child_runner().run({.program = "ls", .args = {"/proc/self/fd"}, .time_limit = 10s});
    ::close(leaked);

    ASSERT_TRUE(stat.succeeded()) << stat.start_error;
    // Reading resumes after the command name, at the state letter. cat reads its own entry, so the
    // pid leading the same line is the one its group and session must equal; a terminal number of
    // 0 means none.
    std::istringstream fields(stat.out.substr(stat.out.rfind(')') + 2));
    std::string state;
    long ppid, pgrp, session, tty;
    fields >> state >> ppid >> pgrp >> session >> tty;
    const long pid = std::stol(stat.out);
    EXPECT_EQ(pgrp, pid);
    EXPECT_EQ(session, pid);
    EXPECT_EQ(tty, 0);

    EXPECT_TRUE(input.succeeded());
    EXPECT_EQ(input.out, "");

    ASSERT_TRUE(fds.succeeded());
    std::istringstream listed(fds.out);
    // Descriptor 3 is allowed because ls opens the listed folder itself.
    for (std::string fd; listed >> fd;) EXPECT_LE(std::stoi(fd), 3) << "descriptor " << fd << " leaked";
}

TEST(ChildRunner, RefusesNulBytesAndBadVariableNames) {
    // The explicit length keeps the NUL inside the string; built from the bare literal it would
    // end at "a". These requests are turned down before any fork.
    const ChildRequest bad[] = {
        {.program = "printf", .args = {std::string("a\0b", 3)}},
        {.program = "sh", .env_add = {{"A=B", "x"}}},
        {.program = "sh", .env_add = {{"", "x"}}},
    };
    for (const ChildRequest& r : bad) {
        ChildOutcome o = system_child_runner().run(r);
        EXPECT_EQ(o.status, Status::NotStarted);
        EXPECT_FALSE(o.start_error.empty());
    }
}

TEST(ChildProcess, ReadsWhileItRunsAndEndsTheGroupWhenDropped) {
    auto child = ChildProcess::start({.program = "sh", .args = {"-c", "sleep 60 & echo $!; printf ready >&2; wait"}});
    ASSERT_TRUE(child) << child.error();
    // The two streams may arrive in either order and in pieces, so the condition needs both: the
    // newline proves the pid on standard output is complete.
    ASSERT_TRUE((*child)->read_until(
        [](const std::string& out, const std::string& err) { return err == "ready" && out.ends_with("\n"); }, 10s));
    const pid_t grandchild = std::stoi((*child)->out());
    // Alive before the handle goes (sleeping or, on a busy machine, still being scheduled).
    const char before = process_state(grandchild);
    EXPECT_TRUE(before != 0 && before != 'Z') << "the grandchild is not running: " << before;
    // Destroys the ChildProcess without finish(), so its destructor has to kill the group and reap
    // the shell.
    child->reset();
    for (int i = 0; i < 200 && process_state(grandchild) != 0 && process_state(grandchild) != 'Z'; ++i)
        std::this_thread::sleep_for(10ms);
    const char state = process_state(grandchild);
    EXPECT_TRUE(state == 0 || state == 'Z') << "the grandchild is still running: " << state;

    EXPECT_EQ(ChildProcess::start({.program = "oq-no-such-program"}).error(), "No such file or directory (os error 2)");
}

TEST(StartDetached, StartsTheProgramAndLeavesNoChildBehind) {
    testing::TempDir tmp;
    const std::string marker = tmp / "started";
    // The script writes under a temporary name and renames it, so the marker never appears half
    // written. The extra "sh" becomes $0, which makes the marker path $1.
    ASSERT_TRUE(start_detached({.program = "sh", .args = {"-c", "echo $$ > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"", "sh", marker}}));
    // start_detached returns once the program has been executed, not when it has ended, so the
    // marker may take a while to appear.
    for (int i = 0; i < 500 && !testing::exists(marker); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(testing::exists(marker));
    // Nothing started here is left for this process to wait for, running or not.
    errno = 0;
    // Waiting for -1 covers every child of this process, so ECHILD also requires that earlier
    // tests in the same run left none unreaped.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The start error comes from the second fork's process and still has to reach the caller.
    Result<void> missing = start_detached({.program = "oq-no-such-program"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST(RecordingChildRunner, RecordsRequestsAndAnswersInOrder) {
    testing::RecordingChildRunner fake;
    fake.push_exit(0, "first");
    fake.push(testing::RecordingChildRunner::timed_out());
    ChildRunner& runner = fake;
    EXPECT_EQ(runner.run({.program = "git", .args = {"status"}}).out, "first");
    EXPECT_EQ(runner.run({.program = "git", .args = {"push"}}).status, Status::TimedOut);
    // Both queued answers are used up by now, so this call is expected to report NotStarted; it is
    // still recorded, which makes four requests in all.
    EXPECT_EQ(runner.run({.program = "gh"}).status, Status::NotStarted);
    fake.set_responder([](const ChildRequest& r) { return testing::RecordingChildRunner::exited(1, r.args.at(0)); });
    EXPECT_EQ(runner.run({.program = "git", .args = {"fetch"}}).out, "fetch");

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].args, std::vector<std::string>{"push"});
    EXPECT_EQ(requests[2].program, "gh");
}

}  // namespace
}  // namespace oq
