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

void stream_vault_notes(const std::string& vault_path, const std::function<bool(std::string)>& write) {
    auto notes = load_vault_for_page(vault_path);
    if (!notes) {
        std::string line = "{\"error\":";
        append_json_string(line, notes.error());
        line += "}\n";
        write(std::move(line));
        return;
    }
    std::string piece;
    piece.reserve(kNoteStreamPiece + 4096);
    for (Note& n : *notes) {
        append_note_json(piece, n);
        piece.push_back('\n');
        std::string().swap(n.content);
        if (piece.size() >= kNoteStreamPiece) {
            if (!write(std::move(piece))) return;
            piece = std::string();
            piece.reserve(kNoteStreamPiece + 4096);
        }
    }
    piece += "{\"end\":" + std::to_string(notes->size()) + "}\n";
    write(std::move(piece));
}

}  // namespace oq
