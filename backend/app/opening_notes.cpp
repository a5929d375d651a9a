#include "app/opening_notes.h"

#include <system_error>

namespace oq {

OpeningNotes::~OpeningNotes() { settle(); }

void OpeningNotes::prepare(const std::string& vault_path) {
    // An earlier walk still running is let go by the new walk's thread, not here: the
    // last hold of a running walk waits for it, and the caller may be the window's loop.
    std::shared_future<Result<Walk>> earlier;
    std::optional<std::vector<std::string>> links;
    {
        std::lock_guard lock(m_mutex);
        // A walk of the same vault that still runs or has just finished serves; so a
        // page asked for over and over starts at most one walk a second.
        const bool running = m_walk.valid() && m_walk.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (m_walk.valid() && m_vault == vault_path &&
            (running || std::chrono::steady_clock::now() - m_started < std::chrono::seconds(1)))
            return;
        earlier = std::move(m_walk);
        links = m_links;
    }
    std::shared_future<Result<Walk>> walk;
    try {
        walk = std::async(std::launch::async,
                          [vault_path, earlier = std::move(earlier), links = std::move(links)]() mutable -> Result<Walk> {
                              earlier = {};
                              auto names = walk_note_names(vault_path);
                              if (!names) return std::move(names).take_error();
                              Walk w{std::move(*names), {}, std::nullopt};
                              if (links) {
                                  w.at = opening_note_at(w.names, *links);
                                  w.links = std::move(*links);
                              }
                              return w;
                          })
                   .share();
    } catch (const std::system_error&) {
        return;  // no thread to be had: the page's own ask walks
    }
    std::lock_guard lock(m_mutex);
    m_vault = vault_path;
    m_started = std::chrono::steady_clock::now();
    m_walk = std::move(walk);
}

void OpeningNotes::settle() {
    std::shared_future<Result<Walk>> walk;
    {
        std::lock_guard lock(m_mutex);
        walk = m_walk;
    }
    if (walk.valid()) walk.wait();
}

Result<OpeningNotes::Answer> OpeningNotes::answer(const std::string& vault_path,
                                                  const std::vector<std::string>& link_texts) {
    std::shared_future<Result<Walk>> walk;
    {
        std::lock_guard lock(m_mutex);
        if (m_walk.valid() && m_vault == vault_path && std::chrono::steady_clock::now() - m_started <= m_fresh_for)
            walk = m_walk;
        m_walk = {};  // one answer per walk
        m_links = link_texts;
    }
    if (!walk.valid()) {
        auto names = walk_note_names(vault_path);
        if (!names) return std::move(names).take_error();
        return Answer{pick_opening_note(*names, link_texts), names->rels.size()};
    }
    const Result<Walk>& walked = walk.get();
    if (!walked) return error(walked.error());
    const NoteNames& names = walked->names;
    if (walked->at && walked->links == link_texts) return Answer{note_entry_at(names, *walked->at), names.rels.size()};
    return Answer{pick_opening_note(names, link_texts), names.rels.size()};
}

}  // namespace oq
