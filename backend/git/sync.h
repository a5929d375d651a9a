// The sync: commits the vault's changes and, when asked to publish, proposes them for
// review — rebase onto the upstream, force-push to this machine's own branch
// "desktop-sync-<host>", and make sure one open pull request from it into "main"
// exists. Nothing is ever pushed to the shared branch itself.
#pragma once

#include <string>

#include "common/result.h"
#include "git/runner.h"

namespace oq {

struct SyncResult {
    bool committed = false;  // the tree had changes and this sync committed them
    bool pushed = false;     // the review branch was pushed and an open proposal exists
    std::string message;     // one of the fixed messages below

    bool operator==(const SyncResult&) const = default;
};

inline constexpr const char* kNothingToCommit = "Nothing to commit";
inline constexpr const char* kCommittedLocally = "Committed locally";
inline constexpr const char* kNothingToPropose = "Up to date \u2014 nothing to propose";
inline constexpr const char* kPrBody =
    "Automated review PR from the Orvo Quirn desktop app. Merge to publish these edits; close to reject "
    "them. The branch is force-updated on every sync from this machine until merged.";

std::string review_branch(const std::string& host);  // "desktop-sync-" + host
std::string pr_title(const std::string& host);       // "Desktop edits — " + host
std::string proposed_message(const std::string& number);  // "Proposed for review (PR #N)"
std::string gh_missing_error(const std::string& branch);
std::string pr_create_error(const std::string& branch, const std::string& error);
// The pull request's number from `gh pr create`'s output: the part after the last "/"
// of the trimmed text (the whole text without one).
std::string pr_number_from_url(const std::string& output);

// The whole sequence; an error text when a step that must succeed failed or a child
// had to be stopped at its time limit (the text names the step).
Result<SyncResult> git_sync(const std::string& path, const std::string& message, bool push,
                            const GitEnv& env = default_git_env());

// {"committed":…,"pushed":…,"message":…}
std::string sync_result_json(const SyncResult& result);

}  // namespace oq
