// What the bridge hands to every command besides its arguments: the application
// handle (per-user folders, the event emitter) and AppState, the one piece of state
// kept between commands (the slot of the running vault watch).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "common/event_sink.h"
#include "common/result.h"

namespace oq {

class VaultWatch;  // vault/watcher.h
class SecretStore;  // secrets/secret_store.h
class OpeningNotes;  // app/opening_notes.h
class PreparedListing;  // app/prepared_listing.h

struct AppState {
    AppState();
    ~AppState();
    std::mutex watcher_mutex;
    std::unique_ptr<VaultWatch> watcher;  // empty until the first start_watch
    std::unique_ptr<OpeningNotes> opening;  // the walk for the page's first ask
    // The listing the page asks for after its opening note; shared with the thread that streams it.
    std::shared_ptr<PreparedListing> listing;
};

// Forwards events to whichever front door is attached; drops them while none is.
class ForwardingSink final : public EventSink {
public:
    void attach(EventSink* sink) {
        std::lock_guard lock(m_mutex);
        m_sink = sink;
    }
    void emit(const std::string& event, const std::string& payload_json) override {
        std::lock_guard lock(m_mutex);
        if (m_sink) m_sink->emit(event, payload_json);
    }

private:
    std::mutex m_mutex;
    EventSink* m_sink = nullptr;
};

struct AppContext {
    AppContext();
    ~AppContext();
    AppState state;
    ForwardingSink events;
    std::shared_ptr<SecretStore> secrets;  // the credential store; null where none is set up

    // $XDG_CONFIG_HOME/digital.orvo.quirn (default ~/.config/digital.orvo.quirn).
    Result<std::string> config_dir() const;
    // $XDG_DATA_HOME/digital.orvo.quirn (default ~/.local/share/digital.orvo.quirn).
    Result<std::string> data_dir() const;
};

}  // namespace oq
