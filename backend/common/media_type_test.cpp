/*
 * Checks the extension lookup against one table of paths and expected types, covering letter case,
 * folders, names with several dots or none, and the fallback type.
 */
#include "common/media_type.h"

#include <gtest/gtest.h>

namespace oq {
namespace {

TEST(MediaType, ByExtensionAfterLowerCasing) {
    // "dir.js/file" fails if the dot is searched before the folder is cut off, and "png" fails if
    // a bare name is taken for an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"a.png", "image/png"},
        {"a.PNG", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a/b.svg", "image/svg+xml"},
        {"a.webp", "image/webp"},
        {"a.bmp", "image/bmp"},
        {"a.avif", "image/avif"},
        {"index.html", "text/html; charset=utf-8"},
        {"assets/index-AbC.js", "text/javascript; charset=utf-8"},
        {"assets/x.CSS", "text/css; charset=utf-8"},
        {"a.png.txt", "text/plain; charset=utf-8"},  // the last extension counts
        {"font.woff2", "font/woff2"},
        {"x.json", "application/json"},
        {"x.wasm", "application/wasm"},
        {"a.tiff", "application/octet-stream"},
        {"x.exe", "application/octet-stream"},
        {"png", "application/octet-stream"},
        {"noext", "application/octet-stream"},
        {".png", "application/octet-stream"},  // a leading dot starts a name, not an extension
        {"dir/.png", "application/octet-stream"},
        {"dir.js/file", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    // Comparing a string_view with a C string compares the text, not the pointers; the path is
    // printed to identify a failing row.
    for (auto [path, type] : cases) EXPECT_EQ(media_type_for(path), type) << path;
}

}  // namespace
}  // namespace oq
