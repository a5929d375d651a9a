#include "secrets/secret_store.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace oq {
namespace {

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
