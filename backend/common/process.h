// Child processes for the whole backend: the one place that starts programs.
//
// A child gets its arguments as a list (never a shell), standard input from
// /dev/null, its own session and process group (so no controlling terminal), the
// parent's environment plus the request's additions, and no other open descriptors.
// Both output streams are read together, so a child filling one of them never stalls
// the other. With a time limit, the whole process group is killed when it passes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace oq {

struct ChildRequest {
    std::string program{};                                        // looked up on PATH when it has no '/'
    std::vector<std::string> args{};                              // argv[1..], no shell ever
    std::string cwd{};                                            // empty: inherit
    std::vector<std::pair<std::string, std::string>> env_add{};  // added or overriding variables
    std::chrono::milliseconds time_limit{0};                      // 0: no limit
};

struct ChildOutcome {
    enum class Status { Exited, Signalled, TimedOut, NotStarted };
    Status status = Status::NotStarted;
    int exit_code = -1;       // when Exited (the signal number when Signalled)
    std::string out, err;     // UTF-8, ill-formed bytes replaced by U+FFFD
    std::string start_error;  // when NotStarted: "No such file or directory (os error 2)"

    bool succeeded() const { return status == Status::Exited && exit_code == 0; }
};

class ChildRunner {
public:
    virtual ~ChildRunner() = default;
    // Starts the child, collects both streams and waits for it. Safe to call from
    // several threads at once.
    virtual ChildOutcome run(const ChildRequest& request) = 0;
};

// The runner that starts real processes.
ChildRunner& system_child_runner();

// A started child whose output its caller reads while it runs (a long-running helper,
// or a test driving the program). Started like ChildRunner::run's children; the time
// limit applies to finish(). Dropping it kills the child's group and reaps it.
class ChildProcess {
public:
    // The running child, or the start error ("No such file or directory (os error 2)").
    static Result<std::unique_ptr<ChildProcess>> start(const ChildRequest& request);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads whatever arrives until `done(out, err)` holds (true), or both streams
    // end or `limit` passes first (false). `out`/`err` are the raw bytes so far.
    bool read_until(const std::function<bool(const std::string& out, const std::string& err)>& done,
                    std::chrono::milliseconds limit);
    // Sends `sig` to the child itself.
    void signal(int sig);
    // Reads both streams to their end (within the request's time limit, which kills
    // the group when it passes) and waits for the child.
    ChildOutcome finish();

    const std::string& out() const { return m_out; }
    const std::string& err() const { return m_err; }
    int pid() const { return m_pid; }

private:
    ChildProcess(int pid, int out_fd, int err_fd, std::chrono::milliseconds limit);
    // Reads until `done` holds, the streams end or `deadline` passes; true when `done` held.
    bool pump(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

    int m_pid;
    int m_fds[2];
    std::chrono::milliseconds m_limit;
    std::string m_out, m_err;
    bool m_reaped = false;
};

// Fire and forget (the link opener): the child starts in its own session with its
// output discarded, and nobody waits for it; it is reaped when it ends. The error
// is the OS text when the program could not be started.
Result<void> start_detached(const ChildRequest& request);

// How a child ended, for error texts: "git exited with status 1", "git was killed
// by signal 9", "git did not finish within 5000 ms", "cannot start git: …".
std::string describe_outcome(const ChildOutcome& outcome, const ChildRequest& request);

// The absolute path of this program's executable, as it was when first asked: ask
// early (at start), since replacing the file (an update) makes the system report it
// as deleted. A restart re-executes this path.
Result<std::string> running_executable();

}  // namespace oq
