#include "shell/opener.h"

#include <glib.h>

#include "shell/guards.h"

namespace oq {

Result<void> open_external_url(const std::string& url) {
    if (!is_openable_url(url))
        return error("refused to open \"" + url + "\": only http, https, mailto and tel links are opened");
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    GError* e = nullptr;
    // Without DO_NOT_REAP_CHILD glib reaps the child itself: no zombie is left behind.
    const gboolean ok = g_spawn_async(
        nullptr, argv, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, &e);
    if (!ok) {
        std::string text = std::string("cannot open the link: ") + (e ? e->message : "unknown error");
        if (e) g_error_free(e);
        return error(std::move(text));
    }
    return {};
}

}  // namespace oq
