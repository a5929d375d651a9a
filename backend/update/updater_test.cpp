// The update component end to end over a fake HTTP client: endpoint order, the
// progress events, and that nothing unverified is ever installed.
#include "update/updater.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/test_support.h"

namespace oq {
namespace {

using testing::ArchiveEntrySpec;
using testing::file_bytes;
using testing::make_tar_gz;
using testing::MinisignKey;
using testing::TempDir;
using testing::write_file;

// Serves fixed bodies by address, in chunks of `chunk` bytes, announcing the length
// unless told not to; records every address asked for.
class FakeHttp final : public HttpClient {
public:
    // By default get announces the length; setting it false plays a server that sends none, and
    // Started then carries no content_length.
    struct Body {
        std::string bytes;
        bool announce_length = true;
    };
    // A route holds either a body or an error. An address without a route answers like a 404, and
    // a stored error comes back with its text unchanged; both return before on_start.
    std::map<std::string, Result<Body>> routes;
    std::vector<std::string> asked;
    size_t chunk = 50;

    Result<void> get(const std::string& url, const HttpGetHandlers& h) override {
        // Recorded before the lookup, so addresses that fail count too and the tests can compare
        // the whole order of requests.
        asked.push_back(url);
        auto it = routes.find(url);
        if (it == routes.end()) return error("cannot download " + url + ": The requested URL returned error: 404");
        if (!it->second) return error(it->second.error());
        const Body& b = *it->second;
        h.on_start(b.announce_length ? std::optional<std::uint64_t>(b.bytes.size()) : std::nullopt);
        // With chunk at 50, a body of 120 bytes arrives as 50, 50 and 20, since substr shortens
        // the last piece. An empty body gets on_start and no on_data, and still succeeds.
        for (size_t at = 0; at < b.bytes.size(); at += chunk)
            if (!h.on_data(std::string_view(b.bytes).substr(at, chunk))) return error("stopped");
        return {};
    }
};

constexpr const char* kManifestA = "https://a.example/quirn/latest.json";
constexpr const char* kManifestB = "https://b.example/quirn/latest.json";
constexpr const char* kArchiveUrl = "https://a.example/quirn/orvo-quirn-0.1.4.tar.gz";

// Lists one platform, the same "linux-x86_64" that updater() passes. The default version is one
// above the "0.1.3" given there, so it counts as newer.
std::string manifest_for(const std::string& signature, const std::string& version = "0.1.4") {
    nlohmann::json m = {{"version", version},
                        {"notes", "Faster search"},
                        {"pub_date", "2026-12-01T10:00:00Z"},
                        {"platforms", {{"linux-x86_64", {{"url", kArchiveUrl}, {"signature", signature}}}}}};
    return m.dump();
}

class UpdaterTest : public ::testing::Test {
protected:
    // Key and archive come before the signature, which needs both. The packed program has the
    // executable's name but other content, so reading that file back tells whether an install took
    // place.
    void SetUp() override {
        key = MinisignKey::generate(dir, "release");
        folder = dir / "app";
        std::filesystem::create_directories(folder);
        executable = folder + "/orvo-quirn";
        write_file(executable, "old program");
        archive = make_tar_gz({{ArchiveEntrySpec::File, "orvo-quirn", "new program", 0755}});
        signature = key.sign(dir, archive);
        config.endpoints = {kManifestA, kManifestB};
        config.public_key = key.public_text();
    }
    // Each call copies config as it stands, so a test can change the key or the endpoints first.
    // The fake is shared by reference, so its routes and its asked list carry over from one
    // updater to the next.
    Updater updater() { return Updater(config, "0.1.3", executable, http, "linux-x86_64"); }

    TempDir dir;
    MinisignKey key;
    std::string folder, executable, archive, signature;
    UpdateConfig config;
    FakeHttp http;
};

TEST_F(UpdaterTest, AsksTheEndpointsInOrderUntilOneGivesAUsableManifest) {
    http.routes.emplace(kManifestB, FakeHttp::Body{manifest_for(signature)});
    // The first host is down: the second answers.
    auto offer = updater().check();
    // Two layers to check: the Result says whether the check worked, the optional inside it
    // whether there is something to offer.
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(offer->has_value());
    EXPECT_EQ((*offer)->version, "0.1.4");
    EXPECT_EQ(http.asked, (std::vector<std::string>{kManifestA, kManifestB}));

    // The first answers something that is not a manifest: the second is still asked.
    http.asked.clear();
    // emplace works here because this address has no route yet; further down the entry exists, so
    // it is assigned through at() instead, as a second emplace would leave the old body in place.
    http.routes.emplace(kManifestA, FakeHttp::Body{"<html>maintenance</html>"});
    ASSERT_TRUE(updater().check());
    EXPECT_EQ(http.asked.size(), 2u);

    // A usable manifest with nothing newer ends the search: nothing to offer.
    http.asked.clear();
    // 0.1.3 equals the running version, so it is not newer. The second endpoint still serves
    // 0.1.4, which shows that the first usable manifest decides and the versions are not compared
    // across endpoints.
    http.routes.at(kManifestA) = FakeHttp::Body{manifest_for(signature, "0.1.3")};
    auto none = updater().check();
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(http.asked, std::vector<std::string>{kManifestA});
}

TEST_F(UpdaterTest, ACheckFailsWhenNoEndpointGivesAManifest) {
    http.routes.emplace(kManifestA, error("cannot download " + std::string(kManifestA) + ": Could not resolve host"));
    // Valid JSON without a version counts as a failed endpoint, not as "nothing newer".
    http.routes.emplace(kManifestB, FakeHttp::Body{"{}"});
    auto r = updater().check();
    ASSERT_FALSE(r);
    // Each failure is prefixed with its endpoint's address, so one message tells both apart.
    EXPECT_NE(r.error().find(std::string(kManifestA) + ": cannot download"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(std::string(kManifestB) + ": the manifest has no \"version\""), std::string::npos)
        << r.error();

    config.public_key = "bm90IGEga2V5";  // a build without a usable key offers nothing
    EXPECT_FALSE(updater().check());
}

TEST_F(UpdaterTest, DownloadsWithProgressVerifiesAndInstalls) {
    http.routes.emplace(kManifestA, FakeHttp::Body{manifest_for(signature)});
    http.routes.emplace(kArchiveUrl, FakeHttp::Body{archive});
    auto u = updater();
    auto offer = u.check();
    // Both layers must hold a value before **offer is used below.
    ASSERT_TRUE(offer && offer->has_value());

    std::vector<std::string> events;
    std::uint64_t received = 0;
    auto r = u.download_and_install(**offer, [&](const DownloadEvent& e) {
        switch (e.kind) {
            case DownloadEventKind::Started:
                events.push_back("Started " + (e.content_length ? std::to_string(*e.content_length) : "-"));
                break;
            case DownloadEventKind::Progress:
                received += e.chunk_length;
                // Progress events in a row collapse into one entry, so the expected list does not
                // depend on the number of chunks; the byte sum in received checks that none is
                // lost or counted twice.
                if (events.empty() || events.back() != "Progress") events.push_back("Progress");
                break;
            case DownloadEventKind::Finished:
                events.push_back("Finished");
                break;
        }
    });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(events, (std::vector<std::string>{"Started " + std::to_string(archive.size()), "Progress", "Finished"}));
    EXPECT_EQ(received, archive.size());
    EXPECT_EQ(file_bytes(executable), "new program");
}

TEST_F(UpdaterTest, NeverInstallsAnArchiveThatDoesNotVerify) {
    std::string tampered = archive;
    // Flips one bit in the middle and keeps the length, so the size cannot give the change away.
    tampered[tampered.size() / 2] ^= 0x20;
    MinisignKey stranger = MinisignKey::generate(dir, "stranger");
    struct Case {
        const char* what;
        std::string served;
        std::string signature;
    };
    // Each case breaks one thing: the bytes under a genuine signature, the key that signed the
    // right bytes, or the bytes that the right key signed.
    for (const Case& c : std::vector<Case>{{"a tampered archive", tampered, signature},
                                           {"a stranger's signature", archive, stranger.sign(dir, archive)},
                                           {"a signature of other bytes", archive, key.sign(dir, archive + "x")}}) {
        // The address is reused by every case, so the route must be replaced; emplace would keep
        // serving the first case's archive.
        http.routes.insert_or_assign(kArchiveUrl, FakeHttp::Body{c.served, /*announce_length=*/false});
        // Built by hand, without check(), so the download is tested on its own with the signature
        // of the case.
        UpdateOffer offer;
        offer.version = "0.1.4";
        offer.url = kArchiveUrl;
        offer.signature = c.signature;
        bool finished = false;
        auto r = updater().download_and_install(offer, [&](const DownloadEvent& e) {
            if (e.kind == DownloadEventKind::Finished) finished = true;
        });
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().find("signature is not valid"), std::string::npos) << c.what << ": " << r.error();
        // Finished marks the end of the download, not of the install: it arrives although the
        // signature is then refused.
        EXPECT_TRUE(finished) << c.what;
        EXPECT_EQ(file_bytes(executable), "old program") << c.what;
        EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "orvo-quirn");
    }
}

TEST_F(UpdaterTest, AFailedDownloadChangesNothing) {
    UpdateOffer offer;
    offer.url = kArchiveUrl;
    offer.signature = signature;
    http.routes.emplace(kArchiveUrl, error("cannot download " + std::string(kArchiveUrl) + ": Connection reset"));
    // nullptr becomes an empty DownloadProgress. The fake returns the error before it calls a
    // handler, so no chunk is delivered.
    auto r = updater().download_and_install(offer, nullptr);
    ASSERT_FALSE(r);
    // The download error is passed on word for word, without the address prefix that check() adds.
    EXPECT_EQ(r.error(), "cannot download " + std::string(kArchiveUrl) + ": Connection reset");
    EXPECT_EQ(file_bytes(executable), "old program");
}

}  // namespace
}  // namespace oq
