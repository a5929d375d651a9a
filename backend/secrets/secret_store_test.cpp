#include "secrets/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app_context.h"
#include "app/commands.h"

namespace oq {
namespace {

class GatewayKeyCommands : public ::testing::Test {
protected:
    GatewayKeyCommands() {
        add_secret_commands(table);
        ctx.secrets = store;
    }
    Reply call(const std::string& name, const std::string& args = "{}") { return table.call(name, args, ctx); }
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    CommandTable table;
    AppContext ctx;
};

TEST_F(GatewayKeyCommands, SetGetDeleteRoundTrip) {
    EXPECT_EQ(call("get_gateway_key").body, "\"\"");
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
        Reply r = call(name, R"({"key":"sk-secret-value"})");
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.body, "credential store unavailable: no Secret Service") << name;
        EXPECT_EQ(r.body.find("sk-secret-value"), std::string::npos);
    }
}

// The real Secret Service: scripts/with-keyring gives the tests a private D-Bus
// session with an unlocked gnome-keyring under a temporary HOME.
TEST(SystemSecretStore, StoresReadsAndRemovesTheKeyInTheKeyring) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session: run under scripts/with-keyring";
    auto store = make_system_secret_store();
    ASSERT_TRUE(store->remove().ok());
    auto none = store->get();
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(*none);
    ASSERT_TRUE(store->set("first").ok());
    ASSERT_TRUE(store->set("vk_\u00e9l\u00e8ve-2").ok());  // replaces, one item only
    auto got = store->get();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, std::optional<std::string>("vk_\u00e9l\u00e8ve-2"));
    ASSERT_TRUE(store->remove().ok());
    auto gone = store->get();
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(*gone);
}

}  // namespace
}  // namespace oq
