// Report engine options a caller may set: line spacing, orientation and the page overrides, the
// events, the text conversion, table rows with links, the minimum row height and the copying of
// repeated table headers into the page text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"

namespace kes {
namespace {

using testing::ReadPage;
using testing::ScopedPrinter;
using testing::U;

std::string ExportedPdf(TGDIPages& r) {
  THeapMemoryStream out;
  EXPECT_TRUE(r.ExportPDFStream(out)) << r.ExportPDFError();
  return testing::Bytes(out);
}

TEST(GDIPagesSpacing, OneAndAHalfAndDoubleLinesAdvanceByTheirShare) {
  ScopedPrinter none;
  struct Case {
    TLineSpacing spacing;
    int times2;  // the line height in half single lines
  };
  for (const Case& c : {Case{lsSingle, 2}, Case{lsOneAndHalf, 3}, Case{lsDouble, 4}}) {
    SCOPED_TRACE(c.times2);
    TGDIPages r;
    r.BeginDoc();
    const int single = r.GetLineHeight();
    r.LineSpacing = c.spacing;
    const int lh = r.GetLineHeight();
    EXPECT_EQ(lh, single * c.times2 >> 1);
    const int y0 = r.CurrentYPosPx();
    for (const char16_t* line : {u"one", u"two", u"three"}) r.DrawTextW(line);
    EXPECT_EQ(r.CurrentYPosPx() - y0, 3 * lh);
    r.NewHalfLine();
    EXPECT_EQ(r.CurrentYPosPx() - y0, 3 * lh + (lh >> 1));
    // The footer is laid out in single lines whatever the spacing.
    int footerLine = -1;
    r.OnStartPageFooter = [&](TGDIPages& p) { footerLine = p.GetLineHeight(); };
    r.AddTextToFooter(u"footer");
    r.EndDoc();
    EXPECT_EQ(footerLine, single);
    const auto page = ReadPage(r, 0);
    ASSERT_EQ(page.texts.size(), 4u);
    EXPECT_EQ(page.texts[1].y - page.texts[0].y, lh);
    EXPECT_EQ(page.texts[2].y - page.texts[1].y, lh);
  }
}

TEST(GDIPagesOrientation, TurningWhilePagesExistTurnsThePagesThatFollow) {
  ScopedPrinter printer(testing::OddAxesPrinter());
  TGDIPages r;
  r.BeginDoc();
  r.DrawTextW(u"portrait");
  EXPECT_EQ(r.GetOrientation(), poPortrait);
  r.SetOrientation(poLandscape);
  EXPECT_EQ(r.GetOrientation(), poPortrait) << "the page being written keeps its sheet";
  EXPECT_EQ(r.CustomPageSize, (platform::TPoint{7016, 2480}));
  EXPECT_EQ(r.CustomPxPerInch, (platform::TPoint{600, 300}));
  EXPECT_EQ(r.CustomNonPrintableOffset, (platform::TPoint{94, 47}));
  r.NewPage();
  r.DrawTextW(u"landscape");
  EXPECT_EQ(r.GetOrientation(), poLandscape);
  EXPECT_EQ(r.PrinterPxPerInch(), (platform::TPoint{600, 300}));
  EXPECT_EQ(r.DefaultLineWidth(), 300 * 25 / 2540);
  r.EndDoc();
  EXPECT_EQ(r.PageContent(0).SizePx, (platform::TPoint{2480, 7016}));
  EXPECT_EQ(r.PageContent(0).OffsetPx, (platform::TPoint{47, 94}));
  EXPECT_EQ(r.PageContent(1).SizePx, (platform::TPoint{7016, 2480}));
  EXPECT_EQ(r.PageContent(1).OffsetPx, (platform::TPoint{94, 47}));

  // Poppler reads two pages of the same paper, the second turned. (The first was exported at the
  // turned resolution, 298 x 1684 points, before each page kept its own.)
  const std::string pdf = ExportedPdf(r);
  testing::CheckWithOutsideReaders(pdf, "turned.pdf");
  const std::string path = testing::WriteTempFile(pdf, "turned.pdf");
  const std::string info = testing::RunTool("pdfinfo -f 1 -l 2 '" + path + "'").output;
  std::smatch m1, m2;
  ASSERT_TRUE(std::regex_search(info, m1, std::regex("Page +1 size: +([0-9.]+) x ([0-9.]+)"))) << info;
  ASSERT_TRUE(std::regex_search(info, m2, std::regex("Page +2 size: +([0-9.]+) x ([0-9.]+)"))) << info;
  EXPECT_EQ(m1[1], m2[2]) << info;
  EXPECT_EQ(m1[2], m2[1]) << info;
  EXPECT_EQ(m1[1], "595") << info;  // 2480 px at 300 dpi
}

// An A4 printer at the resolution given, or none (screen resolution) for {0, 0}.
void UseA4Printer(std::optional<ScopedPrinter>& printer, platform::TPoint ppi) {
  if (ppi.X == 0)
    printer.emplace();
  else
    printer.emplace(platform::TPrinterParams{"Printer", ppi, {ppi.X * 827 / 100, ppi.Y * 1169 / 100}, {47, 94}});
}

// Margins are the caller's millimetres: a turn at unequal resolutions keeps them 10 mm on the
// turned page (they stayed in px, 5 mm across and 20 mm down at 300 x 600 dpi), also those a
// restored layout and the footer line bring back, and the footer keeps its place above the
// bottom margin. At equal resolutions nothing changes; margins given in px stand as given.
TEST(GDIPagesOrientation, MarginsKeepTheirSizeOnPaperAcrossATurn) {
  struct Case {
    const char* caption;
    platform::TPoint ppi;  // the printer's; {0, 0} for none (screen resolution)
    bool pxMargins;        // margins given in px before the turn
    platform::TRect before, after;
  };
  const Case cases[] = {
      {"300 x 600 dpi", {300, 600}, false, {118, 236, 118, 236}, {236, 118, 236, 118}},
      {"600 x 300 dpi", {600, 300}, false, {236, 118, 236, 118}, {118, 236, 118, 236}},
      {"600 x 600 dpi", {600, 600}, false, {236, 236, 236, 236}, {236, 236, 236, 236}},
      {"no printer", {0, 0}, false, {37, 37, 37, 37}, {37, 37, 37, 37}},
      {"margins in px", {300, 600}, true, {118, 236, 118, 236}, {50, 60, 70, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::optional<ScopedPrinter> printer;
    UseA4Printer(printer, c.ppi);
    TGDIPages r;
    r.BeginDoc();
    r.AddTextToFooter(u"footer");
    r.DrawTextW(u"upright");
    // A layout saved before the turn and restored after it (not over margins given in px).
    if (!c.pxMargins) r.SaveLayout();
    r.SetOrientation(poLandscape);
    if (c.pxMargins) r.CustomPageMargins = c.after;
    r.NewPage();
    if (!c.pxMargins) r.RestoreSavedLayout();
    r.DrawTextW(u"turned");
    r.EndDoc();
    ASSERT_EQ(r.PageCount(), 2);
    EXPECT_EQ(r.PageContent(0).MarginPx, c.before);
    EXPECT_EQ(r.PageContent(1).MarginPx, c.after);
    double footerInches[2] = {};
    for (int p : {0, 1}) {
      SCOPED_TRACE(p + 1);
      const TGDIPageContent& page = r.PageContent(p);
      const auto texts = ReadPage(r, p).texts;
      ASSERT_EQ(texts.size(), 2u);
      EXPECT_EQ(texts[0].text, p == 0 ? u"upright" : u"turned");
      EXPECT_EQ(texts[1].text, u"footer");
      EXPECT_EQ(texts[0].x, page.MarginPx.Left);
      if (!c.pxMargins) {
        EXPECT_EQ(texts[1].x, page.MarginPx.Left);
      }
      footerInches[p] = static_cast<double>(page.SizePx.Y - texts[1].y) / r.PagePxPerInch(p).Y;
    }
    if (!c.pxMargins) {
      EXPECT_NEAR(footerInches[1], footerInches[0], 0.02) << "its height above the sheet's bottom";
    }
  }
}

// Tab stops and table columns are set in millimetres and held in px: after a turn at unequal
// resolutions, or a resolution override, text at a stop and in a column lands as far from the
// sheet's left edge as before, to within a px. At equal resolutions the px
// stay as they were.
TEST(GDIPagesOrientation, TabStopsAndColumnsKeepTheirPlaceOnPaperAcrossATurn) {
  struct Case {
    const char* caption;
    platform::TPoint ppi;       // the printer's; {0, 0} for none (screen resolution)
    platform::TPoint override;  // a resolution set for the next page; {-1, -1} turns it instead
    bool samePx;
  };
  const Case cases[] = {
      {"300 x 600 dpi", {300, 600}, {-1, -1}, false},
      {"600 x 300 dpi", {600, 300}, {-1, -1}, false},
      {"600 x 600 dpi", {600, 600}, {-1, -1}, true},
      {"no printer", {0, 0}, {-1, -1}, true},
      {"resolution override", {0, 0}, {192, 288}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::optional<ScopedPrinter> printer;
    UseA4Printer(printer, c.ppi);
    TGDIPages r;
    r.BeginDoc();
    r.SetTabStops({25, 60});
    r.AddColumns({30, 70}, caLeft);
    const auto write = [&r] {
      r.DrawTextW(u"tab\tstop");
      r.DrawTextAcrossCols({u"left", u"right"});
    };
    write();
    TColRec column[2] = {r.GetColumnRec(1), {}};
    if (c.override.X == -1)
      r.SetOrientation(poLandscape);
    else
      r.CustomPxPerInch = c.override;
    r.NewPage();
    write();
    column[1] = r.GetColumnRec(1);
    r.EndDoc();
    ASSERT_EQ(r.PageCount(), 2);

    int px[2][4] = {};  // the stop's text, the cell's text, the column's left and right edges
    double inches[2][4] = {};
    for (int p : {0, 1}) {
      SCOPED_TRACE(p + 1);
      const auto texts = ReadPage(r, p).texts;
      const auto xOf = [&texts](const std::u16string& s) {
        for (const auto& t : texts)
          if (t.text == s) return t.x;
        ADD_FAILURE() << "no text " << testing::A(s);
        return 0;
      };
      px[p][0] = xOf(u"stop");
      px[p][1] = xOf(u"right");
      px[p][2] = column[p].ColLeft;
      px[p][3] = column[p].ColRight;
      for (int i = 0; i < 4; ++i) inches[p][i] = static_cast<double>(px[p][i]) / r.PagePxPerInch(p).X;
    }
    EXPECT_NEAR(inches[0][0], 25 / 25.4, 1.0 / r.PagePxPerInch(0).X);
    EXPECT_EQ(px[0][1], px[0][2]);
    EXPECT_EQ(px[1][1], px[1][2]);
    // One px of the coarser of the two resolutions.
    const double px1 = 1.0 / std::min(r.PagePxPerInch(0).X, r.PagePxPerInch(1).X);
    const char* what[4] = {"tab stop", "cell", "column's left", "column's right"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(inches[1][i], inches[0][i], px1) << what[i];
      if (c.samePx) {
        EXPECT_EQ(px[1][i], px[0][i]) << what[i];
      }
    }
  }
}

TEST(GDIPagesOrientation, OverridesApplyFromTheNextPage) {
  ScopedPrinter none;
  struct Case {
    const char* caption;
    std::function<void(TGDIPages&)> set;
    std::function<void(const TGDIPageContent&, TGDIPages&)> check;
  };
  const Case cases[] = {
      {"sheet size", [](TGDIPages& r) { r.CustomPageSize = {500, 700}; },
       [](const TGDIPageContent& p, TGDIPages&) { EXPECT_EQ(p.SizePx, (platform::TPoint{500, 700})); }},
      {"unprintable offset", [](TGDIPages& r) { r.CustomNonPrintableOffset = {3, 5}; },
       [](const TGDIPageContent& p, TGDIPages&) { EXPECT_EQ(p.OffsetPx, (platform::TPoint{3, 5})); }},
      {"margins in px", [](TGDIPages& r) { r.CustomPageMargins = {50, 60, 70, 80}; },
       [](const TGDIPageContent& p, TGDIPages& r) {
         EXPECT_EQ(p.MarginPx, (platform::TRect{50, 60, 70, 80}));
         EXPECT_EQ(ReadPage(r, 1).texts.at(0).x, 50);
       }},
      {"resolution", [](TGDIPages& r) { r.CustomPxPerInch = {200, 300}; },
       [](const TGDIPageContent& p, TGDIPages& r) {
         EXPECT_EQ(r.PrinterPxPerInch(), (platform::TPoint{200, 300}));
         EXPECT_EQ(r.MmToPrinterPxX(10), 78);
         // The 10 mm margins stay 10 mm, to the px of the old resolution (96 dpi).
         EXPECT_NEAR(p.MarginPx.Left, r.MmToPrinterPxX(10), 200 / 96);
         EXPECT_NEAR(p.MarginPx.Top, r.MmToPrinterPxY(10), 300 / 96);
         EXPECT_EQ(r.DefaultLineWidth(), 300 * 25 / 2540);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TGDIPages r;
    r.BeginDoc();
    r.DrawTextW(u"first");
    const platform::TPoint size = r.PhysicalSizePx(), offset = r.PhysicalOffsetPx();
    const platform::TRect margins = r.PageMarginsPx();
    c.set(r);
    r.NewPage();
    r.DrawTextW(u"second");
    r.EndDoc();
    EXPECT_EQ(r.PageContent(0).SizePx, size) << "the first page keeps what it had";
    EXPECT_EQ(r.PageContent(0).MarginPx, margins);
    EXPECT_EQ(r.PageContent(0).OffsetPx, offset);
    c.check(r.PageContent(1), r);
  }
}

TEST(GDIPagesEvents, FireInTheOrderOfThePagesTheyServe) {
  ScopedPrinter none;
  TGDIPages r;
  std::vector<std::string> log;
  r.OnNewPage = [&](TGDIPages&, int count) { log.push_back("new page " + std::to_string(count)); };
  r.OnStartPageHeader = [&](TGDIPages&) { log.push_back("header"); };
  r.OnEndPageHeader = [&](TGDIPages&) { log.push_back("header end"); };
  r.OnStartPageFooter = [&](TGDIPages&) { log.push_back("footer"); };
  r.OnEndPageFooter = [&](TGDIPages&) { log.push_back("footer end"); };
  r.OnStartColumnHeader = [&](TGDIPages&) { log.push_back("columns"); };
  r.OnEndColumnHeader = [&](TGDIPages&) { log.push_back("columns end"); };
  r.OnDocumentProduced = [&](TGDIPages& p) { log.push_back("produced " + std::to_string(p.PageCount())); };
  r.BeginDoc();
  GDIPagesTestAccess::AddHeaderLine(r, u"Head");
  r.AddTextToFooter(u"Foot");
  r.AddColumns({50, 50});
  r.AddColumnHeaders({u"Part", u"Count"});
  while (r.PageCount() < 2) r.DrawTextAcrossCols({u"p", u"1"});
  r.EndDoc();
  EXPECT_EQ(log, (std::vector<std::string>{"new page 1", "header", "header end", "columns", "columns end", "footer",
                                           "footer end", "new page 2", "header", "header end", "columns",
                                           "columns end", "footer", "footer end", "produced 2"}));
}

TEST(GDIPagesConversion, OnStringToUnicodeChangesWhatIsDrawnNotThePageText) {
  ScopedPrinter none;
  TGDIPages r;
  // Every character twice: the drawn text and its width change.
  r.OnStringToUnicode = [](const std::u16string& s) {
    std::u16string d;
    for (char16_t c : s) d += std::u16string(2, c);
    return d;
  };
  r.BeginDoc();
  r.DrawTextW(u"ab");
  r.SetTextAlign(taRight);
  r.DrawTextW(u"cd");
  r.SetTextAlign(taLeft);
  r.AddColumns({50, 50}, caRight);
  r.DrawTextAcrossCols({u"ef", u"gh"});
  r.EndDoc();
  const auto page = ReadPage(r, 0);
  std::vector<std::u16string> drawn;
  for (const auto& t : page.texts) drawn.push_back(t.text);
  EXPECT_EQ(drawn, (std::vector<std::u16string>{u"aabb", u"ccdd", u"eeff", u"gghh"}));
  // Right-aligned text ends where its converted width says.
  int width = 0;
  for (int d : page.texts[1].dx) width += d;
  EXPECT_EQ(page.texts[1].x + width + 1, r.PhysicalSizePx().X - r.PageMarginsPx().Right);
  EXPECT_EQ(std::string(r.PageContent(0).Text), "ab\r\ncd\r\nef\tgh\r\n");
}

TEST(GDIPagesTableOptions, RowLinksCoverTheirCellsAndBecomePdfLinks) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  r.AddColumns({25, 25, 25, 25});
  r.DrawTextAcrossCols({u"Plate", u"Parts", u"", u"Notes"}, {"", "parts", "", "notes"});
  r.NewPage();
  ASSERT_TRUE(r.AddBookMark("parts"));
  r.DrawTextW(u"The parts");
  r.DrawTextW(u"");
  ASSERT_TRUE(r.AddBookMark("notes"));
  r.DrawTextW(u"The notes");
  r.EndDoc();

  ASSERT_EQ(r.Links().Count(), 2) << "a cell without a name has no link";
  const int lh = r.GetLineHeight();
  const TColRec parts = r.GetColumnRec(1);
  const TColRec first = r.GetColumnRec(0);
  const TColRec last = r.GetColumnRec(3);
  const int top = r.PageMarginsPx().Top;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& link = r.Links()[i];
    EXPECT_EQ(link.Name, i == 0 ? "parts" : "notes");
    EXPECT_EQ(link.Ref.Page, 1);
    // From the cell's text (less the width of ")") across a quarter of the row, in whole mm.
    const platform::TRect& px = link.Ref.Rect;
    EXPECT_EQ(px.Top, r.MmToPrinterPxY(r.PrinterPxToMmY(top)));
    EXPECT_EQ(px.Bottom, r.MmToPrinterPxY(r.PrinterPxToMmY(top + lh)));
    EXPECT_NEAR(px.Right - px.Left, (last.ColRight - first.ColLeft) / 4, 2 * r.MmToPrinterPxX(1));
  }
  EXPECT_NEAR(r.Links()[0].Ref.Rect.Left, parts.ColLeft, r.MmToPrinterPxX(2));

  // In the PDF: two link annotations on page 1 whose destinations lie on page 2.
  const std::string pdf = ExportedPdf(r);
  testing::CheckWithOutsideReaders(pdf, "rowlinks.pdf");
  const std::string path = testing::WriteTempFile(pdf, "rowlinks.pdf");
  const std::string json = testing::RunTool("qpdf --json=2 --json-key=pages --json-key=qpdf '" + path + "'").output;
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(json, pages, std::regex("\"object\": \"(\\d+) 0 R\"[\\s\\S]*?\"object\": \"(\\d+) 0 R\"")))
      << json;
  const std::regex link("\"/Dest\": \\[\\s*\"(\\d+) 0 R\",\\s*\"/XYZ\"[\\s\\S]*?\"/Subtype\": \"/Link\"");
  int links = 0;
  for (auto it = std::sregex_iterator(json.begin(), json.end(), link); it != std::sregex_iterator(); ++it) {
    ++links;
    EXPECT_EQ((*it)[1], pages[2]) << "the destination is on page 2";
  }
  EXPECT_EQ(links, 2) << json;
}

TEST(GDIPagesTableOptions, MinimumRowHeightHoldsDataRowsButNotHeaders) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  const int lh = r.GetLineHeight();
  r.AddColumns({50, 50});
  r.AddColumnHeaders({u"Part", u"Count"}, false, true, 3);
  const int y0 = r.CurrentYPosPx();
  r.DrawTextAcrossCols({u"p1", u"1"});
  const int y1 = r.CurrentYPosPx();
  r.DrawTextAcrossCols({u"p2", u"2"});
  const int y2 = r.CurrentYPosPx();
  EXPECT_EQ(y1 - y0, lh + 3 * lh) << "one line of header, three of row";
  EXPECT_EQ(y2 - y1, 3 * lh);
  // A row that wraps to more lines than the minimum takes its own count.
  r.WordWrapLeftCols = true;
  r.DrawTextAcrossCols({u"a\nb\nc\nd\ne", u"5"});
  EXPECT_EQ(r.CurrentYPosPx() - y2, 5 * lh);
  r.EndDoc();
  const auto page = ReadPage(r, 0);
  EXPECT_EQ(page.texts[2].y, y0 + lh);
  EXPECT_EQ(page.texts[4].y, y0 + 4 * lh);
}

TEST(GDIPagesTableOptions, WholeContentCopiesTheRepeatedHeaderIntoThePageTextOnce) {
  ScopedPrinter none;
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    TGDIPages r;
    r.ForceCopyTextAsWholeContent = whole;
    r.BeginDoc();
    r.AddColumns({50, 50});
    r.AddColumnHeaders({u"Part", u"Count"});
    while (r.PageCount() < 2) r.DrawTextAcrossCols({u"p", u"1"});
    r.EndDoc();
    const std::string first = r.PageContent(0).Text, second = r.PageContent(1).Text;
    EXPECT_EQ(first.rfind("Part\tCount\r\np\t1\r\n", 0), 0u);
    EXPECT_EQ(second.rfind("Part\tCount\r\n", 0) == 0, !whole) << second.substr(0, 40);
    EXPECT_EQ(second.find("p\t1\r\n") != std::string::npos, true);
    // The header is drawn on both pages all the same.
    EXPECT_EQ(ReadPage(r, 1).texts.at(0).text, u"Part");
  }
}

}  // namespace
}  // namespace kes
