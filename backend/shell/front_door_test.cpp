/*
 * Runs the shared shell services against a fake backend and a fake door, then checks static
 * answers and note-list parsing. A service call ends at the door, at the backend or in a refusal,
 * and the tests compare the reply with what both fakes recorded. Replies arrive before the call
 * returns, so they can be checked right after it without waiting.
 */
#include "shell/front_door.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/embedded_files.h"

namespace oq {
namespace {

// Records what reaches the backend; answers its one service at once.
class FakeBackend final : public BackendPort {
public:
    void call_async(std::string, std::string, ReplyDone done) override { done(Reply{false, "no commands here"}); }
    bool provides_service(std::string_view service) const override { return service == "app_info"; }
    // Keeps the raw argument text, so a test can see that it arrived unchanged.
    void call_service_async(const std::string& service, const std::string& args_json, ReplyDone done) override {
        services.push_back(service + " " + args_json);
        done(Reply{true, R"({"name":"x"})"});
    }
    // Ends the stream at once without writing a piece, so a caller is not left waiting for the
    // end.
    void stream_notes_async(NoteStreamRequest, PieceWrite, std::function<void()> end) override { end(); }
    void attach_events(EventSink*) override {}
    Result<std::string> data_dir() const override { return error("none"); }
    void add_start_vault(const std::string&) override {}
    std::vector<std::string> services;
};

// A front door that offers all but toggle_maximize and records what it was asked.
class FakeDoor final : public FrontDoor {
public:
    // Claims even names outside the table, so the format_disk case shows that the table lookup
    // refuses them. toggle_maximize is the reverse: in the table but not offered.
    bool offers(std::string_view service) const override { return service != "toggle_maximize"; }
    std::string_view where() const override { return " here"; }
    // Only logs, so the test process outlives the exit and restart cases.
    void quit(bool restart) override { log.push_back(restart ? "quit restart" : "quit exit"); }
    void pick_folder(const std::string& title, ReplyDone done) override {
        log.push_back("pick " + title);
        done(Reply{true, "\"/chosen\""});
    }
    std::vector<std::string> log;
};

TEST(ShellServices, CheckNamesAndArgumentsThenRunOnTheDoorOrTheBackend) {
    // A null body means that only ok is compared. start_drag and stream_token are not overridden
    // by the fake door, so their cases see the base class answers "false" and "null" and leave the
    // log empty.
    struct Case {
        const char* service;
        const char* args;
        bool ok;
        const char* body;
        std::vector<std::string> door_log;
    } cases[] = {
        {"pick_folder", R"({"title":"Open"})", true, "\"/chosen\"", {"pick Open"}},
        {"pick_folder", "{}", false, "invalid argument `title` for shell service `pick_folder`: expected a string", {}},
        {"open_url", R"({"url":7})", false, "invalid argument `url` for shell service `open_url`: expected a string", {}},
        {"open_url", R"({"url":"file:///etc/passwd"})", false, nullptr, {}},  // refused by the opener
        {"exit", "", true, "null", {"quit exit"}},
        {"restart", "{}", true, "null", {"quit restart"}},
        {"start_drag", "{}", true, "false", {}},
        {"stream_token", "{}", true, "null", {}},  // a door without a streamed note list
        {"exit", "[1]", false, "invalid arguments for shell service `exit`", {}},
        {"toggle_maximize", "{}", false, "shell service `toggle_maximize` is not available here", {}},
        {"format_disk", "{}", false, "shell service `format_disk` is not available here", {}},
    };
    for (const Case& c : cases) {
        FakeBackend backend;
        FakeDoor door;
        std::optional<Reply> got;
        call_shell_service(door, backend, c.service, c.args, [&](Reply r) {
            // This runs inside the reply. For exit and restart the log must still be empty at that
            // point, while pick_folder logs before it answers, so a last entry starting with
            // "pick" is allowed.
            EXPECT_TRUE(door.log.empty() || door.log.back().rfind("pick", 0) == 0) << "the reply comes before quitting";
            got = std::move(r);
        });
        // Still empty here would mean that done was not called.
        ASSERT_TRUE(got) << c.service;
        EXPECT_EQ(got->ok, c.ok) << c.service << " " << c.args << ": " << got->body;
        if (c.body) {
            EXPECT_EQ(got->body, c.body) << c.service << " " << c.args;
        }
        // Comparing the whole log also shows that a refused call did not reach the door.
        EXPECT_EQ(door.log, c.door_log) << c.service << " " << c.args;
        EXPECT_TRUE(backend.services.empty()) << c.service;
    }
}

// app_info has no table row; the fake backend claims it, so the call must arrive there with its
// arguments as written and leave the door's log empty.
TEST(ShellServices, PassTheBackendsOwnServicesThrough) {
    FakeBackend backend;
    FakeDoor door;
    std::optional<Reply> got;
    call_shell_service(door, backend, "app_info", "{}", [&](Reply r) { got = std::move(r); });
    ASSERT_TRUE(got && got->ok);
    EXPECT_EQ(got->body, R"({"name":"x"})");
    EXPECT_EQ(backend.services, std::vector<std::string>{"app_info {}"});
    EXPECT_TRUE(door.log.empty());
}

TEST(StaticAnswer, ServesEmbeddedFilesOrTheMissingPageOrNotFound) {
    const StaticAnswer missing = static_answer("/no/such/file.js");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "not found\n");
    for (const char* entry : {"", "/", "/index.html"}) {
        const StaticAnswer a = static_answer(entry);
        EXPECT_EQ(a.status, 200) << entry;
        EXPECT_EQ(a.content_type, "text/html; charset=utf-8") << entry;
        if (embedded_files().empty()) {
            EXPECT_EQ(a.body, interface_missing_page()) << entry;
        } else {
            // Comparing pointers shows that the body is a view into the embedded bytes and not a
            // copy.
            EXPECT_EQ(a.body.data(), reinterpret_cast<const char*>(find_embedded_file(embedded_files(), "/")->data));
        }
    }
}

TEST(NoteListRequest, TakesTheVaultAndAnOptionalPartOfTheLoadOrder) {
    auto whole = note_list_request(R"({"vaultPath":"/v"})", NoteStream::Listing);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->vault_path, "/v");
    EXPECT_EQ(whole->what, NoteStream::Listing);
    // Joining the two strings checks in one step that both are empty when their keys are absent.
    EXPECT_EQ(whole->from + whole->before, "");
    auto part = note_list_request(R"({"vaultPath":"/v","from":"a.md","before":"m/n.md"})", NoteStream::Notes);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->from, "a.md");
    EXPECT_EQ(part->before, "m/n.md");
    // Zero marks a body without "parts"; an explicit 0 is refused below, so the two cannot be
    // confused.
    EXPECT_EQ(part->parts, 0u);
    auto parted = note_list_request(R"({"vaultPath":"/v","parts":4})", NoteStream::Listing);
    ASSERT_TRUE(parted.ok());
    EXPECT_EQ(parted->parts, 4u);
    // The empty body fails to parse and "[]" parses to something other than an object, yet both
    // give the vaultPath message. The values 0 and 17 sit just outside the range of 1 to 16.
    for (const auto& [body, text] : std::vector<std::pair<std::string, std::string>>{
             {"", "invalid argument `vaultPath`: expected a string"},
             {"[]", "invalid argument `vaultPath`: expected a string"},
             {R"({"from":"a"})", "invalid argument `vaultPath`: expected a string"},
             {R"({"vaultPath":1})", "invalid argument `vaultPath`: expected a string"},
             {R"({"vaultPath":"/v","before":null})", "invalid argument `before`: expected a string"},
             {R"({"vaultPath":"/v","parts":0})", "invalid argument `parts`: expected a whole number from 1 to 16"},
             {R"({"vaultPath":"/v","parts":17})", "invalid argument `parts`: expected a whole number from 1 to 16"},
             {R"({"vaultPath":"/v","parts":"2"})", "invalid argument `parts`: expected a whole number from 1 to 16"},
             {R"({"vaultPath":"/v","parts":-1})", "invalid argument `parts`: expected a whole number from 1 to 16"},
         }) {
        // The checks do not depend on the kind of stream, so "parts" is refused here under Notes
        // just as it would be under Listing.
        auto r = note_list_request(body, NoteStream::Notes);
        ASSERT_FALSE(r.ok()) << body;
        EXPECT_EQ(r.error(), text) << body;
    }
}

}  // namespace
}  // namespace oq
