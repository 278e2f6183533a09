// Handlers of the main window whose commands other units of the shell carry out; each one is
// wired to its control, and its work is added here where its command is built.
#include "app/KestraneForm.h"
#include "app/KestraneLeadPanel.h"

namespace kestrane {

using namespace platform;

void Tform1::EditLeadButtonClick(TObject*) {}
void Tform1::MoveLeadButtonClick(TObject*) {}
void Tform1::EraseButtonClick(TObject*) {}
void Tform1::ErasePartButtonClick(TObject*) {}
void Tform1::DragButtonClick(TObject*) {}
void Tform1::RenumberbuttonClick(TObject*) {}
void Tform1::MakeRemanentButtonClick(TObject*) {}
void Tform1::DrawLineButtonClick(TObject*) {}
void Tform1::EraseAllBtnClick(TObject*) {}
void Tform1::ImageMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::ImageMouseMove(TObject*, TShiftState, int, int) {}
void Tform1::ImageMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::ImageDblClick(TObject*) {}
void Tform1::FormMouseWheel(TObject*, TShiftState, int, TPoint, bool&) {}
void Tform1::FormKeyDown(TObject*, Word&, TShiftState) {}
void Tform1::FormKeyUp(TObject*, Word&, TShiftState) {}
void Tform1::FormKeyPress(TObject*, char&) {}
void Tform1::doprint() {}
// The lead-kind buttons: the kind already chosen is cleared (no lead), another is chosen.
void Tform1::LI1ButtonClick(TObject*) { chooseleadin(1); }
void Tform1::LI2ButtonClick(TObject*) { chooseleadin(2); }
void Tform1::LI3ButtonClick(TObject*) { chooseleadin(3); }
void Tform1::LO1ButtonClick(TObject*) { chooseleadout(1); }
void Tform1::LO2ButtonClick(TObject*) { chooseleadout(2); }
void Tform1::OpenFileButtonClick(TObject*) {}
void Tform1::SavebtnClick(TObject*) {}
void Tform1::MakeLeadButtonClick(TObject*) {}
void Tform1::InsertbuttonClick(TObject*) {}
void Tform1::CNCbuttonClick(TObject*) {}
void Tform1::CostOkBtnClick(TObject*) {}
void Tform1::MainCancelButtonClick(TObject*) {}

}  // namespace kestrane
