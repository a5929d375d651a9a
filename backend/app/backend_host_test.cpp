#include "app/backend_host.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(absolute_from_cwd("/a/b/"), "/a/b/");
    EXPECT_EQ(absolute_from_cwd("v"), cwd + "/v");
    EXPECT_EQ(absolute_from_cwd("./v"), cwd + "/v");
    EXPECT_EQ(absolute_from_cwd("."), cwd);
}

TEST(BackendHost, AnswersCallsInArrivalOrderOffTheCallingThread) {
    BackendHost host;
    std::vector<std::string> replies;
    std::mutex m;
    for (const char* name : {"no_such_a", "no_such_b", "no_such_c"})
        host.call_async(name, "{}", [&, name](Reply r) {
            std::lock_guard lock(m);
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.body.find(name), std::string::npos) << r.body;
            replies.push_back(name);
        });
    Reply last = host.call("no_such_d", "{}");
    EXPECT_FALSE(last.ok);
    std::lock_guard lock(m);
    EXPECT_EQ(replies, (std::vector<std::string>{"no_such_a", "no_such_b", "no_such_c"}));
}

}  // namespace
}  // namespace oq
