// End-to-end tests of the command line: the built executable (ORVO_QUIRN_BIN) run
// with a temporary home.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/process.h"
#include "common/testing/test_support.h"

namespace oq {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// Conditions for ChildProcess::read_until.
auto out_has(std::string text) {
    // The closure keeps its own copy of the text, as read_until runs it after this function has
    // returned.
    return [text](const std::string& out, const std::string&) { return out.find(text) != std::string::npos; };
}
auto err_has(std::string text) {
    return [text](const std::string&, const std::string& err) { return err.find(text) != std::string::npos; };
}
// A condition that is not met by any output, which leaves the time limit to end the read.
bool never(const std::string&, const std::string&) { return false; }

// Runs the real executable against a fresh temporary home for each test, so settings written by
// one test do not reach another or the user's own folders.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("ORVO_QUIRN_BIN");
        // A skip in SetUp also skips the test body, so no test runs with an empty `m_bin`.
        if (!bin || !*bin) GTEST_SKIP() << "ORVO_QUIRN_BIN is not set";
        m_bin = bin;
        std::filesystem::create_directories(home);
    }
    // The executable with `args`, its per-user folders under the temporary home.
    ChildRequest request(std::vector<std::string> args) const {
        // The two XDG variables are set to empty on purpose: the program ignores values that do
        // not start with a slash and falls back to HOME, whatever the environment of the test run
        // holds.
        return {.program = m_bin,
                .args = std::move(args),
                .env_add = {{"HOME", home}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}},
                .time_limit = 30s};
    }
    std::unique_ptr<ChildProcess> start(std::vector<std::string> args) const {
        auto child = ChildProcess::start(request(std::move(args)));
        // Throwing makes the test fail with the reason, and callers can use the returned child
        // without a null check.
        if (!child) throw std::runtime_error("cannot start " + m_bin + ": " + child.error());
        return std::move(*child);
    }
    // Must stay above `home`, whose initialiser uses it.
    TempDir tmp;
    const std::string home = tmp / "home";

private:
    std::string m_bin;
};

TEST_F(CliTest, InvokePrintsTheReplyOrTheError) {
    // The cases share one home and run in order: both get_settings calls expect no vaults, so they
    // have to come before add_vault. The second one leaves the arguments out and expects the same
    // reply as "{}".
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--invoke", "get_settings", "{}"}, 0, "{\"vaults\":[],\"active\":null,\"sync_mode\":null}\n", ""},
        {{"--invoke", "get_settings"}, 0, "{\"vaults\":[],\"active\":null,\"sync_mode\":null}\n", ""},
        {{"--invoke", "add_vault", R"({"name":"N","path":"/n"})"}, 0,
         "{\"vaults\":[{\"name\":\"N\",\"path\":\"/n\"}],\"active\":\"/n\",\"sync_mode\":null}\n", ""},
        {{"--invoke", "read_note", R"({"abs_path":"/x"})"}, 1, "",
         "invalid argument `absPath` for command `read_note`: missing required key\n"},
        {{"--invoke", "read_note", R"({"absPath":"/no/such.md"})"}, 1, "", "No such file or directory (os error 2)\n"},
        {{"--invoke", "get_setting", "{}"}, 1, "", "unknown command `get_setting`\n"},
    };
    for (const Case& c : cases) {
        ChildOutcome o = system_child_runner().run(request(c.args));
        EXPECT_EQ(o.status, ChildOutcome::Status::Exited) << c.args[1];
        EXPECT_EQ(o.exit_code, c.status) << c.args[1];
        EXPECT_EQ(o.out, c.out) << c.args[1];
        EXPECT_EQ(o.err, c.err) << c.args[1];
    }
    // Written by the add_vault case, and proof that the config folder was taken from HOME.
    EXPECT_TRUE(testing::exists(home + "/.config/digital.orvo.quirn/settings.json"));
}

TEST_F(CliTest, WatchPrintsALinePerChangeUntilStopped) {
    const std::string vault = tmp / "vault";
    std::filesystem::create_directories(vault);
    auto child = start({"--watch", vault});
    // This text goes to stderr only after start_watch has succeeded, so the file written next
    // falls within the watch.
    ASSERT_TRUE(child->read_until(err_has("watching"), 10s)) << child->err();
    write_file(vault + "/a.md", "x");
    ASSERT_TRUE(child->read_until(out_has("vault-changed\n"), 10s));
    // The program blocks SIGTERM and takes it with sigwait, so it returns normally with exit code
    // 0 instead of being killed.
    child->signal(SIGTERM);
    ChildOutcome stopped = child->finish();
    EXPECT_TRUE(stopped.succeeded()) << stopped.err;
    // Compares the first line only, 13 letters and signs plus the newline, because one written
    // file may be reported more than once.
    EXPECT_EQ(stopped.out.substr(0, 14), "vault-changed\n");

    // start_watch fails for a folder that does not exist, so the error is all there is on stderr
    // and the program ends by itself.
    ChildOutcome missing = system_child_runner().run(request({"--watch", tmp / "missing"}));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "No such file or directory (os error 2)\n");
}

// More changes than the kernel queues while the watch is held up: the watch reports
// a change, and a folder made during the overflow is watched like any other.
TEST_F(CliTest, WatchRecoversFromAnOverflow) {
    const std::string vault = tmp / "vault";
    std::filesystem::create_directories(vault + "/bulk");
    auto child = start({"--watch", vault});
    ASSERT_TRUE(child->read_until(err_has("watching"), 10s)) << child->err();
    // A stopped process reads no events, so those of the 20000 files below pile up in the kernel's
    // queue until it is full.
    child->signal(SIGSTOP);
    for (int i = 0; i < 20000; ++i) ::close(::creat((vault + "/bulk/f" + std::to_string(i)).c_str(), 0644));
    // Made after the flood, when the queue no longer takes events, so the watch has to find these
    // folders by other means.
    std::filesystem::create_directories(vault + "/made/during");
    child->signal(SIGCONT);
    ASSERT_TRUE(child->read_until(out_has("vault-changed\n"), 10s));

    // Reports still due from the flood would otherwise pass for the one that late.md should cause.
    child->read_until(never, 900ms);  // let it settle
    const std::string before = child->out();
    write_file(vault + "/made/during/late.md", "x");
    // Looks for the earlier output with one more line behind it: after two lines, a third is
    // needed.
    EXPECT_TRUE(child->read_until(out_has(before + "vault-changed\n"), 10s))
        << "no change reported from a folder made during the overflow";
    child->signal(SIGTERM);
    EXPECT_TRUE(child->finish().succeeded());
}

}  // namespace
}  // namespace oq
