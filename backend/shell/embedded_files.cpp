#include "shell/embedded_files.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace oq {

const EmbeddedFile* find_embedded_file(std::span<const EmbeddedFile> files, std::string_view url_path) {
    if (!url_path.empty() && url_path.front() == '/') url_path.remove_prefix(1);
    if (url_path.empty()) url_path = "index.html";
    for (const EmbeddedFile& f : files)
        if (f.path == url_path) return &f;
    return nullptr;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"txt", "text/plain; charset=utf-8"},
        {"md", "text/markdown; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
    };
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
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
