/*
 * Builds the state kept between commands, tears the vault watch down ahead of it, and works out
 * the per-user config and data folders from the environment.
 */
#include "app/app_context.h"

#include <cstdlib>

#include "common/identity.h"
#include "app/opening_notes.h"
#include "app/prepared_listing.h"
#include "vault/watcher.h"

namespace oq {

AppState::AppState() : opening(std::make_unique<OpeningNotes>()), listing(std::make_shared<PreparedListing>()) {}
AppState::~AppState() = default;
AppContext::AppContext() = default;
// The watch thread emits into `events`, which is destroyed before `state`: stop the
// watch first.
AppContext::~AppContext() {
    std::unique_ptr<VaultWatch> watch;
    {
        // The lock covers only the move. The watch is destroyed at the end of the outer scope, so
        // its teardown does not run with watcher_mutex held.
        std::lock_guard lock(state.watcher_mutex);
        watch = std::move(state.watcher);
    }
}

namespace {
Result<std::string> xdg_dir(const char* var, const char* home_suffix) {
    const char* v = std::getenv(var);
    // An empty or relative value is passed over, and the folder then comes from HOME.
    if (v && *v == '/') return std::string(v) + "/" + kIdentifier;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return error(std::string("no home folder: neither ") + var + " nor HOME is set");
    return std::string(home) + home_suffix + "/" + kIdentifier;
}
}  // namespace

Result<std::string> AppContext::config_dir() const { return xdg_dir("XDG_CONFIG_HOME", "/.config"); }
Result<std::string> AppContext::data_dir() const { return xdg_dir("XDG_DATA_HOME", "/.local/share"); }

}  // namespace oq
