/*
 * Checks path lookup against a small hand-made table, then checks whatever bundle this build
 * embeds, so the second test has to hold with or without one.
 */
#include "shell/embedded_files.h"

#include <gtest/gtest.h>

namespace oq {
namespace {

TEST(FindEmbeddedFile, MapsRequestPathsToBundleFiles) {
    // Both arrays end in a NUL that the sizes 6 and 1 leave out; the cases tell files apart by
    // data pointer alone.
    static const unsigned char html[] = "<html>", js[] = "x";
    const EmbeddedFile files[] = {{"index.html", html, 6}, {"assets/app.js", js, 1}};
    const std::pair<const char*, const unsigned char*> cases[] = {
        {"/", html}, {"", html}, {"/index.html", html}, {"/assets/app.js", js}, {"assets/app.js", js},
        {"/assets/", nullptr}, {"/app.js", nullptr}, {"/../index.html", nullptr}, {"/Index.html", nullptr},
    };
    for (auto [path, data] : cases) {
        const EmbeddedFile* f = find_embedded_file(files, path);
        EXPECT_EQ(f ? f->data : nullptr, data) << path;
    }
}

TEST(EmbeddedFiles, HoldTheEntryPageWhenTheInterfaceIsBuilt) {
    const auto files = embedded_files();
    // An empty bundle is a valid build, so only the fallback page is checked then.
    if (files.empty()) {
        EXPECT_NE(interface_missing_page().find("not built"), std::string_view::npos);
        return;
    }
    const EmbeddedFile* index = find_embedded_file(files, "/");
    ASSERT_NE(index, nullptr);
    const std::string_view text(reinterpret_cast<const char*>(index->data), index->size);
    EXPECT_NE(text.find("<html"), std::string_view::npos);
    for (const EmbeddedFile& f : files) EXPECT_GT(f.size, 0u) << f.path;
}

}  // namespace
}  // namespace oq
