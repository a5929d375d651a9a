/*
 * Runs the vault commands by name with JSON arguments, as a caller of the command table would, and
 * checks the exact reply text. The fixture gives each test its own temporary folder, context and
 * event sink, so notes, settings and watches start afresh. Two tests also follow what a command
 * leaves in the context: the listing that opening_note starts, and the watch that start_watch
 * swaps in.
 */
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/commands.h"
#include "app/note_stream.h"
#include "app/prepared_listing.h"
#include "common/testing/test_support.h"

namespace oq {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSink;
using testing::TempDir;
using testing::write_file;

// Points the configuration folder at a temporary one for the test's duration.
class VaultCommandsTest : public ::testing::Test {
protected:
    VaultCommandsTest() {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // gave.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        ::setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        ctx.events.attach(&sink);
    }
    ~VaultCommandsTest() override {
        // Detached first, while both still exist. The members then go in reverse order, ctx before
        // sink and tmp last, so the folder outlives the context that uses it.
        ctx.events.attach(nullptr);
        if (m_old) ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    Reply call(const std::string& name, const nlohmann::json& args) { return table.call_json(name, args, ctx); }

    TempDir tmp;
    RecordingSink sink;
    AppContext ctx;
    CommandTable table = make_command_table();

private:
    std::optional<std::string> m_old;
};

TEST_F(VaultCommandsTest, EachCommandTakesItsCamelCaseKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"add_vault", "`name`"},        {"set_active_vault", "`path`"}, {"remove_vault", "`path`"},
        {"set_sync_mode", "`mode`"},    {"load_vault", "`vaultPath`"},  {"read_note", "`absPath`"},
        {"write_note", "`absPath`"},    {"read_asset", "`vaultPath`"},  {"start_watch", "`vaultPath`"},
    };
    // The snake_case keys passed here must not count: read_note given "abs_path" still reports
    // `absPath` as missing. Where several keys are missing, the error names the one listed, such
    // as `name` for add_vault.
    for (auto [name, key] : cases) {
        Reply r = call(name, {{"abs_path", "/x"}, {"vault_path", "/x"}});
        ASSERT_FALSE(r.ok) << name;
        EXPECT_NE(r.body.find(key), std::string::npos) << name << ": " << r.body;
    }
    Reply half = call("write_note", {{"absPath", (tmp / "n.md")}});
    EXPECT_NE(half.body.find("`content`"), std::string::npos) << half.body;
    // Arguments are checked before the command runs, so a call lacking its content leaves no file
    // behind.
    EXPECT_FALSE(testing::exists(tmp / "n.md"));
}

TEST_F(VaultCommandsTest, RepliesAreCompactJson) {
    Reply s = call("add_vault", {{"name", "V"}, {"path", tmp / "v"}});
    ASSERT_TRUE(s.ok) << s.body;
    // The first vault added is active without a set_active_vault call, and sync_mode is null until
    // one is set.
    EXPECT_EQ(s.body, R"({"vaults":[{"name":"V","path":")" + tmp / "v" + R"("}],"active":")" + tmp / "v" +
                          R"(","sync_mode":null})");
    EXPECT_NE(call("set_sync_mode", {{"mode", "manual"}}).body.find(R"("sync_mode":"manual")"), std::string::npos);
    EXPECT_EQ(call("get_settings", nlohmann::json::object()).body, call("set_active_vault", {{"path", "/x"}}).body);

    std::filesystem::create_directories(tmp / "v");
    // The quotes in the file name make the load_vault reply below prove that paths and names are
    // escaped.
    Reply w = call("write_note", {{"absPath", tmp / "v/a \"b\".md"}, {"content", "line\n"}});
    ASSERT_TRUE(w.ok) << w.body;
    EXPECT_EQ(w.body, "null");
    EXPECT_EQ(call("read_note", {{"absPath", tmp / "v/a \"b\".md"}}).body, R"("line\n")");
    EXPECT_EQ(call("load_vault", {{"vaultPath", tmp / "v"}}).body,
              R"([{"rel_path":"a \"b\".md","abs_path":")" + tmp / R"(v/a \"b\".md","name":"a \"b\"","content":"line\n"}])");
    write_file(tmp / "v/_assets/p.gif", "GIF");
    // The bare name is found under _assets. The three bytes "GIF" encode to exactly four base64
    // characters, R0lG, so no padding follows.
    EXPECT_EQ(call("read_asset", {{"vaultPath", tmp / "v"}, {"target", "p.gif"}}).body, R"("data:image/gif;base64,R0lG")");
    Reply missing = call("read_note", {{"absPath", tmp / "v/none.md"}});
    EXPECT_FALSE(missing.ok);
    // A failed reply carries plain text, not a JSON string.
    EXPECT_EQ(missing.body, "No such file or directory (os error 2)");
}

TEST_F(VaultCommandsTest, OpeningNoteSaysWhetherTheListWillLoadInParts) {
    const std::string v = tmp / "v";
    std::filesystem::create_directories(v);
    const auto opening = [&] {
        Reply r = call("opening_note", {{"vaultPath", v}, {"links", "Home"}});
        EXPECT_TRUE(r.ok) << r.body;
        // EXPECT_TRUE does not stop the lambda, so a failed reply must be kept from the parser,
        // which would throw on its text.
        return r.ok && r.body != "null" ? nlohmann::json::parse(r.body) : nlohmann::json();
    };
    EXPECT_TRUE(opening().is_null());
    write_file(v + "/Home.md", "home");
    write_file(v + "/a.md", "a");
    nlohmann::json small = opening();
    EXPECT_EQ(small["rel_path"], "Home.md");
    EXPECT_EQ(small["in_parts"], false);
    // One short of the size from which the list is cut into parts, then that size.
    for (size_t i = 2; i + 1 < kNotePartsFrom; i++) write_file(v + "/n/" + std::to_string(i) + ".md", "");
    // Home.md and a.md make two and the loop adds kNotePartsFrom - 3, which leaves one short: were
    // the constant 10, i would run from 2 to 8, giving 7 + 2 = 9 notes.
    EXPECT_EQ(opening()["in_parts"], false);
    write_file(v + "/n/last.md", "");
    nlohmann::json large = opening();
    EXPECT_EQ(large["rel_path"], "Home.md");
    EXPECT_EQ(large["in_parts"], true);
}

// The opening note's answer starts the listing the page asks for next; that listing is
// sent once, and a later one is made anew.
TEST_F(VaultCommandsTest, TheListingAfterTheOpeningNoteIsTheOneItStarted) {
    const std::string v = tmp / "v";
    write_file(v + "/a.md", "a");
    ctx.state.listing = std::make_shared<PreparedListing>(true);  // whatever this machine's cores
    ASSERT_TRUE(call("opening_note", {{"vaultPath", v}, {"links", "Home"}}).ok);
    // The listing must be complete before b.md is written, or its walk might pick up the new file
    // and count 2.
    ctx.state.listing->settle();
    write_file(v + "/b.md", "b");
    const auto listed = [&] {
        std::string text;
        // take hands over the prepared future once; after that it gives an invalid one, and the
        // stream lists the vault itself.
        stream_vault_listing(v, 0, [&](std::string piece) { text += piece; return true; }, ctx.state.listing->take(v));
        // Keeps just the closing line, whose "end" is the number of notes listed.
        return text.substr(text.rfind('{'));
    };
    // The first listing predates b.md and so counts 1; the second finds nothing left to take and
    // counts both files.
    EXPECT_EQ(listed(), "{\"end\":1}\n");
    EXPECT_EQ(listed(), "{\"end\":2}\n");

    // Where no core is to spare nothing is listed ahead.
    ctx.state.listing = std::make_shared<PreparedListing>(false);
    ASSERT_TRUE(call("opening_note", {{"vaultPath", v}, {"links", "Home"}}).ok);
    write_file(v + "/c.md", "c");
    // A listing made ahead could have missed c.md; a count of 3 shows it was made at the ask.
    EXPECT_EQ(listed(), "{\"end\":3}\n");
}

TEST_F(VaultCommandsTest, StartWatchReplacesThePreviousWatch) {
    std::filesystem::create_directories(tmp / "a");
    std::filesystem::create_directories(tmp / "b");
    ASSERT_EQ(call("start_watch", {{"vaultPath", tmp / "a"}}).body, "null");
    write_file(tmp / "a/one.md", "x");
    // Waiting for the event here shows A's watch works, so the silence expected later means it was
    // replaced.
    ASSERT_TRUE(sink.wait_for(1));
    EXPECT_EQ(sink.events().front(), "vault-changed null");

    ASSERT_TRUE(call("start_watch", {{"vaultPath", tmp / "b"}}).ok);
    // Quiet down (a thread replaced while settling may emit once more), then edit A.
    size_t seen = sink.count();
    while (sink.wait_for(seen + 1, 900ms)) seen = sink.count();
    write_file(tmp / "a/two.md", "x");
    // `seen` is the settled count, so one more event within 900 ms would mean A is still watched.
    EXPECT_FALSE(sink.wait_for(seen + 1, 900ms));

    // A failed start leaves B's watch running.
    Reply bad = call("start_watch", {{"vaultPath", tmp / "missing"}});
    ASSERT_FALSE(bad.ok);
    EXPECT_EQ(bad.body, "No such file or directory (os error 2)");
    write_file(tmp / "b/three.md", "x");
    // The count has not moved since `seen`, so this event can come from B's watch alone:
    // start_watch returns on the error before it touches the stored watch.
    EXPECT_TRUE(sink.wait_for(seen + 1));
}

}  // namespace
}  // namespace oq
