/*
 * Hands the command line to the simulator and returns its exit status.
 */
#include "sim/sim_command.h"

int main(int argc, char** argv) { return sim::runSimulator(argc, argv); }
