// The main window behind the job code's window seam: one line per control the job code reaches.
#include <stdexcept>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "app/KestraneList.h"
#include "model/KestraneTool_Select.h"
#include "platform/Forms.h"

namespace kestrane {

namespace {

// A key past a table is a programming error.
[[noreturn]] void unknown() { throw std::logic_error("the main window has no such control"); }

// Adapter between job code and the form: a caller names a control by an enum key, a private lookup
// turns the key into the control, and the public method reads or writes one property of it. The
// class keeps no copies, so a read gives what the control holds at that moment, including what the
// user has just typed. A new control needs a key in its enum and a case in the matching lookup; a
// key without a case ends in unknown() at run time.
class MainWindow final : public JobWindow {
 public:
  // Only binds the reference and touches no control. A control has to exist by the time a method
  // asks for it, not yet here.
  explicit MainWindow(Tform1& f) : f_(f) {}

  bool checked(WinCheck c) override { return check(c); }
  void set_checked(WinCheck c, bool on) override { check(c) = on; }
  // The text comes back as it stands in the edit. Turning it into a number, and coping with blank
  // or malformed input, is left to the caller.
  std::string text(WinEdit e) override { return edit(e).Text; }
  void set_text(WinEdit e, const std::string& text) override { edit(e).Text = text; }
  // Hands out the list itself by reference, so additions or removals by the caller act on the
  // combo box directly.
  platform::TStrings& items(WinCombo c) override { return combo(c).Items; }
  int item_index(WinCombo c) override { return combo(c).ItemIndex; }
  void set_item_index(WinCombo c, int i) override { combo(c).ItemIndex = i; }
  void set_look(WinCombo c, platform::TColor color, platform::TFontStyles style) override {
    platform::TComboBox& box = combo(c);
    box.Font.Color = color;
    box.Font.Style = style;
    // A selection length of zero leaves no part of the text highlighted, so the new colour and
    // style can be seen.
    box.SelLength = 0;
  }
  std::string caption(WinLabel l) override { return label(l).Caption; }
  void set_caption(WinLabel l, const std::string& text) override { label(l).Caption = text; }
  bool visible(WinPanel p) override { return panel(p).Visible; }
  void set_width(WinPanel p, int width) override { panel(p).Width = width; }
  // The counts include the fixed header row and column: a shape of 3 columns by 5 rows leaves 2 by
  // 4 cells for data, starting at column 1, row 1. The counts are set first, so the fixed row and
  // column are applied to the grid's new size.
  void set_shape(WinGrid g, int cols, int rows) override {
    platform::TStringGrid& s = grid(g);
    s.ColCount = cols;
    s.RowCount = rows;
    s.FixedRows = 1;
    s.FixedCols = 1;
  }
  // Counts the header row too, so data rows run from 1 to this value minus 1.
  int row_count(WinGrid g) override { return grid(g).RowCount; }
  std::string cell(WinGrid g, int col, int row) override { return grid(g).GetCell(col, row); }
  void set_cell(WinGrid g, int col, int row, const std::string& text) override { grid(g).SetCell(col, row, text); }
  void set_col_width(WinGrid g, int col, int width) override { grid(g).ColWidths[col] = width; }
  void set_row_height(WinGrid g, int row, int height) override { grid(g).RowHeights[row] = height; }
  void set_width(WinGrid g, int width) override { grid(g).Width = width; }
  // Measures in the grid's own font, so the result fits a column width of that same grid.
  int text_width(WinGrid g, const std::string& text) override { return GetTextWidth(text, grid(g).Font); }
  platform::TStrings& lines(WinMemo m) override { return memo(m).Lines; }
  platform::TSaveDialog& save_dialog(WinDialog d) override {
    switch (d) {
      case WinDialog::SaveDialog1: return *f_.SaveDialog1;
      case WinDialog::count: break;
    }
    unknown();
  }
  bool down(WinButton b) override { return button(b).Down; }
  void set_down(WinButton b, bool on) override { button(b).Down = on; }
  void show_picture(WinPicture target, WinPicture source) override {
    picture(target).Picture.Assign(*picture(source).Picture.Bitmap);
  }
  int view_width() override { return viewcanvas().Width(); }
  int view_height() override { return viewcanvas().Height(); }
  // Here x and y are pixels of the view's canvas, not drawing units; view_transform gives the zoom
  // and offsets in force.
  platform::TColor view_pixel(int x, int y) override { return viewcanvas().Pixels(x, y); }
  // The braces fill the result by position, so zoom, x offset and y offset must keep the order of
  // the struct's fields. Ask again after a zoom or pan.
  ViewTransform view_transform() override { return {drzoom, xofs, yofs}; }
  void set_title(const std::string& text) override { f_.Caption = text; }
  // Pending window events are handled before this returns, so a button handler may change the
  // selection or the tool flags in the middle of the caller's work.
  void process_messages() override { platform::Application->ProcessMessages(); }
  void draw_lead(texttype* t) override { drawleadin(t); }
  void draw() override { Draw(); }
  // The namespace prefix is needed: inside the class the plain name finds this method first, which
  // would then call itself without end. The same holds for removefrompartlist.
  void addtopartlist(const std::string& name) override { kestrane::addtopartlist(name); }
  void removefrompartlist(const std::string& name) override { kestrane::removefrompartlist(name); }

 private:
  // Returns the property rather than its value, so one lookup serves both checked and set_checked.
  // RbInside and RbOutside are separate keys and can both read false: the lead tool's button
  // handler clears the two of them when it switches on.
  platform::Property<bool>& check(WinCheck c) {
    switch (c) {
      case WinCheck::RemoveDuplicates: return f_.RemoveDuplicates->Checked;
      case WinCheck::IgnoreLayer: return f_.Ignorelayer->Checked;
      case WinCheck::KerfCleanup: return f_.KerfCleanupCB->Checked;
      case WinCheck::CopyXplus: return f_.CopyXplusCB->Checked;
      case WinCheck::CopyYplus: return f_.CopyYplusCB->Checked;
      case WinCheck::RbInside: return f_.RbInside->Checked;
      case WinCheck::RbOutside: return f_.RbOutside->Checked;
      case WinCheck::Returntoref: return f_.Returntoref->Checked;
      case WinCheck::UseDynSpeed: return f_.UseDynSpeed->Checked;
      case WinCheck::DomarkingFirst: return f_.DomarkingfirstCb->Checked;
      // The count key names no control. It has its own case and there is no default, so a compiler
      // that checks switches can report a forgotten key; count and out-of-range values both leave
      // the switch and throw.
      case WinCheck::count: break;
    }
    unknown();
  }
  platform::TEdit& edit(WinEdit e) {
    switch (e) {
      case WinEdit::Thickness: return *f_.Thickness;
      case WinEdit::FitPrecision: return *f_.FitPrecisionEdit;
      case WinEdit::MaxLineLen: return *f_.MaxLineLenEdit;
      case WinEdit::MinArcDist: return *f_.MinArcDistEdit;
      case WinEdit::MinBulge: return *f_.MinBulgeEdit;
      case WinEdit::Maxspeed: return *f_.EditMaxspeed;
      case WinEdit::PlasmaInitTime: return *f_.EditPlasmaInitTime;
      case WinEdit::GasInitTime: return *f_.EditGasInitTime;
      case WinEdit::Mark1InitTime: return *f_.EditMark1InitTime;
      case WinEdit::Mark2InitTime: return *f_.EditMark2InitTime;
      case WinEdit::PlasmaUD: return *f_.EditPlasmaUD;
      case WinEdit::GasUD: return *f_.EditGasUD;
      case WinEdit::Mark1UD: return *f_.EditMark1UD;
      case WinEdit::Mark2UD: return *f_.EditMark2UD;
      case WinEdit::PlateX: return *f_.PlateEditX;
      case WinEdit::PlateY: return *f_.PlateEditY;
      case WinEdit::RemanentPath: return *f_.EditRemanentPath;
      case WinEdit::PartDist: return *f_.EditPartDist;
      case WinEdit::count: break;
    }
    unknown();
  }
  platform::TComboBox& combo(WinCombo c) {
    switch (c) {
      case WinCombo::Material: return *f_.Material;
      case WinCombo::Process: return *f_.Process;
      case WinCombo::count: break;
    }
    unknown();
  }
  platform::TLabel& label(WinLabel l) {
    switch (l) {
      case WinLabel::Status: return *f_.Statuslbl;
      case WinLabel::MinPlate: return *f_.MinPlateLbl;
      case WinLabel::AreaBrutto: return *f_.AreaBruttoLbl;
      case WinLabel::AreaNetto: return *f_.AreaNettoLbl;
      case WinLabel::WeightBrutto: return *f_.WeightBruttoLbl;
      case WinLabel::WeightNetto: return *f_.WeightNettoLbl;
      case WinLabel::NrOfCut: return *f_.NrOfCutLbl;
      case WinLabel::CutTime: return *f_.CutTimeLbl;
      case WinLabel::MarkTime: return *f_.MarkTimeLbl;
      case WinLabel::TotalTime: return *f_.TotalTimeLbl;
      case WinLabel::Tecfilename: return *f_.Tecfilenamelbl;
      case WinLabel::count: break;
    }
    unknown();
  }
  // The base type is enough here, because only Visible and Width are used through it.
  platform::TControl& panel(WinPanel p) {
    switch (p) {
      case WinPanel::Reduce: return *f_.ReducePanel;
      case WinPanel::InOut: return *f_.GbInOut;
      case WinPanel::EditTecFile: return *f_.EditTecFilePanel;
      case WinPanel::count: break;
    }
    unknown();
  }
  platform::TSpeedButton& button(WinButton b) {
    switch (b) {
      case WinButton::Lpos0: return *f_.Lpos0;
      case WinButton::Lpos45: return *f_.Lpos45;
      case WinButton::Lpos90: return *f_.Lpos90;
      case WinButton::Lpos135: return *f_.Lpos135;
      case WinButton::Lpos180: return *f_.Lpos180;
      case WinButton::Lpos225: return *f_.Lpos225;
      case WinButton::Lpos270: return *f_.Lpos270;
      case WinButton::Lpos315: return *f_.Lpos315;
      case WinButton::LposDefault: return *f_.LposDefault;
      case WinButton::count: break;
    }
    unknown();
  }
  platform::TImage& picture(WinPicture p) {
    switch (p) {
      case WinPicture::PlateOriginImage: return *f_.PlateOriginImage;
      case WinPicture::PlateDL: return *f_.PlateDL;
      case WinPicture::PlateDR: return *f_.PlateDR;
      case WinPicture::PlateCenter: return *f_.PlateCenter;
      case WinPicture::PlateUL: return *f_.PlateUL;
      case WinPicture::PlateUR: return *f_.PlateUR;
      case WinPicture::count: break;
    }
    unknown();
  }
  platform::TStringGrid& grid(WinGrid g) {
    switch (g) {
      case WinGrid::TecEdit: return *f_.TecEditGrid;
      case WinGrid::count: break;
    }
    unknown();
  }
  platform::TMemo& memo(WinMemo m) {
    switch (m) {
      case WinMemo::DXFout: return *f_.DXFout;
      case WinMemo::IOmemo: return *f_.IOmemo;
      case WinMemo::Hintfile: return *f_.Hintfile;
      case WinMemo::count: break;
    }
    unknown();
  }

  // Not owned: the form must outlive this object.
  Tform1& f_;
};

}  // namespace

// The caller owns the returned object but not the form behind it, and sees only the JobWindow
// interface.
std::unique_ptr<JobWindow> make_job_window(Tform1& f) { return std::make_unique<MainWindow>(f); }

}  // namespace kestrane
