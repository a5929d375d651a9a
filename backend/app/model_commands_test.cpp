/*
 * Runs resolve_local_model through the full command table and compares the reply text. The fixture
 * points the environment variables for the folders into a temporary tree before each test and puts
 * the old values back afterwards. Tests create files in that tree to steer the result, then send
 * JSON arguments through call.
 */
#include <cstdlib>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "app/app_context.h"
#include "app/commands.h"
#include "common/testing/test_support.h"

namespace oq {
namespace {

using testing::TempDir;
using testing::write_file;

// The command as the interface calls it, with every folder it looks at in a temporary tree.
class ResolveLocalModelCommand : public ::testing::Test {
protected:
    ResolveLocalModelCommand() {
        set("HOME", tmp / "home");
        set("XDG_DATA_HOME", tmp / "data");
        set("OLLAMA_MODELS", tmp / "ollama");  // no manifests: a running server holds nothing
        set("ORVO_SHARED_MODELS_DIR", tmp / "shared");
    }
    // An empty optional means the variable did not exist before, so it is removed rather than set
    // to an empty string.
    ~ResolveLocalModelCommand() override {
        for (const auto& [name, value] : m_saved) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        // Only the first change of a name records the old value. The failure test sets
        // ORVO_SHARED_MODELS_DIR a second time, and saving again would make the destructor restore
        // the temporary path.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    Reply call(const nlohmann::json& args) { return table.call_json("resolve_local_model", args, ctx); }

    TempDir tmp;
    AppContext ctx;
    CommandTable table = make_command_table();

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST_F(ResolveLocalModelCommand, AnswersPresentSourceAndPathInThatOrder) {
    Reply missing = call({{"model", "qwen3:8b"}});
    ASSERT_TRUE(missing.ok) << missing.body;
    // A model that is not there is still a successful reply, and its path names the place in the
    // shared folder. The body is compared as text, so key order counts.
    EXPECT_EQ(missing.body, R"({"present":false,"source":"missing","path":")" + (tmp / "shared/qwen3:8b") + R"("})");

    write_file(tmp / "data/digital.orvo.quirn/models/qwen3:8b", "weights");
    Reply adopted = call({{"model", "qwen3:8b"}});
    ASSERT_TRUE(adopted.ok) << adopted.body;
    EXPECT_EQ(adopted.body, R"({"present":true,"source":"adopted","path":")" + (tmp / "shared/qwen3:8b") + R"("})");
}

TEST_F(ResolveLocalModelCommand, FailuresAreTheCommandsErrorText) {
    // A regular file stands where a parent folder is needed, so the shared folder under it cannot
    // be made and the system reports error 20.
    write_file(tmp / "a-file", "x");
    set("ORVO_SHARED_MODELS_DIR", tmp / "a-file/models");
    Reply r = call({{"model", "qwen3:8b"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, "shared model dir: Not a directory (os error 20)");

    Reply no_model = call(nlohmann::json::object());
    EXPECT_FALSE(no_model.ok);
    EXPECT_NE(no_model.body.find("`model`"), std::string::npos) << no_model.body;
}

}  // namespace
}  // namespace oq
