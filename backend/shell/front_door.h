// What the two front doors (the desktop window, browser mode) share: their options,
// the shell services the page may call, and the answers for the interface files.
// One table and one lookup serve both; each front door supplies only what depends
// on it (a folder picker and a window exist on the desktop only).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/backend_port.h"
#include "common/result.h"

namespace oq {

struct FrontDoorOptions {
    std::optional<std::string> vault;  // --vault PATH: registered and activated before the UI loads
    int port = 4317;                   // browser mode's port (0 picks one)
    bool automation = false;           // the desktop window under WebDriver
};

// A front door's own part of the shell services. A service the door does not offer
// is refused before any of these is called.
class FrontDoor {
public:
    virtual ~FrontDoor() = default;
    virtual bool offers(std::string_view service) const = 0;
    // Appended to "shell service `x` is not available" (" in browser mode").
    virtual std::string_view where() const { return {}; }
    // Ends the program (or restarts it) once the service's reply is out.
    virtual void quit(bool restart) = 0;
    // Answers the chosen folder as a JSON string, or "null".
    virtual void pick_folder(const std::string&, ReplyDone done) { done(Reply{false, "no folder picker here"}); }
    // Answers "true" when a window move started.
    virtual void start_drag(ReplyDone done) { done(Reply{true, "false"}); }
    virtual void toggle_maximize(ReplyDone done) { done(Reply{true, "null"}); }
    // Answers the token of the door's streamed note-list route as a JSON string, or
    // "null" when the door has none.
    virtual void stream_token(ReplyDone done) { done(Reply{true, "null"}); }
};

// The services of every front door, in one table:
//   open_url {url}, pick_folder {title}, exit {}, restart {}, start_drag {},
//   toggle_maximize {}, stream_token {}, and the backend's own (the updater's, app_info).
// Checks the name and arguments, then runs the service; `done` gets the reply, on
// whichever thread finished it. Any other name is refused.
void call_shell_service(FrontDoor& door, BackendPort& backend, const std::string& service,
                        const std::string& args_json, ReplyDone done);

// The names in the table (for the front doors' `offers`).
bool is_shell_service(std::string_view service);

// The answer for a GET of `url_path` outside the API: an embedded interface file; the
// "not built" page for the entry when nothing is embedded; otherwise 404.
struct StaticAnswer {
    int status;
    std::string_view content_type;
    std::string_view body;  // points into the embedded files or static text
};
StaticAnswer static_answer(std::string_view url_path);
// Whether `url_path` asks for the page itself (its start is near).
bool is_page_path(std::string_view url_path);

// The request of a note-list route's body, {"vaultPath": "…"} with for the notes an
// optional "from" and "before", for the listing an optional "parts" (NoteStreamRequest);
// or the error to answer.
Result<NoteStreamRequest> note_list_request(std::string_view body, NoteStream what);

}  // namespace oq
