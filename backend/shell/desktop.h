// The desktop window: GTK 3 + WebKitGTK 4.1, the embedded interface on the app:// scheme.
#pragma once

#include "app/launch_options.h"

namespace oq {

int run_desktop(int argc, char** argv, const LaunchOptions& options);

}  // namespace oq
