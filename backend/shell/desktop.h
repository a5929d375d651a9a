// The desktop window: GTK 3 + WebKitGTK 4.1, the embedded interface on the app:// scheme.
#pragma once

#include "common/backend_port.h"
#include "shell/front_door.h"

namespace oq {

// Makes the backend once the display is open, and drops it (queued commands finish)
// before the program ends or restarts.
int run_desktop(int argc, char** argv, const FrontDoorOptions& options, const BackendFactory& make_backend);

}  // namespace oq
