#include "shell/opener.h"

#include <glib.h>

#include "shell/guards.h"

namespace oq {

Result<void> open_external_url(const std::string& url) {
    auto checked = url_for_opener(url);
    if (!checked) return std::move(checked).take_error();
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(checked->c_str()), nullptr};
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
