// What the front doors (shell/) know of the backend, and all they know of it. The
// application (app/BackendHost) implements it; app/run.cpp hands a front door the
// means to make one, so that shell/ never includes app/.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/event_sink.h"
#include "common/result.h"

namespace oq {

struct Reply {
    bool ok = false;
    std::string body;  // compact JSON on success, the error text on failure
};

using ReplyDone = std::function<void(Reply)>;
// Takes one piece of a streamed answer; false when the reader went away, which ends
// the stream there.
using PieceWrite = std::function<bool(std::string)>;

enum class NoteStream { Notes, Listing };

// What the note-list route was asked: the vault, notes or listing, and for notes a part
// of the load order (so that several readers can take a large vault side by side): the
// notes whose lower-cased path sorts at or after `from`'s and before `before`'s, an empty
// bound leaving that end open. For the listing, `parts` asks where to cut the notes
// into that many such parts (0: not asked).
struct NoteStreamRequest {
    std::string vault_path;
    NoteStream what = NoteStream::Notes;
    std::string from;
    std::string before;
    unsigned parts = 0;
};
inline constexpr unsigned kMaxNoteParts = 16;

class BackendPort {
public:
    virtual ~BackendPort() = default;

    // Queues a call of the command table; `done` runs on the command thread with the
    // reply. `args_json` is the raw argument text as the page sent it ("" counts as
    // no arguments). Calls are answered in arrival order.
    virtual void call_async(std::string name, std::string args_json, ReplyDone done) = 0;

    // Queues the streamed note list that `request` asks for after the calls already
    // queued: NDJSON lines (one record each, then {"end":<count>}, or one
    // {"error":"<text>"}) handed to `write` piece by piece on a thread of the list's own
    // (commands asked meanwhile are answered meanwhile); `end` runs there once after the
    // last piece. The records are whole notes, or with
    // `NoteStream::Listing` the listing's entries (no texts).
    virtual void stream_notes_async(NoteStreamRequest request, PieceWrite write, std::function<void()> end) = 0;

    // The services the backend offers beside the command table (the updater's
    // update_check, update_download_and_install, update_close, and app_info).
    virtual bool provides_service(std::string_view service) const = 0;
    // Runs one; `done` runs on a thread of the backend's (never the caller's GUI loop).
    virtual void call_service_async(const std::string& service, const std::string& args_json, ReplyDone done) = 0;

    // The page is being served: the backend may start on what the page asks first.
    virtual void page_starting() {}

    // Where backend events go from now on; null drops them.
    virtual void attach_events(EventSink* sink) = 0;

    // The per-user data folder ($XDG_DATA_HOME/digital.orvo.quirn).
    virtual Result<std::string> data_dir() const = 0;

    // Registers and activates the vault named on the command line, named after its
    // folder. A failure is printed; start-up goes on.
    virtual void add_start_vault(const std::string& path) = 0;
};

// A front door makes its backend when it is ready for one and drops it before the
// program ends or restarts, so that queued commands finish first.
using BackendFactory = std::function<std::unique_ptr<BackendPort>()>;

// Queues the call and waits for its reply.
Reply call_and_wait(BackendPort& backend, std::string name, std::string args_json);

}  // namespace oq
