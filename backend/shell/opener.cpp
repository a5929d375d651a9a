#include "shell/opener.h"

#include "common/process.h"
#include "shell/guards.h"

namespace oq {

Result<void> open_external_url(const std::string& url) {
    auto checked = url_for_opener(url);
    if (!checked) return std::move(checked).take_error();
    // Started in a session of its own and reaped by the system: nobody waits for it.
    Result<void> started = start_detached({.program = "xdg-open", .args = {*checked}});
    if (!started) return error("cannot open the link: " + started.error());
    return {};
}

}  // namespace oq
