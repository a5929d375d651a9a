#include "shell/opener.h"

#include "common/process.h"
#include "shell/guards.h"

namespace oq {

Result<void> open_external_url(const std::string& url) {
    if (!is_openable_url(url))
        return error("refused to open \"" + url + "\": only http, https, mailto and tel links are opened");
    // Started in a session of its own and reaped by the system: nobody waits for it.
    Result<void> started = start_detached({.program = "xdg-open", .args = {url}});
    if (!started) return error("cannot open the link: " + started.error());
    return {};
}

}  // namespace oq
