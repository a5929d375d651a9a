// The status and the sync driven end to end by scripted children: every run of git,
// gh or hostname takes its outcome (exit code, time-out, failure to start) and its
// output from the input, as the real runner would report them.
//
// Invariants: nothing throws; the status's counts are zero without an upstream; the
// sync runs a bounded number of children, only local git work when not publishing,
// every child under its time limit; a push only ever goes to this machine's review
// branch "desktop-sync-<host>" with a branch-safe host; a success carries one of the
// fixed messages (or the proposal with its number) and reports a push only after one
// ran; the JSON replies parse back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "fuzz_support.h"
#include "git/status.h"
#include "git/sync.h"

using namespace oq;
using nlohmann::json;

namespace {

class ScriptedRunner final : public ChildRunner {
public:
    explicit ScriptedRunner(FuzzedDataProvider& input) : m_input(input) {}

    ChildOutcome run(const ChildRequest& request) override {
        requests.push_back(request);
        ChildOutcome out;
        switch (m_input.ConsumeIntegralInRange<int>(0, 5)) {
            case 0: out.status = ChildOutcome::Status::NotStarted; break;
            case 1: out.status = ChildOutcome::Status::TimedOut; break;
            case 2: out.status = ChildOutcome::Status::Signalled; break;
            case 3: out.status = ChildOutcome::Status::Exited; out.exit_code = 1; break;
            default: out.status = ChildOutcome::Status::Exited; out.exit_code = 0; break;
        }
        // The real runner hands over well-formed UTF-8.
        out.out = utf8_lossy(m_input.ConsumeRandomLengthString(512));
        out.err = utf8_lossy(m_input.ConsumeRandomLengthString(128));
        if (out.status == ChildOutcome::Status::NotStarted) out.start_error = "No such file or directory (os error 2)";
        return out;
    }

    std::vector<ChildRequest> requests;

private:
    FuzzedDataProvider& m_input;
};

bool is_host_name(const std::string& h) {
    if (h.empty() || h.front() == '-' || h.back() == '-' || h.find("--") != std::string::npos) return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool is_git(const ChildRequest& r, const char* sub) {
    return r.program == "git" && r.args.size() > 2 && r.args[0] == "-C" && r.args[2] == sub;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool push = input.ConsumeBool();
    const std::string vault = fuzz::temp_root();
    ScriptedRunner runner(input);
    GitEnv env;
    env.runner = &runner;
    env.gh_locations = {vault + "/no-gh-here"};

    const GitStatus status = fuzz::no_throw("git_status", [&] { return git_status(vault, env); });
    FUZZ_CHECK(runner.requests.size() == 2);
    if (!status.has_upstream) FUZZ_CHECK(status.ahead == 0 && status.behind == 0);
    const json status_json = json::parse(git_status_json(status));
    FUZZ_CHECK(status_json.at("ahead") == status.ahead && status_json.at("behind") == status.behind);
    runner.requests.clear();

    const Result<SyncResult> synced =
        fuzz::no_throw("git_sync", [&] { return git_sync(vault, "Sync from the fuzzer", push, env); });

    FUZZ_CHECK(runner.requests.size() <= 14);
    bool pushed = false;
    for (const ChildRequest& r : runner.requests) {
        FUZZ_CHECK(r.time_limit == env.local_limit || r.time_limit == env.network_limit);
        if (!push) FUZZ_CHECK(r.program == "git" && r.time_limit == env.local_limit);
        if (is_git(r, "push")) {
            pushed = true;
            const std::string& refspec = r.args.back();
            const std::string prefix = "HEAD:refs/heads/desktop-sync-";
            FUZZ_CHECK(refspec.starts_with(prefix) && is_host_name(refspec.substr(prefix.size())));
        }
    }
    if (!synced) return 0;
    const std::string& message = synced->message;
    if (!push) FUZZ_CHECK(!synced->pushed && (message == kNothingToCommit || message == kCommittedLocally));
    if (synced->pushed) FUZZ_CHECK(pushed && message.starts_with("Proposed for review (PR #"));
    else FUZZ_CHECK(message == kNothingToCommit || message == kCommittedLocally || message == kNothingToPropose);
    const json sync_json = json::parse(sync_result_json(*synced));
    FUZZ_CHECK(sync_json.at("message").get<std::string>() == message);
    FUZZ_CHECK(sync_json.at("committed") == synced->committed && sync_json.at("pushed") == synced->pushed);
    return 0;
}
