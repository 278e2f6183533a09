// The main window `Tform1` (`form1`): the user interface and the store of the live settings.
//
// The model and CAM code never see this class: they read its check boxes, edits and combo boxes,
// write their results into its labels and use its hidden memos (`DXFout`, `IOmemo`, `Hintfile`)
// as line buffers through `kestrane::window()` (model/KestraneWindow.h), which the window answers
// while it exists (app/KestraneForm_Window.cpp). The window exists from start-up until the
// process ends.
#pragma once
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

#include "model/KestraneWindow.h"

namespace kestrane {

class Tform1 : public platform::TForm {
 public:
  explicit Tform1(platform::TComponent* owner);
  ~Tform1() override;

  // ----- the window itself
  platform::TImage* Image;          // drawing surface
  platform::TLabel* Poslbl;         // pointer position
  platform::TLabel* Statuslbl;      // status text of the CAM code
  platform::TLabel* CNCNameLbl;
  platform::TEdit* CncNameEdit;     // job name, the CNC program's name
  platform::TImage* MainCancelButton;
  platform::TEdit* dummysetfocus;   // zero width: takes the focus away from an edit

  // ----- start menu: open, setup, save and the job parameters
  platform::TPanel* Startmenu;
  platform::TImage* OpenFileButton;
  platform::TImage* SetupButton;
  platform::TImage* Savebtn;
  platform::TLabel* PlateSizeLbl;
  platform::TEdit* PlateEditX;
  platform::TEdit* PlateEditY;
  platform::TLabel* ThicknessLbl;
  platform::TEdit* Thickness;
  platform::TLabel* MaterialLbl;
  platform::TComboBox* Material;
  platform::TLabel* ProcessLbl;
  platform::TComboBox* Process;
  platform::TCheckBox* UseDynSpeed;

  // ----- clean-up tools and the finish command
  platform::TGroupBox* EraseGB;
  platform::TImage* EraseButton;
  platform::TImage* MakeLeadButton;
  platform::TImage* EraseAllBtn;
  platform::TImage* repairbutton;

  // ----- the tools after finishing, and the CNC command
  platform::TPanel* MainMenu;
  platform::TImage* Insertbutton;
  platform::TImage* EditLeadButton;
  platform::TImage* MoveLeadButton;
  platform::TImage* DragButton;
  platform::TImage* MakeRemanentButton;
  platform::TImage* DrawLineButton;
  platform::TImage* CNCbutton;
  platform::TImage* Renumberbutton;
  platform::TImage* ErasePartButton;

  // ----- which contours lead editing and renumbering pick
  platform::TGroupBox* GbInOut;
  platform::TRadioButton* RbInside;
  platform::TRadioButton* RbOutside;

  // ----- cut data
  platform::TPanel* CostPanel;
  platform::TLabel* AreaBruttoCap;
  platform::TLabel* AreaNettoCap;
  platform::TLabel* WeightBruttoCap;
  platform::TLabel* WeightNettoCap;
  platform::TLabel* NrOfCutCap;
  platform::TLabel* CutTimeCap;
  platform::TLabel* MarkTimeCap;
  platform::TLabel* TotalTimeCap;
  platform::TLabel* MinPlateCap;
  platform::TLabel* AreaBruttoLbl;
  platform::TLabel* AreaNettoLbl;
  platform::TLabel* WeightBruttoLbl;
  platform::TLabel* WeightNettoLbl;
  platform::TLabel* NrOfCutLbl;
  platform::TLabel* CutTimeLbl;
  platform::TLabel* MarkTimeLbl;
  platform::TLabel* TotalTimeLbl;
  platform::TLabel* MinPlateLbl;
  platform::TImage* CostOkBtn;

  // ----- setup frame
  platform::TGroupBox* SetupGb;
  platform::TImage* DirectoryButton;
  platform::TImage* SetupOkButton;
  platform::TImage* SetupCancelButton;

  // ----- advanced settings
  platform::TPanel* Advancedpanel;
  platform::TLabel* AdvancedTitle;
  platform::TGroupBox* DirectoryGB;
  platform::TLabel* InputPathLbl;
  platform::TEdit* EditInputPath;
  platform::TButton* BtnSelectInputPath;
  platform::TLabel* OutputPathLbl;
  platform::TEdit* EditOutputPath;
  platform::TButton* BtnSelectOutputPath;
  platform::TLabel* RemanentPathLbl;
  platform::TEdit* EditRemanentPath;
  platform::TButton* BtnSelectRemanentPath;
  platform::TGroupBox* GbLeadPos;
  platform::TSpeedButton* Lpos135;
  platform::TSpeedButton* Lpos90;
  platform::TSpeedButton* Lpos45;
  platform::TSpeedButton* Lpos180;
  platform::TSpeedButton* LposDefault;
  platform::TSpeedButton* Lpos0;
  platform::TSpeedButton* Lpos225;
  platform::TSpeedButton* Lpos270;
  platform::TSpeedButton* Lpos315;
  platform::TImage* Insidebtn;
  platform::TImage* Outsidebtn;
  platform::TGroupBox* PlateOriginGB;
  platform::TImage* PlateOriginImage;
  platform::TCheckBox* Returntoref;
  platform::TGroupBox* CutSequenceGB;
  platform::TImage* CutDirImage;
  platform::TLabel* StripLbl;
  platform::TEdit* Editstrip;
  platform::TLabel* StripUnitLbl;
  platform::TCheckBox* Showtraverse;
  platform::TCheckBox* DomarkingfirstCb;
  platform::TGroupBox* ColorSelectBox;
  platform::TShape* Cb1;
  platform::TShape* Cb2;
  platform::TShape* Cb3;
  platform::TShape* Cb4;
  platform::TShape* Cb5;
  platform::TShape* Cb6;
  platform::TShape* Cb7;
  platform::TShape* Cb8;
  platform::TShape* Cb9;
  platform::TShape* Cb10;
  platform::TShape* Cb11;
  platform::TShape* Cb12;
  platform::TShape* Cb13;
  platform::TLabel* CbLbl[13];  // the swatches' captions, slot 1 in [0]
  platform::TCheckBox* Ignorelayer;
  platform::TLabel* PrecisionLbl;
  platform::TEdit* Editprecision;
  platform::TLabel* PrecisionUnitLbl;
  platform::TLabel* PartDistLbl;
  platform::TEdit* EditPartDist;
  platform::TLabel* PartDistUnitLbl;
  platform::TGroupBox* CutDataGB;
  platform::TLabel* MaxspeedLbl;
  platform::TEdit* EditMaxspeed;
  platform::TLabel* PlasmaUDLbl;
  platform::TEdit* EditPlasmaUD;
  platform::TLabel* GasUDLbl;
  platform::TEdit* EditGasUD;
  platform::TLabel* Mark1UDLbl;
  platform::TEdit* EditMark1UD;
  platform::TLabel* Mark2UDLbl;
  platform::TEdit* EditMark2UD;
  platform::TLabel* PlasmaInitTimeLbl;
  platform::TEdit* EditPlasmaInitTime;
  platform::TLabel* GasInitTimeLbl;
  platform::TEdit* EditGasInitTime;
  platform::TLabel* Mark1InitTimeLbl;
  platform::TEdit* EditMark1InitTime;
  platform::TLabel* Mark2InitTimeLbl;
  platform::TEdit* EditMark2InitTime;
  platform::TCheckBox* Showstat;
  platform::TGroupBox* OptionsGB;
  platform::TCheckBox* UseReduceCB;
  platform::TCheckBox* Load2DXFCB;
  platform::TCheckBox* Showlistcb;
  platform::TCheckBox* SavePlateSkeletonCB;
  platform::TCheckBox* ShowPartNameCB;
  platform::TCheckBox* AskCncNameCB;
  platform::TCheckBox* ShowPartNumberCB;
  platform::TCheckBox* KerfCleanupCB;
  platform::TCheckBox* RemoveDuplicates;
  platform::TCheckBox* CopyXplusCB;
  platform::TCheckBox* CopyYplusCB;
  platform::TCheckBox* LoadAsPlateCB;
  platform::TCheckBox* ShowBumpBorderCB;

  // ----- lead editor
  platform::TPanel* LeadPanel;
  platform::TLabel* LeadPanelTitle;
  platform::TLabel* LeadIdLabel;
  platform::TLabel* LeadMateriallbl;
  platform::TLabel* LeadProcesslbl;
  platform::TLabel* LeadThicknesslbl;
  platform::TLabel* Defaultspeedlbl;
  platform::TLabel* LeadSpeedUnitLbl;  // "mm/min" after the speed field of an outline row
  platform::TLabel* PartIdLbl;
  platform::TImage* PrevButton;
  platform::TImage* NextButton;
  platform::TImage* LeadOkButton;
  platform::TImage* LeadCancelButton;
  platform::TImage* EditTecfileBtn;
  platform::TEdit* LeadSpeed;
  platform::TLabel* Label1;  // "Speed  %"
  platform::TEdit* LeadSpeedPct;
  platform::TLabel* LeadKerfLbl;
  platform::TEdit* LeadKerf;
  platform::TLabel* OvercutLbl;
  platform::TEdit* OvercutEdit;
  // lead-in
  platform::TPanel* LeadInPanel;
  platform::TLabel* LeadinLbl;
  platform::TImage* LI1Button;
  platform::TImage* LI2Button;
  platform::TImage* LI3Button;
  platform::TPanel* LIPicPanel;  // sketch frame, "None" shows while no sketch is set
  platform::TImage* LIPIC;
  platform::TLabel* LiLineLenLbl;
  platform::TEdit* LiLineLenEdit;
  platform::TLabel* LiLineAngLbl;
  platform::TEdit* LiLineAngEdit;
  platform::TLabel* LiArcRadiusLbl;
  platform::TEdit* LiArcRadiusEdit;
  platform::TLabel* LiArcAngLbl;
  platform::TEdit* LiArcAngEdit;
  // lead-out
  platform::TPanel* LeadOutPanel;
  platform::TLabel* LeadoutLbl;
  platform::TImage* LO1Button;
  platform::TImage* LO2Button;
  platform::TPanel* LOPicPanel;
  platform::TImage* LOPIC;
  platform::TLabel* LoLineLenLbl;
  platform::TEdit* LoLineLenEdit;
  platform::TLabel* LoLineAngLbl;
  platform::TEdit* LoLineAngEdit;
  platform::TLabel* LoArcRadiusLbl;
  platform::TEdit* LoArcRadiusEdit;
  platform::TLabel* LoArcAngLbl;
  platform::TEdit* LoArcAngEdit;
  // snapping, torch height, radius speeds, flags
  platform::TGroupBox* SnapGB;
  platform::TCheckBox* CbSnapMid;
  platform::TCheckBox* CbSnapEpt;
  platform::TCheckBox* CbSnapCenter;
  platform::TGroupBox* GroupBox6;
  platform::TCheckBox* CbThcLock;
  platform::TCheckBox* CbNoRetract;
  platform::TGroupBox* SpeedGB;
  platform::TEdit* Speed85radiusEdit;
  platform::TEdit* Speed65radiusEdit;
  platform::TEdit* Speed50radiusEdit;
  platform::TLabel* Speed85Lbl;
  platform::TLabel* Speed65Lbl;
  platform::TLabel* Speed50Lbl;
  platform::TCheckBox* CBIgnore;
  platform::TCheckBox* CBPrePierce;
  platform::TCheckBox* CBCentrummark;

  // ----- folder chooser
  platform::TPanel* SelectdirectoryPanel;
  platform::TListView* ListView1;
  platform::TImage* SelectDirOkButton;
  platform::TImage* SelectDirCancelButton;

  // ----- technology-file editor
  platform::TPanel* EditTecFilePanel;
  platform::TLabel* Tecfilenamelbl;
  platform::TStringGrid* TecEditGrid;
  platform::TImage* TeceditOKBtn;
  platform::TImage* TecEditCancelBtn;

  // ----- point-run reduction of the drawing reader
  platform::TPanel* ReducePanel;
  platform::TLabel* MaxLineAngLbl;
  platform::TEdit* MaxLineAngEdit;
  platform::TLabel* FitPrecisionLbl;
  platform::TEdit* FitPrecisionEdit;
  platform::TLabel* MaxLineLenLbl;
  platform::TEdit* MaxLineLenEdit;
  platform::TLabel* MinArcDistLbl;
  platform::TEdit* MinArcDistEdit;
  platform::TLabel* MinBulgeLbl;
  platform::TEdit* MinBulgeEdit;
  platform::TImage* ReloadBtn;

  // ----- help text
  platform::TPanel* HintPanel;
  platform::TRichEdit* Hint;
  platform::TLabel* HintEscLbl;

  // ----- line buffers, never shown
  platform::TMemo* DXFout;    // header of every DXF file written
  platform::TMemo* IOmemo;    // scratch lines of the CNC program, technology table and post
  platform::TMemo* Hintfile;  // the hint file

  // ----- pictures that only serve as sources
  platform::TImage* Li1;
  platform::TImage* Li2;
  platform::TImage* Li3;
  platform::TImage* LO1;
  platform::TImage* LO2;
  platform::TImage* LI1Blue;
  platform::TImage* Li1Red;
  platform::TImage* Li2Blue;
  platform::TImage* Li2Red;
  platform::TImage* Li3Blue;
  platform::TImage* Li3Red;
  platform::TImage* Lo1Blue;
  platform::TImage* Lo1Red;
  platform::TImage* Lo2Blue;
  platform::TImage* Lo2Red;
  platform::TImage* PlateUL;
  platform::TImage* PlateUR;
  platform::TImage* PlateDL;
  platform::TImage* PlateDR;
  platform::TImage* PlateCenter;
  platform::TImage* Insideblue;
  platform::TImage* Insidered;
  platform::TImage* Outsideblue;
  platform::TImage* Outsidered;
  platform::TImage* Foldericonpicture;

  // ----- image lists and dialogs
  platform::TImageList* ButtonImgList;  // tool-button pictures by index
  platform::TImageList* CutDirImages;   // cut-direction pictures, index = cutdirection
  platform::TImageList* imagelist1;     // folder-chooser icons
  platform::TOpenDialog* OpenDialog1;
  platform::TSaveDialog* SaveDialog1;
  platform::TSaveDialog* SaveDialog2;

  // ----- event handlers
  // start-up, size, panel drag and drop
  void FormCreate(platform::TObject* Sender);
  void FormResize(platform::TObject* Sender);
  void FormDragOver(platform::TObject* Sender, platform::TObject* Source, int X, int Y,
                    platform::TDragState State, bool& Accept);
  void FormDragDrop(platform::TObject* Sender, platform::TObject* Source, int X, int Y);

  // drawing interaction
  void EditLeadButtonClick(platform::TObject* Sender);
  void MoveLeadButtonClick(platform::TObject* Sender);
  void EraseButtonClick(platform::TObject* Sender);
  void ErasePartButtonClick(platform::TObject* Sender);
  void DragButtonClick(platform::TObject* Sender);
  void RenumberbuttonClick(platform::TObject* Sender);
  void MakeRemanentButtonClick(platform::TObject* Sender);
  void DrawLineButtonClick(platform::TObject* Sender);
  void EraseAllBtnClick(platform::TObject* Sender);
  void ImageMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                      platform::TShiftState Shift, int X, int Y);
  void ImageMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
  void ImageMouseUp(platform::TObject* Sender, platform::TMouseButton Button,
                    platform::TShiftState Shift, int X, int Y);
  void ImageDblClick(platform::TObject* Sender);
  void FormMouseWheel(platform::TObject* Sender, platform::TShiftState Shift, int WheelDelta,
                      platform::TPoint MousePos, bool& Handled);
  void FormKeyDown(platform::TObject* Sender, platform::Word& Key, platform::TShiftState Shift);
  void FormKeyUp(platform::TObject* Sender, platform::Word& Key, platform::TShiftState Shift);
  void FormKeyPress(platform::TObject* Sender, char& Key);
  void doprint();
  // Takes the focus out of a text field (to `dummysetfocus`), so that the letter keys act on the
  // drawing again; nothing when no field has it.
  void givekeystoview();

  // setup frame and folder chooser
  void SetupButtonClick(platform::TObject* Sender);
  void SetupOkButtonClick(platform::TObject* Sender);
  void SetupCancelButtonClick(platform::TObject* Sender);
  void DirectoryButtonClick(platform::TObject* Sender);
  void BtnSelectInputPathClick(platform::TObject* Sender);
  void BtnSelectOutputPathClick(platform::TObject* Sender);
  void BtnSelectRemanentPathClick(platform::TObject* Sender);
  void ListView1DblClick(platform::TObject* Sender);
  void SelectDirOkButtonClick(platform::TObject* Sender);
  void SelectDirCancelButtonClick(platform::TObject* Sender);
  void LV_InsertFiles(platform::TListView* LV, platform::TImageList* ImageList);

  // lead panel
  void PrevButtonClick(platform::TObject* Sender);
  void NextButtonClick(platform::TObject* Sender);
  void LeadOkButtonClick(platform::TObject* Sender);
  void LeadCancelButtonClick(platform::TObject* Sender);
  void LI1ButtonClick(platform::TObject* Sender);
  void LI2ButtonClick(platform::TObject* Sender);
  void LI3ButtonClick(platform::TObject* Sender);
  void LO1ButtonClick(platform::TObject* Sender);
  void LO2ButtonClick(platform::TObject* Sender);
  void CBIgnoreClick(platform::TObject* Sender);
  void CBPrePierceClick(platform::TObject* Sender);
  void CBCentrummarkClick(platform::TObject* Sender);
  void OvercutEditChange(platform::TObject* Sender);
  void OvercutEditKeyPress(platform::TObject* Sender, char& Key);
  void EditTecfileBtnClick(platform::TObject* Sender);

  // technology editor
  void TeceditOKBtnClick(platform::TObject* Sender);
  void TecEditCancelBtnClick(platform::TObject* Sender);
  void TecEditGridKeyPress(platform::TObject* Sender, char& Key);

  // advanced settings
  void Lpos0Click(platform::TObject* Sender);
  void Lpos45Click(platform::TObject* Sender);
  void Lpos90Click(platform::TObject* Sender);
  void Lpos135Click(platform::TObject* Sender);
  void Lpos180Click(platform::TObject* Sender);
  void Lpos225Click(platform::TObject* Sender);
  void Lpos270Click(platform::TObject* Sender);
  void Lpos315Click(platform::TObject* Sender);
  void LposDefaultClick(platform::TObject* Sender);
  void InsidebtnClick(platform::TObject* Sender);
  void OutsidebtnClick(platform::TObject* Sender);
  void PlateOriginImageMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                                 platform::TShiftState Shift, int X, int Y);
  void CutDirImageDblClick(platform::TObject* Sender);
  void CbMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                   platform::TShiftState Shift, int X, int Y);
  void EditprecisionChange(platform::TObject* Sender);
  void EditstripChange(platform::TObject* Sender);
  void EditPartDistChange(platform::TObject* Sender);
  void NumKeyPress(platform::TObject* Sender, char& Key);
  void AskCncNameCBClick(platform::TObject* Sender);
  void RbInsideClick(platform::TObject* Sender);
  void RbOutsideClick(platform::TObject* Sender);

  // start-menu parameters
  void ThicknessChange(platform::TObject* Sender);
  void ThicknessKeyPress(platform::TObject* Sender, char& Key);
  void MaterialChange(platform::TObject* Sender);
  void MaterialCloseUp(platform::TObject* Sender);
  void ProcessChange(platform::TObject* Sender);
  void ProcessCloseUp(platform::TObject* Sender);
  void ProcessKeyPress(platform::TObject* Sender, char& Key);
  void PlateEditXExit(platform::TObject* Sender);
  void PlateEditYExit(platform::TObject* Sender);
  void PlateEditXKeyPress(platform::TObject* Sender, char& Key);
  void PlateEditYKeyPress(platform::TObject* Sender, char& Key);

  // reduction panel
  void ReloadBtnClick(platform::TObject* Sender);
  void ReduceEditKeyPress(platform::TObject* Sender, char& Key);
  void ReducePanelMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                            platform::TShiftState Shift, int X, int Y);
  void ReducePanelMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
  void ReducePanelMouseUp(platform::TObject* Sender, platform::TMouseButton Button,
                          platform::TShiftState Shift, int X, int Y);

  // hint panel and help texts
  void HintClick(platform::TObject* Sender);
  void HintKeyDown(platform::TObject* Sender, platform::Word& Key, platform::TShiftState Shift);
  void HintMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                     platform::TShiftState Shift, int X, int Y);
  void HintPanelMouseDown(platform::TObject* Sender, platform::TMouseButton Button,
                          platform::TShiftState Shift, int X, int Y);
  void HintPanelMouseMove(platform::TObject* Sender, platform::TShiftState Shift, int X, int Y);
  void HintPanelMouseUp(platform::TObject* Sender, platform::TMouseButton Button,
                        platform::TShiftState Shift, int X, int Y);
  void Ishandled(platform::TObject* Sender, platform::TPoint MousePos, bool& Handled);

  // job commands
  void OpenFileButtonClick(platform::TObject* Sender);
  void SavebtnClick(platform::TObject* Sender);
  void MakeLeadButtonClick(platform::TObject* Sender);
  void InsertbuttonClick(platform::TObject* Sender);
  void CNCbuttonClick(platform::TObject* Sender);
  void CostOkBtnClick(platform::TObject* Sender);
  void MainCancelButtonClick(platform::TObject* Sender);

 private:
  // The window as the job code reaches it (app/KestraneForm_Window.cpp); installed while this
  // window exists.
  std::unique_ptr<JobWindow> seam_;
  // Raises the window's minimum size to what its panels at their places need.
  void keeppanelsinside();
  // The client size the right-hand panels were last laid out for: they keep their distance
  // from the right edge, the cancel button its distance from the bottom.
  int layoutwidth_ = 0;
  int layoutheight_ = 0;
  bool layoutready_ = false;
  bool startup_ = false;  // while the start-up lays out the window
};

extern Tform1* form1;

// Interaction state of the window.
extern bool rbon;                         // a rubber band is active
extern double rbstartx, rbstarty;         // band corners in drawing units
extern double rbendx, rbendy;
extern bool selectionready;               // a dragged selection is under way
extern bool mbleftactive, mbrightactive;  // left / right button held
extern int dirindex;                      // folder the chooser fills: 1 input, 2 output, 3 remnant
extern platform::TBitmap* foldericon;     // the folder chooser's icon
extern double xmouse, ymouse;             // pointer in drawing units at the last press or move
extern int dragx, dragy;                  // grab point of a panel being moved
extern int oldx, oldy;                    // screen position of the pointer after the last drag step
extern bool dragg;                        // a panel is being moved

// The unit's start-up step: runs once at program start, after the model's.
void KestraneForm_initialization();

}  // namespace kestrane
