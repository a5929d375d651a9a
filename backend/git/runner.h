// Runs `git` and `gh` and turns each run into its output or an error text, finds the
// GitHub CLI, and works out the machine's short name for the review branch.
//
// Every child gets no standard input, no controlling terminal, its own process group,
// GIT_TERMINAL_PROMPT=0 (and GH_PROMPT_DISABLED=1 for gh), and a time limit: short
// for local work, longer for network runs. A child past its limit is ended with its
// whole group and the run reports which program it was.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/process.h"
#include "git/programs.h"

namespace oq {

using namespace std::chrono_literals;

// status, add, commit, rev-list, rev-parse, gh --version, hostname
inline constexpr std::chrono::milliseconds kLocalTimeLimit = 60s;
// pull, push, gh pr list / create
inline constexpr std::chrono::milliseconds kNetworkTimeLimit = 120s;

// Where the GitHub CLI is looked for before the search path.
inline const std::vector<std::string> kGhLocations = {"/opt/homebrew/bin/gh", "/usr/local/bin/gh", "/usr/bin/gh"};

// What the git layer runs its children with. `default_git_env()` is the real one;
// tests make their own with a recording runner, other gh locations or short limits.
struct GitEnv {
    ChildRunner* runner = nullptr;
    std::vector<std::string> gh_locations = kGhLocations;
    std::chrono::milliseconds local_limit = kLocalTimeLimit;
    std::chrono::milliseconds network_limit = kNetworkTimeLimit;
};

// The system runner, the default limits, and the fixed gh locations — unless the
// environment variable ORVO_QUIRN_GH_LOCATIONS is set, whose ':'-separated entries
// replace them (empty: none). That variable exists for the end-to-end tests, so that
// they never depend on a gh installed on the machine.
const GitEnv& default_git_env();

struct RunOutcome {
    enum class Kind { Ok, Failed, TimedOut };
    Kind kind = Kind::Failed;
    // Ok: the child's standard output, untrimmed. Failed: the trimmed standard error,
    // or "git not available: …" / "gh not available: …". TimedOut: "<what> did not
    // finish within N seconds and was stopped".
    std::string text;

    bool ok() const { return kind == Kind::Ok; }
    bool timed_out() const { return kind == Kind::TimedOut; }
};

// git -C <path> <args>, through the search path.
RunOutcome run_git(const std::string& path, const Invocation& inv, const GitEnv& env = default_git_env());
// <program> <args> in the folder <path>.
RunOutcome run_gh(const std::string& program, const std::string& path, const Invocation& inv,
                  const GitEnv& env = default_git_env());

// The first gh location that exists, else "gh" when `gh --version` runs on the search
// path, else none.
std::optional<std::string> find_gh(const GitEnv& env = default_git_env());

// `hostname -s` reduced to lower-case ASCII letters, digits and single inner hyphens;
// "desktop" when nothing is left.
std::string sanitized_hostname(const GitEnv& env = default_git_env());
// The pure part: the raw output of `hostname -s` to the branch-safe name.
std::string sanitize_hostname(const std::string& raw);

// `s` without Unicode white space at either end.
std::string trim_white_space(const std::string& s);
// The pieces of `s` between runs of Unicode white space, empty pieces dropped.
std::vector<std::string> split_white_space(const std::string& s);

// The number rule of git's counts: an optional "+", then decimal digits whose value
// fits 32 bits unsigned; none otherwise.
std::optional<uint32_t> parse_count(const std::string& piece);

// "120 seconds", "250 ms".
std::string describe_limit(std::chrono::milliseconds limit);

}  // namespace oq
