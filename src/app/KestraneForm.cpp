// The main window: its controls, their start values and pictures, and the event wiring.
#include "app/KestraneForm.h"

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/KestraneDraw.h"
#include "app/KestraneForm_Panels.h"
#include "app/KestraneForm_Pictures.h"
#include "app/KestraneForm_internal.h"
#include "model/KestraneVar.h"

namespace kestrane {

// Builds the whole window in the constructor of Tform1 and ties its controls to the form's
// handlers. A builder creates each control with the form as owner, and paintedpictures hands out
// bitmaps that are painted late and shared. The order counts: controls and their start values come
// first, then the hidden source pictures and the image lists that fill the buttons, then wire and
// wirehelp attach the events, and last the form's job window seam is installed. Events run from a
// control through a small lambda to a Tform1 method. The destructor takes the seam back and drops
// any painting still owed.
Tform1* form1 = nullptr;

bool rbon = false;
double rbstartx = 0.0, rbstarty = 0.0;
double rbendx = 0.0, rbendy = 0.0;
bool selectionready = false;
bool mbleftactive = false, mbrightactive = false;
int dirindex = 0;
// Null at start, and the constructor does not set it, so a user has to expect null until something
// has been assigned.
platform::TBitmap* foldericon = nullptr;
double xmouse = 0.0, ymouse = 0.0;
int dragx = 0, dragy = 0;
int oldx = 0, oldy = 0;
bool dragg = false;

// Clears only the two flags. The coordinates and drag values above keep whatever they held, so
// they mean something only after they have been written again. Calling it twice does no harm.
void KestraneForm_initialization() {
  rbon = false;
  selectionready = false;
}

namespace {

using namespace platform;
namespace pic = pictures;

using Click = void (Tform1::*)(TObject*);
using KeyPress = void (Tform1::*)(TObject*, char&);
using MouseDown = void (Tform1::*)(TObject*, TMouseButton, TShiftState, int, int);

// The tool and push-button pictures the window's controls show, one bitmap each, shared by
// every control and list entry that shows it (an assigned bitmap shares the pixels until it is
// drawn on). Each is painted when its pixels are first needed, once for all that share it: most
// lie on panels hidden at start, and some are never shown in a run.
class paintedpictures {
 public:
  // Makes the bitmap on the first request for an index and returns the same one after that. An
  // index outside 0 to toolcount - 1 throws std::out_of_range from at(); a negative one turns into
  // a huge size_t and throws as well. The reference points into this object, which is a local of
  // the constructor, so a caller takes the picture over by Assign and does not keep the reference.
  const TBitmap& tool(int index) {
    std::unique_ptr<TBitmap>& b = tools_.at(static_cast<std::size_t>(index));
    if (!b) {
      b = std::make_unique<TBitmap>();
      // The index is captured by value and nothing of this object is captured, because the
      // painting may run long after the constructor, and with it this cache, has gone.
      b->PaintLater(pic::toolwidth, pic::toolheight, [index](TBitmap& to) { pic::tool(to, index); });
    }
    return *b;
  }

  // Looks the picture up by glyph, caption and size together, so equal buttons share one bitmap:
  // SetupOkButton, CostOkBtn and LeadOkButton all ask for ok, "OK", 98, 28 and get the same one. A
  // different caption or size makes a new entry.
  const TBitmap& push(pic::glyph g, const char* caption, int w, int h) {
    // The caption becomes a std::string in the key, so texts are compared by content and not by
    // pointer. For a new key operator[] inserts an empty pointer, which the test below then fills.
    std::unique_ptr<TBitmap>& b = pushes_[{g, caption, w, h}];
    if (!b) {
      b = std::make_unique<TBitmap>();
      // The painter keeps its own copy of the caption, since the pointer passed in need not
      // outlive this call.
      b->PaintLater(w, h, [g, text = std::string(caption), w, h](TBitmap& to) { pic::pushbutton(to, w, h, g, text); });
    }
    return *b;
  }

 private:
  // Indexed by tool picture number; an entry stays null until tool() is first asked for it.
  std::array<std::unique_ptr<TBitmap>, pic::toolcount> tools_;
  std::map<std::tuple<pic::glyph, std::string, int, int>, std::unique_ptr<TBitmap>> pushes_;
};

// Builds controls of one owner; every control gets its name, so FindComponent finds it.
class builder {
 public:
  // Keeps a pointer and a reference and owns neither, so the cache must be declared before the
  // builder and outlive it, as in the constructor of Tform1.
  builder(Tform1* f, paintedpictures& painted) : f_(f), painted_(painted) {}

  // Creates any kind of control with the form as owner, whatever its parent is. The names of all
  // panels therefore share one space and must differ across the whole window. The position counts
  // from the parent's corner: OpenFileButton at 6, 6 in Startmenu at 800, 8 lies near 806, 14 of
  // the window.
  template <class T>
  T* add(TWinControl* parent, const char* name, int l, int t, int w, int h) {
    T* c = new T(f_, parent);
    c->Name = name;
    c->SetBounds(l, t, w, h);
    return c;
  }

  TPanel* panel(TWinControl* parent, const char* name, int l, int t, int w, int h) {
    TPanel* p = add<TPanel>(parent, name, l, t, w, h);
    // In the VCL, giving a control its name can also give it that name as caption, so the caption
    // is emptied after add has set Name, not before.
    p->Caption = "";
    return p;
  }

  TGroupBox* group(TWinControl* parent, const char* name, const char* caption, int l, int t, int w,
                   int h) {
    TGroupBox* g = add<TGroupBox>(parent, name, l, t, w, h);
    g->Caption = caption;
    return g;
  }

  // Sets only the corner and no width or height, unlike add, so the size is left to the label
  // itself. That suits labels whose text changes later, such as Poslbl or the value labels of the
  // cost panel.
  TLabel* label(TWinControl* parent, const char* name, const char* caption, int l, int t) {
    TLabel* x = new TLabel(f_, parent);
    x->Name = name;
    x->Caption = caption;
    x->Left = l;
    x->Top = t;
    return x;
  }

  // Every field is 21 high, which the row steps of the panels below count on. The text goes in
  // before any event is wired, so a start value does not run a change handler.
  TEdit* edit(TWinControl* parent, const char* name, const char* text, int l, int t, int w) {
    TEdit* e = add<TEdit>(parent, name, l, t, w, 21);
    e->Text = text;
    return e;
  }

  TCheckBox* check(TWinControl* parent, const char* name, const char* caption, int l, int t, int w,
                   bool checked = false) {
    TCheckBox* c = add<TCheckBox>(parent, name, l, t, w, 17);
    c->Caption = caption;
    c->Checked = checked;
    return c;
  }

  // A picture that acts as a button; it takes the size of its picture.
  TImage* picture(TWinControl* parent, const char* name, int l, int t, const TBitmap& b) {
    // Reads the size from the bitmap, which may not be painted yet. This works because PaintLater
    // is given the width and height up front; the overload below relies on it.
    TImage* i = add<TImage>(parent, name, l, t, b.Width(), b.Height());
    i->Picture.Assign(b);
    return i;
  }

  // A picture of the given size that `paint` paints when its pixels are first needed.
  TImage* picture(TWinControl* parent, const char* name, int l, int t, int w, int h,
                  std::function<void(TBitmap&)> paint) {
    // This bitmap goes at the return. The control keeps the picture through the assignment, so the
    // pending painting has to be handed to PaintLater before the call below.
    TBitmap later;
    later.PaintLater(w, h, std::move(paint));
    return picture(parent, name, l, t, later);
  }

  // A picture button showing entry `index` of the tool-picture list.
  TImage* tool(TWinControl* parent, const char* name, int l, int t, int index) {
    return picture(parent, name, l, t, painted_.tool(index));
  }

  // The default size of 98 by 28 is that of the ordinary push buttons. Another size makes a
  // separate bitmap, because the size is part of the key.
  TImage* push(TWinControl* parent, const char* name, int l, int t, pic::glyph g,
               const char* caption, int w = 98, int h = 28) {
    return picture(parent, name, l, t, painted_.push(g, caption, w, h));
  }

  // A hidden picture that only serves as the source of other controls' pictures; it is
  // painted when its pixels are first needed, here or in a control it was assigned to.
  TImage* source(const char* name, int w, int h, std::function<void(TBitmap&)> paint) {
    TImage* i = picture(f_, name, 0, 0, w, h, std::move(paint));
    // Hidden, so its place at 0, 0 on the form does not matter; only its Picture is used.
    i->Visible = false;
    return i;
  }

  // A memo used for its Lines alone. It is never laid out among the visible controls, so its size
  // is of no importance while it stays hidden.
  TMemo* buffer(const char* name) {
    TMemo* m = add<TMemo>(f_, name, 0, 0, 185, 89);
    m->Visible = false;
    return m;
  }

 private:
  Tform1* f_;
  paintedpictures& painted_;
};

// The wiring of one handler: the click, and the double click as well for the controls whose
// command is meant to run again on the second press of a double click.
void onclick(Tform1* f, TControl* c, Click h, bool dblclick = false) {
  // The lambda holds the form as a plain pointer. That holds good because the control has the form
  // as its owner and so does not outlive it. Assigning here replaces a handler set earlier.
  c->OnClick = [f, h](TObject* s) { (f->*h)(s); };
  // The second press of a double click arrives as OnDblClick and not as another OnClick. With the
  // flag set, two quick presses on NextButton run NextButtonClick twice; without it the second
  // press would have no effect.
  if (dblclick) c->OnDblClick = [f, h](TObject* s) { (f->*h)(s); };
}

// The key is passed on by reference, so what the handler does to it reaches the control. In the
// VCL a handler swallows a key by setting it to zero.
void onkeypress(Tform1* f, TControl* c, KeyPress h) {
  c->OnKeyPress = [f, h](TObject* s, char& k) { (f->*h)(s, k); };
}

void onmousedown(Tform1* f, TControl* c, MouseDown h) {
  c->OnMouseDown = [f, h](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    (f->*h)(s, b, sh, x, y);
  };
}

// Takes the Click type because a change handler has the same signature: the sender and nothing
// else.
void onchange(Tform1* f, TControl* c, Click h) {
  c->OnChange = [f, h](TObject* s) { (f->*h)(s); };
}

// Declared here because the constructor calls them, and defined in the second unnamed namespace
// further down, which is the same namespace within one source file.
void buildadvanced(Tform1* f, paintedpictures& painted);
void buildlead(Tform1* f, paintedpictures& painted);
void wire(Tform1* f);

}  // namespace

Tform1::Tform1(TComponent* owner) : TForm(owner) {
  // Lives only as long as the constructor. The controls and lists filled from it keep their
  // pictures by sharing the pixels, so nothing may hold a pointer into it afterwards.
  paintedpictures painted;
  builder b(this, painted);
  Name = "form1";
  Caption = "      Kestrane            ";
  Color = static_cast<TColor>(mpbgcolor);
  Font.Name = "MS Sans Serif";
  Font.Size = 8;
  // Lets the form see key events before the control that has the focus, so FormKeyDown,
  // FormKeyPress and FormKeyUp also run while the user types in a field and must take that into
  // account.
  KeyPreview = true;
  Constraints.MinWidth = 200;
  Constraints.MinHeight = 300;
  Constraints.MaxWidth = 2000;
  Constraints.MaxHeight = 1500;
  // The positions below are laid out for this size: the right-hand column starts at 800 and is 208
  // wide, so it ends at 1008. Maximizing gives the window another size, and FormResize is the
  // handler told of it.
  Width = 1024;
  Height = 768;
  WindowState = wsMaximized;

  // ----- the window itself
  Image = b.add<TImage>(this, "Image", 8, 26, 772, 692);
  Poslbl = b.label(this, "Poslbl", "X: 0 Y: 0", 8, 6);
  Statuslbl = b.label(this, "Statuslbl", "", 200, 6);
  CNCNameLbl = b.label(this, "CNCNameLbl", "CNC-name:", 580, 6);
  CncNameEdit = b.edit(this, "CncNameEdit", "", 640, 4, 140);
  MainCancelButton = b.push(this, "MainCancelButton", 883, 690, pic::glyph::cancel, "Cancel");
  // A field of zero width: it cannot be seen, yet it can hold the focus. Hiding it with Visible
  // would not do, because a hidden control cannot take the focus.
  dummysetfocus = b.edit(this, "dummysetfocus", "", 0, 0, 0);
  // The keys go back to the drawing whenever a field, panel or window that held them goes.
  FocusHome = dummysetfocus;

  // ----- start menu
  Startmenu = b.panel(this, "Startmenu", 800, 8, 208, 226);
  OpenFileButton = b.tool(Startmenu, "OpenFileButton", 6, 6, openfileimg);
  SetupButton = b.tool(Startmenu, "SetupButton", 104, 6, setupimg);
  Savebtn = b.tool(Startmenu, "Savebtn", 6, 38, pic::saveimg);
  PlateSizeLbl = b.label(Startmenu, "PlateSizeLbl", "Plate X,Y:", 8, 84);
  PlateEditX = b.edit(Startmenu, "PlateEditX", "", 80, 80, 56);
  PlateEditY = b.edit(Startmenu, "PlateEditY", "", 142, 80, 58);
  ThicknessLbl = b.label(Startmenu, "ThicknessLbl", "Thickness:", 8, 112);
  Thickness = b.edit(Startmenu, "Thickness", "10", 80, 108, 120);
  MaterialLbl = b.label(Startmenu, "MaterialLbl", "Material:", 8, 140);
  Material = b.add<TComboBox>(Startmenu, "Material", 80, 136, 120, 21);
  ProcessLbl = b.label(Startmenu, "ProcessLbl", "Process:", 8, 168);
  Process = b.add<TComboBox>(Startmenu, "Process", 80, 164, 120, 21);
  UseDynSpeed = b.check(Startmenu, "UseDynSpeed", "Use Radius dependent speed", 8, 198, 194, true);

  // ----- clean-up tools and the finish command
  EraseGB = b.group(this, "EraseGB", "", 800, 350, 208, 84);
  EraseButton = b.tool(EraseGB, "EraseButton", 6, 14, eraseblue);
  EraseAllBtn = b.tool(EraseGB, "EraseAllBtn", 104, 14, eraseallblue);
  MakeLeadButton = b.tool(EraseGB, "MakeLeadButton", 6, 48, makeleadblue);
  repairbutton = b.tool(EraseGB, "repairbutton", 104, 48, repairblue);
  repairbutton->Visible = false;

  // ----- the tools after finishing
  MainMenu = b.panel(this, "MainMenu", 800, 350, 208, 172);
  // Lies on the same spot as EraseGB, both at 800, 350 and 208 wide, so the two are meant to be
  // shown in turn. Being 172 high it reaches down to 522 and so also covers the top of
  // ReducePanel, which starts at 442.
  MainMenu->Visible = false;
  Insertbutton = b.tool(MainMenu, "Insertbutton", 6, 6, insertpartblue);
  DragButton = b.tool(MainMenu, "DragButton", 104, 6, dragblue);
  EditLeadButton = b.tool(MainMenu, "EditLeadButton", 6, 38, editleadblue);
  MoveLeadButton = b.tool(MainMenu, "MoveLeadButton", 104, 38, moveleadblue);
  ErasePartButton = b.tool(MainMenu, "ErasePartButton", 6, 70, erasepartblue);
  Renumberbutton = b.tool(MainMenu, "Renumberbutton", 104, 70, renumberblue);
  DrawLineButton = b.tool(MainMenu, "DrawLineButton", 6, 102, drawlineblue);
  MakeRemanentButton = b.tool(MainMenu, "MakeRemanentButton", 104, 102, makeremanentblue);
  CNCbutton = b.tool(MainMenu, "CNCbutton", 6, 138, pic::cncimg);

  // ----- inside / outside choice of lead editing and renumbering
  GbInOut = b.group(this, "GbInOut", "", 800, 320, 208, 30);
  // Sits directly above MainMenu: 320 plus its height of 30 gives 350, where that panel begins.
  // Both can therefore be shown together.
  GbInOut->Visible = false;
  RbInside = b.add<TRadioButton>(GbInOut, "RbInside", 10, 9, 90, 17);
  RbInside->Caption = "Inside";
  RbOutside = b.add<TRadioButton>(GbInOut, "RbOutside", 108, 9, 90, 17);
  RbOutside->Caption = "Outside";

  // ----- cut data
  CostPanel = b.panel(this, "CostPanel", 800, 300, 208, 214);
  // Covers the column from 300 to 514, over GbInOut, EraseGB and most of MainMenu, so it starts
  // hidden and is closed with its own OK button.
  CostPanel->Visible = false;
  {
    // One line of the table. The first two members are addresses of the form's own pointers, so
    // the loop below can store each new label in the right field of the form.
    struct row {
      TLabel** cap;
      TLabel** value;
      const char* capname;
      const char* caption;
      const char* valuename;
    };
    const row rows[] = {
        {&AreaBruttoCap, &AreaBruttoLbl, "AreaBruttoCap", "Area brutto", "AreaBruttoLbl"},
        {&AreaNettoCap, &AreaNettoLbl, "AreaNettoCap", "Area netto", "AreaNettoLbl"},
        {&WeightBruttoCap, &WeightBruttoLbl, "WeightBruttoCap", "Weight brutto", "WeightBruttoLbl"},
        {&WeightNettoCap, &WeightNettoLbl, "WeightNettoCap", "Weight netto", "WeightNettoLbl"},
        {&NrOfCutCap, &NrOfCutLbl, "NrOfCutCap", "Number of starts", "NrOfCutLbl"},
        {&CutTimeCap, &CutTimeLbl, "CutTimeCap", "Cut time", "CutTimeLbl"},
        {&MarkTimeCap, &MarkTimeLbl, "MarkTimeCap", "Mark time", "MarkTimeLbl"},
        {&TotalTimeCap, &TotalTimeLbl, "TotalTimeCap", "Total time", "TotalTimeLbl"},
        {&MinPlateCap, &MinPlateLbl, "MinPlateCap", "Min plåt storlek", "MinPlateLbl"},
    };
    int y = 8;
    for (const row& r : rows) {
      *r.cap = b.label(CostPanel, r.capname, r.caption, 8, y);
      *r.value = b.label(CostPanel, r.valuename, "", 112, y);
      // Nine rows starting at 8 put the last one at 8 + 8 * 19 = 160, just above the OK button at
      // 180. A tenth row would land at 179 and run into that button.
      y += 19;
    }
  }
  CostOkBtn = b.push(CostPanel, "CostOkBtn", 55, 180, pic::glyph::ok, "OK");

  // ----- setup frame; the advanced and lead faces lie over it
  SetupGb = b.group(this, "SetupGb", "", 41, 40, 756, 688);
  // The advanced and lead faces are children of the form and not of this group, so hiding the
  // group does not hide them; each has to be switched on its own.
  SetupGb->Visible = false;
  DirectoryButton = b.push(SetupGb, "DirectoryButton", 17, 650, pic::glyph::advanced, "Advanced");
  SetupOkButton = b.push(SetupGb, "SetupOkButton", 538, 650, pic::glyph::ok, "OK");
  SetupCancelButton = b.push(SetupGb, "SetupCancelButton", 640, 650, pic::glyph::cancel, "Cancel");

  // Both faces are built after SetupGb so that they lie above it, and before the picture
  // assignments further down, which use Insidebtn, PlateOriginImage and the lead kind buttons
  // created here.
  buildadvanced(this, painted);
  buildlead(this, painted);

  // ----- folder chooser
  SelectdirectoryPanel = b.panel(this, "SelectdirectoryPanel", 490, 76, 308, 420);
  SelectdirectoryPanel->Visible = false;
  ListView1 = b.add<TListView>(SelectdirectoryPanel, "ListView1", 4, 4, 300, 370);
  ListView1->ViewStyle = vsReport;
  ListView1->ReadOnly = true;
  {
    // A list in report style shows its entries in columns and needs at least one. This one is as
    // wide as the list itself, 300.
    TListColumn* col = ListView1->Columns.Add();
    col->Caption = "Namn";
    col->Width = 300;
  }
  SelectDirOkButton = b.push(SelectdirectoryPanel, "SelectDirOkButton", 4, 384, pic::glyph::ok, "OK");
  SelectDirCancelButton =
      b.push(SelectdirectoryPanel, "SelectDirCancelButton", 206, 384, pic::glyph::cancel, "Cancel");

  // ----- technology-file editor
  EditTecFilePanel = b.panel(this, "EditTecFilePanel", 320, 65, 460, 430);
  EditTecFilePanel->Visible = false;
  // The panel starts dragging by itself when pressed. The drop is answered by FormDragOver and
  // FormDragDrop, which wire attaches to the form and to the drawing surface.
  EditTecFilePanel->DragMode = dmAutomatic;
  Tecfilenamelbl = b.label(EditTecFilePanel, "Tecfilenamelbl", "", 8, 8);
  TecEditGrid = b.add<TStringGrid>(EditTecFilePanel, "TecEditGrid", 8, 28, 444, 354);
  TecEditGrid->ColCount = 3;
  // With no fixed column all three columns can be edited, the first one included.
  TecEditGrid->FixedCols = 0;
  // Replaces the default options instead of adding to them. goAlwaysShowEditor works only together
  // with goEditing, so the two have to stay paired.
  TecEditGrid->Options = goEditing | goAlwaysShowEditor;
  TeceditOKBtn = b.push(EditTecFilePanel, "TeceditOKBtn", 8, 392, pic::glyph::ok, "OK");
  TecEditCancelBtn = b.push(EditTecFilePanel, "TecEditCancelBtn", 354, 392, pic::glyph::cancel, "Cancel");

  // ----- point-run reduction
  // below the erase group, which stays usable while the panel is shown
  ReducePanel = b.panel(this, "ReducePanel", 800, 442, 208, 172);
  // Can be dragged like the technology-file editor. Unlike that panel and HintPanel it is not
  // hidden here, so its visibility is left at the default.
  ReducePanel->DragMode = dmAutomatic;
  {
    // The same pattern as the cost table, with a start text for each field added.
    struct row {
      TLabel** cap;
      TEdit** edit;
      const char* capname;
      const char* caption;
      const char* editname;
      const char* text;
    };
    const row rows[] = {
        {&MaxLineAngLbl, &MaxLineAngEdit, "MaxLineAngLbl", "Max line angle diffrence:", "MaxLineAngEdit", "10"},
        {&FitPrecisionLbl, &FitPrecisionEdit, "FitPrecisionLbl", "Fit precision", "FitPrecisionEdit", "0.1"},
        {&MaxLineLenLbl, &MaxLineLenEdit, "MaxLineLenLbl", "Max line lengt:", "MaxLineLenEdit", "1"},
        {&MinArcDistLbl, &MinArcDistEdit, "MinArcDistLbl", "Min Arcdistance:", "MinArcDistEdit", "1"},
        {&MinBulgeLbl, &MinBulgeEdit, "MinBulgeLbl", "Min Bulge", "MinBulgeEdit", "0.5"},
    };
    int y = 8;
    for (const row& r : rows) {
      *r.cap = b.label(ReducePanel, r.capname, r.caption, 8, y + 4);
      *r.edit = b.edit(ReducePanel, r.editname, r.text, 148, y, 52);
      // Five rows from 8 in steps of 26 put the last field at 112, ending at 133, which leaves 5
      // pixels before the Reload button at 138.
      y += 26;
    }
  }
  ReloadBtn = b.push(ReducePanel, "ReloadBtn", 55, 138, pic::glyph::reload, "Reload");

  // ----- help text, centred on the window by the start-up
  HintPanel = b.panel(this, "HintPanel", 282, 200, 460, 330);
  HintPanel->Visible = false;
  Hint = b.add<TRichEdit>(HintPanel, "Hint", 6, 6, 448, 296);
  Hint->ReadOnly = true;
  HintEscLbl = b.label(HintPanel, "HintEscLbl", "Press Esc to hide", 8, 309);

  // ----- line buffers
  DXFout = b.buffer("DXFout");
  // A DXF file is made of pairs of lines, a group code and its value. These two pairs, 0 SECTION
  // and 2 ENTITIES, open the entity section, so entities can be appended straight away. Whoever
  // clears this buffer must put the four lines back, and the section still needs its closing
  // ENDSEC and the file its EOF.
  for (const char* line : {"  0", "SECTION", "  2", "ENTITIES"}) DXFout->Lines.Add(line);
  IOmemo = b.buffer("IOmemo");
  Hintfile = b.buffer("Hintfile");

  // ----- pictures that serve as sources
  {
    // The outer lambda may capture by reference because it is called only within this block. The
    // painter inside it captures the shape by value, since it runs later, when this block has
    // ended. The three helpers that follow keep to the same rule.
    const auto sketch = [&](const char* name, pic::leadshape s) {
      return b.source(name, pic::sketchwidth, pic::sketchheight, [s](TBitmap& to) { pic::leadsketch(to, s); });
    };
    Li1 = sketch("Li1", pic::leadshape::li1);
    Li2 = sketch("Li2", pic::leadshape::li2);
    Li3 = sketch("Li3", pic::leadshape::li3);
    LO1 = sketch("LO1", pic::leadshape::lo1);
    LO2 = sketch("LO2", pic::leadshape::lo2);
    // The flag selects the look: false for the Blue sources and true for the Red ones. A button
    // changes its state by being assigned the other source of the same shape.
    const auto kind = [&](const char* name, pic::leadshape s, bool on) {
      return b.source(name, pic::kindwidth, pic::kindheight, [s, on](TBitmap& to) { pic::leadkind(to, s, on); });
    };
    LI1Blue = kind("LI1Blue", pic::leadshape::li1, false);
    Li1Red = kind("Li1Red", pic::leadshape::li1, true);
    Li2Blue = kind("Li2Blue", pic::leadshape::li2, false);
    Li2Red = kind("Li2Red", pic::leadshape::li2, true);
    Li3Blue = kind("Li3Blue", pic::leadshape::li3, false);
    Li3Red = kind("Li3Red", pic::leadshape::li3, true);
    Lo1Blue = kind("Lo1Blue", pic::leadshape::lo1, false);
    Lo1Red = kind("Lo1Red", pic::leadshape::lo1, true);
    Lo2Blue = kind("Lo2Blue", pic::leadshape::lo2, false);
    Lo2Red = kind("Lo2Red", pic::leadshape::lo2, true);
    const auto corner = [&](const char* name, pic::origin o) {
      return b.source(name, pic::originwidth, pic::originheight, [o](TBitmap& to) { pic::plateorigin(to, o); });
    };
    PlateUL = corner("PlateUL", pic::origin::ul);
    PlateUR = corner("PlateUR", pic::origin::ur);
    PlateDL = corner("PlateDL", pic::origin::dl);
    PlateDR = corner("PlateDR", pic::origin::dr);
    PlateCenter = corner("PlateCenter", pic::origin::center);
    // Two flags: which side the button stands for, and whether it is drawn as switched on.
    // Insidered is therefore true, true and Outsideblue false, false.
    const auto side = [&](const char* name, bool inside, bool on) {
      return b.source(name, pic::sidewidth, pic::sideheight,
                      [inside, on](TBitmap& to) { pic::sidebutton(to, inside, on); });
    };
    Insideblue = side("Insideblue", true, false);
    Insidered = side("Insidered", true, true);
    Outsideblue = side("Outsideblue", false, false);
    Outsidered = side("Outsidered", false, true);
    // The painter is passed by name and needs no lambda, as it has no further argument to bind.
    Foldericonpicture = b.source("Foldericonpicture", pic::foldersize, pic::foldersize, pic::folder);
  }
  // The buttons that show those pictures.
  Insidebtn->Picture.Assign(*Insideblue->Picture.Bitmap);
  // Inside starts off and Outside on, the same state buildadvanced gave these two buttons. The
  // assignment replaces the painters set there, so from here on the buttons share their pixels
  // with the sources.
  Outsidebtn->Picture.Assign(*Outsidered->Picture.Bitmap);
  PlateOriginImage->Picture.Assign(*PlateDL->Picture.Bitmap);
  // The lead kind buttons were created without a picture, so these five lines give them their
  // first one. All start in the off look, in step with the text "None" on the sketch panels.
  LI1Button->Picture.Assign(*LI1Blue->Picture.Bitmap);
  LI2Button->Picture.Assign(*Li2Blue->Picture.Bitmap);
  LI3Button->Picture.Assign(*Li3Blue->Picture.Bitmap);
  LO1Button->Picture.Assign(*Lo1Blue->Picture.Bitmap);
  LO2Button->Picture.Assign(*Lo2Blue->Picture.Bitmap);

  // ----- image lists
  ButtonImgList = new TImageList(this);
  ButtonImgList->Name = "ButtonImgList";
  // The size is set before any picture is added, because in the VCL changing the size of an image
  // list empties it. The same goes for the two lists below.
  ButtonImgList->Width = pic::toolwidth;
  ButtonImgList->Height = pic::toolheight;
  CutDirImages = new TImageList(this);
  CutDirImages->Name = "CutDirImages";
  CutDirImages->Width = pic::cutdirsize;
  CutDirImages->Height = pic::cutdirsize;
  imagelist1 = new TImageList(this);
  imagelist1->Name = "imagelist1";
  imagelist1->Width = pic::foldersize;
  imagelist1->Height = pic::foldersize;
  {
    // Shared with the buttons that show the same picture, painted once for all of them.
    for (int i = 0; i < pic::toolcount; ++i) ButtonImgList->Add(&painted.tool(i));
    // Both loops add from 0 upwards without a gap, so an entry's number in the list equals the
    // index of its picture. Skipping or reordering an entry would make the buttons show the wrong
    // picture. The counter is captured by value, as the painter runs after the loop.
    for (int i = 0; i < pic::cutdircount; ++i)
      CutDirImages->AddPaintedLater([i](TBitmap& b) { pic::cutdirection(b, i); });
    // Must follow the loop above, since entry 0 has to exist. It shows the same picture
    // buildadvanced gave this control, now taken from the list.
    CutDirImages->GetBitmap(0, CutDirImage->Picture.Bitmap);
  }

  // ----- dialogs
  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Name = "OpenDialog1";
  // Both spellings of each extension are listed, which matters where file names are
  // case-sensitive. A mixed spelling such as .Dxf would not match there.
  OpenDialog1->Filter = "DXF,DWG|*.dxf;*.DXF;*.dwg;*.DWG";
  // Adds to the default options instead of replacing them. With several files allowed, the code
  // that reads the result should go through the list of names and not just the first.
  OpenDialog1->Options = OpenDialog1->Options | ofAllowMultiSelect;
  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->Name = "SaveDialog1";
  // Appended when the user types a name without an extension. SaveDialog2 sets no default
  // extension, so a name typed there stays as it is.
  SaveDialog1->DefaultExt = "DXF";
  SaveDialog1->Title = "Save remanent plate";
  SaveDialog1->Options = SaveDialog1->Options | ofOverwritePrompt;
  SaveDialog2 = new TSaveDialog(this);
  SaveDialog2->Name = "SaveDialog2";
  SaveDialog2->Title = "Save CNC file";
  SaveDialog2->Options = SaveDialog2->Options | ofOverwritePrompt;

  // Comes after every control exists, because it dereferences them all, and after the start texts
  // and check marks are set. Wired earlier, those assignments could run change and click handlers
  // on a half-built window.
  wire(this);
  wirehelp(this);
  // seam_ keeps the ownership, and install_window receives only a plain pointer. It is done last,
  // so that the window other code reaches through it is complete.
  seam_ = make_job_window(*this);
  install_window(seam_.get());
}

Tform1::~Tform1() {
  // The owed painting belongs to this window's picture, so it is dropped before the controls go;
  // otherwise a later paintowed would work on a window that no longer exists.
  forgetowed();
  // Takes back only its own seam. If a second form was built after this one and installed its own,
  // the addresses differ and that one stays in place. window_installed() is asked first so that
  // window() is called only when there is one. The members are still alive here, as they are
  // destroyed after this body.
  if (window_installed() && &window() == seam_.get()) install_window(nullptr);
}

namespace {

// The advanced settings face of the setup frame.
void buildadvanced(Tform1* f, paintedpictures& painted) {
  // A new builder over the same picture cache, so a picture already used in the main window is
  // shared with this face too.
  builder b(f, painted);
  f->Advancedpanel = b.panel(f, "Advancedpanel", 58, 79, 722, 600);
  // Occupies the same rectangle as LeadPanel, 722 by 600 at 58, 79, so only one of the two should
  // be visible at a time. It ends at 679, above the setup buttons, which lie at 40 + 650 = 690 of
  // the window.
  f->Advancedpanel->Visible = false;
  TPanel* a = f->Advancedpanel;
  f->AdvancedTitle = b.label(a, "AdvancedTitle", "Advanced", 8, 6);
  f->AdvancedTitle->Font.Style = fsBold;

  // folders
  f->DirectoryGB = b.group(a, "DirectoryGB", " Directorys ", 8, 26, 228, 150);
  f->InputPathLbl = b.label(f->DirectoryGB, "InputPathLbl", "Input file ", 10, 18);
  f->EditInputPath = b.edit(f->DirectoryGB, "EditInputPath", "", 10, 33, 178);
  f->BtnSelectInputPath = b.add<TButton>(f->DirectoryGB, "BtnSelectInputPath", 192, 33, 26, 21);
  f->OutputPathLbl = b.label(f->DirectoryGB, "OutputPathLbl", "CNC file", 10, 60);
  f->EditOutputPath = b.edit(f->DirectoryGB, "EditOutputPath", "", 10, 75, 178);
  f->BtnSelectOutputPath = b.add<TButton>(f->DirectoryGB, "BtnSelectOutputPath", 192, 75, 26, 21);
  f->RemanentPathLbl = b.label(f->DirectoryGB, "RemanentPathLbl", "Remanent file", 10, 102);
  f->EditRemanentPath = b.edit(f->DirectoryGB, "EditRemanentPath", "", 10, 117, 178);
  f->BtnSelectRemanentPath = b.add<TButton>(f->DirectoryGB, "BtnSelectRemanentPath", 192, 117, 26, 21);
  for (TButton* dots : {f->BtnSelectInputPath, f->BtnSelectOutputPath, f->BtnSelectRemanentPath})
    dots->Caption = "...";

  // default lead direction: a 3 x 3 pad of speed buttons, one radio group
  f->GbLeadPos = b.group(a, "GbLeadPos", " Lead position ", 8, 184, 228, 122);
  {
    // One key of the pad. col and row place it so that the pad mirrors the directions: 0 points
    // right and sits in the middle row on the right, 90 points up and sits at the top centre.
    struct pad {
      TSpeedButton** button;
      const char* name;
      const char* caption;
      int col, row;
    };
    const pad keys[] = {
        {&f->Lpos135, "Lpos135", "\u2196", 0, 0}, {&f->Lpos90, "Lpos90", "\u2191", 1, 0},
        {&f->Lpos45, "Lpos45", "\u2197", 2, 0},   {&f->Lpos180, "Lpos180", "\u2190", 0, 1},
        {&f->LposDefault, "LposDefault", "D", 1, 1}, {&f->Lpos0, "Lpos0", "\u2192", 2, 1},
        {&f->Lpos225, "Lpos225", "\u2199", 0, 2}, {&f->Lpos270, "Lpos270", "\u2193", 1, 2},
        {&f->Lpos315, "Lpos315", "\u2198", 2, 2},
    };
    for (const pad& k : keys) {
      // The step is 30 for keys of 28, which leaves a gap of 2. Lpos315 in column 2, row 2 lands
      // at 12 + 60 = 72, 20 + 60 = 80.
      TSpeedButton* s = b.add<TSpeedButton>(f->GbLeadPos, k.name, 12 + 30 * k.col, 20 + 30 * k.row, 28, 28);
      s->Caption = k.caption;
      // Speed buttons with the same group index other than 0 release each other, so at most one of
      // the nine is down. With index 0 they would act as plain push buttons.
      s->GroupIndex = 1;
      *k.button = s;
    }
    // Gives the group a pressed key from the start, so the pad shows a choice before the user
    // makes one.
    f->LposDefault->Down = true;
  }
  // Their pictures are those of the sources below (Insideblue ...), assigned once those exist.
  f->Insidebtn = b.picture(f->GbLeadPos, "Insidebtn", 128, 30, pic::sidewidth, pic::sideheight,
                           [](TBitmap& to) { pic::sidebutton(to, true, false); });
  f->Outsidebtn = b.picture(f->GbLeadPos, "Outsidebtn", 128, 66, pic::sidewidth, pic::sideheight,
                            [](TBitmap& to) { pic::sidebutton(to, false, true); });

  // plate origin
  f->PlateOriginGB = b.group(a, "PlateOriginGB", " Plate origin ", 8, 314, 228, 78);
  f->PlateOriginImage = b.picture(f->PlateOriginGB, "PlateOriginImage", 10, 20, pic::originwidth, pic::originheight,
                                  [](TBitmap& to) { pic::plateorigin(to, pic::origin::dl); });
  f->Returntoref = b.check(f->PlateOriginGB, "Returntoref", "Return to Origin", 96, 36, 124);

  // cut sequence
  f->CutSequenceGB = b.group(a, "CutSequenceGB", " Cut Sequence", 8, 400, 228, 140);
  f->CutDirImage = b.picture(f->CutSequenceGB, "CutDirImage", 10, 20, pic::cutdirsize, pic::cutdirsize,
                             [](TBitmap& to) { pic::cutdirection(to, 0); });
  f->StripLbl = b.label(f->CutSequenceGB, "StripLbl", "Strip value:", 90, 26);
  f->Editstrip = b.edit(f->CutSequenceGB, "Editstrip", "100", 90, 42, 60);
  f->StripUnitLbl = b.label(f->CutSequenceGB, "StripUnitLbl", "mm", 156, 46);
  f->Showtraverse = b.check(f->CutSequenceGB, "Showtraverse", "Show traverse move", 10, 92, 200);
  f->DomarkingfirstCb = b.check(f->CutSequenceGB, "DomarkingfirstCb", "Do all marking first", 10, 114, 200, true);

  // process colour slots
  f->ColorSelectBox = b.group(a, "ColorSelectBox", " Color select ", 246, 26, 228, 318);
  {
    // The order must match the captions below: entry i of both tables, CbLbl[i] and the control
    // name with i + 1 all mean the same slot. Inserting a slot means changing both tables and the
    // size of 13 everywhere.
    TShape** swatches[13] = {&f->Cb1, &f->Cb2, &f->Cb3, &f->Cb4,  &f->Cb5,  &f->Cb6, &f->Cb7,
                             &f->Cb8, &f->Cb9, &f->Cb10, &f->Cb11, &f->Cb12, &f->Cb13};
    static const char* const captions[13] = {"Cut:",    "Mark 1:", "Mark 2:", "Scrap:",    "Plate:",
                                             "Ignore:", "Ignore:", "Ignore:", "Ignore:",   "Ignore:",
                                             "Speed 85%", "Speed 65%", "Speed 50%"};
    for (int i = 0; i < 13; ++i) {
      const std::string n = std::to_string(i + 1);
      // Slot 0 lies at 20 and slot 12 at 20 + 21 * 12 = 272. With a height of 17 the last swatch
      // ends at 289, just above the check box at 294.
      const int y = 20 + 21 * i;
      f->CbLbl[i] = b.label(f->ColorSelectBox, ("CbLbl" + n).c_str(), captions[i], 12, y + 2);
      TShape* s = b.add<TShape>(f->ColorSelectBox, ("Cb" + n).c_str(), 100, y, 60, 17);
      s->Shape = stRoundRect;
      // Filled with the window's background colour, so a swatch looks empty until a process colour
      // is put in.
      s->Brush.Color = static_cast<TColor>(mpbgcolor);
      *swatches[i] = s;
    }
  }
  f->Ignorelayer = b.check(f->ColorSelectBox, "Ignorelayer", "Ignore layer", 12, 294, 200);

  // precision and part spacing
  f->PrecisionLbl = b.label(a, "PrecisionLbl", "Precision:", 252, 360);
  f->Editprecision = b.edit(a, "Editprecision", "0.01", 320, 356, 60);
  f->PrecisionUnitLbl = b.label(a, "PrecisionUnitLbl", "mm [1 .. 0.001]", 386, 360);
  f->PartDistLbl = b.label(a, "PartDistLbl", "Bump dist:", 252, 388);
  f->EditPartDist = b.edit(a, "EditPartDist", "10", 320, 384, 60);
  f->PartDistUnitLbl = b.label(a, "PartDistUnitLbl", "mm", 386, 388);

  // cut data
  f->CutDataGB = b.group(a, "CutDataGB", " Cut data ", 484, 26, 228, 256);
  {
    struct row {
      TLabel** cap;
      TEdit** edit;
      const char* capname;
      const char* caption;
      const char* editname;
    };
    const row rows[] = {
        {&f->MaxspeedLbl, &f->EditMaxspeed, "MaxspeedLbl", "Max speed:", "EditMaxspeed"},
        {&f->PlasmaUDLbl, &f->EditPlasmaUD, "PlasmaUDLbl", "Plasma torch u/d time:", "EditPlasmaUD"},
        {&f->GasUDLbl, &f->EditGasUD, "GasUDLbl", "Gas torch u/d time:", "EditGasUD"},
        {&f->Mark1UDLbl, &f->EditMark1UD, "Mark1UDLbl", "Marker 1 u/d time:", "EditMark1UD"},
        {&f->Mark2UDLbl, &f->EditMark2UD, "Mark2UDLbl", "Marker 2 u/d time:", "EditMark2UD"},
        {&f->PlasmaInitTimeLbl, &f->EditPlasmaInitTime, "PlasmaInitTimeLbl", "Plasma init time:",
         "EditPlasmaInitTime"},
        {&f->GasInitTimeLbl, &f->EditGasInitTime, "GasInitTimeLbl", "Gas init time:", "EditGasInitTime"},
        {&f->Mark1InitTimeLbl, &f->EditMark1InitTime, "Mark1InitTimeLbl", "Mark 1 init time:",
         "EditMark1InitTime"},
        {&f->Mark2InitTimeLbl, &f->EditMark2InitTime, "Mark2InitTimeLbl", "Mark 2 init time:",
         "EditMark2InitTime"},
    };
    int y = 20;
    for (const row& r : rows) {
      *r.cap = b.label(f->CutDataGB, r.capname, r.caption, 10, y + 4);
      *r.edit = b.edit(f->CutDataGB, r.editname, "0", 150, y, 66);
      // Nine rows from 20 in steps of 24 put the last field at 212. The check box below is placed
      // by hand at 232, so a further row means moving it and enlarging the group.
      y += 24;
    }
  }
  f->Showstat = b.check(f->CutDataGB, "Showstat", "Show cut data", 10, 232, 200);

  // options
  f->OptionsGB = b.group(a, "OptionsGB", "", 484, 290, 228, 300);
  {
    struct option {
      TCheckBox** box;
      const char* name;
      const char* caption;
    };
    const option options[] = {
        {&f->UseReduceCB, "UseReduceCB", " Show reduce panel"},
        {&f->Load2DXFCB, "Load2DXFCB", "Load 2.dxf"},
        {&f->Showlistcb, "Showlistcb", "Show Listview"},
        {&f->SavePlateSkeletonCB, "SavePlateSkeletonCB", "Save Plate Skeleton"},
        {&f->ShowPartNameCB, "ShowPartNameCB", "Show Part Name"},
        {&f->AskCncNameCB, "AskCncNameCB", "Ask for CNC name"},
        {&f->ShowPartNumberCB, "ShowPartNumberCB", "Show Cut Number"},
        {&f->KerfCleanupCB, "KerfCleanupCB", "Kerf Cleanup"},
        {&f->RemoveDuplicates, "RemoveDuplicates", "Remove duplicates"},
        {&f->CopyXplusCB, "CopyXplusCB", "Copy X +"},
        {&f->CopyYplusCB, "CopyYplusCB", "Copy Y +"},
        {&f->LoadAsPlateCB, "LoadAsPlateCB", "Load as plate"},
        {&f->ShowBumpBorderCB, "ShowBumpBorderCB", "Show Bump Border"},
    };
    int y = 12;
    for (const option& o : options) {
      *o.box = b.check(f->OptionsGB, o.name, o.caption, 10, y, 208);
      // Thirteen boxes from 12 in steps of 21 put the last at 264, ending at 281 inside a group
      // 300 high.
      y += 21;
    }
  }
  // Still created and stored in its field, so code may use it while the user cannot see it. As the
  // last row it leaves no gap in the list.
  f->ShowBumpBorderCB->Visible = false;
}

// The names of one side of the lead editor, lead-in or lead-out.
struct leadsidenames {
  const char* side;       // in the panel's name: "LeadInPanel"
  const char* title;      // its caption, and its label's name before "Lbl"
  const char* kinds;      // before the kind buttons' and the sketch's names: "LI1Button", "LIPIC"
  const char* fields;     // before the value fields' names: "LiLineLenEdit"
  const char* lineangle;  // the caption of the line angle field
  // The panels are 346 wide, so 8 and 366 place them side by side: the first ends at 354 and the
  // second at 712, within the 722 of the lead panel.
  int left;               // of the side's panel in the lead panel
};

// Where one side of the lead editor keeps its controls.
struct leadsidecontrols {
  TPanel** panel;
  TLabel** title;
  // Its length sets the number of buttons: three for the lead-in and two for the lead-out.
  std::vector<TImage**> kinds;  // the kind buttons, left to right
  TPanel** picpanel;
  TImage** pic;
  // Line length, line angle, arc radius, arc angle.
  std::array<TLabel**, 4> captions;
  std::array<TEdit**, 4> edits;
};

// One side of the lead editor: its panel with the caption, the kind buttons, the sketch of the
// chosen kind and the four value fields.
void buildleadside(builder& b, TPanel* parent, const leadsidenames& n, const leadsidecontrols& c) {
  // Builds control names from pieces. For the lead-in, "LI" + "1" + "Button" gives LI1Button and
  // "Li" + "LineLen" + "Edit" gives LiLineLenEdit. The two prefixes differ only in case, and a
  // name put together wrongly would be missed by a lookup by name.
  const std::string kinds = n.kinds, fields = n.fields;
  TPanel* p = *c.panel = b.panel(parent, ("Lead" + std::string(n.side) + "Panel").c_str(), n.left, 96, 346, 168);
  *c.title = b.label(p, (std::string(n.title) + "Lbl").c_str(), n.title, 8, 6);
  (*c.title)->Font.Style = fsBold;
  // The buttons stand at 60, 108 and 156. Their names count from 1 while the loop counts from 0.
  for (std::size_t i = 0; i < c.kinds.size(); ++i) {
    const std::string name = kinds + std::to_string(i + 1) + "Button";
    *c.kinds[i] = b.add<TImage>(p, name.c_str(), 60 + 48 * static_cast<int>(i), 2, pic::kindwidth, pic::kindheight);
  }
  *c.picpanel = b.panel(p, (kinds + "PicPanel").c_str(), 8, 36, pic::sketchwidth + 4, pic::sketchheight + 4);
  (*c.picpanel)->Caption = "None";
  (*c.picpanel)->BevelOuter = bvLowered;
  *c.pic = b.add<TImage>(*c.picpanel, (kinds + "PIC").c_str(), 2, 2, pic::sketchwidth, pic::sketchheight);
  // These two arrays and the captions and edits passed in run in parallel: length, line angle, arc
  // radius, arc angle. A changed order in one of them would put a caption beside the wrong field
  // without any compiler message.
  const char* names[4] = {"LineLen", "LineAng", "ArcRadius", "ArcAng"};
  const char* captions[4] = {"Length [L]", n.lineangle, "Radius [R]", "Angle   [A]"};
  // The rows lie at 52, 80, 108 and 136; the last field ends at 157 in a panel 168 high. The label
  // sits 4 lower than its field so that the texts line up.
  for (int i = 0, y = 52; i < 4; ++i, y += 28) {
    *c.captions[i] = b.label(p, (fields + names[i] + "Lbl").c_str(), captions[i], 174, y + 4);
    *c.edits[i] = b.edit(p, (fields + names[i] + "Edit").c_str(), "", 250, y, 70);
  }
}

// The lead editor face of the setup frame.
void buildlead(Tform1* f, paintedpictures& painted) {
  builder b(f, painted);
  f->LeadPanel = b.panel(f, "LeadPanel", 58, 79, 722, 600);
  f->LeadPanel->Visible = false;
  TPanel* l = f->LeadPanel;

  // header
  f->LeadPanelTitle = b.label(l, "LeadPanelTitle", "", 8, 8);
  f->LeadPanelTitle->Font.Style = fsBold;
  f->LeadIdLabel = b.label(l, "LeadIdLabel", "Id", 8, 32);
  f->LeadMateriallbl = b.label(l, "LeadMateriallbl", "Material", 90, 32);
  f->LeadProcesslbl = b.label(l, "LeadProcesslbl", "Process", 250, 32);
  f->LeadThicknesslbl = b.label(l, "LeadThicknesslbl", "Thickness", 410, 32);
  f->PartIdLbl = b.label(l, "PartIdLbl", "PartId", 570, 32);

  // speed, kerf and overcut
  f->Defaultspeedlbl = b.label(l, "Defaultspeedlbl", "Default speed", 8, 64);
  f->LeadSpeed = b.edit(l, "LeadSpeed", "", 104, 60, 60);
  f->LeadSpeedUnitLbl = b.label(l, "LeadSpeedUnitLbl", "mm/min", 168, 64);
  f->LeadSpeedUnitLbl->Visible = false;
  f->Label1 = b.label(l, "Label1", "Speed  %", 184, 64);
  f->LeadSpeedPct = b.edit(l, "LeadSpeedPct", "", 240, 60, 50);
  f->LeadKerfLbl = b.label(l, "LeadKerfLbl", "Kerf:", 316, 64);
  f->LeadKerf = b.edit(l, "LeadKerf", "", 350, 60, 50);
  f->OvercutLbl = b.label(l, "OvercutLbl", "Overcut:", 424, 64);
  f->OvercutEdit = b.edit(l, "OvercutEdit", "", 476, 60, 50);

  // Filled by position, in the order of the members of leadsidenames. The first five are all plain
  // strings, so two of them swapped would still compile and give wrong names or captions.
  buildleadside(b, l, {"In", "Leadin", "LI", "Li", "Angle   [D]", 8},
                {&f->LeadInPanel, &f->LeadinLbl, {&f->LI1Button, &f->LI2Button, &f->LI3Button}, &f->LIPicPanel, &f->LIPIC,
                 {&f->LiLineLenLbl, &f->LiLineAngLbl, &f->LiArcRadiusLbl, &f->LiArcAngLbl},
                 {&f->LiLineLenEdit, &f->LiLineAngEdit, &f->LiArcRadiusEdit, &f->LiArcAngEdit}});
  // The same helper with two kind buttons instead of three, and its own caption for the line angle
  // field.
  buildleadside(b, l, {"Out", "Leadout", "LO", "Lo", "Angle  [A]", 366},
                {&f->LeadOutPanel, &f->LeadoutLbl, {&f->LO1Button, &f->LO2Button}, &f->LOPicPanel, &f->LOPIC,
                 {&f->LoLineLenLbl, &f->LoLineAngLbl, &f->LoArcRadiusLbl, &f->LoArcAngLbl},
                 {&f->LoLineLenEdit, &f->LoLineAngEdit, &f->LoArcRadiusEdit, &f->LoArcAngEdit}});

  // snapping, torch height, radius speeds
  f->SnapGB = b.group(l, "SnapGB", " Snap lead to nearest ", 8, 276, 200, 92);
  f->CbSnapMid = b.check(f->SnapGB, "CbSnapMid", "Midpoint", 12, 20, 170);
  f->CbSnapEpt = b.check(f->SnapGB, "CbSnapEpt", "Corner", 12, 42, 170);
  f->CbSnapCenter = b.check(f->SnapGB, "CbSnapCenter", "Center", 12, 64, 170);
  f->GroupBox6 = b.group(l, "GroupBox6", " Torch Height Control ", 218, 276, 200, 92);
  f->CbThcLock = b.check(f->GroupBox6, "CbThcLock", "Lock THC", 12, 20, 170);
  f->CbNoRetract = b.check(f->GroupBox6, "CbNoRetract", "No retract", 12, 42, 170);
  f->SpeedGB = b.group(l, "SpeedGB", " Radius dependent speed ", 428, 276, 284, 108);
  f->Speed85radiusEdit = b.edit(f->SpeedGB, "Speed85radiusEdit", "0.0", 12, 20, 60);
  f->Speed85Lbl = b.label(f->SpeedGB, "Speed85Lbl", "mm R -> 85% ", 80, 24);
  f->Speed65radiusEdit = b.edit(f->SpeedGB, "Speed65radiusEdit", "0.0", 12, 48, 60);
  f->Speed65Lbl = b.label(f->SpeedGB, "Speed65Lbl", "mm R -> 65%", 80, 52);
  f->Speed50radiusEdit = b.edit(f->SpeedGB, "Speed50radiusEdit", "0.0", 12, 76, 60);
  f->Speed50Lbl = b.label(f->SpeedGB, "Speed50Lbl", "mm R -> 50%", 80, 80);

  // flags
  f->CBIgnore = b.check(l, "CBIgnore", "Ignore", 16, 392, 120);
  f->CBPrePierce = b.check(l, "CBPrePierce", "Pre Pierce", 146, 392, 120);
  f->CBCentrummark = b.check(l, "CBCentrummark", "Centrum mark", 276, 392, 120);

  // stepping, confirming and the technology editor
  f->PrevButton = b.tool(l, "PrevButton", 8, 560, previmg);
  f->NextButton = b.tool(l, "NextButton", 110, 560, nextimg);
  f->EditTecfileBtn = b.push(l, "EditTecfileBtn", 230, 560, pic::glyph::table, "Tech table");
  f->LeadOkButton = b.push(l, "LeadOkButton", 512, 560, pic::glyph::ok, "OK");
  f->LeadCancelButton = b.push(l, "LeadCancelButton", 614, 560, pic::glyph::cancel, "Cancel");
}

// Every event of the window goes to its handler; the controls of the commands that run again on
// the second press of a double click get the handler for both.
void wire(Tform1* f) {
  // These lambdas, like those of the helpers above, reach the form through a plain pointer and
  // look up the handler when the event fires, not now.
  f->OnCreate = [f](TObject* s) { f->FormCreate(s); };
  f->OnResize = [f](TObject* s) { f->FormResize(s); };
  // accept is passed by reference, because the handler's answer decides whether the dragged panel
  // may be dropped here. handled in the wheel event below returns an answer in the same way.
  f->OnDragOver = [f](TObject* s, TObject* src, int x, int y, TDragState st, bool& accept) {
    f->FormDragOver(s, src, x, y, st, accept);
  };
  f->OnDragDrop = [f](TObject* s, TObject* src, int x, int y) { f->FormDragDrop(s, src, x, y); };
  f->OnMouseWheel = [f](TObject* s, TShiftState sh, int delta, TPoint pos, bool& handled) {
    f->FormMouseWheel(s, sh, delta, pos, handled);
  };
  f->OnKeyDown = [f](TObject* s, Word& k, TShiftState sh) { f->FormKeyDown(s, k, sh); };
  f->OnKeyUp = [f](TObject* s, Word& k, TShiftState sh) { f->FormKeyUp(s, k, sh); };
  // The form is passed twice: once as the object whose method is called and once as the control
  // whose event is set.
  onkeypress(f, f, &Tform1::FormKeyPress);

  // drawing surface
  onmousedown(f, f->Image, &Tform1::ImageMouseDown);
  f->Image->OnMouseMove = [f](TObject* s, TShiftState sh, int x, int y) { f->ImageMouseMove(s, sh, x, y); };
  f->Image->OnMouseUp = [f](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
    f->ImageMouseUp(s, bt, sh, x, y);
  };
  f->Image->OnDblClick = [f](TObject* s) { f->ImageDblClick(s); };
  // the start drawing's picture is painted when it is first shown, if not before
  f->Image->BeforePaint = [] { paintowed(); };
  // panels may be dropped on the drawing surface as well as on the window
  f->Image->OnDragOver = f->OnDragOver;
  // These are copies, so the form's two drag handlers must already be set above; copied earlier,
  // they would be empty. A handler given to the form later does not reach the drawing surface by
  // itself.
  f->Image->OnDragDrop = f->OnDragDrop;

  // commands run again by a double click
  onclick(f, f->OpenFileButton, &Tform1::OpenFileButtonClick, true);
  onclick(f, f->SetupButton, &Tform1::SetupButtonClick, true);
  onclick(f, f->Savebtn, &Tform1::SavebtnClick, true);
  onclick(f, f->EraseButton, &Tform1::EraseButtonClick, true);
  onclick(f, f->MakeLeadButton, &Tform1::MakeLeadButtonClick, true);
  onclick(f, f->EraseAllBtn, &Tform1::EraseAllBtnClick, true);
  onclick(f, f->Insertbutton, &Tform1::InsertbuttonClick, true);
  onclick(f, f->EditLeadButton, &Tform1::EditLeadButtonClick, true);
  onclick(f, f->MoveLeadButton, &Tform1::MoveLeadButtonClick, true);
  onclick(f, f->DragButton, &Tform1::DragButtonClick, true);
  onclick(f, f->MakeRemanentButton, &Tform1::MakeRemanentButtonClick, true);
  onclick(f, f->Renumberbutton, &Tform1::RenumberbuttonClick, true);
  onclick(f, f->DirectoryButton, &Tform1::DirectoryButtonClick, true);
  onclick(f, f->PrevButton, &Tform1::PrevButtonClick, true);
  onclick(f, f->NextButton, &Tform1::NextButtonClick, true);
  onclick(f, f->Insidebtn, &Tform1::InsidebtnClick, true);
  onclick(f, f->Outsidebtn, &Tform1::OutsidebtnClick, true);
  // The handler is attached to the single click as well, despite its name, so each press runs it,
  // the second press of a double click included.
  onclick(f, f->CutDirImage, &Tform1::CutDirImageDblClick, true);
  onclick(f, f->RbInside, &Tform1::RbInsideClick, true);

  // commands of the click only
  onclick(f, f->DrawLineButton, &Tform1::DrawLineButtonClick);
  onclick(f, f->CNCbutton, &Tform1::CNCbuttonClick);
  onclick(f, f->ErasePartButton, &Tform1::ErasePartButtonClick);
  onclick(f, f->MainCancelButton, &Tform1::MainCancelButtonClick);
  onclick(f, f->CostOkBtn, &Tform1::CostOkBtnClick);
  onclick(f, f->RbOutside, &Tform1::RbOutsideClick);
  onclick(f, f->SetupOkButton, &Tform1::SetupOkButtonClick);
  onclick(f, f->SetupCancelButton, &Tform1::SetupCancelButtonClick);
  onclick(f, f->BtnSelectInputPath, &Tform1::BtnSelectInputPathClick);
  onclick(f, f->BtnSelectOutputPath, &Tform1::BtnSelectOutputPathClick);
  onclick(f, f->BtnSelectRemanentPath, &Tform1::BtnSelectRemanentPathClick);
  // Only the double click is wired. A single click just selects an entry in the list, which
  // SelectDirOkButton can then confirm.
  f->ListView1->OnDblClick = [f](TObject* s) { f->ListView1DblClick(s); };
  onclick(f, f->SelectDirOkButton, &Tform1::SelectDirOkButtonClick);
  onclick(f, f->SelectDirCancelButton, &Tform1::SelectDirCancelButtonClick);
  onclick(f, f->LeadOkButton, &Tform1::LeadOkButtonClick);
  onclick(f, f->LeadCancelButton, &Tform1::LeadCancelButtonClick);
  onclick(f, f->LI1Button, &Tform1::LI1ButtonClick);
  onclick(f, f->LI2Button, &Tform1::LI2ButtonClick);
  onclick(f, f->LI3Button, &Tform1::LI3ButtonClick);
  onclick(f, f->LO1Button, &Tform1::LO1ButtonClick);
  onclick(f, f->LO2Button, &Tform1::LO2ButtonClick);
  onclick(f, f->CBIgnore, &Tform1::CBIgnoreClick);
  onclick(f, f->CBPrePierce, &Tform1::CBPrePierceClick);
  onclick(f, f->CBCentrummark, &Tform1::CBCentrummarkClick);
  onchange(f, f->OvercutEdit, &Tform1::OvercutEditChange);
  onkeypress(f, f->OvercutEdit, &Tform1::OvercutEditKeyPress);
  onclick(f, f->EditTecfileBtn, &Tform1::EditTecfileBtnClick);
  onclick(f, f->TeceditOKBtn, &Tform1::TeceditOKBtnClick);
  onclick(f, f->TecEditCancelBtn, &Tform1::TecEditCancelBtnClick);
  onkeypress(f, f->TecEditGrid, &Tform1::TecEditGridKeyPress);

  // advanced settings
  onclick(f, f->Lpos0, &Tform1::Lpos0Click);
  onclick(f, f->Lpos45, &Tform1::Lpos45Click);
  onclick(f, f->Lpos90, &Tform1::Lpos90Click);
  onclick(f, f->Lpos135, &Tform1::Lpos135Click);
  onclick(f, f->Lpos180, &Tform1::Lpos180Click);
  onclick(f, f->Lpos225, &Tform1::Lpos225Click);
  onclick(f, f->Lpos270, &Tform1::Lpos270Click);
  onclick(f, f->Lpos315, &Tform1::Lpos315Click);
  onclick(f, f->LposDefault, &Tform1::LposDefaultClick);
  // Uses the mouse press instead of the click because the handler receives the position within the
  // picture and the button pressed, which a click does not pass on.
  onmousedown(f, f->PlateOriginImage, &Tform1::PlateOriginImageMouseDown);
  // All thirteen swatches share one handler, so it has to tell them apart by the sender.
  for (TShape* s : {f->Cb1, f->Cb2, f->Cb3, f->Cb4, f->Cb5, f->Cb6, f->Cb7, f->Cb8, f->Cb9, f->Cb10,
                    f->Cb11, f->Cb12, f->Cb13})
    onmousedown(f, s, &Tform1::CbMouseDown);
  // A change event comes with each edit, so the handler also sees unfinished input, such as "0."
  // on the way to "0.05", or an empty field.
  onchange(f, f->Editprecision, &Tform1::EditprecisionChange);
  onchange(f, f->Editstrip, &Tform1::EditstripChange);
  onchange(f, f->EditPartDist, &Tform1::EditPartDistChange);
  // One key handler for all nine time and speed fields. It runs before the character enters the
  // field, so the text it could read there is still the old one.
  for (TEdit* e : {f->EditMaxspeed, f->EditPlasmaUD, f->EditGasUD, f->EditMark1UD, f->EditMark2UD,
                   f->EditPlasmaInitTime, f->EditGasInitTime, f->EditMark1InitTime, f->EditMark2InitTime})
    onkeypress(f, e, &Tform1::NumKeyPress);
  onclick(f, f->AskCncNameCB, &Tform1::AskCncNameCBClick);

  // start menu
  onchange(f, f->Thickness, &Tform1::ThicknessChange);
  onkeypress(f, f->Thickness, &Tform1::ThicknessKeyPress);
  onchange(f, f->Material, &Tform1::MaterialChange);
  // Wired besides the change event, because closing the list is reported even when the user picks
  // the entry that was already selected. ProcessCloseUp below is wired for the same case.
  f->Material->OnCloseUp = [f](TObject* s) { f->MaterialCloseUp(s); };
  onchange(f, f->Process, &Tform1::ProcessChange);
  f->Process->OnCloseUp = [f](TObject* s) { f->ProcessCloseUp(s); };
  onkeypress(f, f->Process, &Tform1::ProcessKeyPress);
  // Runs when the focus leaves the field, so the handler gets the finished text and not each
  // keystroke. Until then the plate size typed may differ from the one in use.
  f->PlateEditX->OnExit = [f](TObject* s) { f->PlateEditXExit(s); };
  f->PlateEditY->OnExit = [f](TObject* s) { f->PlateEditYExit(s); };
  onkeypress(f, f->PlateEditX, &Tform1::PlateEditXKeyPress);
  onkeypress(f, f->PlateEditY, &Tform1::PlateEditYKeyPress);

  // reduction panel
  onclick(f, f->ReloadBtn, &Tform1::ReloadBtnClick);
  for (TEdit* e : {f->MaxLineAngEdit, f->FitPrecisionEdit, f->MaxLineLenEdit, f->MinArcDistEdit, f->MinBulgeEdit})
    onkeypress(f, e, &Tform1::ReduceEditKeyPress);
  onmousedown(f, f->ReducePanel, &Tform1::ReducePanelMouseDown);
  // Press, move and release go to three handlers that work on one gesture, so they should be wired
  // or removed together. HintPanel below has the same three.
  f->ReducePanel->OnMouseMove = [f](TObject* s, TShiftState sh, int x, int y) {
    f->ReducePanelMouseMove(s, sh, x, y);
  };
  f->ReducePanel->OnMouseUp = [f](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
    f->ReducePanelMouseUp(s, bt, sh, x, y);
  };

  // hint panel
  onclick(f, f->Hint, &Tform1::HintClick);
  // The form has KeyPreview set and sees a key first; this handler then gets it when the help text
  // has the focus. A key dealt with in both places would act twice unless the first one clears it.
  f->Hint->OnKeyDown = [f](TObject* s, Word& k, TShiftState sh) { f->HintKeyDown(s, k, sh); };
  // The text covers nearly the whole panel, 448 by 296 of 460 by 330, so a press usually lands on
  // it and not on HintPanel. It therefore needs a handler of its own.
  onmousedown(f, f->Hint, &Tform1::HintMouseDown);
  onmousedown(f, f->HintPanel, &Tform1::HintPanelMouseDown);
  f->HintPanel->OnMouseMove = [f](TObject* s, TShiftState sh, int x, int y) {
    f->HintPanelMouseMove(s, sh, x, y);
  };
  f->HintPanel->OnMouseUp = [f](TObject* s, TMouseButton bt, TShiftState sh, int x, int y) {
    f->HintPanelMouseUp(s, bt, sh, x, y);
  };
}

}  // namespace

}  // namespace kestrane
