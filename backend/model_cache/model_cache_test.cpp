/*
 * Runs the model lookup against real files, sockets and environment variables instead of mocks.
 * The shared fixture points HOME, the XDG data folder and the Ollama store into a fresh temporary
 * folder, so a lookup sees just what the test has put there. A loopback listener plays the running
 * server, and a port that was just released plays the stopped one. Two tests use /dev/shm as a
 * second file system to force the copying branch. Environment variables and resource limits belong
 * to the whole process, so the tests must not run in parallel threads.
 */
#include "model_cache/model_cache.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace oq::orvo_model_cache {
namespace {

namespace fs = std::filesystem;

// A folder for one test, deleted with its contents by the destructor. `parent` lets a test place
// it on another file system.
class TempDir {
public:
    explicit TempDir(const std::string& parent = fs::temp_directory_path().string()) {
        std::string tmpl = parent + "/oq-model-XXXXXX";
        // mkdtemp replaces the six X's in place, so it needs the writable buffer, and `tmpl` holds
        // the real name afterwards.
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + parent);
        m_path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the program.
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Creates the parent folders first, so a test can name a deep path directly. An existing file is
// overwritten.
void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives 0 when stat fails. Equal numbers mean the same file only within one file system.
ino_t inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Sets (or, with nullopt, unsets) environment variables for one test and puts the old
// values back afterwards.
class ScopedEnv {
public:
    void set(const char* name, std::optional<std::string> value) {
        // Only the first change of a name is recorded. When the fixture sets OLLAMA_MODELS and a
        // test sets it again, the value from before the fixture is the one restored.
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            // nullopt records that the variable was unset, which is not the same as empty. The
            // text is copied because a later setenv may invalidate the pointer from getenv.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A TCP listener on 127.0.0.1 standing in for the Ollama server: it only has to accept.
class Listener {
public:
    // The kernel completes the handshake for a listening socket by itself, so a client's connect
    // succeeds although accept is never called. The port stays 0 in the bind, which makes the
    // kernel pick a free one, and getsockname reads back which it was.
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        m_port = ntohs(addr.sin_port);
    }
    ~Listener() { close(); }
    // Resetting the descriptor makes a second call harmless: a test may stop the server by hand
    // before the destructor does. The port number stays readable, so the same test can look up the
    // stopped server.
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on which nothing listens: one the kernel gave out and took back.
int closed_port() {
    Listener l;
    // The number is read before `l` is destroyed, and the destructor then closes the socket before
    // the caller goes on.
    return l.port();
}

class ModelCacheTest : public ::testing::Test {
protected:
    ModelCacheTest() {
        env.set("HOME", tmp / "home");
        env.set("XDG_DATA_HOME", tmp / "home/.local/share");
        env.set("OLLAMA_MODELS", tmp / "ollama");
        // A value inherited from the developer's shell would send the tests to a real shared
        // folder; unset, the default below XDG_DATA_HOME applies.
        env.set("ORVO_SHARED_MODELS_DIR", std::nullopt);
    }
    // Built from the temporary folder and not by shared_root(), which would create the folder and
    // spoil checks that it does not exist.
    std::string shared() const { return tmp / "home/.local/share/digital.orvo.shared/models"; }
    std::string app_models() const { return tmp / "home/.local/share/digital.orvo.quirn/models"; }
    Result<LocalModel> lookup(const std::string& model, int port) {
        return resolve_local_model(model, adoption_sources(), port);
    }

    // Declared before `env`, so the variables are restored first and the folder is deleted after
    // that.
    TempDir tmp;
    ScopedEnv env;
};

TEST_F(ModelCacheTest, PulledModelOfARunningServerIsTakenFromItsStoreWithoutTouchingTheSharedFolder) {
    write_file(tmp / "ollama/manifests/registry.ollama.ai/library/qwen3/8b", "{}");
    write_file(app_models() + "/qwen3:8b", "weights");
    Listener server;

    auto r = lookup("qwen3:8b", server.port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->present);
    EXPECT_EQ(r->source, "ollama");
    EXPECT_EQ(r->path, tmp / "ollama");
    // The app's data folder holds the model too, so this shows that a hit in the store ends the
    // lookup before the shared folder is created.
    EXPECT_FALSE(fs::exists(shared()));

    // The same store with the server stopped: the shared folder decides.
    server.close();
    r = lookup("qwen3:8b", server.port());
    ASSERT_TRUE(r) << r.error();
    // The manifest is still in place; only the refused connection changes the answer.
    EXPECT_EQ(r->source, "adopted");
}

TEST_F(ModelCacheTest, ManifestWalkMatchesNameAndTagAtAnyDepth) {
    const std::string m = tmp / "manifests";
    write_file(m + "/registry.ollama.ai/library/qwen3/8b", "{}");
    write_file(m + "/registry.ollama.ai/library/llama3/latest", "{}");
    write_file(m + "/hub/someone/Mistral/7b", "{}");
    struct Case {
        const char* name;
        const char* tag;
        bool found;
    } cases[] = {
        {"qwen3", "8b", true},   {"llama3", "latest", true}, {"Mistral", "7b", true},
        {"qwen3", "14b", false}, {"QWEN3", "8b", false},     {"mistral", "7b", false},
        {"library", "qwen3", false},  // a folder is not a manifest
        {"someone/Mistral", "7b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(manifest_matches(m, c.name, c.tag), c.found) << c.name << ":" << c.tag;
    EXPECT_FALSE(manifest_matches(tmp / "no-such-folder", "qwen3", "8b"));

    // A model without a tag is its "latest".
    Listener server;
    // The store's manifests lie in its "manifests" subfolder, so the store is set to the parent of
    // `m`. There, llama3 has a "latest" and qwen3 has only "8b".
    env.set("OLLAMA_MODELS", tmp.path());
    EXPECT_TRUE(ollama_has("llama3", server.port()));
    EXPECT_FALSE(ollama_has("qwen3", server.port()));
}

TEST_F(ModelCacheTest, LinkedFolderLoopsEndTheWalk) {
    const std::string m = tmp / "manifests";
    fs::create_directories(m + "/a/b");
    // Two loops: "up" leads back to the root of the walk, "up2" to a folder part-way down.
    fs::create_directory_symlink(m, m + "/a/b/up");
    fs::create_directory_symlink(m + "/a", m + "/a/b/up2");
    write_file(m + "/z/qwen3/8b", "{}");
    EXPECT_TRUE(manifest_matches(m, "qwen3", "8b"));
    // A tag that is not there forces the walk through the whole tree, so it can't end early on a
    // match and must cut both loops.
    EXPECT_FALSE(manifest_matches(m, "qwen3", "4b"));
    // A linked folder that is not a loop is walked.
    fs::create_directory_symlink(tmp / "elsewhere", m + "/linked");
    // The link was made before its target existed; this write creates the target, so the link
    // resolves when the walk reaches it.
    write_file(tmp / "elsewhere/gemma/2b", "{}");
    EXPECT_TRUE(manifest_matches(m, "gemma", "2b"));
}

TEST_F(ModelCacheTest, StoreFolderComesFromOllamaModelsOrTheHomeFolder) {
    EXPECT_EQ(ollama_models_dir(), tmp / "ollama");
    env.set("OLLAMA_MODELS", "");
    EXPECT_EQ(ollama_models_dir(), tmp / "home/.ollama/models");
    env.set("HOME", std::nullopt);
    EXPECT_EQ(ollama_models_dir(), ".ollama/models");
}

TEST_F(ModelCacheTest, FileAlreadyInTheSharedFolderIsShared) {
    write_file(shared() + "/qwen3:8b", "weights");
    auto r = lookup("qwen3:8b", closed_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->present);
    EXPECT_EQ(r->source, "shared");
    EXPECT_EQ(r->path, shared() + "/qwen3:8b");
}

TEST_F(ModelCacheTest, AppCopyIsAdoptedByAHardLinkThenFoundAsShared) {
    write_file(app_models() + "/qwen3:8b", "weights");
    auto r = lookup("qwen3:8b", closed_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->present);
    EXPECT_EQ(r->source, "adopted");
    EXPECT_EQ(r->path, shared() + "/qwen3:8b");
    // The same inode under both names proves a link, not a second copy of the weights.
    EXPECT_EQ(inode(r->path), inode(app_models() + "/qwen3:8b"));

    r = lookup("qwen3:8b", closed_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source, "shared");
}

TEST_F(ModelCacheTest, AppCopyOnAnotherFileSystemIsCopiedWithItsPermissions) {
    // /dev/shm is a memory file system: a hard link from there into the temporary folder fails.
    TempDir other("/dev/shm");
    struct stat a {}, b {};
    ASSERT_EQ(::stat(other.path().c_str(), &a), 0);
    ASSERT_EQ(::stat(tmp.path().c_str(), &b), 0);
    // On one file system the hard link would succeed and the copy would not be tested.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm and the temporary folder share a file system";

    const std::string weights(3 << 20, 'w');  // more than one read of the copy loop
    write_file(other / "qwen3:8b", weights);
    ::chmod((other / "qwen3:8b").c_str(), 0640);

    // The first source folder does not exist, which must not stop the search from reaching the
    // second.
    auto r = resolve_local_model("qwen3:8b", {tmp / "empty-source", other.path()}, closed_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source, "adopted");
    EXPECT_NE(inode(r->path), inode(other / "qwen3:8b"));
    EXPECT_EQ(file_bytes(r->path), weights);
    struct stat st {};
    ASSERT_EQ(::stat(r->path.c_str(), &st), 0);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so the mode must come
    // from the source.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A single entry means that the temporary name was renamed and not left beside the model.
    EXPECT_EQ(std::distance(fs::directory_iterator(shared()), fs::directory_iterator()), 1);
}

TEST_F(ModelCacheTest, CopyThatFailsPartWayLeavesNothingUnderTheFinalName) {
    TempDir other("/dev/shm");
    struct stat a {}, b {};
    ASSERT_EQ(::stat(other.path().c_str(), &a), 0);
    ASSERT_EQ(::stat(tmp.path().c_str(), &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm and the temporary folder share a file system";
    write_file(other / "qwen3:8b", std::string(256 << 10, 'w'));
    // Creates the shared folder, because adopt_file is called directly below and the folder is
    // listed at the end.
    ASSERT_TRUE(shared_root());

    // Files may grow to 64 KiB only: the copy's writes fail with EFBIG part-way.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which by default ends the process; ignored, it lets write
    // fail with EFBIG.
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit drops, so it can be raised again without privileges. The 256 KiB source
    // passes it after a quarter.
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both results are kept and checked only after the limit is restored, since a failed ASSERT
    // returns at once and would leave it in force for later tests.
    auto adopted = adopt_file(other / "qwen3:8b", shared() + "/qwen3:8b");
    auto r = resolve_local_model("qwen3:8b", {other.path()}, closed_port());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(adopted);
    EXPECT_NE(adopted.error().find("(os error 27)"), std::string::npos) << adopted.error();
    // A failed adoption is not an error of the lookup: the model is reported as missing.
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->present);
    EXPECT_EQ(r->source, "missing");
    // symlink_status does not follow links, so even a dangling link would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(shared() + "/qwen3:8b")));
    EXPECT_TRUE(fs::is_empty(shared())) << "a partial copy was left behind";
}

TEST_F(ModelCacheTest, NothingAnywhereIsMissingAndCreatesTheSharedFolder) {
    auto r = lookup("qwen3:8b", closed_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->present);
    EXPECT_EQ(r->source, "missing");
    // The path is filled in for a missing model too, and names where its file would be.
    EXPECT_EQ(r->path, shared() + "/qwen3:8b");
    EXPECT_TRUE(fs::is_directory(shared()));

    // A folder under the model's name is not a model, and adoption leaves it alone.
    fs::create_directories(shared() + "/qwen3:8b");
    write_file(app_models() + "/qwen3:8b", "weights");
    r = lookup("qwen3:8b", closed_port());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source, "missing");
    EXPECT_TRUE(fs::is_directory(shared() + "/qwen3:8b"));
}

TEST_F(ModelCacheTest, SharedFolderSettingAndItsFailures) {
    env.set("ORVO_SHARED_MODELS_DIR", tmp / "custom/models");
    auto root = shared_root();
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(*root, tmp / "custom/models");
    EXPECT_TRUE(fs::is_directory(*root));

    write_file(tmp / "a-file", "x");
    // A regular file stands where a parent folder is needed, so creation fails with ENOTDIR, 20 on
    // Linux.
    env.set("ORVO_SHARED_MODELS_DIR", tmp / "a-file/models");
    root = shared_root();
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error(), "shared model dir: Not a directory (os error 20)");
    auto r = lookup("qwen3:8b", closed_port());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), root.error());

    // Empty counts as unset, so the search falls through to XDG_DATA_HOME and then HOME, both
    // gone.
    env.set("ORVO_SHARED_MODELS_DIR", "");
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    root = shared_root();
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error(), "HOME not set");
    EXPECT_TRUE(adoption_sources().empty());
}

TEST_F(ModelCacheTest, ModelNameThatLeavesTheSharedFolderIsRefused) {
    // Lands beside the app's models folder, where "../evil" joined to the source would find it.
    // Without the refusal, adoption could place it outside the shared models folder, which the
    // last check looks for.
    write_file(app_models() + "/../evil", "x");
    for (const char* model : {"../evil", "a/b", "..", ".", ""}) {
        auto r = lookup(model, closed_port());
        EXPECT_FALSE(r) << model;
    }
    EXPECT_FALSE(fs::exists(tmp / "home/.local/share/digital.orvo.shared/evil"));
}

}  // namespace
}  // namespace oq::orvo_model_cache
