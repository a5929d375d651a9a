// The note list for the page, whole (the `load_vault` command) or streamed (the
// front doors' note-list route): the page opening a vault this way first loses the
// temporary files of saves that were cut short, and every load starts a new index of
// asset names.
//
// The streamed form is a line of JSON per note, in load order: the note's record less
// its text, with the text's length in bytes as `content_bytes`; then the text as it is
// (UTF-8), and a line end. The reader takes the text without unescaping or splitting
// it. The list ends with the line {"end":<count of notes>}; a load that fails gives the
// one line {"error":"<text>"}. A reader that sees neither knows the list was cut off.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "common/result.h"
#include "vault/vault_scan.h"

namespace oq {

// Lines are handed over in pieces of about this many bytes.
inline constexpr size_t kNoteStreamPiece = 256 * 1024;

// What a page's load does first: on the command thread, in order with the saves.
void prepare_page_load(const std::string& vault_path);

// A note as the note list streams it, less the line end that follows its text.
void append_streamed_note(std::string& out, const Note& n);

// prepare_page_load, then load_vault.
Result<std::vector<Note>> load_vault_for_page(const std::string& vault_path);

// Runs the load (prepare_page_load is the caller's) and hands the lines over piece by
// piece as the notes are read; `write`
// returns false when the reader went away, which ends the stream there. Only a few
// hundred texts are held at once.
void stream_vault_notes(const std::string& vault_path, const NoteRange& range,
                        const std::function<bool(std::string)>& write);

// Lists of at least this many notes are cut into parts for `parts` > 1; smaller ones
// load whole.
inline constexpr size_t kNotePartsFrom = 2000;

// The paths that start the later ones of `parts` parts of about equal size of a listing
// in load order: none for one part or a list shorter than kNotePartsFrom.
std::vector<std::string> note_part_bounds(const std::vector<NoteEntry>& listing, unsigned parts);

// The listing (list_notes' entries, without texts) streamed the same way: one entry
// per line, then {"end":<count>}, or the one line {"error":"<text>"}. With `parts` > 0
// the first line, sent on its own as soon as the vault has been listed, is
// {"bounds":[…],"bytes":<the listed notes' size>}: note_part_bounds for that many parts,
// so that a reader can start loading the parts before the entries have arrived. The
// notes' stamps are all taken by then.
// `listed`, when valid, is a listing of the vault made earlier (PreparedListing), which
// is sent in place of a new one.
void stream_vault_listing(const std::string& vault_path, unsigned parts, const std::function<bool(std::string)>& write,
                          const std::shared_future<Result<std::vector<NoteEntry>>>& listed = {});

}  // namespace oq
