// The part-list window `TForm3` (`Form3`): wanted and placed quantities of the job's parts.
#include "app/KestraneList.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "app/KestraneDraw.h"
#include "app/KestraneForm.h"
#include "app/KestraneForm_Pictures.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"

namespace kestrane {

// Keeps each part's wanted and placed counts as text in grid cells and ties the current row to the
// part's outlines in the drawing. The free functions reach the grid through `Form3`, so the form
// must exist and be assigned before one of them runs. The counting functions rewrite cells, and
// painting parses the same cells again to choose colours, so no second copy of the numbers has to
// be kept in step. Clicks and keys end mostly in `markasselected`, which redraws the drawing, or
// in `hidepartlist`, which clears the selection.
TForm3* Form3 = nullptr;

namespace {

using namespace platform;

constexpr int namecol = 0, qtycol = 1, usedcol = 2;
constexpr int namewidth = 230, numberwidth = 50;  // column widths of an empty list
constexpr int headingheight = 20, rowheight = 15;
constexpr int buttonwidth = 110, buttonheight = 26;
constexpr int margin = 8;
constexpr int nameroom = 25;    // room beside the widest name
constexpr int gridframe = 6;      // the grid's width beyond its columns
constexpr int windowframe = 35;   // the window's width beyond the grid
constexpr int qtydigits = 9;      // digits a typed quantity may have (any 9 digits fit 32 bits)
constexpr char kBackspace = 8, kEnter = 13, kEscape = 27;
constexpr Word vkEscape = 27, vkL = 'L', vkUp = 38, vkDown = 40;

TStringGrid& grid() { return *Form3->Partlist; }

// The row holding the name, from row 1 on (names compared exactly); the row count when none.
int findname(const std::string& name) {
  TStringGrid& g = grid();
  const int rows = g.RowCount();
  // Starting below the heading keeps a part that is itself called "Part" from matching row 0.
  for (int r = 1; r < rows; ++r)
    if (g.GetCell(namecol, r) == name) return r;
  return rows;
}

// Does not look for duplicates: callers run `findname` first, which keeps names unique.
void appendrow(const std::string& name, const char* qty, const char* used) {
  TStringGrid& g = grid();
  const int r = g.RowCount();
  // The old count is the new row's index; the grid must grow before that row's height and cells
  // are set.
  g.RowCount = r + 1;
  g.RowHeights[r] = rowheight;
  g.SetCell(namecol, r, name);
  g.SetCell(qtycol, r, qty);
  g.SetCell(usedcol, r, used);
}

// A cell's number for painting: what does not read as one paints as 0.
int shownnumber(const std::string& text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed: "12" gives 12, while "12x", an empty cell and "+5" give 0.
  // Nothing is thrown, so a half-typed quantity cannot interrupt painting.
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

int columnsum() {
  TStringGrid& g = grid();
  return g.ColWidths[0] + g.ColWidths[1] + g.ColWidths[2];
}

// Fits grid and window to the current column widths: 230 + 50 + 50 gives a grid of 336 and a
// window of 371.
void followcolumns() {
  grid().Width = columnsum() + gridframe;
  Form3->Width = grid().Width() + windowframe;
}

// Moves the cursor to Qty before editing is switched on, so typing goes there and not into the
// name or Used. Adding the flag to the present options keeps column sizing.
void editqty() {
  TStringGrid& g = grid();
  g.Col = qtycol;
  g.Options = g.Options() | goEditing;
}

// Hiding fires `FormHide`, which enables the main window again; the redraw comes last so that the
// drawing shows the cleared selection.
void hidepartlist() {
  unselectall();
  Form3->Hide();
  Draw();
}

}  // namespace

int partlistnumber(const std::string& text) {
  int v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  // `from_chars` accepts a leading minus but no plus, so one plus is skipped by hand.
  if (b != e && *b == '+') ++b;
  const auto [end, ec] = std::from_chars(b, e, v);
  // Refuses empty text, a lone "+", trailing characters, values such as "2147483648" that
  // overflow, and "+-5", which would otherwise pass once its plus is skipped.
  if (ec != std::errc() || end != e || b == e || (b != text.data() && *b == '-'))
    throw Exception("'" + text + "' is not a valid integer value");
  return v;
}

TForm3::TForm3(TComponent* owner) : TForm(owner) {
  Name = "Form3";
  Caption = "Part List";
  BorderIcons = TBorderIcons::None;
  ClientWidth = 381;
  ClientHeight = 461;
  Color = static_cast<TColor>(mpbgcolor);
  Font.Name = "Tahoma";
  Font.Size = 8;

  Partlist = new TStringGrid(this, this);
  Partlist->Name = "Partlist";
  Partlist->ColCount = 3;
  Partlist->FixedCols = 0;
  // The heading is an ordinary row to the grid, so the handlers themselves must keep the cursor
  // and typing off it.
  Partlist->FixedRows = 0;
  Partlist->DefaultColWidth = numberwidth;
  Partlist->DefaultRowHeight = rowheight;
  // Leaves the painting of cells, heading included, to `PartlistDrawCell`.
  Partlist->DefaultDrawing = false;
  // The user may widen a column by its edge; the list scrolls up and down only.
  Partlist->Options = goColSizing;
  Partlist->ScrollBars = ssVertical;
  Partlist->TabStop = false;
  Partlist->Font.Name = "Tahoma";
  Partlist->Font.Color = clBlack;
  Partlist->SetBounds(margin, margin, 381 - 2 * margin, 461 - 3 * margin - buttonheight);

  PartlistOKBtn = new TImage(this, this);
  PartlistOKBtn->Name = "PartlistOKBtn";
  ShowBtn = new TImage(this, this);
  ShowBtn->Name = "ShowBtn";
  for (TImage* b : {PartlistOKBtn, ShowBtn}) {
    b->Width = buttonwidth;
    b->Height = buttonheight;
  }
  // The buttons' faces are painted when first shown (the list starts hidden).
  PartlistOKBtn->Picture.Bitmap->PaintLater(buttonwidth, buttonheight, [](TBitmap& b) {
    pictures::pushbutton(b, buttonwidth, buttonheight, pictures::glyph::ok, "OK");
  });
  ShowBtn->Picture.Bitmap->PaintLater(buttonwidth, buttonheight, [](TBitmap& b) {
    pictures::pushbutton(b, buttonwidth, buttonheight, pictures::glyph::right, "Show");
  });

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnHide = [this](TObject* s) { FormHide(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  // Never narrower than its two buttons side by side, nor lower than the buttons under a row of
  // the list.
  Constraints.MinWidth = 3 * margin + 2 * buttonwidth + Width() - ClientWidth();
  // The limits apply to the outer size, so the frame (outer less client) is added to a client area
  // of 244 by 80.
  Constraints.MinHeight = 3 * margin + buttonheight + 2 * rowheight + Height() - ClientHeight();
  PartlistOKBtn->OnClick = [this](TObject* s) { PartlistOKBtnClick(s); };
  ShowBtn->OnClick = [this](TObject* s) { ShowBtnClick(s); };
  Partlist->OnClick = [this](TObject* s) { PartlistClick(s); };
  Partlist->OnDblClick = [this](TObject* s) { PartlistDblClick(s); };
  Partlist->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    PartlistDrawCell(s, c, r, rect, st);
  };
  Partlist->OnExit = [this](TObject* s) { PartlistExit(s); };
  Partlist->OnKeyDown = [this](TObject* s, Word& k, TShiftState sh) { PartlistKeyDown(s, k, sh); };
  Partlist->OnKeyPress = [this](TObject* s, char& k) { PartlistKeyPress(s, k); };
  Partlist->OnKeyUp = [this](TObject* s, Word& k, TShiftState sh) { PartlistKeyUp(s, k, sh); };
  Partlist->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { PartlistSelectCell(s, c, r, can); };
  // The buttons have a size but no position yet; this call places them without waiting for a first
  // resize.
  FormResize(this);
}

// Goes through `Form3` by way of `newpartlist`, so it must not run before that pointer is set.
void TForm3::FormCreate(TObject*) {
  newpartlist();
  // The lower-right corner on the lower-right corner of the main window's drawing surface.
  if (form1 != nullptr) {
    const TPoint corner = form1->Image->ClientToScreen({form1->Image->Width(), form1->Image->Height()});
    Left = corner.X - Width();
    Top = corner.Y - Height();
  }
}

// Undoes the disabling in `togglepartlist`. Being tied to hiding, it covers the OK button and the
// keys alike.
void TForm3::FormHide(TObject*) {
  if (form1 != nullptr) form1->Enabled = true;
}

// The buttons keep to the lower-right corner; the grid fills the room above them.
void TForm3::FormResize(TObject*) {
  const int w = ClientWidth(), h = ClientHeight();
  PartlistOKBtn->Left = w - margin - buttonwidth;
  PartlistOKBtn->Top = h - margin - buttonheight;
  ShowBtn->Left = PartlistOKBtn->Left() - margin - buttonwidth;
  ShowBtn->Top = PartlistOKBtn->Top();
  // The floor of 1 keeps the size positive when the client area is smaller than the margins and
  // buttons.
  Partlist->Width = std::max(1, w - 2 * margin);
  Partlist->Height = std::max(1, h - 3 * margin - buttonheight);
}

void TForm3::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == vkEscape || Key == vkL) {
    Key = 0;
    hidepartlist();
  }
}

void TForm3::PartlistOKBtnClick(TObject*) { hidepartlist(); }

void TForm3::ShowBtnClick(TObject*) { markasselected(Partlist->Row()); }

void TForm3::PartlistClick(TObject*) {
  editqty();
  // Picks up a column width the user may have dragged since the last click.
  followcolumns();
  markasselected(Partlist->Row());
  Partlist->Repaint();
}

void TForm3::PartlistDblClick(TObject*) { markasselected(Partlist->Row()); }

void TForm3::PartlistDrawCell(TObject*, int ACol, int ARow, TRect Rect, TGridDrawState) {
  TCanvas& c = *Partlist->Canvas();
  TColor back = (ARow >= 1 && ACol >= 1) ? clWindow : clBtnFace;
  // Comes after the choice by cell kind, so the current row's colour wins across all its columns.
  if (ARow == Partlist->Row()) back = clInfoBk;
  c.Brush.Color = back;
  c.Brush.Style = bsSolid;
  c.Font = Partlist->Font();
  c.Font.Color = clBlack;
  c.Font.Style = TFontStyles::None;
  if (ACol == namecol && ARow >= 1) {
    const int q = shownnumber(Partlist->GetCell(qtycol, ARow));
    const int u = shownnumber(Partlist->GetCell(usedcol, ARow));
    // With Qty 5, Used 4 stays plain black, 5 turns bold green and 6 bold red. Qty 0 means no
    // wanted number, so such a name is never marked.
    if (q != 0 && u == q) c.Font.Color = clGreen;
    if (q != 0 && q < u) c.Font.Color = clRed;
    if (q != 0 && u >= q) c.Font.Style = fsBold;
  }
  c.TextRect(Rect, Rect.Left + 2, Rect.Top + 2, Partlist->GetCell(ACol, ARow));
}

void TForm3::PartlistExit(TObject*) { Partlist->Invalidate(); }

void TForm3::PartlistKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != vkUp && Key != vkDown) return;
  int r = Partlist->Row() + (Key == vkUp ? -1 : 1);
  // The upper limit is applied last: with three parts, Down on row 3 stays on 3, and with the
  // heading alone the result is 0, for which `markasselected` only clears the selection.
  r = std::min(std::max(r, 1), Partlist->RowCount() - 1);
  markasselected(r);
}

void TForm3::PartlistKeyPress(TObject*, char& Key) {
  const bool digit = Key >= '0' && Key <= '9';
  if (!(digit || Key == kBackspace || Key == kEnter || Key == kEscape || Key == 'L' || Key == 'l')) {
    Key = 0;
    return;
  }
  if (Key == kEscape || Key == 'L' || Key == 'l') {
    Key = 0;
    hidepartlist();
    return;
  }
  // Enter steps down to the next part and stays put on the last row.
  if (Key == kEnter && Partlist->Row() < Partlist->RowCount() - 1) Partlist->Row = Partlist->Row() + 1;
  // The heading row is never edited: with no part in the list there is nothing to type into.
  if (Partlist->Row() < 1) {
    if (Partlist->RowCount() < 2) {
      Key = 0;
      return;
    }
    Partlist->Row = 1;
  }
  editqty();
  // A quantity longer than a 32-bit integer holds is refused, not wrapped.
  if (digit && Partlist->GetCell(qtycol, Partlist->Row()).size() >= static_cast<std::size_t>(qtydigits)) {
    Key = 0;
    Beep();
  }
}

void TForm3::PartlistKeyUp(TObject*, Word&, TShiftState) {
  const int r = Partlist->Row();
  // An emptied quantity becomes "0" because `partlistnumber` would throw on it when the next copy
  // is counted.
  if (r >= 1 && Partlist->GetCell(qtycol, r).empty()) Partlist->SetCell(qtycol, r, "0");
  Partlist->Invalidate();
}

// The heading row takes no cursor while a part row exists.
void TForm3::PartlistSelectCell(TObject*, int, int ARow, bool& CanSelect) {
  if (ARow < 1 && Partlist->RowCount() > 1) CanSelect = false;
}

void newpartlist() {
  TStringGrid& g = grid();
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c) g.SetCell(c, r, "");
  g.RowCount = 1;
  g.ColWidths[namecol] = namewidth;
  g.ColWidths[qtycol] = numberwidth;
  g.ColWidths[usedcol] = numberwidth;
  g.RowHeights[0] = headingheight;
  g.SetCell(namecol, 0, "Part");
  g.SetCell(qtycol, 0, "Qty");
  g.SetCell(usedcol, 0, "Used");
  // With a grid line of 1 this is 336, the same width `followcolumns` gives for these columns.
  g.Width = namewidth + 2 * numberwidth + 4 + 2 * g.GridLineWidth();
}

void addnametopartlist(const std::string& name) {
  if (findname(name) < grid().RowCount()) return;
  appendrow(name, "0", "0");
}

void addtopartlist(const std::string& name) {
  TStringGrid& g = grid();
  if (g.RowCount() < 1) newpartlist();
  const int r = findname(name);
  if (r >= g.RowCount()) {
    appendrow(name, "0", "1");
    return;
  }
  // Both cells are parsed before anything is written, so unreadable text throws and leaves the row
  // as it was.
  const int q = partlistnumber(g.GetCell(qtycol, r));
  const int u = partlistnumber(g.GetCell(usedcol, r));
  // Compares the count before the increase, so only the crossing copy signals: with Qty 3 the
  // fourth copy beeps, the fifth finds 4 and does not.
  if (q != 0 && u == q) {
    numberofpartsexceeded = true;
    Beep();
  }
  // Checked ahead of the addition, since overflowing a signed integer is undefined.
  if (u == std::numeric_limits<int>::max()) throw EIntOverflow();
  g.SetCell(usedcol, r, std::to_string(u + 1));
}

void removefrompartlist(const std::string& name) {
  if (name.empty()) return;
  TStringGrid& g = grid();
  const int r = findname(name);
  if (r >= g.RowCount()) return;
  const int u = partlistnumber(g.GetCell(usedcol, r));
  // The row stays at "0" after its last copy goes, which keeps the wanted quantity.
  g.SetCell(usedcol, r, u <= 0 ? "0" : std::to_string(u - 1));
}

void togglepartlist() {
  TStringGrid& g = grid();
  g.Invalidate();
  int widest = 0;
  // The heading is measured too, so the column has a sensible width even without parts.
  for (int r = 0; r < g.RowCount(); ++r) widest = std::max(widest, GetTextWidth(g.GetCell(namecol, r), g.Font()));
  g.ColWidths[namecol] = widest + nameroom;
  followcolumns();
  // Must precede `markasselected`, which returns at once while the window is hidden.
  Form3->Show();
  g.SetFocus();
  if (form1 != nullptr) form1->Enabled = false;
  markasselected(g.Row());
}

void markasselected(int row) {
  if (!Form3->Visible()) return;
  unselectall();
  TStringGrid& g = grid();
  // A heading or out-of-range row selects nothing, yet the old selection is already cleared and
  // the redraw below still shows that.
  if (row >= 1 && row < g.RowCount()) {
    const std::string name = g.GetCell(namecol, row);
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->ctype != ptoutside || t->id != name) continue;
      if (selected(t)) {
        unselect(t);
      } else {
        select(t);
      }
    }
  }
  Draw();
}

}  // namespace kestrane
