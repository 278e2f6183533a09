// Report engine: text lines, wrapping, tab stops, titles, rules, pictures and references.
#include <gtest/gtest.h>

#include <climits>

#include "GdiPagesTestSupport.h"

namespace kes {
namespace {

using testing::A;
using testing::ReadPage;
using testing::ScopedPrinter;
using testing::U;

// Draws text, titles, rules, pictures and references into a TGDIPages report and checks the
// records and plain text that come out. Most tests use the GDIPagesText fixture, which opens a
// document with no printer installed; they draw, then call Finish, which closes the document and
// returns one page as lists of records. Expected positions are computed from the report's own
// margins, line height and millimetre conversions, so they don't depend on a fixed resolution. A
// text's width is the sum of its character advances, which is also how justified and continued
// text is measured.
int Width(const testing::TextOut& t) {
  int w = 0;
  for (int d : t.dx) w += d;
  return w;
}

class GDIPagesText : public ::testing::Test {
 protected:
  ScopedPrinter none_;
  TGDIPages r_;
  void SetUp() override { r_.BeginDoc(); }
  // Ends the document before reading, so all drawing comes first. The page index starts at 0. The
  // report stays available for questions about its other pages and its plain text.
  testing::PageRecords Finish(int page = 0) {
    r_.EndDoc();
    return ReadPage(r_, page);
  }
};

TEST_F(GDIPagesText, PageNumberTokenInAnyCaseFirstOnly) {
  // Two page breaks put the text on the third page: the token shows 3 while Finish takes index 2.
  r_.NewPage();
  r_.NewPage();
  const std::u16string lines[] = {u"<<pagenumber>>", u"Page <<PageNumber>>", u"<<PAGENUMBER>> and <<pagenumber>>"};
  for (const auto& s : lines) r_.DrawTextW(s);
  const auto page = Finish(2);
  ASSERT_EQ(page.texts.size(), 3u);
  EXPECT_EQ(page.texts[0].text, u"3");
  EXPECT_EQ(page.texts[1].text, u"Page 3");
  EXPECT_EQ(page.texts[2].text, u"3 and <<pagenumber>>");
}

TEST_F(GDIPagesText, ParagraphBreaksAtSpacesAndCutsALongWord) {
  // Printable width: no line may be wider, whichever way it was broken.
  const int width = r_.PhysicalSizePx().X - r_.PageMarginsPx().Left - r_.PageMarginsPx().Right;
  std::u16string para;
  for (int i = 0; i < 60; ++i) para += u"word" + U(std::to_string(i)) + u" ";
  const std::u16string longWord(400, u'x');
  r_.DrawTextW(para);
  r_.DrawTextW(longWord);
  const auto page = Finish();
  std::u16string words, xs;
  int lastY = -1;
  for (const auto& t : page.texts) {
    EXPECT_LE(Width(t), width);
    EXPECT_GT(t.y, lastY);
    lastY = t.y;
    EXPECT_EQ(t.x, r_.PageMarginsPx().Left);
    // No word of the paragraph starts with x, so the first character tells which of the two inputs
    // a line came from.
    if (t.text[0] == u'x')
      xs += t.text;
    else
      words += t.text + u" ";
  }
  // The loop puts one space back after each line. The paragraph itself ends in a space, so the
  // rebuilt text matches it to the last character.
  EXPECT_EQ(words, para) << "every line breaks at a space and the spaces are dropped";
  // The long word has no space to break at. Its pieces are joined without a separator and must
  // give all 400 characters again.
  EXPECT_EQ(xs, longWord);
  EXPECT_GE(page.texts.size(), 4u);
}

TEST(GDIPagesIndent, HangingIndentMovesLaterLinesAndANegativeOneTheFirst) {
  ScopedPrinter none;
  std::u16string para;
  for (int i = 0; i < 50; ++i) para += u"indented words ";
  for (int indent : {10, -10}) {
    SCOPED_TRACE(indent);
    // A new report for each sign, so that the first indent can't influence the second run.
    TGDIPages r;
    r.BeginDoc();
    r.SetHangIndent(indent);
    r.DrawTextW(para);
    r.EndDoc();
    const auto page = ReadPage(r, 0);
    ASSERT_GE(page.texts.size(), 3u);
    const int left = r.PageMarginsPx().Left, shift = r.MmToPrinterPxX(10);
    // With 10 the first line stays at the margin and the later ones move 10 mm to the right; with
    // -10 the first line moves and the later ones stay.
    EXPECT_EQ(page.texts[0].x, indent > 0 ? left : left + shift);
    for (std::size_t i = 1; i < page.texts.size(); ++i) EXPECT_EQ(page.texts[i].x, indent > 0 ? left + shift : left);
  }
}

TEST_F(GDIPagesText, TrailingSpacesGoAndAnEmptyLineAdvances) {
  const int lh = r_.GetLineHeight();
  r_.DrawTextW(u"text   ");
  // An empty string writes no text record but still takes a line, hence two texts that lie two
  // line heights apart.
  r_.DrawTextW(u"");
  r_.DrawTextW(u"after");
  const auto page = Finish();
  ASSERT_EQ(page.texts.size(), 2u);
  EXPECT_EQ(page.texts[0].text, u"text");
  EXPECT_EQ(page.texts[1].y - page.texts[0].y, 2 * lh);
  // The plain text differs from the page in both respects: it keeps the trailing spaces and has no
  // line for the empty string.
  EXPECT_EQ(r_.PageContent(0).Text, "text   \r\nafter\r\n");
}

TEST_F(GDIPagesText, ContinuingTextAndAlignedTextThatEndsTheLine) {
  // The false argument leaves the line open, so the next text continues at the same height,
  // directly after the advances of this one.
  r_.DrawTextW(u"first", false);
  r_.DrawTextW(u"second");
  r_.SetTextAlign(taRight);
  // Here false has no effect: after right-aligned text the next text starts a new line anyway.
  r_.DrawTextW(u"right", false);
  r_.SetTextAlign(taLeft);
  r_.DrawTextW(u"next");
  const auto page = Finish();
  ASSERT_EQ(page.texts.size(), 4u);
  EXPECT_EQ(page.texts[1].y, page.texts[0].y);
  EXPECT_EQ(page.texts[1].x, page.texts[0].x + Width(page.texts[0]));
  // Right-aligned text ends one pixel before the right limit.
  EXPECT_EQ(page.texts[2].x + Width(page.texts[2]) + 1, r_.PhysicalSizePx().X - r_.PageMarginsPx().Right);
  EXPECT_GT(page.texts[3].y, page.texts[2].y) << "right-aligned text always ends its line";
  EXPECT_EQ(page.texts[3].x, r_.PageMarginsPx().Left);
}

TEST_F(GDIPagesText, CentredText) {
  r_.SetTextAlign(taCenter);
  r_.DrawTextW(u"middle");
  const auto page = Finish();
  ASSERT_EQ(page.texts.size(), 1u);
  const int left = r_.PageMarginsPx().Left, right = r_.PhysicalSizePx().X - r_.PageMarginsPx().Right;
  EXPECT_EQ(page.texts[0].x, left + (right - left - Width(page.texts[0])) / 2);
}

TEST_F(GDIPagesText, JustifiedLinesFillTheWidthThroughTheAdvances) {
  const int left = r_.PageMarginsPx().Left, right = r_.PhysicalSizePx().X - r_.PageMarginsPx().Right;
  r_.SetTextAlign(taJustified);
  std::u16string para;
  for (int i = 0; i < 40; ++i) para += u"justified text ";
  r_.DrawTextW(para);
  const auto page = Finish();
  ASSERT_GE(page.texts.size(), 2u);
  // The spare width is spread over the character advances, so their sum reaches the limit exactly.
  // Writing the condition as i + 1 < size leaves out the last line without subtracting from an
  // unsigned size.
  for (std::size_t i = 0; i + 1 < page.texts.size(); ++i) EXPECT_EQ(page.texts[i].x + Width(page.texts[i]), right);
  EXPECT_LT(page.texts.back().x + Width(page.texts.back()), right) << "the last line stays left-aligned";
  EXPECT_EQ(page.texts.back().x, left);
}

TEST_F(GDIPagesText, TabsJumpToStopsAndCarryWhenNoStopIsLeft) {
  const int right = r_.PhysicalSizePx().X - r_.PageMarginsPx().Right;
  r_.SetTabStops({30, 60});
  r_.DrawTextW(u"a\tb\tc");
  // Every 199 mm: the first stop lies within 5 px of the right limit, so the TAB does not jump.
  r_.SetTabStops({199});
  // These two checks secure the premise of the case: the stop lies inside the line, but within
  // MIN_CHAR_WIDTH_PX of its end, too near for text to follow.
  ASSERT_GE(r_.TabStopPx(0), right - MIN_CHAR_WIDTH_PX);
  ASSERT_LT(r_.TabStopPx(0), right);
  r_.DrawTextW(u"y\tcarried");
  const auto page = Finish();
  ASSERT_EQ(page.texts.size(), 5u);
  // A TAB that jumps leaves a space at the end of the piece before it; the one that carries to the
  // next line, after y, leaves none.
  EXPECT_EQ(page.texts[0].text, u"a ");
  // Stops are positions in page coordinates, not distances from the left margin.
  EXPECT_EQ(page.texts[1].x, r_.MmToPrinterPxX(30));
  EXPECT_EQ(page.texts[2].text, u"c");
  EXPECT_EQ(page.texts[2].x, r_.MmToPrinterPxX(60));
  EXPECT_EQ(page.texts[3].text, u"y");
  EXPECT_EQ(page.texts[4].text, u"carried");
  EXPECT_EQ(page.texts[4].x, r_.PageMarginsPx().Left);
  EXPECT_EQ(page.texts[4].y, page.texts[3].y + r_.GetLineHeight());
}

TEST_F(GDIPagesText, TabStopErrorsKeepTheStopsBeforeTheFailingOne) {
  struct Case {
    const char* caption;
    std::vector<int> tabs;
    const char* message;
    std::vector<int> stopsMm;
  };
  // In the first case the very first stop fails and nothing is kept. In the second, 20 after 30
  // fails and the two stops before it remain in force.
  const Case cases[] = {
      {"first not above 0", {0, 10}, "Tabs stops must be greater than 0.", {}},
      {"not ascending", {10, 30, 20}, "Tabs stops must be in ascending order", {10, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    try {
      r_.SetTabStops(c.tabs);
      FAIL() << "no error";
    } catch (const EGDIPages& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // All slots are compared, so stops left from an earlier call, or the failing value itself,
    // would be noticed: unused slots have to be 0.
    for (int i = 0; i < MAXTABS; ++i)
      EXPECT_EQ(r_.TabStopPx(i), i < static_cast<int>(c.stopsMm.size()) ? r_.MmToPrinterPxX(c.stopsMm[i]) : 0);
  }
  // A single stop is repeated at its own distance until the table is full: slot 19 is the
  // twentieth stop, 20 * 15 = 300 mm.
  r_.SetTabStops({15});
  EXPECT_EQ(r_.TabCount(), MAXTABS);
  EXPECT_EQ(r_.TabStopPx(19), r_.MmToPrinterPxX(300));
  // Zeros after valid stops end the list; they don't raise the error that a leading zero does.
  r_.SetTabStops({10, 20, 0, 0});
  EXPECT_EQ(r_.TabCount(), 2);
}

TEST_F(GDIPagesText, TitleAdvancesALinePlusFifteenThirtySecondsAndMakesAnOutlineEntry) {
  const int before = r_.CurrentYPosPx();
  r_.Font.Size = 10;
  // The arguments after the text ask for a rule under the title and give outline level 0.
  r_.DrawTitle(u"JOB.CNC", true, 0);
  const int after = r_.CurrentYPosPx();
  EXPECT_EQ(r_.Font.Size, 10) << "the layout is restored";
  EXPECT_EQ(r_.Font.Style, platform::TFontStyles::None);
  // Rebuilds the title's font to measure its line height. That has to wait until the restored size
  // and style have been checked above.
  r_.Font.Size = 12;
  r_.Font.Style = platform::fsBold;
  const int lh = r_.GetLineHeight();  // the title's font: 10 x 12 / 10 = 12 points, bold
  r_.Font.Style = platform::TFontStyles::None;
  // Multiplication binds tighter than the shift, so this is lh * 15 / 32 rounded down. A line
  // height of 20 would give 20 + 9 = 29 px.
  EXPECT_EQ(after - before, lh + (lh * 15 >> 5));
  ASSERT_EQ(r_.Outline().Count(), 1);
  EXPECT_EQ(r_.Outline()[0].Name, "JOB.CNC");
  EXPECT_EQ(r_.Outline()[0].Ref.Page, 1);
  // Top holds the height at which the title began, taken before drawing; Bottom holds the outline
  // level, here 0. Pages in references count from 1.
  EXPECT_EQ(r_.Outline()[0].Ref.Rect, (platform::TRect{0, before, 0, 0}));
  const auto page = Finish();
  ASSERT_EQ(page.texts.size(), 1u);
  ASSERT_FALSE(page.fonts.empty());
  EXPECT_EQ(page.fonts.back().Weight, 700);
  // The explicit length of 9 is needed because the comment begins with two zero bytes, one for the
  // kind and one for the level, where a plain C string would end.
  EXPECT_EQ(page.comments, (std::vector<std::string>{std::string("\0\0JOB.CNC", 9)}));
  ASSERT_EQ(page.lines.size(), 1u);
  EXPECT_EQ(page.lines[0].x1, r_.PageMarginsPx().Left);
  EXPECT_EQ(page.lines[0].x2, r_.PhysicalSizePx().X - r_.PageMarginsPx().Right);
  EXPECT_EQ(r_.PageContent(0).Text, "JOB.CNC\r\n");
}

// Issue 27: rules must be visible at every resolution; at 96 dpi a quarter millimetre is 0 px,
// and a pen of width 0 vanishes from a PDF.
TEST(GDIPagesRules, PenIsNeverThinnerThanOnePixel) {
  struct Case {
    const char* caption;
    bool printer;
    int fontSize;
  };
  const Case cases[] = {{"96 dpi, 8 points", false, 8}, {"96 dpi, 4 points", false, 4}, {"600 dpi, 12 points", true, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The optional lets each case choose a constructor at run time and build the printer in place.
    // A copied temporary would reset the provider in its destructor. Declared ahead of the report,
    // it also outlives it.
    std::optional<ScopedPrinter> printer;
    if (c.printer)
      printer.emplace(testing::Printer600());
    else
      printer.emplace();
    TGDIPages r;
    r.BeginDoc();
    r.Font.Size = c.fontSize;
    r.DrawLine(false);
    r.DrawLine(true);
    r.EndDoc();
    const auto page = ReadPage(r, 0);
    // One record for the single rule and two for the double one, in drawing order; the comparison
    // of heights below relies on that.
    ASSERT_EQ(page.lines.size(), 3u);
    for (const auto& l : page.lines) EXPECT_GE(l.penWidth, 1);
    if (c.printer) {
      // A quarter millimetre at 600 dpi is 5.9 px, cut to 5. Scaled by 12 / 8 it is 7.5, which
      // rounds to 8.
      EXPECT_EQ(page.lines[0].penWidth, 8);  // MulDiv(5 px, 12, 8) rounded: 0.34 mm
    }
    EXPECT_LT(page.lines[1].y1, page.lines[2].y1) << "a double rule is two lines";
  }
}

TEST_F(GDIPagesText, PicturesKeepTheirAspectAndMoveToANewPageWhenTheyDoNotFit) {
  // Twice as wide as high, so a width of 100 mm has to give a height of 50 mm.
  platform::TBitmap bmp(200, 100);
  bmp.Canvas->Brush.Color = platform::clRed;
  bmp.Canvas->FillRect({0, 0, 200, 100});
  const int y0 = r_.CurrentYPosPx();
  r_.DrawBMP(&bmp, 1, 100);
  r_.DrawBMP(&bmp, INT_MAX, 100, u"legend");
  // An empty bitmap and a null pointer are both accepted and leave no picture record.
  platform::TBitmap empty;
  r_.DrawBMP(&empty, 1, 100);
  // The cast gives the null pointer a bitmap type, which a bare nullptr lacks.
  r_.DrawBMP(static_cast<const platform::TBitmap*>(nullptr), 1, 100);
  platform::TBitmap square(50, 50);
  r_.DrawBMP(&square, 1, 180);  // 180 mm high: no room left
  const auto first = Finish();
  ASSERT_EQ(first.pictures.size(), 2u);
  const auto& p = first.pictures[0];
  EXPECT_EQ(p.width, 200);
  EXPECT_EQ(p.height, 100);
  EXPECT_EQ(p.dest.Left, r_.MmToPrinterPxX(1 + r_.LeftMargin()));
  EXPECT_EQ(p.dest.Right, r_.MmToPrinterPxX(101 + r_.LeftMargin()));
  // The height goes from pixels to millimetres and back, with rounding, so the expectation takes
  // the same route instead of using y0 itself.
  EXPECT_EQ(p.dest.Top, r_.MmToPrinterPxY(r_.PrinterPxToMmY(y0)));
  EXPECT_EQ(p.dest.Bottom, r_.MmToPrinterPxY(r_.PrinterPxToMmY(y0) + 50));
  const auto& c = first.pictures[1];
  const int mid = (c.dest.Left + c.dest.Right) / 2;
  // The tolerance of 4 px absorbs the rounding of millimetre positions and the halving.
  EXPECT_NEAR(mid, r_.PhysicalSizePx().X / 2, 4) << "MaxInt centres the picture";
  ASSERT_EQ(first.texts.size(), 1u);
  EXPECT_EQ(first.texts[0].text, u"legend");
  EXPECT_GE(first.texts[0].y, c.dest.Bottom);
  ASSERT_EQ(r_.PageCount(), 2);
  const auto second = ReadPage(r_, 1);
  ASSERT_EQ(second.pictures.size(), 1u);
  EXPECT_EQ(second.pictures[0].width, 50);
}

// A picture of 100 x 50 px: blue, a red line across its middle, and a text.
platform::TMetafile BluePictureWithRedLine() {
  platform::TMetafileCanvas c(100, 50);
  c.FillRect({0, 0, 100, 50}, platform::clBlue);
  // Four pixels wide and centred on y = 25, half the picture's height; the pixel test looks for it
  // at that place.
  c.SelectObject(c.CreatePen(platform::PS_SOLID, 4, platform::clRed));
  c.MoveTo(0, 25);
  c.LineTo(100, 25);
  c.SelectObject(c.CreateFont(platform::TLogFont{-12, 0, 0, 0, 400, false, false, false, 0, "Arial"}));
  // Placed near the upper left corner, clear of the column at three quarters of the width that is
  // sampled later.
  c.ExtTextOut(10, 5, 0, nullptr, u"inside");
  return c.Finish();
}

TEST_F(GDIPagesText, MetafilePicturesStayVectorsInsideTheirRectangle) {
  const platform::TMetafile mf = BluePictureWithRedLine();
  r_.DrawGraphic(&mf, 0, 50);
  r_.DrawTextW(u"after the picture");
  const auto page = Finish();
  EXPECT_TRUE(page.pictures.empty()) << "no bitmap of the picture";
  // The picture's line and text turn up as records of the page itself, the text before the one
  // drawn after the picture.
  ASSERT_EQ(page.lines.size(), 1u);
  ASSERT_EQ(page.texts.size(), 2u);
  EXPECT_EQ(page.texts[0].text, u"inside");

  // Played, the picture fills its rectangle and nothing outside it.
  const int left = r_.MmToPrinterPxX(r_.LeftMargin());
  const int right = r_.MmToPrinterPxX(r_.LeftMargin() + 50);
  const int width = right - left;
  const platform::TMetafile& pageMf = r_.GetMetaFileForPage(0);
  // A quarter of the page size in both directions keeps the bitmap small; one of its pixels stands
  // for 4 x 4 page pixels.
  platform::TBitmap bitmap(r_.PhysicalSizePx().X / 4, r_.PhysicalSizePx().Y / 4);
  bitmap.Canvas->Brush.Color = platform::clWhite;
  bitmap.Canvas->FillRect({0, 0, bitmap.Width(), bitmap.Height()});
  platform::PlayMetafile(pageMf, bitmap, {0, 0, bitmap.Width(), bitmap.Height()}, {false});
  const auto pixels = platform::BitmapPixels(bitmap);
  // Takes page coordinates and scales them down; the pixels lie row by row. A pixel value has red
  // in its high byte, so blue reads 0x0000FF.
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y / 4 * bitmap.Width() + x / 4)]; };
  // Find the picture's top: the first blue pixel down the middle of the rectangle.
  int y0 = -1;
  // Steps of 4 visit each bitmap row once, and the loop stops at the first hit. If none is found
  // y0 stays -1 and the assertion below ends the test.
  for (int y = 0; y < r_.PhysicalSizePx().Y && y0 < 0; y += 4)
    if (at(left + width / 4, y) == 0x0000FF) y0 = y;
  ASSERT_GE(y0, 0) << "the blue picture is drawn";
  // Away from the picture's text, at three quarters of its width.
  const int x = left + 3 * width / 4;
  // The picture is 100 x 50, so its height on the page is half its width.
  const int height = width / 2;
  EXPECT_EQ(at(x, y0 + height / 4), 0x0000FFu);
  bool red = false;
  // Looks at five bitmap rows around the middle, since scaling and rounding can shift the line a
  // little.
  for (int y = y0 + height / 2 - 8; y <= y0 + height / 2 + 8; y += 4) red = red || at(x, y) == 0xFF0000u;
  EXPECT_TRUE(red) << "the line across the middle";
  // Eight page pixels are two bitmap pixels, far enough from the edge for rounding not to matter.
  EXPECT_EQ(at(left - 8, y0 + height / 4), 0xFFFFFFu) << "nothing left of the rectangle";
  EXPECT_EQ(at(right + 8, y0 + height / 4), 0xFFFFFFu) << "nothing right of the rectangle";
  EXPECT_EQ(at(x, y0 + height + 8), 0xFFFFFFu) << "nothing below the rectangle";
}

TEST_F(GDIPagesText, BookmarksOutlineAndLinksAreListedAndWrittenAsComments) {
  EXPECT_TRUE(r_.AddBookMark("Parts"));
  // A refused name adds neither a list entry nor a comment, which the counts further down confirm.
  EXPECT_FALSE(r_.AddBookMark("PARTS")) << "names compare ignoring case";
  r_.AddLink("Parts", {10, 20, 30, 25});
  r_.AddOutline("Übersicht", 2, 100);
  r_.DrawTextAt(u"at 50", 50);
  EXPECT_EQ(r_.Bookmarks().Count(), 1);
  EXPECT_EQ(r_.Links()[0].Ref.Rect, r_.MmToPrinter({10, 20, 30, 25}));
  // The arguments are level and then height; in the rectangle the height is Top and the level
  // Bottom.
  EXPECT_EQ(r_.Outline()[0].Ref.Rect, (platform::TRect{0, 100, 0, 2}));
  const auto page = Finish();
  // In the order of the calls: bookmark, link, outline entry. The first byte tells the kind: 1, 2
  // and 0.
  ASSERT_EQ(page.comments.size(), 3u);
  EXPECT_EQ(page.comments[0], std::string("\1Parts"));
  const platform::TRect px = r_.MmToPrinter({10, 20, 30, 25});
  // A link is its kind byte, four 32-bit numbers with the lowest byte first, and the target's
  // name: 1 + 16 + 5 = 22 bytes for Parts. The rectangle is in printer pixels, not in the
  // millimetres passed in.
  std::string link("\2", 1);
  for (int v : {px.Left, px.Top, px.Right, px.Bottom})
    for (int i = 0; i < 4; ++i) link.push_back(static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF));
  EXPECT_EQ(page.comments[1], link + "Parts");
  EXPECT_EQ(page.comments[2], std::string("\0\2", 2) + "Übersicht");
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].x, r_.MmToPrinterPxX(50));
}

}  // namespace
}  // namespace kes
