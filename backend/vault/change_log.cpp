#include "vault/change_log.h"

#include <atomic>
#include <string_view>
#include <unordered_set>

#include "vault/vault_scan.h"

namespace oq {

namespace {
// One counter for every log in the process, so a number from an earlier watch is
// always below the start of a later one and never mistaken for one of its own.
std::atomic<uint64_t> g_numbers{0};
}  // namespace

ChangeLog::ChangeLog(std::string root, size_t capacity) : m_root(std::move(root)), m_capacity(capacity) {
    while (m_root.size() > 1 && m_root.ends_with('/')) m_root.pop_back();
    m_first = m_seq = ++g_numbers;
}

bool ChangeLog::kept(const std::string& path) const {
    std::string_view rest(path);
    const std::string_view root(m_root);
    if (rest.starts_with(root)) rest.remove_prefix(root.size());
    // Every folder on the way down counts; the last piece is the file (or folder) itself.
    for (size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
        if (slash > 0 && is_ignored_dir(rest.substr(0, slash))) return false;
    }
    return true;
}

void ChangeLog::record(const WatchEvent& event) {
    std::lock_guard lock(m_mutex);
    m_seq = ++g_numbers;
    if (event.overflow) {
        m_lost = m_seq;
        m_entries.clear();  // nothing before the overflow can be answered any more
        return;
    }
    for (const std::string& path : event.paths)
        if (kept(path)) m_entries.emplace_back(m_seq, path);
    while (m_entries.size() > m_capacity) {
        m_lost = std::max(m_lost, m_entries.front().first);
        m_entries.pop_front();
    }
}

ChangesSince ChangeLog::since(uint64_t since) const {
    std::lock_guard lock(m_mutex);
    ChangesSince out;
    out.seq = m_seq;
    if (since < m_first || since > m_seq || since < m_lost) return out;
    out.complete = true;
    std::unordered_set<std::string_view> seen;
    for (const auto& [seq, path] : m_entries)
        if (seq > since && seen.insert(path).second) out.paths.push_back(path);
    return out;
}

uint64_t ChangeLog::seq() const {
    std::lock_guard lock(m_mutex);
    return m_seq;
}

}  // namespace oq
