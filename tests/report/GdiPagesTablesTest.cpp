// Report engine: table columns, header rows repeated on every page, cell wrapping, backgrounds
// and the grey rule under rows.
#include <gtest/gtest.h>

#include "GdiPagesTestSupport.h"

namespace kes {
namespace {

using testing::ReadPage;
using testing::ScopedPrinter;
using testing::U;

// Lays out tables in a TGDIPages report and checks where the cells, header rows, rules and
// background fills land. The first tests look at column geometry and the text colour helper alone.
// The GDIPagesTable tests open a document, define columns, draw rows, close the document with
// EndDoc and then read the page's metafile back, mostly through ReadPage. Columns come before
// header rows and rows, because both take their cells from the current column set. Positions are
// compared with values from GetColumnRec, and the plain text kept beside a page is compared with
// PageContent.
TEST(GDIPagesColumns, WidthsAreSharesOfThePrintableWidth) {
  // 600 dpi, 10 mm margins of 236 px: a printable width of 4000 px.
  ScopedPrinter printer({"Wide", {600, 600}, {4472, 7016}, {0, 0}});
  TGDIPages r;
  r.BeginDoc();
  struct Case {
    const char* caption;
    std::vector<int> widths;
    std::vector<int> px;
    std::vector<TColAlign> align;
  };
  // Widths are relative to their sum, not percentages. The part table sums to 50, so its first
  // column gets 4000 * 20 / 50 = 1600 px. A negative width counts by its absolute value: 10 and 30
  // sum to 40, giving 1000 and 3000 px. With three equal widths 4000 / 3 is cut to 1333, and the
  // last pixel stays unused at the right.
  const Case cases[] = {
      {"four equal", {20, 20, 20, 20}, {1000, 1000, 1000, 1000}, {caLeft, caLeft, caLeft, caLeft}},
      {"the part table", {20, 5, 5, 10, 10}, {1600, 400, 400, 800, 800}, {caLeft, caLeft, caLeft, caLeft, caLeft}},
      {"a negative width centres", {10, -30}, {1000, 3000}, {caLeft, caCenter}},
      {"truncation is not carried", {1, 1, 1}, {1333, 1333, 1333}, {caLeft, caLeft, caLeft}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The same report serves all cases, so AddColumns has to replace the previous columns rather
    // than append to them; the count below would grow otherwise.
    r.AddColumns(c.widths, caLeft);
    ASSERT_EQ(r.ColumnCount(), static_cast<int>(c.px.size()));
    // Running left edge, starting at the margin: a column must begin exactly where its neighbour
    // ended.
    int x = 236;
    for (int i = 0; i < r.ColumnCount(); ++i) {
      const TColRec col = r.GetColumnRec(i);
      EXPECT_EQ(col.ColLeft, x);
      EXPECT_EQ(col.ColRight - col.ColLeft, c.px[static_cast<std::size_t>(i)]);
      EXPECT_EQ(col.ColAlign, c.align[static_cast<std::size_t>(i)]);
      x = col.ColRight;
    }
  }
  // An index past the last column yields a default record instead of an error.
  EXPECT_EQ(r.GetColumnRec(7), TColRec{});
  // Widths that sum to 0 give no share to compute. The result is no columns, and those of the last
  // case are gone as well.
  r.AddColumns({0, 0});
  EXPECT_EQ(r.ColumnCount(), 0);
}

TEST(GDIPagesColumns, ContrastingTextColour) {
  struct Case {
    const char* caption;
    platform::TColor background, text;
  };
  const Case cases[] = {{"yellow", platform::clYellow, platform::clBlack},
                        {"navy", platform::clNavy, platform::clWhite},
                        {"silver", platform::clSilver, platform::clBlack},
                        {"black", platform::clBlack, platform::clWhite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(clAlways(c.background), c.text);
  }
}

class GDIPagesTable : public ::testing::Test {
 protected:
  // Declared before the report, so the state without a printer is in place when r_ is constructed
  // and lasts until r_ is destroyed.
  ScopedPrinter none_;
  TGDIPages r_;
  void SetUp() override { r_.BeginDoc(); }
};

TEST_F(GDIPagesTable, HeaderRowsRepeatAtTheTopOfEveryPage) {
  r_.AddColumns({20, 20, 20, 20});
  r_.AddColumnHeaders({u"Part", u"", u"Count", u"Time"}, true, true);
  // Header drawing may change the font for its own cells, but the style seen by the following rows
  // has to be unchanged.
  EXPECT_EQ(r_.Font.Style, platform::TFontStyles::None);
  for (int i = 0; i < 150; ++i) r_.DrawTextAcrossCols({u"p" + U(std::to_string(i)), u"", u"1", u"0:10"});
  r_.EndDoc();
  ASSERT_GE(r_.PageCount(), 2);
  int rows = 0;
  for (int p = 0; p < r_.PageCount(); ++p) {
    SCOPED_TRACE(p);
    const auto page = ReadPage(r_, p);
    // Three header cells and at least one row cell: the empty second caption produces no text
    // record.
    ASSERT_GE(page.texts.size(), 4u);
    EXPECT_EQ(page.texts[0].text, u"Part") << "the header comes before the page's first row";
    EXPECT_EQ(page.texts[1].text, u"Count");
    EXPECT_EQ(page.texts[2].text, u"Time");
    EXPECT_EQ(page.texts[3].text.substr(0, 1), u"p");
    // Case matters here: rows begin with a small p, the caption Part with a capital one, so
    // repeated headers are not counted.
    for (const auto& t : page.texts) rows += t.text[0] == u'p';
    // Every row and the header have their grey rule.
    int grey = 0;
    for (const auto& l : page.lines) grey += l.penColor == platform::clSilver;
    // The header and the rows have three non-empty cells apiece, so texts / 3 is the number of
    // table lines on the page. A header with 40 rows would give 123 texts and 41 rules.
    EXPECT_EQ(grey, static_cast<int>(page.texts.size()) / 3);
  }
  // Summed over the pages, so a row lost or drawn twice at a page break shows up.
  EXPECT_EQ(rows, 150);
  // Unlike the metafile, the plain text keeps the empty cell as two adjacent tabs. The header
  // takes 18 characters including its line end, the start of the first row the other 6.
  EXPECT_EQ(r_.PageContent(0).Text.substr(0, 24), "Part\t\tCount\tTime\r\np0\t\t1\t");
}

// Header rows drawn on demand show a table that has no rows yet; a row drawn afterwards on the
// same page does not draw them a second time.
TEST_F(GDIPagesTable, HeaderDrawnOnDemandStandsAloneAndIsNotRepeatedOnItsPage) {
  r_.AddColumns({20, 20});
  r_.AddColumnHeaders({u"Part", u"Qty"}, true, true);
  const int top = r_.CurrentYPosPx();
  r_.PrintColumnHeaders();
  EXPECT_GT(r_.CurrentYPosPx(), top);
  // Read while the page is still open, before EndDoc.
  EXPECT_EQ(r_.CanvasText(), "Part\tQty\r\n");
  r_.DrawTextAcrossCols({u"rib", u"2"});
  r_.EndDoc();
  ASSERT_EQ(r_.PageCount(), 1);
  const auto page = ReadPage(r_, 0);
  std::vector<std::u16string> texts;
  for (const auto& t : page.texts) texts.push_back(t.text);
  // A second header would appear as two more texts between Qty and rib.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Part", u"Qty", u"rib", u"2"}));
  EXPECT_EQ(r_.PageContent(0).Text, "Part\tQty\r\nrib\t2\r\n");
}

TEST_F(GDIPagesTable, WrappedCellAdvancesItsLinesAndBreaksThePageFirst) {
  r_.AddColumns({20, 20, 20, 20});
  r_.WordWrapLeftCols = true;
  const int lh = r_.GetLineHeight();
  // Line breaks inside a cell make it wrap: three lines.
  const std::u16string cell = u"alpha beta gamma\ndelta epsilon\rzeta";
  r_.DrawTextAcrossCols({u"start", u"x"});
  const int y0 = r_.CurrentYPosPx();
  r_.DrawTextAcrossCols({cell, u"right"});
  // The tallest cell sets the row height; the one-line cell beside it adds nothing.
  EXPECT_EQ(r_.CurrentYPosPx() - y0, 3 * lh);
  // Near the page end: three lines do not fit, two would.
  const int bottom = r_.PhysicalSizePx().Y - r_.PageMarginsPx().Bottom;
  // From here three lines would end exactly on the bottom margin, which already counts as not
  // fitting. The row then moves as a whole and is not split between the pages.
  GDIPagesTestAccess::SetCurrentYPos(r_, bottom - 3 * lh);
  r_.DrawTextAcrossCols({cell, u"moved"});
  EXPECT_EQ(r_.PageCount(), 2);
  EXPECT_EQ(r_.CurrentYPosPx(), r_.PageMarginsPx().Top + 3 * lh);
  r_.EndDoc();
  const auto first = ReadPage(r_, 0);
  std::vector<std::u16string> texts;
  for (const auto& t : first.texts) texts.push_back(t.text);
  // The lines of a wrapped cell are written together, before the next cell of the row.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"start", u"x", u"alpha beta gamma", u"delta epsilon", u"zeta",
                                                 u"right"}));
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_EQ(first.texts[i].y, y0 + lh * static_cast<int>(i - 2));
    EXPECT_EQ(first.texts[i].options & platform::ETO_CLIPPED, platform::ETO_CLIPPED);
  }
  const auto second = ReadPage(r_, 1);
  ASSERT_EQ(second.texts.size(), 4u);
  EXPECT_EQ(second.texts[3].text, u"moved");
}

TEST_F(GDIPagesTable, AlignmentsBackgroundsAndCurrencies) {
  r_.AddColumns({25, 25, 25, 25});
  // Alignments are set after AddColumns, which gives new columns their own alignment.
  r_.SetColumnAlign(1, caRight);
  r_.SetColumnAlign(2, caCenter);
  r_.SetColumnAlign(3, caCurrency);
  r_.NegsToParenthesesInCurrCols = true;
  r_.DrawTextAcrossCols({u"left", u"right", u"mid", u"-12.50"}, platform::clNavy);
  // A row may have fewer cells than there are columns; the rest produce neither texts nor tabs.
  r_.DrawTextAcrossCols({u"plain"});
  r_.EndDoc();
  const auto page = ReadPage(r_, 0);
  ASSERT_EQ(page.texts.size(), 5u);
  // Width of a closing parenthesis in the first font created on the page. Right-aligned and
  // currency cells both end this far before the column's right edge.
  const int paren = [&] {
    const auto adv = platform::MeasureAdvances(page.fonts.at(0), u")");
    return adv[0];
  }();
  auto width = [](const testing::TextOut& t) {
    int w = 0;
    for (int d : t.dx) w += d;
    return w;
  };
  const TColRec c0 = r_.GetColumnRec(0), c1 = r_.GetColumnRec(1), c2 = r_.GetColumnRec(2), c3 = r_.GetColumnRec(3);
  EXPECT_EQ(page.texts[0].x, c0.ColLeft);
  EXPECT_EQ(page.texts[1].x, c1.ColRight - width(page.texts[1]) - paren);
  EXPECT_EQ(page.texts[2].x, c2.ColLeft + (c2.ColRight - c2.ColLeft - width(page.texts[2])) / 2);
  EXPECT_EQ(page.texts[3].text, u"(12.50)");
  EXPECT_EQ(page.texts[3].x, c3.ColRight - width(page.texts[3]) - paren);
  // The parentheses exist on the page alone; the plain text keeps the minus sign as passed in.
  EXPECT_EQ(r_.PageContent(0).Text, "left\tright\tmid\t-12.50\r\nplain\r\n");
}

TEST_F(GDIPagesTable, BackgroundFillsTheRowAndTextTakesTheContrastingColour) {
  r_.AddColumns({50, 50});
  r_.DrawTextAcrossCols({u"on navy", u"too"}, platform::clNavy);
  r_.DrawTextAcrossCols({u"after"});
  r_.EndDoc();
  // The fill is a pattern blit; the text colour switches to white and back to black.
  const platform::TMetafile& mf = r_.GetMetaFileForPage(0);
  // ReadPage does not collect colours or blits, so the records are walked here. The colour follows
  // the 8 bytes of record type and size.
  platform::TEmfReader reader(mf.Bytes);
  std::vector<platform::TColor> textColors;
  int blits = 0;
  while (auto rec = reader.Next()) {
    if (rec->Type() == platform::emr::SETTEXTCOLOR) textColors.push_back(rec->U32(8));
    if (rec->Type() == platform::emr::BITBLT) ++blits;
  }
  // One blit for a row of two columns: the fill spans the row, and the row without a background
  // adds none.
  EXPECT_EQ(blits, 1);
  EXPECT_EQ(textColors, (std::vector<platform::TColor>{platform::clWhite, platform::clBlack}));
}

}  // namespace
}  // namespace kes
