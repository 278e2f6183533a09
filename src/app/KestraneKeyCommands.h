// Commands and settings of the main window: the settings store, opening drawings and the reset
// of the drawing tools.
#pragma once
#include <string>

namespace kestrane {

// Reads the settings into the controls and globals and loads the support files.
void loaddata();

// Reads one drawing file and builds its contours.
void loadpart(const std::string& fn);

// Switches every drawing tool off; each tool button shows its "off" picture.
void resetallbuttons();

}  // namespace kestrane
