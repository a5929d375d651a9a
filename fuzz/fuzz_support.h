// What every fuzz target shares: an invariant check that stops the run with a message
// (libFuzzer then saves the input), a guard that turns an escaping exception into such
// a stop, and a private temporary folder for the targets that touch files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#define FUZZ_CHECK(cond)                                                                     \
    do {                                                                                     \
        if (!(cond)) {                                                                       \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (0)

namespace fuzz {

// Runs `f`; an exception leaving it is a fault (the backend reports failures as values).
template <class F>
auto no_throw(const char* what, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s threw: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s threw a non-standard exception\n", what);
    }
    std::abort();
}

// A fresh folder under $TMPDIR (else /tmp), made once per process and left for the
// caller's clean-up (scripts/fuzz runs every target inside a throw-away folder).
inline const std::string& temp_root() {
    static const std::string root = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/oq-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    return root;
}

// Writes `bytes` to `path` as they are (no atomic replace: this is the fixture, not the
// code under test).
inline void write_plain(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

inline std::string read_plain(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace fuzz
