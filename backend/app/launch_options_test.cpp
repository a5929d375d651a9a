/*
 * Checks parse_launch_options on plain argument lists, with no process started. One table pairs
 * accepted command lines with the fields they should produce, and the other pairs refused ones
 * with text their error must contain.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

namespace oq {
namespace {

TEST(LaunchOptions, ParsesTheCommandLineFrontDoors) {
    struct Case {
        std::vector<std::string> args;
        LaunchMode mode;
        std::string command, args_json, watch_path;
    } cases[] = {
        {{}, LaunchMode::Desktop, "", "{}", ""},
        {{"--invoke", "get_settings"}, LaunchMode::Invoke, "get_settings", "{}", ""},
        {{"--invoke", "load_vault", R"({"vaultPath":"/v"})"}, LaunchMode::Invoke, "load_vault", R"({"vaultPath":"/v"})", ""},
        {{"--watch", "/v"}, LaunchMode::Watch, "", "{}", "/v"},
        {{"--version"}, LaunchMode::Version, "", "{}", ""},
        {{"--list-commands"}, LaunchMode::ListCommands, "", "{}", ""},
    };
    // Each row compares all four fields, so it also shows that fields the mode does not use keep
    // their defaults, such as "{}" for args_json.
    for (const Case& c : cases) {
        auto o = parse_launch_options(c.args);
        ASSERT_TRUE(o.ok()) << o.error();
        EXPECT_EQ(o->mode, c.mode);
        EXPECT_EQ(o->command, c.command);
        EXPECT_EQ(o->args_json, c.args_json);
        EXPECT_EQ(o->watch_path, c.watch_path);
    }
}

TEST(LaunchOptions, RejectsMissingValuesAndUnknownFlags) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--watch"}, "--watch needs a value"},
        {{"--invoke"}, "--invoke needs a value"},
        {{"--port", "99999"}, "--port needs a number"},
        {{"--bogus"}, "unknown option \"--bogus\""},
    };
    for (const auto& [args, text] : cases) {
        auto o = parse_launch_options(args);
        ASSERT_FALSE(o.ok()) << args[0];
        // Only a part of the message has to match, so the --port row need not repeat the range or
        // the value 99999.
        EXPECT_NE(o.error().find(text), std::string::npos) << o.error();
    }
}

}  // namespace
}  // namespace oq
