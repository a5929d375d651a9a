#include "app/note_stream.h"

#include "common/temp_files.h"
#include "common/json_text.h"
#include "vault/note_access.h"

namespace oq {

Result<std::vector<Note>> load_vault_for_page(const std::string& vault_path) {
    static std::string last_opened;  // touched on the command thread only
    if (vault_path != last_opened) {
        remove_leftover_temp_files(vault_path);
        last_opened = vault_path;
    }
    forget_asset_names();
    return load_vault(vault_path);
}

namespace {

void write_error(const std::string& text, const std::function<bool(std::string)>& write) {
    std::string line = "{\"error\":";
    append_json_string(line, text);
    line += "}\n";
    write(std::move(line));
}

// One line per item, handed over in pieces of about kNoteStreamPiece bytes, then the end line.
template <typename Items, typename Append>
void write_lines(Items& items, Append append, const std::function<bool(std::string)>& write) {
    std::string piece;
    piece.reserve(kNoteStreamPiece + 4096);
    for (auto& item : items) {
        append(piece, item);
        piece.push_back('\n');
        if (piece.size() >= kNoteStreamPiece) {
            if (!write(std::move(piece))) return;
            piece = std::string();
            piece.reserve(kNoteStreamPiece + 4096);
        }
    }
    piece += "{\"end\":" + std::to_string(items.size()) + "}\n";
    write(std::move(piece));
}

}  // namespace

void stream_vault_notes(const std::string& vault_path, const std::function<bool(std::string)>& write) {
    auto notes = load_vault_for_page(vault_path);
    if (!notes) return write_error(notes.error(), write);
    write_lines(
        *notes,
        [](std::string& out, Note& n) {
            append_note_json(out, n);
            std::string().swap(n.content);
        },
        write);
}

void stream_vault_listing(const std::string& vault_path, const std::function<bool(std::string)>& write) {
    auto entries = list_vault(vault_path);
    if (!entries) return write_error(entries.error(), write);
    write_lines(*entries, [](std::string& out, const NoteEntry& e) { append_note_entry_json(out, e); }, write);
}

}  // namespace oq
