/*
 * Drives the three gateway key commands through a CommandTable against an in-memory store. The
 * fixture and the context share that store, so a test can plant a value or a failure directly and
 * inspect what a command left behind.
 */
#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/commands.h"
#include "secrets/secret_store.h"

namespace oq {
namespace {

class GatewayKeyCommands : public ::testing::Test {
protected:
    GatewayKeyCommands() {
        add_secret_commands(table);
        // Must be set before the first call: with no store in the context, the commands would
        // create the system one.
        ctx.secrets = store;
    }
    Reply call(const std::string& name, const std::string& args = "{}") { return table.call(name, args, ctx); }
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    CommandTable table;
    AppContext ctx;
};

TEST_F(GatewayKeyCommands, SetGetDeleteRoundTrip) {
    EXPECT_EQ(call("get_gateway_key").body, "\"\"");
    // The spaces and inner quotes show that the key survives JSON decoding on the way in and
    // escaping on the way out.
    Reply set = call("set_gateway_key", R"({"key":"  vk_live \"x\"  "})");
    ASSERT_TRUE(set.ok) << set.body;
    EXPECT_EQ(set.body, "null");
    EXPECT_EQ(store->value, "  vk_live \"x\"  ");  // stored as given: the interface trims
    EXPECT_EQ(call("get_gateway_key").body, R"("  vk_live \"x\"  ")");
    EXPECT_EQ(call("delete_gateway_key").body, "null");
    EXPECT_FALSE(store->value);
    EXPECT_EQ(call("get_gateway_key").body, "\"\"");
    EXPECT_TRUE(call("delete_gateway_key").ok);  // nothing stored: still fine
}

TEST_F(GatewayKeyCommands, RefusesEmptyKeysAndBadArgumentsWithoutTouchingTheStore) {
    store->value = "kept";
    // In order: an empty key, a key with an embedded NUL, no key, a number instead of text, and a
    // name in the wrong case, which does not count as key.
    for (const char* args : {R"({"key":""})", R"({"key":"a\u0000b"})", R"({})", R"({"key":42})", R"({"Key":"x"})"}) {
        Reply r = call("set_gateway_key", args);
        EXPECT_FALSE(r.ok) << args;
        EXPECT_EQ(store->value, "kept") << args;
    }
    EXPECT_NE(call("set_gateway_key", "{}").body.find("`key`"), std::string::npos);
}

TEST_F(GatewayKeyCommands, PassesTheStoreFailureOnWithoutTheKey) {
    store->fail_with = "credential store unavailable: no Secret Service";
    for (const char* name : {"get_gateway_key", "set_gateway_key", "delete_gateway_key"}) {
        // The same arguments go to all three commands, though only set_gateway_key declares a key;
        // the other two still reach the store and return its failure.
        Reply r = call(name, R"({"key":"sk-secret-value"})");
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.body, "credential store unavailable: no Secret Service") << name;
        EXPECT_EQ(r.body.find("sk-secret-value"), std::string::npos);
    }
}

}  // namespace
}  // namespace oq
