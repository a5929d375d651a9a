/*
 * Passes the process arguments to oq::run and returns its exit status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return oq::run(argc, argv); }
