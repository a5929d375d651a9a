#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/fd.h"
#include "common/text.h"

extern char** environ;

namespace oq {

namespace {

using Clock = std::chrono::steady_clock;

// How long the streams are still read after the time limit killed the group: a
// grandchild that left the group may hold them open for ever.
constexpr auto kDrainAfterKill = std::chrono::seconds(2);

struct Pipe {
    Fd read, write;
};

Result<void> make_pipe(Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return error(os_error_text(errno));
    p.read.reset(fds[0]);
    p.write.reset(fds[1]);
    return {};
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Everything the child needs, built before the fork: after it only async-signal-safe
// calls are made, so nothing may allocate.
struct Prepared {
    std::vector<std::string> candidates;  // full paths tried in order, like execvp
    std::vector<std::string> argv_text, env_text;
    std::vector<char*> argv, envp;
    const char* cwd = nullptr;
};

Result<Prepared> prepare(const ChildRequest& req) {
    Prepared p;
    if (has_nul(req.program) || has_nul(req.cwd) ||
        std::any_of(req.args.begin(), req.args.end(), [](const std::string& a) { return has_nul(a); }))
        return error("a child's program, argument or folder contained an unexpected NUL byte");

    for (const auto& [name, value] : req.env_add) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value))
            return error("invalid environment variable name or value for a child: \"" + name + "\"");
    }
    const auto added = [&](std::string_view name) {
        return std::any_of(req.env_add.begin(), req.env_add.end(), [&](const auto& kv) { return kv.first == name; });
    };
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        const size_t eq = kv.find('=');
        if (eq != std::string_view::npos && added(kv.substr(0, eq))) continue;
        p.env_text.emplace_back(kv);
    }
    // The last addition of a name wins.
    for (size_t i = 0; i < req.env_add.size(); ++i) {
        const std::string& name = req.env_add[i].first;
        const std::string& value = req.env_add[i].second;
        const bool later = std::any_of(req.env_add.begin() + static_cast<long>(i) + 1, req.env_add.end(),
                                       [&](const auto& kv) { return kv.first == name; });
        if (!later) p.env_text.push_back(name + "=" + value);
    }

    if (req.program.find('/') != std::string::npos) {
        p.candidates.push_back(req.program);
    } else if (!req.program.empty()) {
        std::string path;
        bool path_set = false;
        for (const auto& [name, value] : req.env_add) {
            if (name == "PATH") path = value, path_set = true;
        }
        if (!path_set) {
            const char* env_path = std::getenv("PATH");
            path = env_path ? env_path : "/usr/local/bin:/usr/bin:/bin";
        }
        size_t pos = 0;
        while (pos <= path.size()) {
            size_t next = path.find(':', pos);
            if (next == std::string::npos) next = path.size();
            std::string dir = path.substr(pos, next - pos);
            p.candidates.push_back((dir.empty() ? "." : dir) + "/" + req.program);
            pos = next + 1;
        }
    }

    p.argv_text.push_back(req.program);
    p.argv_text.insert(p.argv_text.end(), req.args.begin(), req.args.end());
    for (auto& a : p.argv_text) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (auto& e : p.env_text) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    if (!req.cwd.empty()) p.cwd = req.cwd.c_str();
    return p;
}

[[noreturn]] void report_and_exit(int report_fd, int err) {
    ssize_t n;
    do n = ::write(report_fd, &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::_exit(127);
}

// Runs in the forked child. Only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const Prepared& p, int out_fd, int err_fd, int report_fd) {
    ::setsid();  // its own session and process group, and no controlling terminal

    int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) report_and_exit(report_fd, errno);
    if (out_fd < 0) out_fd = null_fd;
    if (err_fd < 0) err_fd = null_fd;
    // Move the sources above the standard descriptors first, so that one dup2 cannot
    // overwrite another's source.
    const int sources[3] = {null_fd, out_fd, err_fd};
    int moved[3];
    for (int i = 0; i < 3; ++i) {
        moved[i] = ::fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
        if (moved[i] < 0) report_and_exit(report_fd, errno);
    }
    for (int i = 0; i < 3; ++i) {
        if (::dup2(moved[i], i) < 0) report_and_exit(report_fd, errno);
    }

    // No other descriptor of this process reaches the program.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        rlimit lim{};
        const int top = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 65536
                            ? static_cast<int>(lim.rlim_cur)
                            : 65536;
        for (int fd = 3; fd < top; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }

    if (p.cwd && ::chdir(p.cwd) != 0) report_and_exit(report_fd, errno);

    // Ignored signals stay ignored across exec (a server ignores SIGPIPE): start clean.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int err = ENOENT;
    bool denied = false;
    for (const std::string& c : p.candidates) {
        ::execve(c.c_str(), p.argv.data(), p.envp.data());
        err = errno;
        if (err == EACCES) {
            denied = true;
        } else if (err != ENOENT && err != ENOTDIR && err != ESTALE && err != ENODEV && err != ETIMEDOUT) {
            break;  // a real failure of an existing program, not "not in this folder"
        }
    }
    report_and_exit(report_fd, denied && (err == ENOENT || err == ENOTDIR) ? EACCES : err);
}

// Reads the errno the child reports when it could not start; 0 once it has exec'd.
int read_start_report(int fd) {
    int err = 0;
    size_t got = 0;
    char* buf = reinterpret_cast<char*>(&err);
    while (got < sizeof err) {
        ssize_t n = ::read(fd, buf + got, sizeof err - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got == sizeof err ? err : 0;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Starts the child described by `p`, its output going to the write ends given (-1:
// /dev/null). The pid, or the error text when it did not start (it is reaped then).
Result<pid_t> spawn(const Prepared& p, int out_fd, int err_fd) {
    Pipe report;
    if (Result<void> made = make_pipe(report); !made) return std::move(made).take_error();
    const pid_t pid = ::fork();
    if (pid < 0) return error(os_error_text(errno));
    if (pid == 0) exec_child(p, out_fd, err_fd, report.write.get());
    report.write.reset();
    if (const int start_err = read_start_report(report.read.get()); start_err != 0) {
        wait_for(pid);
        return error(os_error_text(start_err));
    }
    return pid;
}

class SystemChildRunner final : public ChildRunner {
public:
    ChildOutcome run(const ChildRequest& req) override {
        Result<std::unique_ptr<ChildProcess>> child = ChildProcess::start(req);
        if (!child) {
            ChildOutcome outcome;
            outcome.start_error = child.error();
            return outcome;
        }
        return (*child)->finish();
    }
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ChildRequest& req) {
    Result<Prepared> prepared = prepare(req);
    if (!prepared) return std::move(prepared).take_error();
    Pipe out, err;
    for (Pipe* p : {&out, &err}) {
        if (Result<void> made = make_pipe(*p); !made) return std::move(made).take_error();
    }
    Result<pid_t> pid = spawn(*prepared, out.write.get(), err.write.get());
    if (!pid) return std::move(pid).take_error();
    std::unique_ptr<ChildProcess> child(new ChildProcess(*pid, out.read.release(), err.read.release(), req.time_limit));
    return child;
}

ChildProcess::ChildProcess(int pid, int out_fd, int err_fd, std::chrono::milliseconds limit)
    : m_pid(pid), m_fds{out_fd, err_fd}, m_limit(limit) {
    for (int fd : m_fds) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    for (int fd : m_fds) {
        if (fd >= 0) ::close(fd);
    }
    if (!m_reaped) {
        ::kill(-m_pid, SIGKILL);
        wait_for(m_pid);
    }
}

void ChildProcess::signal(int sig) {
    if (!m_reaped) ::kill(m_pid, sig);
}

bool ChildProcess::read_until(const std::function<bool(const std::string&, const std::string&)>& done,
                              std::chrono::milliseconds limit) {
    return pump([&] { return done(m_out, m_err); }, Clock::now() + limit);
}

bool ChildProcess::pump(const std::function<bool()>& done, Clock::time_point deadline) {
    std::string* sinks[2] = {&m_out, &m_err};
    char chunk[65536];
    for (;;) {
        if (done && done()) return true;
        if (m_fds[0] < 0 && m_fds[1] < 0) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fds[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};  // a negative fd is skipped
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 1 << 30)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (m_fds[i] < 0 || fds[i].revents == 0) continue;
            for (;;) {
                const ssize_t n = ::read(m_fds[i], chunk, sizeof chunk);
                if (n > 0) {
                    sinks[i]->append(chunk, static_cast<size_t>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                ::close(m_fds[i]);  // the end of the stream (or an error)
                m_fds[i] = -1;
                break;
            }
        }
    }
}

ChildOutcome ChildProcess::finish() {
    ChildOutcome outcome;
    const bool limited = m_limit.count() > 0;
    const auto no_deadline = Clock::time_point::max();
    bool timed_out = false;
    pump(nullptr, limited ? Clock::now() + m_limit : no_deadline);
    if (m_fds[0] >= 0 || m_fds[1] >= 0) {
        // The limit passed: end the whole group, then take what is still buffered.
        // Something that left the group may hold the streams open, so not for ever.
        ::kill(-m_pid, SIGKILL);
        timed_out = true;
        pump(nullptr, Clock::now() + kDrainAfterKill);
        for (int& fd : m_fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
    const int status = wait_for(m_pid);
    m_reaped = true;
    outcome.out = utf8_lossy(m_out);
    outcome.err = utf8_lossy(m_err);
    if (timed_out) {
        outcome.status = ChildOutcome::Status::TimedOut;
    } else if (WIFEXITED(status)) {
        outcome.status = ChildOutcome::Status::Exited;
        outcome.exit_code = WEXITSTATUS(status);
    } else {
        outcome.status = ChildOutcome::Status::Signalled;
        outcome.exit_code = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    return outcome;
}

ChildRunner& system_child_runner() {
    static SystemChildRunner runner;
    return runner;
}

Result<void> start_detached(const ChildRequest& req) {
    Result<Prepared> prepared = prepare(req);
    if (!prepared) return std::move(prepared).take_error();
    Pipe report;
    if (Result<void> made = make_pipe(report); !made) return made;

    // Two forks: the middle process ends at once, so the program is nobody's child
    // here and the system reaps it when it ends.
    const pid_t middle = ::fork();
    if (middle < 0) return error(os_error_text(errno));
    if (middle == 0) {
        const pid_t pid = ::_Fork();
        if (pid < 0) report_and_exit(report.write.get(), errno);
        if (pid == 0) exec_child(*prepared, -1, -1, report.write.get());
        ::_exit(0);
    }
    report.write.reset();
    const int start_err = read_start_report(report.read.get());
    wait_for(middle);
    if (start_err != 0) return error(os_error_text(start_err));
    return {};
}

std::string describe_outcome(const ChildOutcome& o, const ChildRequest& req) {
    switch (o.status) {
    case ChildOutcome::Status::Exited:
        return req.program + " exited with status " + std::to_string(o.exit_code);
    case ChildOutcome::Status::Signalled:
        return req.program + " was killed by signal " + std::to_string(o.exit_code);
    case ChildOutcome::Status::TimedOut:
        return req.program + " did not finish within " + std::to_string(req.time_limit.count()) + " ms";
    case ChildOutcome::Status::NotStarted:
        break;
    }
    return "cannot start " + req.program + ": " + o.start_error;
}

}  // namespace oq
