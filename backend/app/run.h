// The program's entry: parses the command line and starts the requested front door.
// The one place that wires the front doors (shell/) to the application (app/): built
// into the program itself, which alone links both.
#pragma once

namespace oq {

int run(int argc, char** argv);

}  // namespace oq
