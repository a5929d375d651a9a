/*
 * Drives the settings commands against real files below a temporary folder and checks the returned
 * record, the bytes on disk and the error texts. GoogleTest builds a fresh fixture for each test,
 * so no settings carry over between tests, but calls within one test build on the file left by the
 * calls before. A test sets up its state either through the commands or by writing raw text where
 * the store expects its file. The last test also changes process-wide state, a signal handler and
 * a resource limit, and has to put both back.
 */
#include "vault/settings.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/testing/test_support.h"

namespace oq {
namespace {

using testing::file_bytes;
using testing::TempDir;
using testing::write_file;

class SettingsTest : public ::testing::Test {
protected:
    // The folder lies two levels below the temporary one and the fixture does not create it, so
    // the first command has to make the parent as well.
    std::string dir() const { return tmp / "config/digital.orvo.quirn"; }
    std::string file() const { return dir() + "/settings.json"; }
    // Bypasses the store, so a test can plant text that the commands would never write, such as
    // broken JSON or an old key.
    void put(const std::string& text) { write_file(file(), text); }
    TempDir tmp;
};

TEST_F(SettingsTest, NoFileReadsAsDefaultsAndCreatesOnlyTheFolder) {
    auto s = get_settings(dir());
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(*s, Settings{});
    EXPECT_EQ(settings_json(*s), R"({"vaults":[],"active":null,"sync_mode":null})");
    EXPECT_TRUE(std::filesystem::is_directory(dir()));
    EXPECT_FALSE(testing::exists(file()));
}

TEST_F(SettingsTest, WritesTheFileFormatByteForByte) {
    ASSERT_TRUE(set_sync_mode(dir(), "manual").ok());
    EXPECT_EQ(file_bytes(file()), "{\n  \"vaults\": [],\n  \"active\": null,\n  \"sync_mode\": \"manual\"\n}");

    // The accented letter must reach the file as plain UTF-8, while the quotes around it gain
    // backslashes.
    ASSERT_TRUE(add_vault(dir(), "Notes \"Q\u00e9\"", "/x/Notes").ok());
    ASSERT_TRUE(add_vault(dir(), "Other", "/y").ok());
    EXPECT_EQ(file_bytes(file()),
              "{\n"
              "  \"vaults\": [\n"
              "    {\n"
              "      \"name\": \"Notes \\\"Q\u00e9\\\"\",\n"
              "      \"path\": \"/x/Notes\"\n"
              "    },\n"
              "    {\n"
              "      \"name\": \"Other\",\n"
              "      \"path\": \"/y\"\n"
              "    }\n"
              "  ],\n"
              "  \"active\": \"/y\",\n"
              "  \"sync_mode\": \"manual\"\n"
              "}");
    auto s = get_settings(dir());
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(settings_json(*s),
              R"({"vaults":[{"name":"Notes \"Qé\"","path":"/x/Notes"},{"name":"Other","path":"/y"}],)"
              R"("active":"/y","sync_mode":"manual"})");
}

TEST_F(SettingsTest, ReadsTheFileLeniently) {
    // The last case holds three allowances: a vault given as a [name, path] pair, object keys in
    // any order beside an unknown one, and an active path that matches no vault, which is kept as
    // it stands.
    const std::pair<const char*, Settings> cases[] = {
        {"{}", Settings{}},
        {R"({"sync_mode":"auto","extra":[1,2],"active":null})", Settings{{}, std::nullopt, "auto", std::nullopt}},
        {R"({"active":"/gone","vaults":[["A","/a"],{"path":"/b","name":"B","x":1}]})",
         Settings{{{"A", "/a"}, {"B", "/b"}}, "/gone", std::nullopt, std::nullopt}},
    };
    for (const auto& [text, want] : cases) {
        put(text);
        auto s = get_settings(dir());
        ASSERT_TRUE(s.ok()) << text << ": " << s.error();
        EXPECT_EQ(*s, want) << text;
    }
}

TEST_F(SettingsTest, CorruptFilesAreErrorsThatNameTheProblem) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"vaults":[{"name":"A"}]})", "missing field `path`"},
        {R"({"vaults":null})", "expected a list for `vaults`"},
        {R"({"vaults":[{"name":"A","path":3}]})", "expected a string for `path`"},
        {R"({"active":true})", "`active`"},
        {"{\n  \"vaults\": [\n  oops", "at line 3 column 3"},
        {"", "at line 1 column 1"},
        {"[]", "expected a settings object"},
        {R"({"sync_mode":1e400})", "number overflow parsing '1e400'"},
        {"{\"active\":\"caf\xE9\"}", "stream did not contain valid UTF-8"},
    };
    for (const auto& [text, needle] : cases) {
        put(text);
        // Both calls run before the loop body. The second is a writing command, which must stop at
        // the read error instead of replacing the damaged file with defaults.
        for (auto s : {get_settings(dir()), set_sync_mode(dir(), "manual")}) {
            ASSERT_FALSE(s.ok()) << text;
            EXPECT_NE(s.error().find(needle), std::string::npos) << text << " -> " << s.error();
        }
        EXPECT_EQ(file_bytes(file()), text) << "a failed read must not rewrite the file";
    }
}

TEST_F(SettingsTest, MigratesTheSingleVaultSettingOnNextWrite) {
    // The name is the last path component, ignoring a trailing slash; "/" and "/a/.." give no
    // usable one and fall back to "Vault". The path itself stays byte for byte.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/Users/x/Notes/", "Notes", "/Users/x/Notes/"},
        {"/Users/x/Notes", "Notes", "/Users/x/Notes"},
        {"/", "Vault", "/"},
        {"/a/..", "Vault", "/a/.."},
    };
    for (const auto& [old_path, name, path] : cases) {
        // The active path "/other" is planted to show that migration overrides it with the old
        // vault's path.
        put(std::string(R"({"vaults":[],"active":"/other","vault_path":")") + old_path + "\"}");
        auto s = get_settings(dir());
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(s->vaults, (std::vector<Vault>{{name, path}})) << old_path;
        EXPECT_EQ(s->active, path);
        EXPECT_EQ(settings_json(*s).find("vault_path"), std::string::npos);
    }
    // Reading alone does not rewrite the file, so it still holds the old key from the last case,
    // "/a/..", until this command writes it.
    ASSERT_TRUE(set_sync_mode(dir(), "auto").ok());
    EXPECT_EQ(file_bytes(file()).find("vault_path"), std::string::npos);
    EXPECT_NE(file_bytes(file()).find("\"path\": \"/a/..\""), std::string::npos);

    // With vaults present the old key is dropped without being taken over.
    put(R"({"vaults":[{"name":"A","path":"/a"}],"vault_path":"/b"})");
    EXPECT_EQ(get_settings(dir())->vaults, (std::vector<Vault>{{"A", "/a"}}));
}

TEST_F(SettingsTest, AddVaultKeepsTheFirstNameAndActivates) {
    ASSERT_TRUE(add_vault(dir(), "A", "/x/Notes").ok());
    ASSERT_TRUE(add_vault(dir(), "C", "/x/Notes/").ok());  // another vault: paths are not normalised
    // A repeated path adds no entry and does not rename "A", but it moves the active mark back
    // from "/x/Notes/".
    auto s = add_vault(dir(), "B", "/x/Notes");
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->vaults, (std::vector<Vault>{{"A", "/x/Notes"}, {"C", "/x/Notes/"}}));
    EXPECT_EQ(s->active, "/x/Notes");
    EXPECT_EQ(*get_settings(dir()), *s);
}

TEST_F(SettingsTest, SetActiveVaultWritesOnlyForRegisteredPaths) {
    ASSERT_TRUE(add_vault(dir(), "A", "/a").ok());
    ASSERT_TRUE(add_vault(dir(), "B", "/b").ok());
    struct stat before;
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    // File times may advance only every few milliseconds; without the pause a rewrite could get
    // the same time and go unnoticed.
    usleep(20'000);

    // An unregistered path is not an error: the call succeeds and returns the settings as they
    // were.
    auto unchanged = set_active_vault(dir(), "/nope");
    ASSERT_TRUE(unchanged.ok());
    EXPECT_EQ(unchanged->active, "/b");
    struct stat after;
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    // Replacing the file by renaming another over it would show up as a new inode.
    EXPECT_EQ(before.st_ino, after.st_ino);

    auto changed = set_active_vault(dir(), "/a");
    ASSERT_TRUE(changed.ok());
    EXPECT_EQ(get_settings(dir())->active, "/a");
}

TEST_F(SettingsTest, RemoveVaultMovesTheActiveMark) {
    // "/a" is added last and so is active, while "/b" is first in the list; the removal below can
    // therefore tell "first" from "last added".
    for (const char* p : {"/b", "/c", "/a"}) ASSERT_TRUE(add_vault(dir(), p, p).ok());
    auto s = remove_vault(dir(), "/a");  // active, two remain: the first becomes active
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->active, "/b");
    s = remove_vault(dir(), "/c");  // not active: left alone
    EXPECT_EQ(s->active, "/b");
    s = remove_vault(dir(), "/b");
    EXPECT_TRUE(s->vaults.empty());
    EXPECT_EQ(s->active, std::nullopt);
    EXPECT_EQ(*get_settings(dir()), *s);
}

TEST_F(SettingsTest, ConfigFolderErrorsArePrefixed) {
    auto missing = get_settings(ConfigDir(error("no home folder")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "config dir: no home folder");

    write_file(tmp / "plain-file", "x");
    // The parent is a regular file, so creating a folder below it fails with ENOTDIR, number 20 on
    // Linux.
    auto blocked = add_vault(tmp / "plain-file/sub", "A", "/a");
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error(), "create config dir: Not a directory (os error 20)");
}

TEST_F(SettingsTest, ReplacesTheFileAtomicallyKeepingModeAndLink) {
    ASSERT_TRUE(add_vault(dir(), "A", "/a").ok());
    // The settings file is a link to a file elsewhere with its own permissions.
    const std::string real = tmp / "elsewhere/settings.json";
    write_file(real, file_bytes(file()));
    ::chmod(real.c_str(), 0600);
    // The link cannot be created while the plain file still holds its name.
    std::filesystem::remove(file());
    std::filesystem::create_symlink(real, file());

    ASSERT_TRUE(set_sync_mode(dir(), "manual").ok());
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_NE(file_bytes(real).find("\"manual\""), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A write that fails part-way (the file-size limit makes write() fail) leaves the
    // old file whole and no temporary file behind.
    const std::string before = file_bytes(real);
    // The default action of SIGXFSZ ends the process; once ignored, the oversized write returns
    // EFBIG, error 27, instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered, so an unprivileged process can raise it again.
    rlimit small = old_limit;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit and handler are restored before any assertion, because a failing ASSERT returns at
    // once and would leave later tests under the 16-byte limit.
    auto failed = add_vault(dir(), "B", "/b");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "File too large (os error 27)");
    EXPECT_EQ(file_bytes(real), before);
    // Counted in the link target's folder, where only the real file may remain.
    EXPECT_EQ(testing::entry_count(tmp / "elsewhere"), 1u);
}

}  // namespace
}  // namespace oq
