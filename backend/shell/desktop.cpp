#include "shell/desktop.h"

#include <iostream>

namespace oq {

int run_desktop(int, char**, const LaunchOptions&) {
    std::cerr << "orvo-quirn: the desktop window is not built yet; use --serve\n";
    return 1;
}

}  // namespace oq
