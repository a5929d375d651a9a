// The interface files (the Vite bundle in ui/dist), embedded in the executable at
// build time, and what both front doors need to serve them: lookup by URL path and a
// plain page for a backend built without the interface (media_type_for gives types).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace oq {

struct EmbeddedFile {
    std::string_view path;  // relative to ui/dist, "/"-separated ("index.html", "assets/index-x.js")
    const unsigned char* data;
    size_t size;
};

// Every embedded file; empty when the backend was built without ui/dist.
std::span<const EmbeddedFile> embedded_files();

// The file a request path names: "/" and "" name "index.html"; a leading "/" is
// dropped; the query and fragment are not part of `url_path`. Null when absent.
const EmbeddedFile* find_embedded_file(std::span<const EmbeddedFile> files, std::string_view url_path);

// Served as the entry page when the interface was not embedded.
std::string_view interface_missing_page();

}  // namespace oq
