// Browser mode: the interface and the command bridge over HTTP on 127.0.0.1.
#pragma once

#include "app/launch_options.h"

namespace oq {

int run_serve(const LaunchOptions& options);

}  // namespace oq
