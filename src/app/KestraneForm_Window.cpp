// The main window behind the job code's window seam: one line per control the job code reaches.
#include <stdexcept>

#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "model/KestraneTool_Select.h"
#include "platform/Forms.h"

namespace kestrane {

namespace {

// A key past a table is a programming error.
[[noreturn]] void unknown() { throw std::logic_error("the main window has no such control"); }

class MainWindow final : public JobWindow {
 public:
  explicit MainWindow(Tform1& f) : f_(f) {}

  bool checked(WinCheck c) override { return check(c).Checked; }
  void set_checked(WinCheck c, bool on) override { check(c).Checked = on; }
  std::string text(WinEdit e) override { return edit(e).Text; }
  void set_text(WinEdit e, const std::string& text) override { edit(e).Text = text; }
  platform::TStrings& items(WinCombo c) override { return combo(c).Items; }
  int item_index(WinCombo c) override { return combo(c).ItemIndex; }
  void set_item_index(WinCombo c, int i) override { combo(c).ItemIndex = i; }
  void set_look(WinCombo c, platform::TColor color, platform::TFontStyles style) override {
    platform::TComboBox& box = combo(c);
    box.Font.Color = color;
    box.Font.Style = style;
    box.SelLength = 0;
  }
  std::string caption(WinLabel l) override { return label(l).Caption; }
  void set_caption(WinLabel l, const std::string& text) override { label(l).Caption = text; }
  bool visible(WinPanel p) override { return panel(p).Visible; }
  void set_width(WinPanel p, int width) override { panel(p).Width = width; }
  void set_shape(WinGrid g, int cols, int rows) override {
    platform::TStringGrid& s = grid(g);
    s.ColCount = cols;
    s.RowCount = rows;
    s.FixedRows = 1;
    s.FixedCols = 1;
  }
  int row_count(WinGrid g) override { return grid(g).RowCount; }
  std::string cell(WinGrid g, int col, int row) override { return grid(g).GetCell(col, row); }
  void set_cell(WinGrid g, int col, int row, const std::string& text) override { grid(g).SetCell(col, row, text); }
  void set_col_width(WinGrid g, int col, int width) override { grid(g).ColWidths[col] = width; }
  void set_row_height(WinGrid g, int row, int height) override { grid(g).RowHeights[row] = height; }
  void set_width(WinGrid g, int width) override { grid(g).Width = width; }
  int text_width(WinGrid g, const std::string& text) override { return GetTextWidth(text, grid(g).Font); }
  platform::TStrings& lines(WinMemo m) override { return memo(m).Lines; }
  void set_title(const std::string& text) override { f_.Caption = text; }
  void process_messages() override { platform::Application->ProcessMessages(); }

 private:
  platform::TCheckBox& check(WinCheck c) {
    switch (c) {
      case WinCheck::RemoveDuplicates: return *f_.RemoveDuplicates;
      case WinCheck::IgnoreLayer: return *f_.Ignorelayer;
      case WinCheck::Returntoref: return *f_.Returntoref;
      case WinCheck::UseDynSpeed: return *f_.UseDynSpeed;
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
      case WinLabel::Tecfilename: return *f_.Tecfilenamelbl;
      case WinLabel::count: break;
    }
    unknown();
  }
  platform::TPanel& panel(WinPanel p) {
    switch (p) {
      case WinPanel::Reduce: return *f_.ReducePanel;
      case WinPanel::EditTecFile: return *f_.EditTecFilePanel;
      case WinPanel::count: break;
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

  Tform1& f_;
};

}  // namespace

std::unique_ptr<JobWindow> make_job_window(Tform1& f) { return std::make_unique<MainWindow>(f); }

}  // namespace kestrane
