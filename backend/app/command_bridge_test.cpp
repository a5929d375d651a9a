/*
 * Runs a small table of three commands through the bridge: one echoes its arguments, one returns
 * an error and one throws. Between them they cover the ways a call can end, and the replies are
 * compared down to the names and texts they carry.
 */
#include "app/command_bridge.h"

#include <gtest/gtest.h>

#include "app/app_context.h"

namespace oq {
namespace {

TEST(CamelCase, MapsParameterNamesToArgumentKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"vault_path", "vaultPath"}, {"abs_path", "absPath"}, {"path", "path"}, {"push", "push"}, {"a_b_c", "aBC"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(camel_case(in), out) << in;
}

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() {
        // Declares one parameter of each type and returns both in declared order, so the reply
        // shows which value landed at which index.
        table.add("echo", {{"abs_path", ArgType::Text}, {"push", ArgType::Flag}},
                  [this](AppContext&, const CommandArgs& a) -> Result<std::string> {
                      ran = true;
                      return nlohmann::json({a.text(0), a.flag(1)}).dump();
                  });
        table.add("fail", {}, [](AppContext&, const CommandArgs&) -> Result<std::string> { return error("boom"); });
        // Stands for a failure that a handler does not report as a value.
        table.add("throw", {}, [](AppContext&, const CommandArgs&) -> Result<std::string> { throw std::bad_alloc(); });
    }
    CommandTable table;
    AppContext ctx;
    bool ran = false;
};

TEST_F(BridgeTest, RunsWithCamelCaseKeysAndIgnoresExtraKeys) {
    Reply r = table.call("echo", R"({"absPath":"/x","push":true,"other":1})", ctx);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.body, R"(["/x",true])");
}

TEST_F(BridgeTest, StopsAtFirstBadArgumentNamingKeyAndCommand) {
    // The first case sends the snake_case name, which counts as a missing key. In the third,
    // `absPath` has the wrong type and `push` is missing as well, yet the reply names `absPath`,
    // the first in declared order.
    struct Case {
        const char* args;
        const char* key;
    } cases[] = {
        {R"({"abs_path":"/x","push":true})", "`absPath`"},
        {R"({"absPath":"/x","push":"true"})", "`push`"},
        {R"({"absPath":1})", "`absPath`"},
        {R"({})", "`absPath`"},
    };
    for (const auto& c : cases) {
        Reply r = table.call("echo", std::string(c.args), ctx);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_NE(r.body.find(c.key), std::string::npos) << r.body;
        EXPECT_NE(r.body.find("`echo`"), std::string::npos) << r.body;
    }
    // Holds for all the cases together: the handler must not run unless each argument has passed.
    EXPECT_FALSE(ran);
}

TEST_F(BridgeTest, DeclinesUnknownNamesAndPassesErrorTextsUnchanged) {
    // Part of a known name is not enough; names are matched whole.
    Reply unknown = table.call("ech", std::string("{}"), ctx);
    EXPECT_FALSE(unknown.ok);
    EXPECT_NE(unknown.body.find("ech"), std::string::npos);
    EXPECT_EQ(table.params("ech"), nullptr);
    ASSERT_NE(table.params("echo"), nullptr);
    EXPECT_EQ(camel_case(table.params("echo")->at(0).name), "absPath");
    // Empty text counts as an empty object, so the call reaches the handler and returns its own
    // error.
    Reply failed = table.call("fail", std::string(""), ctx);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.body, "boom");
    Reply thrown = table.call("throw", std::string("{}"), ctx);
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.body, "internal error in `throw`: std::bad_alloc");
    // Refused at different stages: this text parses but is no object, while the next one does not
    // parse.
    EXPECT_FALSE(table.call("echo", std::string("[1]"), ctx).ok);
    EXPECT_FALSE(table.call("echo", std::string("{nope"), ctx).ok);
}

}  // namespace
}  // namespace oq
