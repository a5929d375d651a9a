/*
 * Finds a vault's opening note, carrying link texts from one call to the next in m_links. An
 * answer records its texts under m_mutex, and the next prepare copies them into its callable,
 * which so touches no member from its own thread. The answer takes that walk, or makes one in
 * place.
 */
#include "app/opening_notes.h"

namespace oq {

void OpeningNotes::prepare(const std::string& vault_path) {
    std::optional<std::vector<std::string>> links;
    {
        std::lock_guard lock(m_mutex);
        links = m_links;
    }
    m_walk.prepare(vault_path, [vault_path, links = std::move(links)]() mutable -> Result<Walk> {
        auto names = walk_note_names(vault_path);
        if (!names) return std::move(names).take_error();
        Walk w{std::move(*names), {}, std::nullopt};
        if (links) {
            w.at = opening_note_at(w.names, *links);
            w.links = std::move(*links);
        }
        return w;
    });
}

Result<OpeningNotes::Answer> OpeningNotes::answer(const std::string& vault_path,
                                                  const std::vector<std::string>& link_texts) {
    {
        std::lock_guard lock(m_mutex);
        m_links = link_texts;
    }
    const auto walk = m_walk.take(vault_path);
    if (!walk.valid()) {
        auto names = walk_note_names(vault_path);
        if (!names) return std::move(names).take_error();
        return Answer{pick_opening_note(*names, link_texts), names->rels.size()};
    }
    // Blocks while the walk still runs; the reference stays good because the local `walk` holds
    // the shared state.
    const Result<Walk>& walked = walk.get();
    if (!walked) return error(walked.error());
    const NoteNames& names = walked->names;
    // With `at` unset or other texts asked, the note is picked from the walk's names now.
    if (walked->at && walked->links == link_texts) return Answer{note_entry_at(names, *walked->at), names.rels.size()};
    return Answer{pick_opening_note(names, link_texts), names.rels.size()};
}

}  // namespace oq
