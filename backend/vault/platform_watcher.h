// The platform's recursive file-system watcher (inotify on Linux). It reports every
// change below the watched folder into a NotificationQueue from a thread of its own,
// and stops when dropped.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "vault/watch_queue.h"

namespace oq {

class PlatformWatcher {
public:
    virtual ~PlatformWatcher() = default;  // stops watching and ends the watcher's thread
};

// Starts watching `path` and every folder below it, including folders created
// later (whose contents are reported when they appear). Fails with the system's
// error text when the path cannot be watched (missing, no permission, no resources).
Result<std::unique_ptr<PlatformWatcher>> make_platform_watcher(const std::string& path,
                                                               std::shared_ptr<NotificationQueue> queue);

}  // namespace oq
