/*
 * Exercises BackendHost and its path and listing helpers, with streams going through the
 * BackendPort interface. Replies and stream pieces arrive on other threads, so callbacks gather
 * them in locals, and a promise set by `end` tells the test when they are complete. Expected
 * stream text is built by hand or from list_notes' reply. Waits for `end` have a 20 second limit,
 * so a lost one fails the test instead of hanging it.
 */
#include "app/backend_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/note_stream.h"
#include "common/testing/test_support.h"

namespace oq {
namespace {

TEST(StartVaultName, IsTheFolderNameOrVault) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/a/demo-vault", "demo-vault"}, {"/home/a/demo-vault/", "demo-vault"}, {"/home/a/My Vault//", "My Vault"},
        {"/", "Vault"},                       {"", "Vault"},                          {"rel", "rel"},
    };
    for (auto [path, name] : cases) EXPECT_EQ(start_vault_name(path), name) << path;
}

TEST(AbsoluteFromCwd, PrefixesRelativePathsOnly) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    const std::string cwd(buf);
    // An absolute path comes back untouched, trailing slash included; nothing is normalised.
    EXPECT_EQ(absolute_from_cwd("/a/b/"), "/a/b/");
    EXPECT_EQ(absolute_from_cwd("v"), cwd + "/v");
    EXPECT_EQ(absolute_from_cwd("./v"), cwd + "/v");
    EXPECT_EQ(absolute_from_cwd("."), cwd);
}

TEST(BackendHost, AnswersCallsInArrivalOrderOffTheCallingThread) {
    BackendHost host;
    std::vector<std::string> replies;
    std::mutex m;
    // Unknown names need no vault, and the error text carries the name, which ties each reply to
    // its call.
    for (const char* name : {"no_such_a", "no_such_b", "no_such_c"})
        host.call_async(name, "{}", [&, name](Reply r) {
            std::lock_guard lock(m);
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.body.find(name), std::string::npos) << r.body;
            replies.push_back(name);
        });
    // This call queues behind the three above and blocks until its own reply. Jobs run one at a
    // time in order, so the earlier callbacks have finished once it returns.
    Reply last = host.call("no_such_d", "{}");
    EXPECT_FALSE(last.ok);
    std::lock_guard lock(m);
    EXPECT_EQ(replies, (std::vector<std::string>{"no_such_a", "no_such_b", "no_such_c"}));
}

// The front doors' streamed note list, through the port: in order with the commands
// queued before it, each note's record and then its text as it is, ending in the count,
// and `end` once after the last piece.
TEST(BackendHost, StreamsTheNoteListAfterTheCommandsAskedBeforeIt) {
    testing::TempDir vault;
    // The text holds quotes, a backslash, a multi-byte dash and a line that looks like an end
    // record. It must pass through unescaped, and only content_bytes tells a reader where it
    // stops.
    const std::string a_text = "# A \"q\" \\ —\n{\"end\":0}\n";
    testing::write_file(vault / "a.md", a_text);
    testing::write_file(vault / "sub/b.md", "b");
    BackendHost host;
    std::mutex m;
    std::vector<std::string> order;
    std::string text;
    std::promise<void> ended;
    BackendPort& port = host;
    port.call_async("no_such_command", "{}", [&](Reply) {
        std::lock_guard lock(m);
        order.push_back("call");
    });
    port.stream_notes_async(
        {vault.path(), NoteStream::Notes},
        [&](std::string piece) {
            std::lock_guard lock(m);
            // Consecutive pieces count as one entry, so the expected order does not depend on how
            // the stream is cut.
            if (order.empty() || order.back() != "piece") order.push_back("piece");
            text += piece;
            return true;
        },
        [&] {
            {
                std::lock_guard lock(m);
                order.push_back("end");
            }
            // Set after the inner scope has released the lock, since the woken test thread takes
            // the same mutex next.
            ended.set_value();
        });
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    std::lock_guard lock(m);
    EXPECT_EQ(order, (std::vector<std::string>{"call", "piece", "end"}));
    const auto note = [&](const std::string& rel, const std::string& name, const std::string& content) {
        const auto str = [](const std::string& v) { return nlohmann::json(v).dump(); };
        // size() counts bytes, not characters: the dash in a_text adds three. The line end after
        // the content is not part of that count.
        return "{\"rel_path\":" + str(rel) + ",\"abs_path\":" + str(vault / rel) + ",\"name\":" + str(name) +
               ",\"content_bytes\":" + std::to_string(content.size()) + "}\n" + content + "\n";
    };
    EXPECT_EQ(text, note("a.md", "a", a_text) + note("sub/b.md", "b", "b") + "{\"end\":2}\n");

    // A folder that is not there: one error line, and still one `end`.
    std::string missing;
    std::promise<void> ended_missing;
    port.stream_notes_async(
        {vault / "gone", NoteStream::Notes}, [&](std::string piece) { missing += piece; return true; }, [&] { ended_missing.set_value(); });
    ASSERT_EQ(ended_missing.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(missing.starts_with("{\"error\":")) << missing;
    // A single line end shows that no {"end":…} line follows the error.
    EXPECT_EQ(std::count(missing.begin(), missing.end(), '\n'), 1) << missing;

    // The listing: list_notes' entries, one per line, then the end line.
    std::string listing;
    std::promise<void> ended_listing;
    port.stream_notes_async(
        {vault.path(), NoteStream::Listing}, [&](std::string piece) { listing += piece; return true; },
        [&] { ended_listing.set_value(); });
    ASSERT_EQ(ended_listing.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The command's reply serves as the reference: its array is unrolled below into one line per
    // entry, plus the end line.
    Reply listed = host.call("list_notes", nlohmann::json{{"vaultPath", vault.path()}}.dump());
    ASSERT_TRUE(listed.ok) << listed.body;
    std::string want;
    for (const auto& entry : nlohmann::json::parse(listed.body)) want += entry.dump() + "\n";
    want += "{\"end\":2}\n";
    // Stamps of notes written moments ago change at every listing: compare without them.
    auto without_stamps = [](std::string text) {
        std::string out;
        for (size_t from = 0; from < text.size();) {
            const size_t end = text.find('\n', from);
            // Parsing and dumping both sides also evens out key order, since nlohmann::json sorts
            // its keys. Each line must end in a line end for the split to work, the last one
            // included.
            auto line = nlohmann::json::parse(text.substr(from, end - from));
            // Erasing a key that is absent does nothing, so the {"end":2} line passes through
            // unchanged.
            line.erase("stamp");
            out += line.dump() + "\n";
            from = end + 1;
        }
        return out;
    };
    EXPECT_EQ(without_stamps(listing), without_stamps(want));

    // Asked for parts, the listing first says where to cut, in a piece of its own (a
    // two-note vault loads whole), then lists as before.
    std::vector<std::string> pieces;
    std::promise<void> ended_parts;
    NoteStreamRequest parted{vault.path(), NoteStream::Listing};
    // Any value above 0 makes the stream send the bounds line, even though note_part_bounds finds
    // nothing to cut in two notes.
    parted.parts = 2;
    port.stream_notes_async(
        parted, [&](std::string piece) { pieces.push_back(std::move(piece)); return true; },
        [&] { ended_parts.set_value(); });
    ASSERT_EQ(ended_parts.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Guards the index below: the bounds line and the entries must arrive as separate pieces.
    ASSERT_GE(pieces.size(), 2u);
    // a_text is 24 bytes and "b" is 1, so the line reads "bytes":25.
    EXPECT_EQ(pieces[0], "{\"bounds\":[],\"bytes\":" + std::to_string(a_text.size() + 1) + "}\n");  // a.md and "b"
    std::string rest;
    for (size_t i = 1; i < pieces.size(); ++i) rest += pieces[i];
    EXPECT_EQ(without_stamps(rest), without_stamps(want));
}

// A page that does not read its note list holds up no command: the list goes out from
// a thread of its own, and the commands asked meanwhile are answered.
TEST(BackendHost, AnswersCommandsWhileANoteListWaitsForItsReader) {
    testing::TempDir vault;
    testing::write_file(vault / "a.md", "a");
    BackendHost host;
    BackendPort& port = host;
    std::promise<void> writing, ended;
    std::promise<void> release;
    // The host copies its streaming job, write callback included, so the callback holds a
    // shared_future; a plain future cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    port.stream_notes_async(
        {vault.path(), NoteStream::Notes},
        [&, released](std::string) {
            // One tiny note stays far below kNoteStreamPiece, so write runs once, from finish(). A
            // second call would throw here, because a promise can be set only once.
            writing.set_value();
            released.wait();
            return true;
        },
        [&] { ended.set_value(); });
    ASSERT_EQ(writing.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The callback shares ownership of the promise, so it can still be set if the test leaves
    // early.
    auto answered = std::make_shared<std::promise<Reply>>();
    port.call_async("list_notes", nlohmann::json{{"vaultPath", vault.path()}}.dump(),
                    [answered](Reply r) { answered->set_value(std::move(r)); });
    auto answer = answered->get_future();
    // Kept in a variable instead of asserted at once, so that the writer is released first
    // whatever the outcome.
    const bool in_time = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    auto done = ended.get_future();
    // The list must still be waiting here; otherwise the answered command would prove nothing
    // about running alongside it.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.set_value();
    ASSERT_TRUE(in_time) << "the command waited for the list's reader";
    EXPECT_TRUE(answer.get().ok);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST(NotePartBounds, CutsALongListingIntoPartsOfAboutEqualSize) {
    auto listing = [](size_t n) {
        std::vector<NoteEntry> entries(n);
        // Only rel_path is filled in, as the bounds are made from positions and paths alone.
        for (size_t i = 0; i < n; ++i) entries[i].rel_path = "n" + std::to_string(i) + ".md";
        return entries;
    };
    const size_t n = kNotePartsFrom;
    // With n at 2000, the first case has 1999 notes and stays whole, while two parts cut at 1 *
    // 2000 / 2, giving n1000.md.
    for (const auto& [what, count, parts, want] : std::vector<std::tuple<std::string, size_t, unsigned, std::vector<std::string>>>{
             {"a short list loads whole", n - 1, 4, {}},
             {"one part", n, 1, {}},
             {"two parts cut in the middle", n, 2, {"n" + std::to_string(n / 2) + ".md"}},
             {"three parts", 3000, 3, {"n1000.md", "n2000.md"}},
         }) {
        EXPECT_EQ(note_part_bounds(listing(count), parts), want) << what;
    }
}

}  // namespace
}  // namespace oq
