// What the vault watch saw, kept so the page can ask which paths changed since its
// last look instead of listing the whole vault again. Every watcher event gets the
// next sequence number; a caller keeps the number of its last answer and passes it
// back. The log answers "I cannot tell" (the caller lists the whole vault) when the
// watcher overflowed since then, when entries it needs were dropped to keep the log
// bounded, or when the number belongs to another watch.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vault/watch_queue.h"

namespace oq {

inline constexpr size_t kChangeLogCapacity = 8192;

struct ChangesSince {
    uint64_t seq = 0;                // the log's number now: pass it back next time
    bool complete = false;           // false: anything may have changed, list the vault
    std::vector<std::string> paths;  // each path once, in the order first seen
};

class ChangeLog {
public:
    // `root` is the watched folder as the watcher joins paths to it; paths inside
    // folders the vault ignores (".git", "node_modules", …) are not kept.
    explicit ChangeLog(std::string root, size_t capacity = kChangeLogCapacity);

    void record(const WatchEvent& event);

    // The paths recorded after `since` (a number this log handed out earlier).
    ChangesSince since(uint64_t since) const;

    // The number of the last event recorded (the log's start number before any).
    uint64_t seq() const;

private:
    bool kept(const std::string& path) const;

    std::string m_root;  // without trailing "/"
    size_t m_capacity;
    mutable std::mutex m_mutex;
    uint64_t m_first;     // numbers below this belong to an earlier log
    uint64_t m_seq;       // the last number handed out
    uint64_t m_lost = 0;  // a caller at a number below this missed an overflow or a dropped entry
    std::deque<std::pair<uint64_t, std::string>> m_entries;
};

}  // namespace oq
