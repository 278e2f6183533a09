// The program entry: unit start-up, the two windows and the message loop.
#pragma once

namespace kestrane {

// The start-up steps of the units, in unit order: the job model's, then the main window's.
void initialization();

// Runs the program with its command line; answers the exit code once the message loop ends: 0,
// or 1 when the start failed (a support file missing or unreadable ended the run before it began).
int Kestrane(int argc, char** argv);

}  // namespace kestrane
