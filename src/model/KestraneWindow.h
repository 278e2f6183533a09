// The window as the job model and the CAM code reach it: the live settings they read, the labels
// they write, the hidden line buffers, the window caption, the message pump and the repaint.
//
// The seam speaks in values (a check box's state, an edit's text, a combo box's items and choice),
// so the job code, its tests, benchmarks and fuzz targets need no window system. src/app installs
// the main window (`install_window`) while it exists; before that a stand-in of plain values
// answers (`LooseWindow`: unchecked, empty texts, no items, hidden panels), and a test installs its
// own to set what it needs. Adding a control the job code reads takes one enumerator below and one
// line in the main window's table (app/KestraneForm_Window.cpp).
#pragma once
#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Graphics.h"
#include "platform/Strings.h"

namespace kestrane {

struct texttype;

// Check boxes, and the radio buttons of the lead editing choice (`RbInside`, `RbOutside`).
enum class WinCheck { RemoveDuplicates, IgnoreLayer, KerfCleanup, CopyXplus, CopyYplus, RbInside, RbOutside,
                      Returntoref, UseDynSpeed,
                      DomarkingFirst,
                      count };
// Edit fields.
enum class WinEdit {
  Thickness,
  FitPrecision,
  MaxLineLen,
  MinArcDist,
  MinBulge,
  // cut data of the time estimate: traverse speed, start-up and up/down times
  Maxspeed,
  PlasmaInitTime,
  GasInitTime,
  Mark1InitTime,
  Mark2InitTime,
  PlasmaUD,
  GasUD,
  Mark1UD,
  Mark2UD,
  // the plate size
  PlateX,
  PlateY,
  // the remnant folder and the bump distance the plate skeleton is written with
  RemanentPath,
  PartDist,
  count
};
// Combo boxes.
enum class WinCombo { Material, Process, count };
// Labels the job code writes.
enum class WinLabel {
  Status,
  // the cost panel's results
  MinPlate,
  AreaBrutto,
  AreaNetto,
  WeightBrutto,
  WeightNetto,
  NrOfCut,
  CutTime,
  MarkTime,
  TotalTime,
  // the technology table's file name
  Tecfilename,
  count
};
// Panels and group boxes whose visibility the job code reads.
enum class WinPanel { Reduce, InOut, EditTecFile, count };
// Speed buttons whose pressed state the job code sets: the lead positions.
enum class WinButton { Lpos0, Lpos45, Lpos90, Lpos135, Lpos180, Lpos225, Lpos270, Lpos315, LposDefault, count };
// Pictures: the plate-origin picture and the hidden pictures it shows.
enum class WinPicture { PlateOriginImage, PlateDL, PlateDR, PlateCenter, PlateUL, PlateUR, count };
// String grids the job code fills: one fixed row of headings and one fixed column.
enum class WinGrid { TecEdit, count };
// File dialogs of the main window.
enum class WinDialog { SaveDialog1, count };
// Hidden memos used as line buffers: DXF header lines, text files read and written, hint texts.
enum class WinMemo { DXFout, IOmemo, Hintfile, count };

// The view transform of the drawing surface: a drawing point (x, y) lies on the pixel
// (Round(x * zoom + xofs), Round(yofs - y * zoom)); drawing y grows upwards, pixel y downwards.
struct ViewTransform {
  double zoom = 1.0;  // pixels per drawing unit
  double xofs = 0.0;
  double yofs = 0.0;
};

class JobWindow {
 public:
  virtual ~JobWindow() = default;

  virtual bool checked(WinCheck c) = 0;
  virtual void set_checked(WinCheck c, bool on) = 0;
  virtual std::string text(WinEdit e) = 0;
  virtual void set_text(WinEdit e, const std::string& text) = 0;
  // A combo box's item list (changes show at once) and the index of the chosen item (-1: none).
  virtual platform::TStrings& items(WinCombo c) = 0;
  virtual int item_index(WinCombo c) = 0;
  virtual void set_item_index(WinCombo c, int i) = 0;
  // Shows a combo box's text in the given colour and style, with nothing of it selected.
  virtual void set_look(WinCombo c, platform::TColor color, platform::TFontStyles style) = 0;
  virtual std::string caption(WinLabel l) = 0;
  virtual void set_caption(WinLabel l, const std::string& text) = 0;
  virtual bool visible(WinPanel p) = 0;
  virtual void set_width(WinPanel p, int width) = 0;
  // A string grid: its shape (cells keep their text where they stay), cells, column widths and
  // row heights in pixels, its own width, and the pixel width of a text in the grid's font.
  virtual void set_shape(WinGrid g, int cols, int rows) = 0;
  virtual int row_count(WinGrid g) = 0;
  virtual std::string cell(WinGrid g, int col, int row) = 0;
  virtual void set_cell(WinGrid g, int col, int row, const std::string& text) = 0;
  virtual void set_col_width(WinGrid g, int col, int width) = 0;
  virtual void set_row_height(WinGrid g, int row, int height) = 0;
  virtual void set_width(WinGrid g, int width) = 0;
  virtual int text_width(WinGrid g, const std::string& text) = 0;
  // A hidden memo's lines.
  virtual platform::TStrings& lines(WinMemo m) = 0;
  // A file dialog, to be prepared and run (tests answer it through platform::DialogScript).
  virtual platform::TSaveDialog& save_dialog(WinDialog d) = 0;
  // A speed button's pressed state; pressing one raises the others of its group.
  virtual bool down(WinButton b) = 0;
  virtual void set_down(WinButton b, bool on) = 0;
  // Shows the picture of source in target.
  virtual void show_picture(WinPicture target, WinPicture source) = 0;
  // The drawing surface's picture as last painted: its size in pixels, the colour of one pixel
  // (CLR_INVALID off the picture) and the view transform it was painted with. A window without
  // a view answers an empty picture.
  virtual int view_width() { return 0; }
  virtual int view_height() { return 0; }
  virtual platform::TColor view_pixel(int x, int y) {
    (void)x;
    (void)y;
    return platform::CLR_INVALID;
  }
  virtual ViewTransform view_transform() { return {}; }

  // The window's title bar text.
  virtual void set_title(const std::string& text) = 0;
  // Lets pending window messages run (between steps of long work).
  virtual void process_messages() {}
  // Repaints the drawing view from the job model.
  virtual void draw() {}
  // Draws t's leads on the view in not-xor mode (drawing them twice erases them) and records its
  // lead-in start, lead-out end and lead start angle, which the pre-pierce shapes are placed by.
  virtual void draw_lead(texttype* t) { (void)t; }
  // The part list: one placed copy more, or one less, of the part of that name.
  virtual void addtopartlist(const std::string& name) { (void)name; }
  virtual void removefrompartlist(const std::string& name) { (void)name; }
};

// The installed window, or the stand-in.
JobWindow& window();
// True while a window is installed (the main window, or a test's own).
bool window_installed();
// Installs w as the window; nullptr goes back to the stand-in. The caller keeps ownership.
void install_window(JobWindow* w);

// A window of plain values. Tests install one to answer without the main window; it is also
// the stand-in `window()` gives while none is installed.
class LooseWindow : public JobWindow {
 public:
  bool checked(WinCheck c) override { return at(checks, c); }
  void set_checked(WinCheck c, bool on) override { at(checks, c) = on; }
  std::string text(WinEdit e) override { return at(edits, e); }
  void set_text(WinEdit e, const std::string& text) override { at(edits, e) = text; }
  platform::TStrings& items(WinCombo c) override { return at(combos, c).items; }
  int item_index(WinCombo c) override { return at(combos, c).index; }
  void set_item_index(WinCombo c, int i) override { at(combos, c).index = i; }
  void set_look(WinCombo c, platform::TColor color, platform::TFontStyles style) override {
    at(combos, c).color = color;
    at(combos, c).style = style;
  }
  std::string caption(WinLabel l) override { return at(labels, l); }
  void set_caption(WinLabel l, const std::string& text) override { at(labels, l) = text; }
  bool visible(WinPanel p) override { return at(panels, p); }
  void set_width(WinPanel p, int width) override { at(panel_widths, p) = width; }
  void set_shape(WinGrid g, int cols, int rows) override {
    Grid& grid = at(grids, g);
    grid.cols = cols;
    grid.rows = rows;
    grid.cells.resize(static_cast<std::size_t>(rows));
    for (auto& row : grid.cells) row.resize(static_cast<std::size_t>(cols));
    grid.colwidths.resize(static_cast<std::size_t>(cols));
    grid.rowheights.resize(static_cast<std::size_t>(rows));
  }
  int row_count(WinGrid g) override { return at(grids, g).rows; }
  std::string cell(WinGrid g, int col, int row) override { return gridcell(g, col, row); }
  void set_cell(WinGrid g, int col, int row, const std::string& text) override { gridcell(g, col, row) = text; }
  void set_col_width(WinGrid g, int col, int width) override {
    at(grids, g).colwidths.at(static_cast<std::size_t>(col)) = width;
  }
  void set_row_height(WinGrid g, int row, int height) override {
    at(grids, g).rowheights.at(static_cast<std::size_t>(row)) = height;
  }
  void set_width(WinGrid g, int width) override { at(grids, g).width = width; }
  // Seven pixels a character stands in for a font.
  int text_width(WinGrid, const std::string& text) override { return 7 * static_cast<int>(text.size()); }
  platform::TStrings& lines(WinMemo m) override { return at(memos, m); }
  platform::TSaveDialog& save_dialog(WinDialog d) override {
    std::unique_ptr<platform::TSaveDialog>& slot = at(dialogs, d);
    if (!slot) slot = std::make_unique<platform::TSaveDialog>(nullptr);
    return *slot;
  }
  bool down(WinButton b) override { return at(buttons, b); }
  void set_down(WinButton b, bool on) override { at(buttons, b) = on; }
  void show_picture(WinPicture target, WinPicture source) override { at(pictures, target) = source; }
  int view_width() override { return view.Width(); }
  int view_height() override { return view.Height(); }
  platform::TColor view_pixel(int x, int y) override { return view.Canvas->Pixels(x, y); }
  ViewTransform view_transform() override { return transform; }
  void set_title(const std::string& text) override { title = text; }
  // Counts placed copies by name as the part list does: a new name starts at 1, a removal never
  // goes below 0 and a name never added is left out.
  void addtopartlist(const std::string& name) override { ++partsused[name]; }
  void removefrompartlist(const std::string& name) override {
    auto it = partsused.find(name);
    if (!name.empty() && it != partsused.end() && it->second > 0) --it->second;
  }

  struct Combo {
    platform::TStrings items;
    int index = -1;
    platform::TColor color = platform::clBlack;
    platform::TFontStyles style = platform::TFontStyles::None;
  };
  template <class E, class V>
  using Table = std::array<V, static_cast<std::size_t>(E::count)>;

  Table<WinCheck, bool> checks{};
  Table<WinEdit, std::string> edits{};
  Table<WinCombo, Combo> combos{};
  Table<WinLabel, std::string> labels{};
  Table<WinPanel, bool> panels{};
  Table<WinPanel, int> panel_widths{};
  struct Grid {
    int cols = 0;
    int rows = 0;
    std::vector<std::vector<std::string>> cells;  // [row][col]
    std::vector<int> colwidths;
    std::vector<int> rowheights;
    int width = 0;
  };
  Table<WinGrid, Grid> grids{};
  Table<WinMemo, platform::TStrings> memos{};
  Table<WinDialog, std::unique_ptr<platform::TSaveDialog>> dialogs{};
  Table<WinButton, bool> buttons{};
  // The picture each one shows (itself until another is shown in it).
  Table<WinPicture, WinPicture> pictures = own_pictures();
  std::string title;
  std::map<std::string, int> partsused;  // the part list's "Used" column
  platform::TBitmap view;                 // the drawing surface's picture (0 x 0 until sized)
  ViewTransform transform;

 private:
  static Table<WinPicture, WinPicture> own_pictures() {
    Table<WinPicture, WinPicture> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<WinPicture>(i);
    return t;
  }
  std::string& gridcell(WinGrid g, int col, int row) {
    return at(grids, g).cells.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
  }
  template <class A, class E>
  static typename A::value_type& at(A& table, E k) {
    return table.at(static_cast<std::size_t>(k));
  }
};

// Installs a window for the life of a scope and puts the one before it back afterwards.
class ScopedWindow {
 public:
  explicit ScopedWindow(JobWindow& w);
  ~ScopedWindow();
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;

 private:
  JobWindow* before_;
};

}  // namespace kestrane
