// The pure readers of git, gh and hostname output, each fed the whole input as a
// child's output: white-space trimming and splitting, the count rule and the
// left/right counts of `rev-list`, the pull request number from `gh pr create`, and
// the branch-safe host name.
//
// Invariants: nothing throws; results are well-formed UTF-8; trimming and splitting
// agree with each other and are stable when applied again; a count is exactly the
// decimal value of an optionally "+"-signed run of digits that fits 32 bits; the
// left/right counts come from exactly two pieces or are zero without an upstream;
// a host name is non-empty lower-case ASCII letters, digits and single inner hyphens;
// the JSON replies built from these parse back to the same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "fuzz_support.h"
#include "git/status.h"
#include "git/sync.h"

using namespace oq;
using nlohmann::json;

namespace {

// The count rule, written independently: "+"? digit+, value at most 2^32 - 1.
std::optional<uint32_t> expected_count(const std::string& piece) {
    size_t i = piece.starts_with("+") ? 1 : 0;
    if (i == piece.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < piece.size(); ++i) {
        if (piece[i] < '0' || piece[i] > '9') return std::nullopt;
        value = value * 10 + (piece[i] - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

bool is_host_name(const std::string& h) {
    if (h.empty() || h.front() == '-' || h.back() == '-' || h.find("--") != std::string::npos) return false;
    for (char c : h)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string out(reinterpret_cast<const char*>(data), size);

    const std::string trimmed = fuzz::no_throw("trim_white_space", [&] { return trim_white_space(out); });
    FUZZ_CHECK(utf8_valid(trimmed));
    FUZZ_CHECK(trim_white_space(trimmed) == trimmed);

    const auto pieces = fuzz::no_throw("split_white_space", [&] { return split_white_space(out); });
    std::string joined;
    for (const std::string& p : pieces) {
        FUZZ_CHECK(!p.empty() && utf8_valid(p));
        FUZZ_CHECK(split_white_space(p) == std::vector<std::string>{p});
        joined += (joined.empty() ? "" : " ") + p;
    }
    FUZZ_CHECK(split_white_space(joined) == pieces);
    FUZZ_CHECK(pieces.empty() == trimmed.empty());  // an all-blank output is a clean tree
    if (!pieces.empty()) FUZZ_CHECK(trimmed.starts_with(pieces.front()) && trimmed.ends_with(pieces.back()));

    for (const std::string& piece : {out, trimmed}) FUZZ_CHECK(parse_count(piece) == expected_count(piece));

    GitStatus status{true, 7, 9, true};
    fuzz::no_throw("read_left_right", [&] { read_left_right(out, status); return 0; });
    if (pieces.size() == 2) {
        FUZZ_CHECK(status.has_upstream);
        FUZZ_CHECK(status.ahead == expected_count(pieces[0]).value_or(0));
        FUZZ_CHECK(status.behind == expected_count(pieces[1]).value_or(0));
    } else {
        FUZZ_CHECK(!status.has_upstream && status.ahead == 0 && status.behind == 0);
    }
    const json status_json = json::parse(git_status_json(status));
    FUZZ_CHECK(status_json.at("ahead").get<uint64_t>() == status.ahead);
    FUZZ_CHECK(status_json.at("behind").get<uint64_t>() == status.behind);
    FUZZ_CHECK(status_json.at("dirty") == status.dirty && status_json.at("has_upstream") == status.has_upstream);

    const std::string number = fuzz::no_throw("pr_number_from_url", [&] { return pr_number_from_url(out); });
    FUZZ_CHECK(utf8_valid(number) && number.find('/') == std::string::npos);
    FUZZ_CHECK(trimmed.ends_with(number));
    const SyncResult proposed{false, true, proposed_message(number)};
    const json sync_json = json::parse(sync_result_json(proposed));
    FUZZ_CHECK(sync_json.at("message").get<std::string>() == proposed.message);

    const std::string host = fuzz::no_throw("sanitize_hostname", [&] { return sanitize_hostname(out); });
    FUZZ_CHECK(is_host_name(host));
    FUZZ_CHECK(sanitize_hostname(host) == host);
    FUZZ_CHECK(review_branch(host) == "desktop-sync-" + host);
    return 0;
}
