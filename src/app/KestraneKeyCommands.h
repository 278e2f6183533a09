// Commands and settings of the main window: the settings store, opening drawings and the reset
// of the drawing tools.
#pragma once
#include <string>

#include "model/KestraneVar.h"

namespace kestrane {

// Reads the settings file into the main window's controls and the settings globals (a missing,
// damaged or partial file gives the defaults of what it lacks), makes the output and remnant
// folders when missing, checks the support files of the program folder (a missing one shows its
// box and ends the run once start-up is done), loads the hints, the post definition and the lead
// table, and fills and selects the material and process lists.
void loaddata();
// Writes the settings back to the settings file in one safe replacement of the file.
void savedata();

// Reads one drawing file and builds its contours.
void loadpart(const std::string& fn);

// Switches every drawing tool off; each tool button shows its "off" picture.
void resetallbuttons();

// What a press on the drawing surface does for the tool that is on; the pointer is in drawing
// units (the remnant tool takes pixels).
void setnextmanualcutnr(textptr target);
void dodrawline(double xmouse, double ymouse);
void doselectcolor(double xmouse, double ymouse);
void doresetselectcolor();
void domakeremanent(int x, int y);
void dostartofmoveleadin(double xmouse, double ymouse);
void dostartofdragpart(double xmouse, double ymouse);
void doeditlead(double xmouse, double ymouse);

}  // namespace kestrane
