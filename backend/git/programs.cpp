#include "git/programs.h"

namespace oq {

namespace {

Invocation local(std::vector<std::string> args, std::string what) {
    return Invocation{std::move(args), TimeLimitKind::Local, std::move(what)};
}

Invocation network(std::vector<std::string> args, std::string what) {
    return Invocation{std::move(args), TimeLimitKind::Network, std::move(what)};
}

}  // namespace

namespace git_args {

namespace {
// The atomic writer's temporary files (".<name>.oq-tmp-<pid>-<n>-<tick>") are the app's
// own debris: never a change to show or to commit. The clean-up before a sync removes
// old ones; one written in the last seconds (another instance may be saving) stays.
const char* const kNotTempFiles = ":(exclude,glob)**/.*.oq-tmp-*";
}  // namespace

Invocation status_porcelain() { return local({"status", "--porcelain", "--", ".", kNotTempFiles}, "git status"); }

Invocation rev_list_left_right() {
    return local({"rev-list", "--left-right", "--count", "HEAD...@{u}"}, "git rev-list");
}

Invocation add_all() { return local({"add", "-A", "--", ".", kNotTempFiles}, "git add"); }

Invocation commit(const std::string& message) { return local({"commit", "-m", message}, "git commit"); }

Invocation pull_rebase() { return network({"pull", "--rebase", "--autostash"}, "git pull"); }

Invocation rev_list_ahead() { return local({"rev-list", "--count", "@{u}..HEAD"}, "git rev-list"); }

Invocation push_review_branch(const std::string& branch) {
    return network({"push", "--force", "origin", "HEAD:refs/heads/" + branch}, "git push");
}

Invocation rebase_state_paths() {
    return local({"rev-parse", "--git-path", "rebase-merge", "--git-path", "rebase-apply"}, "git rev-parse");
}

Invocation rebase_abort() { return local({"rebase", "--abort"}, "git rebase --abort"); }

}  // namespace git_args

namespace gh_args {

Invocation version() { return local({"--version"}, "gh --version"); }

Invocation pr_list_open(const std::string& branch) {
    return network({"pr", "list", "--head", branch, "--state", "open", "--json", "number", "--jq", ".[0].number"},
                   "gh pr list");
}

Invocation pr_create(const std::string& branch, const std::string& title, const std::string& body) {
    return network({"pr", "create", "--base", "main", "--head", branch, "--title", title, "--body", body},
                   "gh pr create");
}

}  // namespace gh_args

Invocation hostname_short() { return local({"-s"}, "hostname"); }

}  // namespace oq
