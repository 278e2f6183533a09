// The program entry: unit start-up, the two windows and the message loop.
#pragma once

namespace kestrane {

// The start-up steps of the units, in unit order: the job model's, then the main window's.
void initialization();

// Runs the program with its command line; answers the exit code once the message loop ends.
int Kestrane(int argc, char** argv);

}  // namespace kestrane
