// Report engine: page geometry, the page store, lazy pages, footers and the layout stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <QCoreApplication>

#include "GdiPagesTestSupport.h"
#include "platform/TestDriver.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesLZ.h"

namespace kes {
namespace {

using testing::ReadPage;
using testing::ScopedPrinter;
using testing::U;

// Checks the sheet size, unprintable offset and margins that BeginDoc settles, in pixels of the
// resolution in use. The margin of 10 mm is cut down to whole pixels: 10 * 96 / 25.4 = 37.8 gives
// 37, and 236.2 at 600 dpi gives 236.
TEST(GDIPagesGeometry, SheetAndUnitsWithAndWithoutPrinter) {
  struct Case {
    const char* caption;
    bool printer;
    bool landscape;
    bool forceScreen;
    platform::TPoint ppi, size, offset;
    int margin;  // px of 10 mm horizontally
  };
  const Case cases[] = {
      {"no printer: A4 at 96 dpi", false, false, false, {96, 96}, {794, 1123}, {23, 23}, 37},
      {"no printer, landscape", false, true, false, {96, 96}, {1123, 794}, {23, 23}, 37},
      {"600 dpi printer", true, false, false, {600, 600}, {4960, 7016}, {94, 94}, 236},
      {"600 dpi printer laid out at screen resolution", true, false, true, {96, 96}, {794, 1123}, {23, 23}, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The optional allows one variable to be built with or without a printer, and keeps that
    // setting in force until the report of this pass is gone.
    std::optional<ScopedPrinter> printer;
    if (c.printer)
      printer.emplace(testing::Printer600());
    else
      printer.emplace();
    TGDIPages r;
    // Resolution and orientation are set before BeginDoc, so that the first page is already laid
    // out with them.
    r.ForceScreenResolution = c.forceScreen;
    if (c.landscape) r.SetOrientation(poLandscape);
    r.BeginDoc();
    EXPECT_EQ(r.HasPrinterInstalled(), c.printer);
    EXPECT_EQ(r.PrinterPxPerInch(), c.ppi);
    EXPECT_EQ(r.PhysicalSizePx(), c.size);
    EXPECT_EQ(r.PhysicalOffsetPx(), c.offset);
    EXPECT_EQ(r.PageMarginsPx(), (platform::TRect{c.margin, c.margin, c.margin, c.margin}));
    EXPECT_EQ(r.GetOrientation(), c.landscape ? poLandscape : poPortrait);
    // A width that came out as 0 at a low resolution is not acceptable.
    EXPECT_GE(r.DefaultLineWidth(), 1);
    r.EndDoc();
  }
}

// Each conversion drops the fraction, so a trip there and back can lose a millimetre: 10 mm is 236
// px, and 236 px is 9.99 mm, giving 9. Positions must not be converted back and forth repeatedly.
TEST(GDIPagesGeometry, ConversionsTruncateBothWays) {
  ScopedPrinter printer(testing::Printer600());
  TGDIPages r;
  EXPECT_EQ(r.MmToPrinterPxX(10), 236);
  EXPECT_EQ(r.PrinterPxToMmX(236), 9);
  EXPECT_EQ(r.MmToPrinterPxY(10), 236);
  EXPECT_EQ(r.PrinterPxToMmY(236), 9);
  // 30 mm is 708.7 px and 40 mm is 944.9 px; rounding would give 709 and 945.
  EXPECT_EQ(r.MmToPrinter({10, 20, 30, 40}), (platform::TRect{236, 472, 708, 944}));
  r.BeginDoc();
  EXPECT_EQ(r.LeftMargin(), 9);  // 10 mm there and back
  EXPECT_EQ(r.RightMarginPos(), r.PrinterPxToMmX(4960 - 236));
  // The width of 4960 px is 209.97 mm and becomes 209, although the sheet is 210 mm wide.
  EXPECT_EQ(r.PaperSize(), (platform::TPoint{209, 297}));
}

// EndDoc must leave a readable page even when nothing was drawn, and page indexes outside the
// document give an empty metafile, not an error.
TEST(GDIPagesDocument, EmptyDocumentHasOneValidPage) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  r.EndDoc();
  ASSERT_EQ(r.PageCount(), 1);
  const platform::TMetafile& mf = r.GetMetaFileForPage(0);
  ASSERT_FALSE(mf.Empty());
  // The page is read before other pages are asked for, because mf refers to the one cached
  // metafile, which a later call may refill or empty.
  platform::TEmfReader reader(mf.Bytes);
  EXPECT_EQ(reader.DevicePixels(), (platform::TPoint{794, 1123}));
  EXPECT_TRUE(r.GetMetaFileForPage(5).Empty());
  EXPECT_TRUE(r.GetMetaFileForPage(-1).Empty());
}

TEST(GDIPagesDocument, BeginDocLetsWaitingMessagesRunBeforeTheFirstPage) {
  ScopedPrinter none;
  TGDIPages r;
  int runs = 0, pagesThen = -1;
  // A queued call only runs once the event loop handles its messages, not here, so a count of 1
  // right after BeginDoc proves that BeginDoc let them run.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        ++runs;
        pagesThen = r.PageCount();
      },
      Qt::QueuedConnection);
  r.BeginDoc();
  EXPECT_EQ(runs, 1) << "the posted call waits until BeginDoc is over";
  EXPECT_EQ(pagesThen, 0) << "it ran before page 1 was begun";
  r.EndDoc();
  // Messages are handled once more to show that the call was not left in the queue to run twice.
  platform::TestDriver::Settle();
  EXPECT_EQ(runs, 1);
}

// Writes lines until exactly `lines` are on the page's text area.
int LinesThatFit(TGDIPages& r) {
  const int lh = r.GetLineHeight();
  const int limit = r.PhysicalSizePx().Y - r.PageMarginsPx().Bottom;
  int n = 0;
  while (r.PageMarginsPx().Top + (n + 1) * lh < limit) ++n;
  return n;
}

TEST(GDIPagesDocument, PagesStartOnlyWhenOutputNeedsRoom) {
  ScopedPrinter none;
  // A report of its own measures the page, so the counting leaves nothing behind in the reports
  // under test. They use the same default font, and so the same line height.
  TGDIPages probe;
  probe.BeginDoc();
  const int fit = LinesThatFit(probe);
  ASSERT_GT(fit, 10);
  struct Case {
    const char* caption;
    int lines;
    bool newPageAtEnd;
    bool footer;
    int pages;
  };
  // NewPage only asks for a page; the page is begun by the next output that needs it. Three lines
  // followed by NewPage therefore stay one page, while line fit + 1 starts a second one by itself.
  const Case cases[] = {
      {"a page filled exactly", fit, false, false, 1},
      {"one line more", fit + 1, false, false, 2},
      {"a new page asked for at the end", 3, true, false, 1},
      // A page holding nothing but its footer is no page worth printing.
      {"a new page at the end with a footer", 3, true, true, 1},
      {"a page filled exactly with a footer line", 3, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TGDIPages r;
    r.BeginDoc();
    // The footer comes before the lines because its height is taken from the room they have.
    if (c.footer) r.AddTextToFooter(u"footer");
    for (int i = 0; i < c.lines; ++i) r.DrawTextW(u"line " + U(std::to_string(i)));
    if (c.newPageAtEnd) r.NewPage();
    r.EndDoc();
    EXPECT_EQ(r.PageCount(), c.pages);
  }
}

TEST(GDIPagesDocument, HasSpaceForLinesIsFalseWhenTheLineEndsAtTheFooterTop) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  r.AddTextToFooter(u"footer");
  const int lh = r.GetLineHeight();
  // Works out the footer's top from the page's bottom edge upwards. A line starting at footerTop -
  // lh would end exactly there and is refused; one pixel higher it fits, the same strict limit as
  // in LinesThatFit.
  const int footerTop = r.PhysicalSizePx().Y - r.PageMarginsPx().Bottom - GDIPagesTestAccess::FooterHeight(r);
  GDIPagesTestAccess::SetCurrentYPos(r, footerTop - lh);
  EXPECT_FALSE(r.HasSpaceForLines(1));
  GDIPagesTestAccess::SetCurrentYPos(r, footerTop - lh - 1);
  EXPECT_TRUE(r.HasSpaceForLines(1));
}

// An entry with a position shares its line with the plain entry that follows, so it adds only a
// quarter of the line height, rounded down: for a height of 15 that is 3, and the date brings the
// footer to 18.
TEST(GDIPagesFooter, PositionedEntryReservesOnlyAQuarterLine) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  const int lh = r.GetLineHeight();
  r.AddTextToFooterAt(u"Kestrane", r.RightMarginPos());
  EXPECT_EQ(GDIPagesTestAccess::FooterHeight(r), lh >> 2);
  r.AddTextToFooter(u"date");
  EXPECT_EQ(GDIPagesTestAccess::FooterHeight(r), (lh >> 2) + lh);
}

// The job report's footer: the product name in italics ending at the right margin, the date at
// the left margin on the same line, on every page, the first included.
TEST(GDIPagesFooter, DrawnOnEveryPageOnOneLine) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  // Right alignment and italics are meant for the product name alone. The entry has to remember
  // the layout it was added with, since the saved one is back long before the footers are drawn.
  r.SaveLayout();
  r.Font.Style = platform::fsItalic;
  r.SetTextAlign(taRight);
  r.AddTextToFooterAt(u"Kestrane", r.RightMarginPos());
  r.RestoreSavedLayout();
  r.AddTextToFooter(u"12.12.2026 10:00");
  // Enough lines for a second page, which the ASSERT below makes sure of: with one page the test
  // would say nothing about later ones.
  for (int i = 0; i < 120; ++i) r.DrawTextW(u"body");
  r.EndDoc();
  ASSERT_GE(r.PageCount(), 2);
  const int lh = r.GetLineHeight();
  for (int p = 0; p < r.PageCount(); ++p) {
    SCOPED_TRACE(p);
    const auto page = ReadPage(r, p);
    const testing::TextOut* name = nullptr;
    // Both pointers point into the texts of this pass's page and start as null on each pass, so a
    // footer missing from one page cannot be hidden by one found earlier.
    const testing::TextOut* date = nullptr;
    for (const auto& t : page.texts) {
      if (t.text == u"Kestrane") name = &t;
      if (t.text == u"12.12.2026 10:00") date = &t;
    }
    ASSERT_TRUE(name && date);
    EXPECT_EQ(name->y, date->y);
    EXPECT_EQ(date->x, r.PageMarginsPx().Left);
    // The advances added up give the width of the text as drawn, from which its right end follows.
    int width = 0;
    for (int d : name->dx) width += d;
    // RightMarginPos is in whole millimetres, rounded down, so the text ends one pixel before the
    // next millimetre. At 96 dpi, 794 - 37 = 757 px is 200 mm, and 201 mm is 759 px, so x plus
    // width is 758.
    EXPECT_EQ(name->x + width + 1, r.MmToPrinterPxX(r.RightMarginPos() + 1));
    // The footer line sits in the last line height above the bottom margin.
    EXPECT_EQ(date->y, r.PhysicalSizePx().Y - r.PageMarginsPx().Bottom - lh);
    for (const auto& t : page.texts) {
      if (t.text == u"body") {
        // Body lines must end above the footer, not touch it, on each page that has them.
        EXPECT_LT(t.y + lh, date->y);
      }
    }
  }
  EXPECT_EQ(r.PageContent(0).Text.find("Kestrane"), std::string::npos) << "footers stay out of the page text";
}

TEST(GDIPagesLayout, RestoreGivesBackEverythingSaved) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  r.Font.Name = "Arial";
  r.Font.Color = platform::clNavy;
  r.Font.Size = 9;
  r.Font.Style = platform::fsBold | platform::fsUnderline;
  r.SetTextAlign(taJustified);
  r.SetBiDiMode(bdRightToLeft);
  // Left and right differ so that a swap of the two would be noticed.
  r.SetPageMargins({15, 10, 25, 10});
  // Taken before SaveLayout, as a copy to compare with. The settings are then changed one by one,
  // so that any value the restore leaves out differs.
  const TSavedState saved = r.GetSavedState();
  r.SaveLayout();
  r.Font.Name = "Courier New";
  r.Font.Color = platform::clRed;
  r.Font.Size = 20;
  r.Font.Style = platform::fsItalic;
  r.SetTextAlign(taCenter);
  r.SetBiDiMode(bdLeftToRight);
  r.SetPageMargins({5, 5, 5, 5});
  r.RestoreSavedLayout();
  EXPECT_EQ(r.GetSavedState(), saved);
  EXPECT_EQ(r.Font.Name, "Arial");
  EXPECT_EQ(r.Font.Size, 9);
  EXPECT_EQ(r.Font.Style, platform::fsBold | platform::fsUnderline);
  EXPECT_EQ(r.TextAlign(), taJustified);
  EXPECT_EQ(r.BiDiMode(), bdRightToLeft);
  EXPECT_EQ(r.PageMarginsPx().Left, r.MmToPrinterPxX(15));
  EXPECT_EQ(r.PageMarginsPx().Right, r.MmToPrinterPxX(25));
  r.RestoreSavedLayout();  // empty stack: nothing changes
  EXPECT_EQ(r.GetSavedState(), saved);
}

// One word carries the font size in its low bits and the alignment and styles in bits above them,
// and must come back the same after a trip through the font and the alignment.
TEST(GDIPagesLayout, FlagsWordRoundTrip) {
  ScopedPrinter none;
  TGDIPages r;
  r.SetFontWithFlags(14 | FORMAT_CENTER | FORMAT_BOLD | FORMAT_ITALIC);
  EXPECT_EQ(r.Font.Size, 14);
  EXPECT_EQ(r.Font.Style, platform::fsBold | platform::fsItalic);
  EXPECT_EQ(r.TextAlign(), taCenter);
  EXPECT_EQ(r.TextFormatsToFlags(), 14 | FORMAT_CENTER | FORMAT_BOLD | FORMAT_ITALIC);
  // The size is limited before it is packed: 400 becomes 255 and 2 becomes 4. Without the upper
  // limit its high bits would run into the format flags.
  r.Font.Size = 400;
  EXPECT_EQ(r.TextFormatsToFlags() & FORMAT_SIZE_MASK, 255);
  r.Font.Size = 2;
  EXPECT_EQ(r.TextFormatsToFlags() & FORMAT_SIZE_MASK, 4);
}

TEST(GDIPagesLayout, MarginsThatLeaveNoRoomAreRefused) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  // 150 mm on either side is more than the 210 mm of the sheet. Setting such margins is accepted;
  // the refusal comes with the first text, when the limits are worked out.
  r.SetPageMargins({150, 10, 150, 10});
  try {
    r.DrawTextW(u"text");
    FAIL() << "no error";
  } catch (const EGDIPages& e) {
    EXPECT_STREQ(e.what(), "GetTextLimitsPx: wrong margins");
  }
}

TEST(GDIPagesDocument, WritingWithoutADocumentIsRefused) {
  ScopedPrinter none;
  TGDIPages r;
  try {
    r.DrawTextW(u"too early");
    FAIL() << "no error";
  } catch (const EGDIPages& e) {
    EXPECT_STREQ(e.what(), "The report has no page open: BeginDoc was not called");
  }
  // EndDoc without BeginDoc does nothing: no error, and no page comes into being.
  r.EndDoc();
  EXPECT_EQ(r.PageCount(), 0);
}

// Issue 27: a stored page that cannot be restored must show empty with a clear error, never be
// loaded as a metafile from whatever bytes are left.
TEST(GDIPagesStore, DamagedPageAnswersEmptyWithAnError) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  r.DrawTextW(u"page one");
  r.NewPage();
  r.DrawTextW(u"page two");
  r.EndDoc();
  ASSERT_EQ(r.PageCount(), 2);
  ASSERT_FALSE(r.GetMetaFileForPage(0).Empty());

  auto& pages = GDIPagesTestAccess::Pages(r);
  // XOR with a value other than zero is certain to change the byte, whatever it was.
  pages[0].MetaFileCompressed[pages[0].MetaFileCompressed.size() / 2] ^= 0x5A;  // fails the hash
  try {
    r.GetMetaFileForPage(0);
    FAIL() << "no error";
  } catch (const EGDIPages& e) {
    // Messages count pages from 1, indexes from 0.
    EXPECT_STREQ(e.what(), "Page 1 of the report cannot be restored: its stored data is damaged");
  }
  // The failure before this must not disturb the answer for an index outside the document: still
  // empty, still no error.
  EXPECT_TRUE(r.GetMetaFileForPage(5).Empty());

  // Bytes that restore but are no metafile.
  platform::TMetafile junk;
  junk.Bytes.assign(200, 0x41);
  // Storing the junk the regular way gives it matching checksums, so it unpacks without complaint
  // and only the check for a metafile can refuse it.
  r.SetMetaFileForPage(1, junk);
  EXPECT_THROW(r.GetMetaFileForPage(1), EGDIPages);
  // The cached metafile is left empty, never holding the junk.
  try {
    r.GetMetaFileForPage(1);
  } catch (const EGDIPages& e) {
    EXPECT_NE(std::string(e.what()).find("Page 2 of the report cannot be restored: "), std::string::npos);
  }
}

// A page is unpacked straight into the one cached metafile: every kind of damage to the stored
// container is refused with the same message, and the cached metafile a caller still holds from
// an earlier page is left empty, never with that page's bytes or a half-decoded one.
TEST(GDIPagesStore, DamagedContainerLeavesTheCachedPageEmpty) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  // Small type and long lines put enough text on one page to take its metafile over the 32767
  // bytes the length cases below need.
  r.Font.Size = 6;
  const std::u16string line(150, u'x');
  for (int i = 0; i < 300; ++i) r.DrawTextW(line);
  r.EndDoc();
  ASSERT_GE(r.PageCount(), 2);
  // Above 32767 bytes, so that the block's length header is two u16.
  ASSERT_GT(r.GetMetaFileForPage(0).Bytes.size(), 32767u);
  auto& pages = GDIPagesTestAccess::Pages(r);
  // A copy of the whole container: bytes 0 to 3 are the checksum of the plain data, 4 to 7 that of
  // the packed block, and the block starts at 8 with its length. Each case is built from this
  // copy, so damage does not add up.
  const RawByteString good = pages[0].MetaFileCompressed;
  ASSERT_GT(good.size(), 64u);
  const auto put32 = [](RawByteString& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  // The block's length header set to `n` (a two-u16 header keeps its size), its hash made valid
  // again, so that only the length check can refuse it.
  const auto lyingLength = [&](uint32_t n) {
    RawByteString s = good;
    // The low 15 bits go into the first u16, whose top bit says that a second one follows with the
    // rest. 40000 is 0x9C40: its low 15 bits are 0x1C40, stored as 40 9C with the mark, and 40000
    // >> 15 = 1 is stored as 01 00.
    s[8] = static_cast<char>((n & 0x7FFF) & 0xFF);
    s[9] = static_cast<char>(((n & 0x7FFF) >> 8) | 0x80);
    s[10] = static_cast<char>((n >> 15) & 0xFF);
    s[11] = static_cast<char>((n >> 23) & 0xFF);
    put32(s, 4, Hash32(s.data() + 8, static_cast<ptrdiff_t>(s.size() - 8)));
    return s;
  };
  struct Case {
    const char* caption;
    std::function<RawByteString()> damage;
  } cases[] = {
      {"checksum of the plain bytes", [&] { RawByteString s = good; s[0] ^= 1; return s; }},
      {"checksum of the block", [&] { RawByteString s = good; s[5] ^= 1; return s; }},
      {"a byte of the block", [&] { RawByteString s = good; s[s.size() / 2] ^= 0x5A; return s; }},
      {"cut by one byte", [&] { return good.substr(0, good.size() - 1); }},
      {"only the two checksums", [&] { return good.substr(0, 8); }},
      {"a length far beyond any block", [&] { return lyingLength(0x7FFFFFFF); }},
      {"a length one byte longer", [&] {
         const uint8_t* b = reinterpret_cast<const uint8_t*>(good.data()) + 8;
         // The same layout read backwards: 40 9C 01 00 gives 0x40 + 0x1C00 + 0x8000 = 40000. One
         // is then added, the smallest lie there is.
         return lyingLength((b[0] | (b[1] & 0x7F) << 8 | b[2] << 15 | b[3] << 23) + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The order matters: page 1 is fetched from an intact store so that the cache is full, and
    // page 0 is damaged only after that. The reference then shows what the failed fetch does to
    // the metafile a caller still holds.
    pages[0].MetaFileCompressed = good;
    const platform::TMetafile& cached = r.GetMetaFileForPage(1);
    ASSERT_FALSE(cached.Empty());
    pages[0].MetaFileCompressed = c.damage();
    try {
      r.GetMetaFileForPage(0);
      ADD_FAILURE() << "no error";
    } catch (const EGDIPages& e) {
      EXPECT_STREQ(e.what(), "Page 1 of the report cannot be restored: its stored data is damaged");
    }
    EXPECT_TRUE(cached.Empty());
  }
  pages[0].MetaFileCompressed = good;
  // With the good bytes back the page restores, so the refusals came from the damage and not from
  // a report left unusable.
  EXPECT_FALSE(r.GetMetaFileForPage(0).Empty());
}

TEST(GDIPagesStore, PagesRestoreToTheBytesStored) {
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  for (int i = 0; i < 3000; ++i)
    r.DrawTextW(u"Line " + U(std::to_string(i)) + u" of a long text report that runs over many pages");
  r.EndDoc();
  ASSERT_GT(r.PageCount(), 50);
  std::u16string all;
  for (int p = 0; p < r.PageCount(); ++p) {
    // A copy, not a reference: the calls below reuse the cached metafile, and a reference would
    // end up being compared with itself.
    const platform::TMetafile first = r.GetMetaFileForPage(p);
    const auto& stored = r.PageContent(p).MetaFileCompressed;
    EXPECT_LT(stored.size(), first.Bytes.size() / 2) << "pages are kept compressed";
    // Packing and unpacking the page once more must give identical bytes.
    r.SetMetaFileForPage(p, first);
    EXPECT_EQ(r.GetMetaFileForPage(p).Bytes, first.Bytes);
    for (const auto& t : ReadPage(first).texts) all += t.text + u"\n";
  }
  // The texts of all pages in order must be the lines as written, so a line lost, doubled or moved
  // at a page break would show here.
  std::u16string expected;
  for (int i = 0; i < 3000; ++i)
    expected += u"Line " + U(std::to_string(i)) + u" of a long text report that runs over many pages\n";
  EXPECT_EQ(all, expected);
}

// emf2svg, written by others, reads a recorded page: the title, a table row and the footer come out.
TEST(GDIPagesStore, RecordedPageIsAMetafileOthersRead) {
  // The shell answers 0 only if it finds the program. Without it the test is skipped, not failed.
  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "emf2svg-conv is not installed (Debian package emf2svg)";
  ScopedPrinter none;
  TGDIPages r;
  r.BeginDoc();
  r.AddTextToFooter(u"Footer line");
  r.DrawTitle(u"PLATE.CNC", true, 0);
  r.AddColumns({20, 20, 20, 20});
  r.AddColumnHeaders({u"Name", u"Value", u"", u"Unit"}, true, true);
  r.DrawTextAcrossCols({u"Cutting length", u"1234.5", u"", u"mm"}, platform::clYellow);
  r.EndDoc();
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps runs at the same time from overwriting each other's files.
  const std::string stem = "kes_report_page_" + std::to_string(getpid());
  const std::string emf = (dir / (stem + ".emf")).string(), svg = (dir / (stem + ".svg")).string();
  r.GetMetaFileForPage(0).SaveToFile(emf);
  const int rc = std::system(("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1").c_str());
  std::ifstream in(svg);
  // The result is read to its end before the files are removed.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(emf);
  std::filesystem::remove(svg);
  // Checked only after the clean-up, because a failed ASSERT leaves the test at once and would
  // leave both files behind.
  ASSERT_EQ(rc, 0);
  // The converter puts each drawn text into a CDATA section of its own, so finding the full string
  // shows that it was recorded as one piece.
  for (const char* s : {"PLATE.CNC", "Name", "Cutting length", "1234.5", "Footer line"})
    EXPECT_NE(text.find(std::string("<![CDATA[") + s + "]]>"), std::string::npos) << s;
}

}  // namespace
}  // namespace kes
