/*
 * Asks git about a folder through run_git and folds the answers into a GitStatus, so a failed run
 * shows up as default values and not as an error. git_status settles `dirty` itself and leaves the
 * other three fields to read_left_right.
 */
#include "git/status.h"

#include <sys/stat.h>

namespace oq {

bool is_git_repo(const std::string& path) {
    // c_str() ends at the first NUL, so without this check stat would be asked about a shorter
    // path than the caller gave.
    if (path.find('\0') != std::string::npos) return false;
    struct stat st;
    return ::stat((path + "/.git").c_str(), &st) == 0;
}

GitStatus git_status(const std::string& path, const GitEnv& env) {
    GitStatus status;
    const RunOutcome porcelain = run_git(path, git_args::status_porcelain(), env);
    status.dirty = porcelain.ok() && !trim_white_space(porcelain.text).empty();
    const RunOutcome counts = run_git(path, git_args::rev_list_left_right(), env);
    if (counts.ok()) read_left_right(counts.text, status);
    return status;
}

void read_left_right(const std::string& output, GitStatus& status) {
    const auto pieces = split_white_space(output);
    if (pieces.size() != 2) {
        status.ahead = status.behind = 0;
        status.has_upstream = false;
        return;
    }
    status.ahead = parse_count(pieces[0]).value_or(0);
    status.behind = parse_count(pieces[1]).value_or(0);
    status.has_upstream = true;
}

std::string git_status_json(const GitStatus& s) {
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return std::string("{\"dirty\":") + flag(s.dirty) + ",\"ahead\":" + std::to_string(s.ahead) +
           ",\"behind\":" + std::to_string(s.behind) + ",\"has_upstream\":" + flag(s.has_upstream) + "}";
}

}  // namespace oq
