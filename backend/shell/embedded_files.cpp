/*
 * Finds an embedded file by scanning the table for an exact path match, and holds the fixed page
 * for a build with none.
 */
#include "shell/embedded_files.h"

#include <string>

namespace oq {

const EmbeddedFile* find_embedded_file(std::span<const EmbeddedFile> files, std::string_view url_path) {
    // Only one slash is dropped: "/assets/app.js" becomes "assets/app.js", while "//index.html"
    // keeps a slash and no longer equals "index.html".
    if (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
    if (url_path.empty()) url_path = "index.html";
    for (const EmbeddedFile& f : files)
        if (f.path == url_path) return &f;
    return nullptr;
}

std::string_view interface_missing_page() {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvo Quirn</title></head>\n"
           "<body style=\"font-family: sans-serif; margin: 3rem; color: #091432\">\n"
           "<h1>The interface is not built</h1>\n"
           "<p>This program was built without the interface files. Run <code>scripts/build</code> "
           "(it runs <code>npx vite build</code> and then rebuilds the program with the interface embedded).</p>\n"
           "</body></html>\n";
}

}  // namespace oq
