// Whether a vault is a git repository, and how its working tree and current branch
// stand. Neither ever fails: whatever goes wrong reads as "not a repository" or as a
// clean tree with nothing to compare against.
#pragma once

#include <cstdint>
#include <string>

#include "git/runner.h"

namespace oq {

struct GitStatus {
    bool dirty = false;          // changes in the tree or the index, untracked files included
    uint32_t ahead = 0;          // commits the upstream lacks
    uint32_t behind = 0;         // upstream commits the branch lacks
    bool has_upstream = false;   // the counts were read

    bool operator==(const GitStatus&) const = default;
};

// True when an entry ".git" (a folder, or the file of a linked worktree or submodule)
// exists directly inside `path`; links are followed. Any error gives false.
bool is_git_repo(const std::string& path);

// Two independent runs: `status --porcelain` for `dirty`, the left/right count
// against the upstream for the rest. The upstream is compared as last fetched.
GitStatus git_status(const std::string& path, const GitEnv& env = default_git_env());

// The counts from the output of `rev-list --left-right --count`: exactly two pieces
// give the counts (a piece breaking the number rule counts 0) and has_upstream;
// anything else gives zeros and no upstream.
void read_left_right(const std::string& output, GitStatus& status);

// {"dirty":…,"ahead":…,"behind":…,"has_upstream":…}
std::string git_status_json(const GitStatus& status);

}  // namespace oq
