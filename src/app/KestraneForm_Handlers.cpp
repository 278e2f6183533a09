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
void Tform1::SetupButtonClick(TObject*) {}
void Tform1::SetupOkButtonClick(TObject*) {}
void Tform1::SetupCancelButtonClick(TObject*) {}
void Tform1::DirectoryButtonClick(TObject*) {}
void Tform1::BtnSelectInputPathClick(TObject*) {}
void Tform1::BtnSelectOutputPathClick(TObject*) {}
void Tform1::BtnSelectRemanentPathClick(TObject*) {}
void Tform1::ListView1DblClick(TObject*) {}
void Tform1::SelectDirOkButtonClick(TObject*) {}
void Tform1::SelectDirCancelButtonClick(TObject*) {}
void Tform1::LV_InsertFiles(TListView*, TImageList*) {}
void Tform1::PrevButtonClick(TObject*) {}
void Tform1::NextButtonClick(TObject*) {}
void Tform1::LeadOkButtonClick(TObject*) {}
void Tform1::LeadCancelButtonClick(TObject*) {}
// The lead-kind buttons: the kind already chosen is cleared (no lead), another is chosen.
void Tform1::LI1ButtonClick(TObject*) { chooseleadin(1); }
void Tform1::LI2ButtonClick(TObject*) { chooseleadin(2); }
void Tform1::LI3ButtonClick(TObject*) { chooseleadin(3); }
void Tform1::LO1ButtonClick(TObject*) { chooseleadout(1); }
void Tform1::LO2ButtonClick(TObject*) { chooseleadout(2); }
void Tform1::CBIgnoreClick(TObject*) {}
void Tform1::CBPrePierceClick(TObject*) {}
void Tform1::CBCentrummarkClick(TObject*) {}
void Tform1::OvercutEditChange(TObject*) {}
void Tform1::OvercutEditKeyPress(TObject*, char&) {}
void Tform1::EditTecfileBtnClick(TObject*) {}
void Tform1::TeceditOKBtnClick(TObject*) {}
void Tform1::TecEditCancelBtnClick(TObject*) {}
void Tform1::TecEditGridKeyPress(TObject*, char&) {}
void Tform1::Lpos0Click(TObject*) {}
void Tform1::Lpos45Click(TObject*) {}
void Tform1::Lpos90Click(TObject*) {}
void Tform1::Lpos135Click(TObject*) {}
void Tform1::Lpos180Click(TObject*) {}
void Tform1::Lpos225Click(TObject*) {}
void Tform1::Lpos270Click(TObject*) {}
void Tform1::Lpos315Click(TObject*) {}
void Tform1::LposDefaultClick(TObject*) {}
void Tform1::InsidebtnClick(TObject*) {}
void Tform1::OutsidebtnClick(TObject*) {}
void Tform1::PlateOriginImageMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::CutDirImageDblClick(TObject*) {}
void Tform1::CbMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::EditprecisionChange(TObject*) {}
void Tform1::EditstripChange(TObject*) {}
void Tform1::EditPartDistChange(TObject*) {}
void Tform1::NumKeyPress(TObject*, char&) {}
void Tform1::AskCncNameCBClick(TObject*) {}
void Tform1::RbInsideClick(TObject*) {}
void Tform1::RbOutsideClick(TObject*) {}
void Tform1::ThicknessChange(TObject*) {}
void Tform1::ThicknessKeyPress(TObject*, char&) {}
void Tform1::MaterialChange(TObject*) {}
void Tform1::MaterialCloseUp(TObject*) {}
void Tform1::ProcessChange(TObject*) {}
void Tform1::ProcessCloseUp(TObject*) {}
void Tform1::ProcessKeyPress(TObject*, char&) {}
void Tform1::PlateEditXExit(TObject*) {}
void Tform1::PlateEditYExit(TObject*) {}
void Tform1::PlateEditXKeyPress(TObject*, char&) {}
void Tform1::PlateEditYKeyPress(TObject*, char&) {}
void Tform1::ReloadBtnClick(TObject*) {}
void Tform1::ReduceEditKeyPress(TObject*, char&) {}
void Tform1::ReducePanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::ReducePanelMouseMove(TObject*, TShiftState, int, int) {}
void Tform1::ReducePanelMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::HintClick(TObject*) {}
void Tform1::HintKeyDown(TObject*, Word&, TShiftState) {}
void Tform1::HintMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::HintPanelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::HintPanelMouseMove(TObject*, TShiftState, int, int) {}
void Tform1::HintPanelMouseUp(TObject*, TMouseButton, TShiftState, int, int) {}
void Tform1::Ishandled(TObject*, TPoint, bool&) {}

}  // namespace kestrane
