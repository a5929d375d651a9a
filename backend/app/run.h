// The program's entry: parses the command line and starts the requested front door.
#pragma once

namespace oq {

int run(int argc, char** argv);

}  // namespace oq
