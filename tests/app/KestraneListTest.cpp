// The part-list window: its headings, counting placements, the over-quantity beep and colours,
// the key filters and the selection that follows the cursor, on the real window driven headless.
#include <QAbstractScrollArea>
#include <QScrollBar>

#include <set>
#include <utility>
#include <string>

#include "ViewTestSupport.h"
#include "app/KestraneForm_Pictures.h"
#include "platform/TestDriver.h"

namespace kestrane::viewtest {
namespace {

using namespace platform;

class PartList : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    numberofpartsexceeded = false;
  }
  void TearDown() override {
    numberofpartsexceeded = false;
    ViewTest::TearDown();
  }
  static TStringGrid& g() { return *Form3->Partlist; }
  static std::string cell(int c, int r) { return g().GetCell(c, r); }
  // The middle of a cell, or a point `dx` right of its right edge, in the grid's own coordinates.
  static TPoint cellpoint(int c, int r, int dx = -1000) {
    auto* area = static_cast<QAbstractScrollArea*>(g().Widget());
    const TRect cell = g().CellRect(c, r);
    const QPoint at(dx == -1000 ? (cell.Left + cell.Right) / 2 : cell.Right + dx, (cell.Top + cell.Bottom) / 2);
    const QPoint p = area->viewport()->mapTo(area, at);
    return {p.x(), p.y()};
  }
  // The font the name cell of a row is painted with.
  static TFont namefont(int row) {
    Form3->PartlistDrawCell(Form3->Partlist, 0, row, g().CellRect(0, row), TGridDrawState::None);
    return g().Canvas()->Font;
  }
};

TEST_F(PartList, StartsWithItsHeadingsOnly) {
  EXPECT_EQ(Form3->Caption(), "Part List");
  EXPECT_EQ(Form3->BorderIcons(), TBorderIcons::None);
  ASSERT_EQ(g().RowCount(), 1);
  EXPECT_EQ(cell(0, 0), "Part");
  EXPECT_EQ(cell(1, 0), "Qty");
  EXPECT_EQ(cell(2, 0), "Used");
  EXPECT_EQ(g().ColWidths[0], 230);
  EXPECT_EQ(g().ColWidths[1], 50);
  EXPECT_EQ(g().RowHeights[0], 20);
  EXPECT_EQ(g().Width(), 230 + 50 + 50 + 4 + 2);
  EXPECT_FALSE(Form3->Visible());
  // Buttons at the lower right.
  EXPECT_EQ(Form3->PartlistOKBtn->Left() + Form3->PartlistOKBtn->Width() + 8, Form3->ClientWidth());
  EXPECT_EQ(Form3->PartlistOKBtn->Top() + Form3->PartlistOKBtn->Height() + 8, Form3->ClientHeight());
  // Their faces, painted when first needed, are the push-button pictures.
  TBitmap ok, show;
  pictures::pushbutton(ok, 110, 26, pictures::glyph::ok, "OK");
  pictures::pushbutton(show, 110, 26, pictures::glyph::right, "Show");
  for (auto [button, face] : {std::pair{Form3->PartlistOKBtn, &ok}, std::pair{Form3->ShowBtn, &show}}) {
    SCOPED_TRACE(button->Name());
    const TBitmap& shown = *button->Picture.Bitmap;
    ASSERT_EQ(shown.Width(), face->Width());
    ASSERT_EQ(shown.Height(), face->Height());
    for (int y = 0; y < face->Height(); ++y)
      for (int x = 0; x < face->Width(); ++x) ASSERT_EQ(shown.Canvas->GetPixel(x, y), face->Canvas->GetPixel(x, y));
  }
}

TEST_F(PartList, PlacementsCountAndOnlyTheFirstBeyondTheQuantityBeeps) {
  const int beeps = BeepCount();
  addtopartlist("flange");
  ASSERT_EQ(g().RowCount(), 2);
  EXPECT_EQ(cell(0, 1), "flange");
  EXPECT_EQ(cell(1, 1), "0");
  EXPECT_EQ(cell(2, 1), "1");
  // Qty 0: never a beep however many copies are placed.
  for (int i = 0; i < 4; ++i) addtopartlist("flange");
  EXPECT_EQ(cell(2, 1), "5");
  EXPECT_EQ(BeepCount(), beeps);
  EXPECT_FALSE(numberofpartsexceeded);
  EXPECT_FALSE(Contains(namefont(1).Style, fsBold));

  // Qty 2: two silent placements (green and bold once reached), the third beeps and turns red.
  addnametopartlist("bracket");
  ASSERT_EQ(g().RowCount(), 3);
  g().SetCell(1, 2, "2");
  addtopartlist("bracket");
  EXPECT_EQ(namefont(2).Color, clBlack);
  addtopartlist("bracket");
  EXPECT_EQ(BeepCount(), beeps);
  EXPECT_FALSE(numberofpartsexceeded);
  EXPECT_EQ(namefont(2).Color, clGreen);
  EXPECT_TRUE(Contains(namefont(2).Style, fsBold));
  addtopartlist("bracket");
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_TRUE(numberofpartsexceeded);
  EXPECT_EQ(cell(2, 2), "3");
  const TFont over = namefont(2);
  EXPECT_EQ(over.Color, clRed);
  EXPECT_TRUE(Contains(over.Style, fsBold));
  // The name is painted in red in its cell.
  const TRect r = g().CellRect(0, 2);
  int red = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) red += g().Canvas()->Pixels(x, y) == clRed;
  EXPECT_GT(red, 3);
  numberofpartsexceeded = false;
  addtopartlist("bracket");
  EXPECT_EQ(cell(2, 2), "4");
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_FALSE(numberofpartsexceeded);
}

TEST_F(PartList, RemovalsNeverGoBelowZeroAndIgnoreUnknownNames) {
  addnametopartlist("plate arm");
  addnametopartlist("plate arm");  // named once only
  ASSERT_EQ(g().RowCount(), 2);
  removefrompartlist("plate arm");
  EXPECT_EQ(cell(2, 1), "0");
  addtopartlist("plate arm");
  addtopartlist("plate arm");
  removefrompartlist("plate arm");
  EXPECT_EQ(cell(2, 1), "1");
  removefrompartlist("unknown");
  removefrompartlist("");
  EXPECT_EQ(g().RowCount(), 2);
  EXPECT_EQ(cell(2, 1), "1");
}

TEST_F(PartList, HeadingRowIsNeverTakenForAPart) {
  addtopartlist("Part");
  ASSERT_EQ(g().RowCount(), 2);
  EXPECT_EQ(cell(0, 0), "Part");
  EXPECT_EQ(cell(2, 0), "Used");
  EXPECT_EQ(cell(0, 1), "Part");
  EXPECT_EQ(cell(2, 1), "1");
}

// The heading row could take the cursor and the typed digits, overwriting "Qty" (issue 14).
TEST_F(PartList, HeadingRowIsNeverEdited) {
  togglepartlist();
  TestDriver::Char(Form3->Partlist, '7');
  EXPECT_EQ(cell(1, 0), "Qty");
  addtopartlist("gusset");
  g().Row = 1;
  g().Row = 0;
  EXPECT_EQ(g().Row(), 1);  // the cursor stays off the headings
  TestDriver::Char(Form3->Partlist, '3');
  EXPECT_EQ(cell(1, 0), "Qty");
  EXPECT_EQ(g().Row(), 1);
  EXPECT_EQ(g().Col(), 1);
}

// A quantity of more digits than an integer holds used to overflow on the next count (issue 14).
TEST_F(PartList, OverlongQuantityIsRefused) {
  addtopartlist("rib");
  togglepartlist();
  g().Row = 1;
  g().SetCell(1, 1, "123456789");
  const int beeps = BeepCount();
  char key = '5';
  Form3->PartlistKeyPress(Form3->Partlist, key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(BeepCount(), beeps + 1);
  key = '5';
  g().SetCell(1, 1, "12");
  Form3->PartlistKeyPress(Form3->Partlist, key);
  EXPECT_EQ(key, '5');
  // The conversion names a text that is no integer.
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {{"0", true, 0},      {"2147483647", true, 2147483647}, {"2147483648", false, 0},
                        {"99999999999", false, 0}, {"", false, 0},          {"1a", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(partlistnumber(c.text), c.value);
    } else {
      try {
        partlistnumber(c.text);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'" + std::string(c.text) + "' is not a valid integer value");
      }
    }
  }
}

TEST_F(PartList, KeysLetOnlyDigitsThroughAndLClosesTheList) {
  addtopartlist("hinge");
  togglepartlist();
  EXPECT_TRUE(Form3->Visible());
  EXPECT_FALSE(form1->Enabled());
  for (char k : {'a', 'x', '.', '-'}) {
    SCOPED_TRACE(k);
    char key = k;
    Form3->PartlistKeyPress(Form3->Partlist, key);
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(Form3->Visible());
  }
  EXPECT_EQ(cell(1, 1), "0");
  // An emptied Qty cell holds "0" again once the key is released.
  g().Row = 1;
  g().SetCell(1, 1, "");
  TestDriver::KeyUp(Form3->Partlist, 8);
  EXPECT_EQ(cell(1, 1), "0");
  // L closes the list and gives the main window back.
  TestDriver::Char(Form3->Partlist, 'L');
  EXPECT_FALSE(Form3->Visible());
  EXPECT_TRUE(form1->Enabled());
  // So does Escape, and the OK button.
  togglepartlist();
  TestDriver::Char(Form3->Partlist, char(27));
  EXPECT_FALSE(Form3->Visible());
  togglepartlist();
  TestDriver::Click(Form3->PartlistOKBtn);
  EXPECT_FALSE(Form3->Visible());
  EXPECT_TRUE(form1->Enabled());
}

TEST_F(PartList, SelectionInTheDrawingFollowsTheCursor) {
  dispose_all();
  std::set<textptr> flanges, ribs;
  for (int i = 0; i < 3; ++i) {
    textptr f = square(i * 200.0, 0, 100);
    f->id = "flange";
    flanges.insert(f);
    textptr r = square(i * 200.0, 300, 50);
    r->id = "rib";
    ribs.insert(r);
  }
  textptr hole = contour({line(10, 10, 10, 20), line(10, 20, 20, 20), line(20, 20, 10, 10)}, ptinside, cut);
  hole->id = "rib";
  addtopartlist("flange");
  addtopartlist("rib");
  g().Row = 1;
  togglepartlist();
  auto chosen = [] { return std::set<textptr>(tselected.begin(), tselected.end()); };
  EXPECT_EQ(chosen(), flanges);
  TestDriver::KeyDown(Form3->Partlist, 40);  // down
  EXPECT_EQ(chosen(), ribs);
  TestDriver::KeyDown(Form3->Partlist, 40);  // past the last row: stays on it
  EXPECT_EQ(chosen(), ribs);
  TestDriver::KeyDown(Form3->Partlist, 38);  // up
  EXPECT_EQ(chosen(), flanges);
  // Hiding the list clears the selection.
  TestDriver::Char(Form3->Partlist, 'l');
  EXPECT_TRUE(tselected.empty());
  // While the list is hidden nothing is selected.
  markasselected(1);
  EXPECT_TRUE(tselected.empty());
}

// The user widens a column by dragging its edge; the list scrolls up and down only, and a click
// afterwards makes the grid and the window follow the new widths.
TEST_F(PartList, ColumnsAreSizedByTheUserAndAClickFollowsThem) {
  for (const char* name : {"flange", "rib", "a gusset plate with a long name"}) addtopartlist(name);
  togglepartlist();
  EXPECT_EQ(g().ScrollBars(), ssVertical);
  const int name = g().ColWidths[0], qty = g().ColWidths[1], used = g().ColWidths[2];
  const TPoint edge = cellpoint(1, 2, 0);  // the line between Qty and Used in a part's row
  TestDriver::MouseDown(&g(), mbLeft, ssNone, edge.X, edge.Y);
  TestDriver::MouseMove(&g(), ssLeft, edge.X + 40, edge.Y);
  TestDriver::MouseUp(&g(), mbLeft, ssNone, edge.X + 40, edge.Y);
  EXPECT_EQ(g().ColWidths[1](), qty + 40);
  EXPECT_EQ(g().ColWidths[0](), name);
  EXPECT_EQ(g().ColWidths[2](), used);
  ASSERT_GT(name + qty + used + 6 + 35, Form3->Constraints.MinWidth());  // so that it can follow
  const TPoint rib = cellpoint(0, 2);
  TestDriver::Click(&g(), rib.X, rib.Y);
  EXPECT_EQ(Form3->Width(), name + qty + 40 + used + 6 + 35);
  EXPECT_GE(g().Width(), name + qty + 40 + used + 6);
  auto* area = static_cast<QAbstractScrollArea*>(g().Widget());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  // A list longer than the window scrolls.
  for (int i = 0; i < 60; ++i) addtopartlist("part " + std::to_string(i));
  TestDriver::Settle();
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  // Beside the scroll bar every column still shows whole.
  EXPECT_GE(area->viewport()->width(), g().ColWidths[0] + g().ColWidths[1] + g().ColWidths[2]);
}

// A click on a row, a double click on a row and the Show button each select the parts of the
// row under the cursor in the drawing; the click also puts the cursor into the Qty column.
TEST_F(PartList, ClickDoubleClickAndShowSelectTheRowsParts) {
  dispose_all();
  std::set<textptr> flanges, ribs;
  for (int i = 0; i < 2; ++i) {
    textptr f = square(i * 200.0, 0, 100);
    f->id = "flange";
    flanges.insert(f);
    textptr r = square(i * 200.0, 300, 50);
    r->id = "rib";
    ribs.insert(r);
  }
  addtopartlist("flange");
  addtopartlist("rib");
  g().Row = 1;
  togglepartlist();
  auto chosen = [] { return std::set<textptr>(tselected.begin(), tselected.end()); };
  const TPoint rib = cellpoint(0, 2), flange = cellpoint(2, 1);
  TestDriver::Click(&g(), rib.X, rib.Y);
  EXPECT_EQ(chosen(), ribs);
  EXPECT_EQ(g().Row(), 2);
  EXPECT_EQ(g().Col(), 1);
  TestDriver::DoubleClick(&g(), flange.X, flange.Y);
  EXPECT_EQ(chosen(), flanges);
  EXPECT_EQ(g().Row(), 1);
  unselectall();
  TestDriver::Click(Form3->ShowBtn);
  EXPECT_EQ(chosen(), flanges);
}

}  // namespace
}  // namespace kestrane::viewtest
