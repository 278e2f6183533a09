// The technology editor on the main window's grid.
#include <gtest/gtest.h>

#include "app/KestraneForm.h"
#include "cam/KestraneMain.h"
#include "cam/TecTableFixture.h"
#include "platform/Forms.h"

namespace kestrane {
namespace {

using testing_tec::TecTable;

// Runs one edit round trip: tecedit() fills the grid from the tables set here, a value cell is
// changed, and writetecfile() must carry it back into tecdata.
TEST_F(TecTable, TeceditFillsTheMainWindowsGrid) {
  // Two placeholders, 3 and 7, give the expected three rows: the header, then one row each.
  write(postfile, "<a>\nX<#3> Y<#7>\n</>\n");
  teclabel = {"Material", "Process", "Thickness", "Cut height", "", "", "", "Gas"};
  // Indexes match teclabel: entry 3, "1.5", is expected in row 1, and entry 7 becomes "6" through
  // row 2.
  tecdata = {"Steel", "Plasma", "10", "1.5", "", "", "", "5.5"};
  {
    // Must exist before tecedit(), which is passed no form.
    Tform1 form(platform::Application);  // installs itself as the window
    tecedit();
    platform::TStringGrid& g = *form.TecEditGrid;
    EXPECT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.ColCount(), 3);
    EXPECT_EQ(g.GetCell(1, 0), "Parameter");
    EXPECT_EQ(g.GetCell(0, 2), "7");
    EXPECT_EQ(g.GetCell(2, 1), "1.5");
    EXPECT_EQ(form.Tecfilenamelbl->Caption(), "tec.csv");
    EXPECT_EQ(form.EditTecFilePanel->Width(), g.Width() + 20);
    g.SetCell(2, 2, "6");
    write("tec.csv", "material;process;thickness\n");
    writetecfile();
    EXPECT_EQ(tecdata[7], "6");
  }
}

}  // namespace
}  // namespace kestrane
