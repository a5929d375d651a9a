// Every run of `git`, `gh` and `hostname` the backend makes, one function each, so
// that the argument lists the sync and the status rely on are written down once.
//
// An invocation carries its arguments, which time limit applies (local work or a
// network round trip) and a short name for it that an error can show ("git push").
#pragma once

#include <string>
#include <vector>

namespace oq {

enum class TimeLimitKind { Local, Network };

struct Invocation {
    std::vector<std::string> args;
    TimeLimitKind limit = TimeLimitKind::Local;
    std::string what;  // "git push", "gh pr create": names the run in a time-out text
};

// git, always run as `git -C <vault> <args>`.
namespace git_args {
Invocation status_porcelain();       // status --porcelain, the app's temporary files excluded
Invocation rev_list_left_right();    // rev-list --left-right --count HEAD...@{u}
Invocation add_all();                // add -A, the app's temporary files excluded
Invocation commit(const std::string& message);  // commit -m <message>
Invocation pull_rebase();            // pull --rebase --autostash
Invocation rev_list_ahead();         // rev-list --count @{u}..HEAD
Invocation push_review_branch(const std::string& branch);  // push --force origin HEAD:refs/heads/<branch>
Invocation rebase_state_paths();     // rev-parse --git-path rebase-merge --git-path rebase-apply
Invocation rebase_abort();           // rebase --abort
}  // namespace git_args

// gh, run with the vault as its working directory.
namespace gh_args {
Invocation version();                // --version
Invocation pr_list_open(const std::string& branch);
Invocation pr_create(const std::string& branch, const std::string& title, const std::string& body);
}  // namespace gh_args

// hostname -s
Invocation hostname_short();

}  // namespace oq
