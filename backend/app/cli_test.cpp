// End-to-end tests of the command line: the built executable (ORVO_QUIRN_BIN) run
// with a temporary home.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

extern char** environ;

namespace oq {
namespace {

using testing::TempDir;
using testing::write_file;

class Child {
public:
    Child(const std::vector<std::string>& args, const std::string& home) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string_view kv(*e);
            if (kv.starts_with("HOME=") || kv.starts_with("XDG_")) continue;
            env.emplace_back(kv);
        }
        env.push_back("HOME=" + home);
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // Reads from the child's stdout or stderr until `want` appears (with no `want`:
    // until the end of output), or until `limit` passes.
    bool read_until(bool from_err, const std::optional<std::string>& want, std::chrono::milliseconds limit) {
        std::string& buf = from_err ? m_err_text : m_out_text;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!want || buf.find(*want) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{from_err ? m_err : m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            ssize_t n = ::read(p.fd, chunk, sizeof chunk);
            if (n <= 0) return !want;
            buf.append(chunk, static_cast<size_t>(n));
        }
        return true;
    }

    // Collects all output and the exit status.
    int finish() {
        read_until(false, std::nullopt, std::chrono::seconds(20));
        read_until(true, std::nullopt, std::chrono::seconds(5));
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int sig) { ::kill(m_pid, sig); }
    const std::string& out() const { return m_out_text; }
    const std::string& err() const { return m_err_text; }

private:
    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    std::string m_out_text, m_err_text;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("ORVO_QUIRN_BIN");
        if (!bin || !*bin) GTEST_SKIP() << "ORVO_QUIRN_BIN is not set";
        m_bin = bin;
        std::filesystem::create_directories(home);
    }
    std::vector<std::string> cmd(std::vector<std::string> rest) {
        rest.insert(rest.begin(), m_bin);
        return rest;
    }
    TempDir tmp;
    const std::string home = tmp / "home";

private:
    std::string m_bin;
};

TEST_F(CliTest, InvokePrintsTheReplyOrTheError) {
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
        Child child(cmd(c.args), home);
        EXPECT_EQ(child.finish(), c.status) << c.args[1];
        EXPECT_EQ(child.out(), c.out) << c.args[1];
        EXPECT_EQ(child.err(), c.err) << c.args[1];
    }
    EXPECT_TRUE(testing::exists(home + "/.config/digital.orvo.quirn/settings.json"));
}

TEST_F(CliTest, WatchPrintsALinePerChangeUntilStopped) {
    const std::string vault = tmp / "vault";
    std::filesystem::create_directories(vault);
    Child child(cmd({"--watch", vault}), home);
    ASSERT_TRUE(child.read_until(true, "watching", std::chrono::seconds(10))) << child.err();
    write_file(vault + "/a.md", "x");
    ASSERT_TRUE(child.read_until(false, "vault-changed\n", std::chrono::seconds(10)));
    child.signal(SIGTERM);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.out().substr(0, 14), "vault-changed\n");

    Child missing(cmd({"--watch", tmp / "missing"}), home);
    EXPECT_EQ(missing.finish(), 1);
    EXPECT_EQ(missing.err(), "No such file or directory (os error 2)\n");
}

// More changes than the kernel queues while the watch is held up: the watch reports
// a change, and a folder made during the overflow is watched like any other.
TEST_F(CliTest, WatchRecoversFromAnOverflow) {
    const std::string vault = tmp / "vault";
    std::filesystem::create_directories(vault + "/bulk");
    Child child(cmd({"--watch", vault}), home);
    ASSERT_TRUE(child.read_until(true, "watching", std::chrono::seconds(10))) << child.err();
    child.signal(SIGSTOP);
    for (int i = 0; i < 20000; ++i) ::close(::creat((vault + "/bulk/f" + std::to_string(i)).c_str(), 0644));
    std::filesystem::create_directories(vault + "/made/during");
    child.signal(SIGCONT);
    ASSERT_TRUE(child.read_until(false, "vault-changed\n", std::chrono::seconds(10)));

    child.read_until(false, std::nullopt, std::chrono::milliseconds(900));  // let it settle
    const std::string before = child.out();
    write_file(vault + "/made/during/late.md", "x");
    EXPECT_TRUE(child.read_until(false, before + "vault-changed\n", std::chrono::seconds(10)))
        << "no change reported from a folder made during the overflow";
    child.signal(SIGTERM);
    EXPECT_EQ(child.finish(), 0);
}

}  // namespace
}  // namespace oq
