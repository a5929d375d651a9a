#include "shell/serve.h"

#include <iostream>

namespace oq {

int run_serve(const LaunchOptions&) {
    std::cerr << "orvo-quirn: browser mode is not built yet\n";
    return 1;
}

}  // namespace oq
