// Browser mode: the interface and the command bridge over HTTP on 127.0.0.1.
#pragma once

#include "common/backend_port.h"
#include "shell/front_door.h"

namespace oq {

// Makes the backend before listening, and drops it (queued commands finish) before
// the program ends or restarts.
int run_serve(const FrontDoorOptions& options, const BackendFactory& make_backend);

}  // namespace oq
