// The technology table: splitting, row matching, the grid editor and the write-back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TecTableFixture.h"
#include "cam/KestraneMain.h"
#include "model/KestraneWindow.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace kestrane {
namespace {

using testing_tec::TecTable;


// Follows a technology row from file to grid and back. MySplit cuts text into fields, readtecfile
// puts the row matching the current lead into tecdata and its labels into teclabel, tecedit lists
// the parameters a post asks for, and writetecfile carries grid values into tecdata and the file.
// These steps share global state, so a test either reads a file or fills both vectors before it
// edits or writes. The fixture clears them between tests, but a test that loops over cases must do
// so itself.
TEST(MySplit, CutsAtEverySeparator) {
  // Empty text gives no field at all, not one empty field.
  EXPECT_TRUE(MySplit("", ';').empty());
  EXPECT_EQ(MySplit("a", ';'), (std::vector<std::string>{"a"}));
  // Three separators make four fields: neighbouring separators and one at the end each yield an
  // empty field.
  EXPECT_EQ(MySplit("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(MySplit(" a ;b", ';'), (std::vector<std::string>{" a ", "b"}));
  // The 255 character limit holds for a single field; a whole row may be longer, as the long row
  // test below relies on.
  EXPECT_EQ(MySplit(std::string(300, 'x'), ';')[0].size(), 255U);
}

TEST_F(TecTable, ReadtecfileMatchesByMaterialProcessAndThickness) {
  struct Case {
    const char* caption;
    const char* rows;
    const char* expected;  // field 3 of the row read, or "" for no match
  };
  // The first line of each table holds the keys, the second the labels, and data starts on the
  // third. Columns are found by key, so their order is free. Thickness is compared as a number:
  // "10", "10.0" and "10,0" all match the lead's 10.0, while 10.05 does not.
  const std::vector<Case> cases = {
      {"mixed-case keys", "Thickness;Gas;Material;Process\nT;G;M;P\n10;a;Steel;Plasma\n", "Plasma"},
      {"blanks around the material", "material;process;thickness;v\nM;P;T;V\n Steel ;Plasma;10;x\n", "x"},
      {"thickness 10.0", "material;process;thickness;v\nM;P;T;V\nSteel;Plasma;10.0;x\n", "x"},
      {"thickness 10,0", "material;process;thickness;v\nM;P;T;V\nSteel;Plasma;10,0;x\n", "x"},
      {"thickness 10.05", "material;process;thickness;v\nM;P;T;V\nSteel;Plasma;10.05;x\n", ""},
      {"letter case of the material counts", "material;process;thickness;v\nM;P;T;V\nsteel;Plasma;10;x\n", ""},
      {"the later of two rows", "material;process;thickness;v\nM;P;T;V\nSteel;Plasma;10;a\nSteel;Plasma;10;b\n", "b"},
      {"a short row", "material;process;thickness;v\nM;P;T;V\nSteel;Plasma\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Cleared so that a row read by an earlier case cannot pass for a match in this one.
    tecdata.clear();
    teclabel.clear();
    write("tec.csv", c.rows);
    readtecfile();
    if (*c.expected == '\0') {
      EXPECT_TRUE(tecdata.empty());
    } else {
      ASSERT_EQ(tecdata.size(), 4U);
      EXPECT_EQ(tecdata[3], c.expected);
      EXPECT_EQ(teclabel.size(), 4U);
    }
    // Reading the table must leave this memo alone; tecedit uses it for the text of the post.
    EXPECT_EQ(w_.lines(WinMemo::IOmemo).Count(), 0);
  }
}

TEST_F(TecTable, AKeyWithATrailingBlankFallsBackToColumnZero) {
  // "material " is no key: column 0 (here the thickness) stands in for the material.
  write("tec.csv", "thickness;material ;process\nT;M;P\n10;Steel;Plasma\n");
  // Column 0 of the row holds "10", so the lead's material has to be "10" for the fallback to
  // match; with "Steel" the row would be passed over.
  lead().material = "10";
  readtecfile();
  EXPECT_EQ(tecdata.size(), 3U);
}

TEST_F(TecTable, NoFileNoGroupOrNoMatchKeepsTheRowBefore) {
  // A marker value: if any of the calls below cleared or replaced the row, it would be gone.
  tecdata = {"kept"};
  readtecfile();  // no file
  write("tec.csv", "material;process;thickness\nM;P;T\nSteel;Plasma;10\n");
  // The file now holds a row that fits the lead, so only the missing group, minlead 0, can keep it
  // from being read.
  minlead = 0;
  readtecfile();
  EXPECT_EQ(tecdata, std::vector<std::string>{"kept"});
  tecfilename.clear();
  // The group is valid again, which leaves the empty file name as the only reason to read nothing.
  minlead = 1;
  readtecfile();
  EXPECT_EQ(tecdata, std::vector<std::string>{"kept"});
}

TEST_F(TecTable, TeceditListsEachOfferedParameterOnceInOrder) {
  // The post asks for 7, 3, 7, 0, 11 and 2. Expected are rows for 3 and 7 only, sorted by number
  // and without the repeat. Each number is a zero-based index into teclabel and tecdata, so 3
  // gives "Cut height" and "1.5". Numbers 0, 2 and 11 are left out here, yet the 99 parameter test
  // lists them under other labels, so the number alone does not decide.
  write(postfile, "<a>\nX<#7> Y<#3>\n<#7>;<#0> <#11> <#2>\n</>\n<b>\nopen <#5\n</>\n");
  teclabel = {"Material", "Process", "Material thickness", "Cut height", "", "", "", "Gas", "", "", "", "Cut speed"};
  tecdata = {"Steel", "Plasma", "10", "1.5", "", "", "", "5.5", "", "", "", "6000"};
  tecedit();
  const LooseWindow::Grid& g = w_.grids[0];
  ASSERT_EQ(g.rows, 3);
  EXPECT_EQ(g.cells[0], (std::vector<std::string>{"#", "Parameter", "Value"}));
  EXPECT_EQ(g.cells[1], (std::vector<std::string>{"3", "Cut height", "1.5"}));
  EXPECT_EQ(g.cells[2], (std::vector<std::string>{"7", "Gas", "5.5"}));
  // The widest label measured counts the filtered ones too.
  EXPECT_EQ(g.colwidths[1], w_.text_width(WinGrid::TecEdit, "Material thickness") + 20);
  EXPECT_EQ(g.width, 20 + g.colwidths[1] + 100 + 4);
  EXPECT_EQ(w_.panel_widths[static_cast<std::size_t>(WinPanel::EditTecFile)], g.width + 20);
  EXPECT_EQ(w_.caption(WinLabel::Tecfilename), "tec.csv");
  EXPECT_EQ(w_.lines(WinMemo::IOmemo).Get(1), "X<#7> Y<#3>");  // the post stays as it was
}

TEST_F(TecTable, TeceditRejectsAMarkerThatIsNoNumber) {
  write(postfile, "<a>\nG04 X<#x>\n</>\n");
  teclabel = {"a"};
  EXPECT_THROW(
      try { tecedit(); } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
        // Thrown again because EXPECT_THROW checks only the type and must still see the exception
        // once the message has been compared.
        throw;
      },
      EConvertError);
}

// At most 99 parameters are offered; a post asking for more is refused with a range error and the
// grid is left as it was.
TEST_F(TecTable, TeceditOffersAtMost99Parameters) {
  struct Case {
    const char* caption;
    int markers;  // distinct parameter numbers 0, 1 ... in the post
    bool refused;
  };
  const Case cases[] = {{"99 parameters", 99, false}, {"100 parameters", 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string post = "<a>\n";
    teclabel.clear();
    tecdata.clear();
    // Numbers start at 0, so 99 markers run from 0 to 98, and the hundredth, number 99, is the one
    // too many.
    for (int n = 0; n < c.markers; ++n) {
      post += "P" + std::to_string(n) + " <#" + std::to_string(n) + ">\n";
      teclabel.push_back("Parameter " + std::to_string(n));
      tecdata.push_back(std::to_string(n * 10));
    }
    write(postfile, post + "</>\n");
    // Back to three columns and the header row alone, so that a refused post can be told by the
    // row count still being 1.
    w_.set_shape(WinGrid::TecEdit, 3, 1);
    if (c.refused) {
      EXPECT_THROW(
          try { tecedit(); } catch (const platform::ERangeError& e) {
            EXPECT_STREQ(e.what(), "Range check error");
            throw;
          },
          platform::ERangeError);
      EXPECT_EQ(w_.grids[0].rows, 1) << "the grid is not filled";
    } else {
      tecedit();
      ASSERT_EQ(w_.grids[0].rows, c.markers + 1);
      // The header takes row 0, so parameter 98 stands in row 99, with the value 98 * 10 = 980.
      EXPECT_EQ(w_.grids[0].cells[99], (std::vector<std::string>{"98", "Parameter 98", "980"}));
    }
  }
}

// A row longer than 255 characters is written back whole: cut to 255 characters it would lose
// its last fields in the file.
TEST_F(TecTable, WritetecfileWritesALongRowBackWhole) {
  // Fields 3 to 59 bring the row to 60 fields and 521 characters, well past the 255 limit.
  std::string keys = "material;process;thickness", labels = "M;P;T", row = "Steel;Plasma;10";
  for (int n = 3; n < 60; ++n) {
    keys += ";k" + std::to_string(n);
    labels += ";Label " + std::to_string(n);
    row += ";value-" + std::to_string(n);
  }
  ASSERT_GT(row.size(), 255u);
  write("tec.csv", keys + "\r\n" + labels + "\r\n" + row + "\r\n");
  readtecfile();
  ASSERT_EQ(tecdata.size(), 60u);
  w_.set_shape(WinGrid::TecEdit, 3, 2);
  // Cells are addressed by column, then row. Column 0 holds the field number and column 2 its
  // value, so this edits field 3 alone; the other 59 fields must come from the row read before.
  w_.set_cell(WinGrid::TecEdit, 0, 1, "3");
  w_.set_cell(WinGrid::TecEdit, 2, 1, "edited");
  writetecfile();
  // The expected row swaps "value-3" for "edited" and takes everything after it unchanged from the
  // original.
  const std::string edited = "Steel;Plasma;10;edited" + row.substr(std::string("Steel;Plasma;10;value-3").size());
  EXPECT_EQ(read("tec.csv"), keys + "\r\n" + labels + "\r\n" + edited + "\r\n");
  // Emptied first, so the values checked next can only come from the file just written.
  tecdata.clear();
  readtecfile();
  ASSERT_EQ(tecdata.size(), 60u);
  EXPECT_EQ(tecdata[3], "edited");
  EXPECT_EQ(tecdata[59], "value-59");
}

TEST_F(TecTable, WritetecfileRewritesTheLaterMatchingRowOnly) {
  write("tec.csv", "material;process;thickness;v\r\nM;P;T;V\r\nSteel;Plasma;10;1\r\nSteel;Plasma;10;2\r\nIron;Gas;5;9\r\n");
  readtecfile();
  // Row 2 is given no field number, and the expected file shows that it changes nothing.
  w_.set_shape(WinGrid::TecEdit, 3, 3);
  w_.set_cell(WinGrid::TecEdit, 0, 1, "3");
  w_.set_cell(WinGrid::TecEdit, 2, 1, "3.5");
  writetecfile();
  // Of two rows with the same keys the later one is written, the same one readtecfile picks, so
  // the edit returns to the row it came from.
  EXPECT_EQ(read("tec.csv"),
            "material;process;thickness;v\r\nM;P;T;V\r\nSteel;Plasma;10;1\r\nSteel;Plasma;10;3.5\r\nIron;Gas;5;9\r\n");
  // An emptied value is saved and shown as 0.
  w_.set_cell(WinGrid::TecEdit, 2, 1, "");
  // Works a second time without another read, because the edit changed a value and none of the
  // three keys that find the row.
  writetecfile();
  EXPECT_EQ(w_.cell(WinGrid::TecEdit, 2, 1), "0");
  EXPECT_EQ(tecdata[3], "0");
  EXPECT_NE(read("tec.csv").find("Steel;Plasma;10;0\r\n"), std::string::npos);
}

TEST_F(TecTable, WritetecfileNeedsTheExactMaterialButStillTakesTheValues) {
  const std::string text = "material;process;thickness;v\nM;P;T;V\n Steel ;Plasma;10;1\n";
  write("tec.csv", text);
  readtecfile();
  // Shows that reading accepts the blanks around "Steel", so the unchanged file below is due to
  // the stricter comparison when writing.
  ASSERT_EQ(tecdata.size(), 4U);
  w_.set_shape(WinGrid::TecEdit, 3, 2);
  w_.set_cell(WinGrid::TecEdit, 0, 1, "3");
  w_.set_cell(WinGrid::TecEdit, 2, 1, "7");
  writetecfile();
  // The edit is taken into tecdata even though no row in the file was found to rewrite, so memory
  // and file differ from here on.
  EXPECT_EQ(tecdata[3], "7");
  EXPECT_EQ(read("tec.csv"), text);
}


}  // namespace
}  // namespace kestrane
