// The note a vault opens on, asked for first when the page starts. Its walk over the
// vault's names can start before the page asks: the front door calls `prepare` as it
// serves the page, and the page's first `opening_note` then takes that walk rather
// than making its own. A prepared walk serves one answer, and only while fresh; the
// page checks the answer against the full listing later in any case. A page asks with
// the same link texts each time, so a prepared walk also finds the note for the texts
// last asked with, and an answer for those texts only takes the note's stamp.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/prepared_work.h"
#include "common/result.h"
#include "vault/vault_scan.h"

namespace oq {

class OpeningNotes {
public:
    explicit OpeningNotes(std::chrono::milliseconds fresh_for = std::chrono::seconds(3)) : m_walk(fresh_for) {}

    // Starts the walk of `vault_path` on a thread of its own, replacing any earlier one.
    void prepare(const std::string& vault_path);
    // Waits until a prepared walk, if any, has finished.
    void settle() { m_walk.settle(); }
    // The note `vault_path` opens on (see pick_opening_note) and how many notes the walk
    // found, from the prepared walk of the same vault if it is fresh, otherwise from a
    // walk made now.
    struct Answer {
        std::optional<NoteEntry> entry;
        size_t notes = 0;
    };
    Result<Answer> answer(const std::string& vault_path, const std::vector<std::string>& link_texts);

private:
    // A walk's names, and where among them the note for `links` is.
    struct Walk {
        NoteNames names;
        std::vector<std::string> links;
        std::optional<size_t> at;
    };
    PreparedWork<Result<Walk>> m_walk;
    std::mutex m_mutex;
    // The link texts of the last answer, for the next walk to look for (none yet: it looks for none).
    std::optional<std::vector<std::string>> m_links;
};

}  // namespace oq
