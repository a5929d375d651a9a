/*
 * Turns a vault's notes or its listing into lines of text and hands them to a `write` callback in
 * large pieces. Both streams report a failed load through write_error; otherwise they fill a
 * LineWriter, stop once `write` returns false, and close with the count.
 */
#include "app/note_stream.h"

#include <optional>

#include "common/temp_files.h"
#include "common/json_text.h"
#include "vault/note_access.h"

namespace oq {

void prepare_page_load(const std::string& vault_path) {
    static std::string last_opened;  // touched on the command thread only
    // Leftovers are cleared when the vault differs from the last one loaded, so reloading the same
    // vault skips that step, and going from one vault to another and back repeats it.
    if (vault_path != last_opened) {
        remove_leftover_temp_files(vault_path);
        last_opened = vault_path;
    }
    forget_asset_names();
}

namespace {

void write_error(const std::string& text, const std::function<bool(std::string)>& write) {
    std::string line = "{\"error\":";
    append_json_string(line, text);
    line += "}\n";
    write(std::move(line));
}

// Gathers lines into pieces of about kNoteStreamPiece bytes for `write`.
class LineWriter {
public:
    explicit LineWriter(const std::function<bool(std::string)>& write) : m_write(write) { fresh(); }

    // Ends the line being built in `text()`; false once the reader has gone.
    bool end_line() {
        m_piece.push_back('\n');
        // Size is checked only at line ends, so a long note goes out whole in one oversized piece.
        if (m_piece.size() >= kNoteStreamPiece && m_open) {
            m_open = m_write(std::move(m_piece));
            // The string was just moved from, so it needs a fresh buffer before the next line.
            fresh();
        }
        return m_open;
    }

    std::string& text() { return m_piece; }

    void finish(size_t count) {
        // Once the reader has gone, no end line is sent. An empty list still yields {"end":0}.
        if (!m_open) return;
        m_piece += "{\"end\":" + std::to_string(count) + "}\n";
        m_write(std::move(m_piece));
    }

private:
    void fresh() {
        m_piece = std::string();
        // The slack leaves room for the line that crosses the limit, often without regrowing the
        // buffer.
        m_piece.reserve(kNoteStreamPiece + 4096);
    }

    // Held by reference, so the callback must outlive the writer.
    const std::function<bool(std::string)>& m_write;
    std::string m_piece;
    bool m_open = true;
};

}  // namespace

Result<std::vector<Note>> load_vault_for_page(const std::string& vault_path) {
    prepare_page_load(vault_path);
    return load_vault(vault_path);
}

void append_streamed_note(std::string& out, const Note& n) {
    // The record is left open here, so content_bytes and the closing brace can follow.
    open_note_record(out, n.rel_path, n.abs_path, n.name);
    out += ",\"content_bytes\":";
    out += std::to_string(n.content.size());
    out += "}\n";
    out += n.content;
}

void stream_vault_notes(const std::string& vault_path, const NoteRange& range,
                        const std::function<bool(std::string)>& write) {
    LineWriter lines(write);
    // Each note goes out as soon as it is read, and its text is let go once written.
    auto count = for_each_note(
        vault_path,
        [&](Note& n) {
            append_streamed_note(lines.text(), n);
            std::string().swap(n.content);
            return lines.end_line();
        },
        range);
    // Lines still gathered in the writer are dropped; the error goes out directly.
    if (!count) return write_error(count.error(), write);
    lines.finish(*count);
}

std::vector<std::string> note_part_bounds(const std::vector<NoteEntry>& listing, unsigned parts) {
    std::vector<std::string> bounds;
    if (parts < 2 || listing.size() < kNotePartsFrom) return bounds;
    // Multiplying before dividing spreads the remainder: 2000 notes in 3 parts start at 666 and
    // 1333.
    for (size_t k = 1; k < parts; ++k) bounds.push_back(listing[k * listing.size() / parts].rel_path);
    return bounds;
}

void stream_vault_listing(const std::string& vault_path, unsigned parts, const std::function<bool(std::string)>& write,
                          const std::shared_future<Result<std::vector<NoteEntry>>>& listed) {
    std::optional<Result<std::vector<NoteEntry>>> made;
    if (!listed.valid()) made.emplace(list_vault(vault_path));
    // Binds to the new listing or to the one held by the future, without copying either. get()
    // waits if the earlier listing is still being made.
    const Result<std::vector<NoteEntry>>& entries = made ? *made : listed.get();
    if (!entries) return write_error(entries.error(), write);
    if (parts > 0) {
        std::string head = "{\"bounds\":[";
        const auto bounds = note_part_bounds(*entries, parts);
        for (size_t i = 0; i < bounds.size(); ++i) {
            if (i > 0) head.push_back(',');
            append_json_string(head, bounds[i]);
        }
        uint64_t bytes = 0;
        for (const NoteEntry& e : *entries) bytes += e.size;
        head += "],\"bytes\":" + std::to_string(bytes) + "}\n";
        if (!write(std::move(head))) return;
    }
    LineWriter lines(write);
    for (const NoteEntry& e : *entries) {
        append_note_entry_json(lines.text(), e);
        if (!lines.end_line()) return;
    }
    lines.finish(entries->size());
}

}  // namespace oq
