/*
 * Builds a child request from an invocation, runs it through the environment's runner and folds
 * the result into a RunOutcome. run_git and run_gh differ in how they pass the folder and in the
 * prompts they turn off; both take their limit from limit_of and hand the result to outcome_of.
 * find_gh and sanitized_hostname use the runner directly, since they need only success or raw
 * output. The text helpers work on whole code points, so they make their input well-formed UTF-8
 * before decoding it.
 */
#include "git/runner.h"

#include <sys/stat.h>

#include <cstdlib>

#include "common/text.h"

namespace oq {

namespace {

// Decodes the code point at `s[i]` of well-formed UTF-8 and advances `i`.
char32_t next_code_point(const std::string& s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        i += 1;
        return b;
    }
    // The lead byte gives the length, and the shifted mask keeps its payload bits. For E2 84 AA
    // the length is 3 and the value goes from 0x2 to 0x84 to 0x212A, the Kelvin sign.
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = b & (0x7F >> len);
    // The size check stops a sequence that is cut short from reading past the end, but i still
    // moves by the full length, so callers must pass well-formed text.
    for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// Takes a code point, not a byte: 0xA0 alone is a no-break space, yet it is also the second byte
// of "à" (C3 A0).
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool exists(const std::string& path) {
    struct stat st;
    // stat would stop at a NUL and test a shorter path, so such a path counts as absent. stat
    // follows links, so a dangling link is absent too.
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

std::chrono::milliseconds limit_of(const Invocation& inv, const GitEnv& env) {
    return inv.limit == TimeLimitKind::Network ? env.network_limit : env.local_limit;
}

// The limit is the one put in the request, so the time-out text names the time that really
// applied.
RunOutcome outcome_of(const ChildOutcome& child, const char* not_available, const Invocation& inv,
                      std::chrono::milliseconds limit) {
    switch (child.status) {
        case ChildOutcome::Status::NotStarted:
            return {RunOutcome::Kind::Failed, not_available + child.start_error};
        case ChildOutcome::Status::TimedOut:
            return {RunOutcome::Kind::TimedOut,
                    inv.what + " did not finish within " + describe_limit(limit) + " and was stopped"};
        case ChildOutcome::Status::Exited:
            // Only exit code 0 yields standard output. Another code ends like a signal: the output
            // is dropped and the trimmed standard error, possibly empty, becomes the text.
            if (child.exit_code == 0) return {RunOutcome::Kind::Ok, child.out};
            [[fallthrough]];
        case ChildOutcome::Status::Signalled:
            break;
    }
    return {RunOutcome::Kind::Failed, trim_white_space(child.err)};
}

// The runner is borrowed: a GitEnv does not own it, so it must outlive the calls made with that
// environment.
ChildRunner& runner_of(const GitEnv& env) { return env.runner ? *env.runner : system_child_runner(); }

const std::pair<std::string, std::string> kNoGitPrompt{"GIT_TERMINAL_PROMPT", "0"};
const std::pair<std::string, std::string> kNoGhPrompt{"GH_PROMPT_DISABLED", "1"};

}  // namespace

const GitEnv& default_git_env() {
    // Built on the first call and kept, so a later change to the variable has no effect in this
    // process.
    static const GitEnv env = [] {
        GitEnv e;
        if (const char* list = std::getenv("ORVO_QUIRN_GH_LOCATIONS")) {
            e.gh_locations.clear();
            std::string all = list;
            size_t start = 0;
            // Each pass takes the text up to the next colon or the end. "/a/gh::/b/gh" gives two
            // entries, because the empty piece between the colons has colon equal to start.
            while (start <= all.size()) {
                size_t colon = all.find(':', start);
                if (colon == std::string::npos) colon = all.size();
                if (colon > start) e.gh_locations.push_back(all.substr(start, colon - start));
                start = colon + 1;
            }
        }
        return e;
    }();
    return env;
}

RunOutcome run_git(const std::string& path, const Invocation& inv, const GitEnv& env) {
    ChildRequest req;
    req.program = "git";
    // -C is an option of git itself and has to stand before the subcommand.
    req.args = {"-C", path};
    req.args.insert(req.args.end(), inv.args.begin(), inv.args.end());
    req.env_add = {kNoGitPrompt};
    req.time_limit = limit_of(inv, env);
    return outcome_of(runner_of(env).run(req), "git not available: ", inv, req.time_limit);
}

RunOutcome run_gh(const std::string& program, const std::string& path, const Invocation& inv, const GitEnv& env) {
    ChildRequest req;
    req.program = program;
    req.args = inv.args;
    req.cwd = path;
    // git's prompt is turned off here as well, because gh can start git itself.
    req.env_add = {kNoGitPrompt, kNoGhPrompt};
    req.time_limit = limit_of(inv, env);
    return outcome_of(runner_of(env).run(req), "gh not available: ", inv, req.time_limit);
}

std::optional<std::string> find_gh(const GitEnv& env) {
    // The first existing entry wins without being run, so one that cannot work shows up only as a
    // failure of a later run_gh.
    for (const auto& location : env.gh_locations)
        if (exists(location)) return location;
    ChildRequest req;
    req.program = "gh";
    req.args = gh_args::version().args;
    req.env_add = {kNoGitPrompt, kNoGhPrompt};
    req.time_limit = env.local_limit;
    // A run that fails, times out or cannot start means there is no gh. The bare name is returned,
    // so later runs search PATH again.
    if (runner_of(env).run(req).succeeded()) return std::string("gh");
    return std::nullopt;
}

std::string sanitized_hostname(const GitEnv& env) {
    ChildRequest req;
    req.program = "hostname";
    req.args = hostname_short().args;
    req.time_limit = env.local_limit;
    const ChildOutcome child = runner_of(env).run(req);
    // The exit code does not matter: whatever the program printed is the name.
    return sanitize_hostname(child.status == ChildOutcome::Status::NotStarted ? std::string() : child.out);
}

std::string sanitize_hostname(const std::string& raw) {
    // Lower-cased before the filter, so that a letter whose lower-case form is ASCII
    // (the Kelvin sign, say) survives as that letter.
    const std::string name = unicode_lower(trim_white_space(utf8_lossy(raw)));
    std::string out;
    // A run of other characters becomes one hyphen: "build_box (2)" turns into "build-box-2-", and
    // the cut below removes the last hyphen.
    for (size_t i = 0; i < name.size();) {
        const char32_t c = next_code_point(name, i);
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (keep)
            out += static_cast<char>(c);
        else if (out.empty() || out.back() != '-')
            out += '-';
    }
    const size_t first = out.find_first_not_of('-');
    if (first == std::string::npos) return "desktop";
    const size_t last = out.find_last_not_of('-');
    return out.substr(first, last - first + 1);
}

std::string trim_white_space(const std::string& s) {
    const std::string text = utf8_valid(s) ? s : utf8_lossy(s);
    size_t begin = 0, end = text.size();
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        if (!is_white_space(next_code_point(text, i))) {
            begin = at;
            break;
        }
        begin = i;
    }
    // From the back: find the last code point that is not white space.
    size_t last_end = begin;
    // Scans forward because code points are decoded from their lead byte. last_end moves past each
    // one that is not white space, so "x \n" leaves it at 1.
    for (size_t i = begin; i < text.size();) {
        if (!is_white_space(next_code_point(text, i))) last_end = i;
    }
    end = last_end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> split_white_space(const std::string& s) {
    const std::string text = utf8_valid(s) ? s : utf8_lossy(s);
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        if (is_white_space(next_code_point(text, i))) {
            // Two neighbouring white-space characters leave at equal to start, so no empty piece
            // is added.
            if (at > start) pieces.push_back(text.substr(start, at - start));
            start = i;
        }
    }
    if (text.size() > start) pieces.push_back(text.substr(start));
    return pieces;
}

std::optional<uint32_t> parse_count(const std::string& piece) {
    size_t i = 0;
    if (i < piece.size() && piece[i] == '+') ++i;
    if (i == piece.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the value is below 2^32 before the next multiplication and
        // cannot overflow 64 bits, however long the piece is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::string describe_limit(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    // Whole seconds read as seconds, so 120000 gives "120 seconds"; 1500 stays "1500 ms".
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " ms";
}

}  // namespace oq
