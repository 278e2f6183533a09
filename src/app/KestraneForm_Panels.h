// Inside the shell only: what the setup, lead and option panels share.
#pragma once
#include <string>

namespace kestrane {

// A field's text read as a number: digits with at most one "." or "," as the decimal separator,
// an optional leading "-"; surrounding blanks are allowed. False for anything else, "" included.
bool panelnumber(const std::string& text, double& value);

// A field's text read as a whole number: digits with an optional "+" or "-" in front, blanks
// around them allowed. Anything else, "" and a number beyond 32 bits included, raises
// EConvertError "'<text>' is not a valid integer value", which the application's error display
// shows.
int panelinteger(const std::string& text);

// The help wiring: a right-button press (or a context-menu request) on a control shows its
// numbered hint block, F1 on the window block 100. Called once the window's controls exist.
class Tform1;
void wirehelp(Tform1* f);

}  // namespace kestrane
