#include "git/sync.h"

#include <sys/stat.h>

#include "common/json_text.h"
#include "common/temp_files.h"

namespace oq {

namespace {

Error stopped(const char* step, const RunOutcome& run) {
    return error(std::string("Sync stopped at the ") + step + " step: " + run.text);
}

bool exists_in(const std::string& base, const std::string& p) {
    const std::string full = !p.empty() && p[0] == '/' ? p : base + "/" + p;
    struct stat st;
    return ::stat(full.c_str(), &st) == 0;
}

// Whether git is in the middle of a rebase in this repository (either back end).
bool rebase_in_progress(const std::string& path, const GitEnv& env) {
    const RunOutcome where = run_git(path, git_args::rebase_state_paths(), env);
    if (!where.ok()) return false;
    for (const auto& p : split_white_space(where.text))
        if (exists_in(path, p)) return true;
    return false;
}

}  // namespace

std::string review_branch(const std::string& host) { return "desktop-sync-" + host; }

std::string pr_title(const std::string& host) { return "Desktop edits \u2014 " + host; }

std::string proposed_message(const std::string& number) { return "Proposed for review (PR #" + number + ")"; }

std::string gh_missing_error(const std::string& branch) {
    return "Edits pushed to branch '" + branch +
           "' but the GitHub CLI (gh) is missing, so no review PR was opened. Install it (brew install gh; gh "
           "auth login) or open the PR manually on GitHub.";
}

std::string pr_create_error(const std::string& branch, const std::string& error) {
    return "Edits pushed to '" + branch + "' but opening the review PR failed: " + error;
}

std::string pr_number_from_url(const std::string& output) {
    const std::string text = trim_white_space(output);
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

Result<SyncResult> git_sync(const std::string& path, const std::string& message, bool push, const GitEnv& env) {
    // A save cut short by a crash leaves its temporary file beside the note; it is the
    // app's own debris and must not be committed.
    remove_leftover_temp_files(path);

    // 1. Is there anything to commit? A failed status counts as clean.
    const RunOutcome status = run_git(path, git_args::status_porcelain(), env);
    if (status.timed_out()) return stopped("status", status);
    const bool dirty = status.ok() && !trim_white_space(status.text).empty();

    // 2. Commit everything.
    if (dirty) {
        for (const Invocation& inv : {git_args::add_all(), git_args::commit(message)}) {
            const RunOutcome run = run_git(path, inv, env);
            if (run.timed_out()) return stopped(inv.args[0] == "add" ? "add" : "commit", run);
            if (!run.ok()) return error(run.text);
        }
    }

    // 3. Commit only.
    if (!push) return SyncResult{dirty, false, dirty ? kCommittedLocally : kNothingToCommit};

    // 4. Replay the local commits on the upstream. A failed pull does not stop the
    // sync, but one that stopped on a conflict leaves the repository in the middle of
    // a rebase (detached head, conflict markers in the notes); that rebase is undone,
    // restoring the branch and any stashed changes, and the conflict is settled in the
    // review instead. A rebase the user had started beforehand is left alone.
    const bool rebase_before = rebase_in_progress(path, env);
    const RunOutcome pull = run_git(path, git_args::pull_rebase(), env);
    if (!pull.ok() && !rebase_before && rebase_in_progress(path, env)) {
        const RunOutcome abort = run_git(path, git_args::rebase_abort(), env);
        if (!abort.ok())
            return error("Sync stopped at the pull step: the pull left a rebase in progress that could not be undone: " +
                         abort.text);
    }
    if (pull.timed_out()) return stopped("pull", pull);

    // 5. Anything to propose?
    const RunOutcome count = run_git(path, git_args::rev_list_ahead(), env);
    if (count.timed_out()) return stopped("count", count);
    const auto ahead = count.ok() ? parse_count(trim_white_space(count.text)) : std::nullopt;
    if (!ahead || *ahead == 0) return SyncResult{dirty, false, kNothingToPropose};

    // 6. This machine's review branch now equals the local commit.
    const std::string branch = review_branch(sanitized_hostname(env));
    const RunOutcome pushed = run_git(path, git_args::push_review_branch(branch), env);
    if (pushed.timed_out()) return stopped("push", pushed);
    if (!pushed.ok()) return error(pushed.text);

    // 7. The GitHub CLI.
    const auto gh = find_gh(env);
    if (!gh) return error(gh_missing_error(branch));

    // 8. An open proposal from the branch already?
    const RunOutcome list = run_gh(*gh, path, gh_args::pr_list_open(branch), env);
    if (list.timed_out()) return error(pr_create_error(branch, list.text));
    const std::string open_number = list.ok() ? trim_white_space(list.text) : std::string();
    if (!open_number.empty()) return SyncResult{dirty, true, proposed_message(open_number)};

    // 9.–11. Open one.
    const std::string title = pr_title(sanitized_hostname(env));
    const RunOutcome created = run_gh(*gh, path, gh_args::pr_create(branch, title, kPrBody), env);
    if (!created.ok()) return error(pr_create_error(branch, created.text));
    return SyncResult{dirty, true, proposed_message(pr_number_from_url(created.text))};
}

std::string sync_result_json(const SyncResult& r) {
    std::string out = std::string("{\"committed\":") + (r.committed ? "true" : "false") +
                      ",\"pushed\":" + (r.pushed ? "true" : "false") + ",\"message\":";
    append_json_string(out, r.message);
    return out + "}";
}

}  // namespace oq
