// Real repositories for the git tests: a bare "origin", a clone whose "main" tracks
// it, a folder of stub programs put first on PATH, and a runner that records every
// child it starts while really starting it. Test code only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/process.h"
#include "common/testing/test_support.h"
#include "git/runner.h"
#include "git/status.h"
#include "git/sync.h"

namespace oq {
// Readable failures for the records the tests compare.
inline void PrintTo(const GitStatus& s, std::ostream* os) {
    *os << "{dirty " << s.dirty << ", ahead " << s.ahead << ", behind " << s.behind << ", upstream " << s.has_upstream << "}";
}
inline void PrintTo(const SyncResult& r, std::ostream* os) {
    *os << "{committed " << r.committed << ", pushed " << r.pushed << ", \"" << r.message << "\"}";
}
}  // namespace oq

namespace oq::testing {

// Starts real children and remembers the requests.
class SpyRunner final : public ChildRunner {
public:
    ChildOutcome run(const ChildRequest& request) override {
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        return system_child_runner().run(request);
    }
    std::vector<ChildRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // "git status", "gh pr", "hostname -s": program base name and first argument after -C.
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const auto& r : requests()) {
            std::string name = r.program.substr(r.program.rfind('/') + 1);
            size_t first = name == "git" ? 2 : 0;
            out.push_back(r.args.size() > first ? name + " " + r.args[first] : name);
        }
        return out;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_requests.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<ChildRequest> m_requests;
};

// Runs git for the test's own set-up and checks; throws when it fails.
inline std::string git_in(const std::string& dir, std::vector<std::string> args) {
    ChildRequest req{"git", {"-C", dir}, {}, {}, std::chrono::seconds(30)};
    req.args.insert(req.args.end(), args.begin(), args.end());
    ChildOutcome o = system_child_runner().run(req);
    if (!o.succeeded()) {
        std::string all;
        for (const auto& a : args) all += " " + a;
        throw std::runtime_error("git" + all + " failed in " + dir + ": " + o.err + o.start_error);
    }
    return o.out;
}

inline std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

inline void write_program(const std::string& path, const std::string& script) {
    write_file(path, script);
    ::chmod(path.c_str(), 0755);
}

// origin.git (bare, branch main), clone/ with one note on main tracking origin/main,
// bin/ first on PATH (restored afterwards), and a quiet git identity for everyone.
class GitSandbox {
public:
    GitSandbox() {
        m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        // No user or system git configuration leaks in; commits get a fixed identity.
        write_file(m_dir / "gitconfig",
                   "[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n"
                   "[advice]\n\tdetachedHead = false\n");
        ::setenv("GIT_CONFIG_GLOBAL", (m_dir / "gitconfig").c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::mkdir((m_dir / "bin").c_str(), 0755);
        ::setenv("PATH", (bin() + ":" + m_old_path).c_str(), 1);

        git_in(m_dir.path(), {"init", "-q", "--bare", "-b", "main", origin()});
        git_in(m_dir.path(), {"clone", "-q", origin(), clone()});
        write_file(clone() + "/Home.md", "# Home\n\nWelcome.\n");
        git_in(clone(), {"add", "-A"});
        git_in(clone(), {"commit", "-q", "-m", "Start"});
        git_in(clone(), {"push", "-q", "-u", "origin", "main"});
    }
    ~GitSandbox() {
        ::setenv("PATH", m_old_path.c_str(), 1);
        ::unsetenv("GIT_CONFIG_GLOBAL");
        ::unsetenv("GIT_CONFIG_NOSYSTEM");
    }

    std::string root() const { return m_dir.path(); }
    std::string origin() const { return m_dir / "origin.git"; }
    std::string clone() const { return m_dir / "clone"; }
    std::string bin() const { return m_dir / "bin"; }
    std::string path(const std::string& rel) const { return m_dir / rel; }

    // A second clone (a colleague) that pushes a commit to origin/main.
    void colleague_pushes(const std::string& rel, const std::string& content, const std::string& message) {
        const std::string other = m_dir / ("colleague-" + std::to_string(m_colleagues++));
        git_in(m_dir.path(), {"clone", "-q", origin(), other});
        write_file(other + "/" + rel, content);
        git_in(other, {"add", "-A"});
        git_in(other, {"commit", "-q", "-m", message});
        git_in(other, {"push", "-q", "origin", "main"});
    }

    void commit_in_clone(const std::string& rel, const std::string& content, const std::string& message) {
        write_file(clone() + "/" + rel, content);
        git_in(clone(), {"add", "-A"});
        git_in(clone(), {"commit", "-q", "-m", message});
    }

    // A `hostname` on PATH that prints `name` (and exits with `code`).
    void stub_hostname(const std::string& name, int code = 0) {
        write_program(bin() + "/hostname",
                      "#!/bin/sh\nprintf '%s\\n' '" + name + "'\nexit " + std::to_string(code) + "\n");
    }

    // A `gh` at `where` that logs each call (one argument a line, then "--") and
    // answers `pr list` with `list_out`, `pr create` with `create_out` or, when
    // `create_err` is given, fails with that on standard error.
    void stub_gh(const std::string& where, const std::string& list_out, const std::string& create_out,
                 const std::string& create_err = "") {
        const std::string log = gh_log_path();
        std::string s = "#!/bin/sh\n";
        s += "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done; echo -- >> '" + log + "'\n";
        s += "case \"$1 $2\" in\n";
        s += "  '--version ') echo 'gh version 2.0.0'; exit 0 ;;\n";
        s += "  'pr list') printf '%s' '" + list_out + "'; exit 0 ;;\n";
        if (create_err.empty())
            s += "  'pr create') printf '%s\\n' '" + create_out + "'; exit 0 ;;\n";
        else
            s += "  'pr create') printf '%s\\n' '" + create_err + "' >&2; exit 1 ;;\n";
        s += "esac\nexit 2\n";
        write_program(where, s);
    }
    std::string gh_log_path() const { return m_dir / "gh.log"; }
    // The logged gh calls, each as its argument list.
    std::vector<std::vector<std::string>> gh_calls() const {
        std::vector<std::vector<std::string>> calls;
        if (::access(gh_log_path().c_str(), F_OK) != 0) return calls;
        std::vector<std::string> current;
        std::string text = file_bytes(gh_log_path());
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            std::string line = text.substr(start, nl - start);
            start = nl + 1;
            if (line == "--") {
                calls.push_back(current);
                current.clear();
            } else {
                current.push_back(line);
            }
        }
        return calls;
    }

private:
    TempDir m_dir;
    std::string m_old_path;
    int m_colleagues = 0;
};

}  // namespace oq::testing
