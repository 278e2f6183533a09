// Handlers of the main window whose commands other units of the shell carry out; each one is
// wired to its control, and its work is added here where its command is built.
#include "app/KestraneForm.h"
#include "app/KestraneLeadPanel.h"

namespace kestrane {

using namespace platform;

// The lead-kind buttons: the kind already chosen is cleared (no lead), another is chosen.
void Tform1::LI1ButtonClick(TObject*) { chooseleadin(1); }
void Tform1::LI2ButtonClick(TObject*) { chooseleadin(2); }
void Tform1::LI3ButtonClick(TObject*) { chooseleadin(3); }
void Tform1::LO1ButtonClick(TObject*) { chooseleadout(1); }
void Tform1::LO2ButtonClick(TObject*) { chooseleadout(2); }

}  // namespace kestrane
