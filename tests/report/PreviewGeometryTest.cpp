// The preview's arithmetic without a window: zoom rules, arrow spots, menus, tags, print boxes
// and the proposed file name.
#include <gtest/gtest.h>

#include "report/KesGdiPages_Preview_internal.h"

namespace kes::preview {
namespace {

// Zooming out rounds down to a multiple of 20 and then takes off another 20, so 75 gives 40 and
// not 60. Zooming in goes to the next multiple above, 75 to 80. The ends hold: 200 stays 200 and
// 20 stays 20.
TEST(SteppedZoom, StepsToMultiplesOfTwentyWithinBounds) {
  struct Case {
    const char* caption;
    int zoom;
    bool in;
    int expected;
  } cases[] = {
      {"in from 190", 190, true, 200}, {"in from 75", 75, true, 80},   {"in at 200", 200, true, 200},
      {"out from 75", 75, false, 40},  {"out from 40", 40, false, 20}, {"out from 30 gives 0", 30, false, 0},
      {"out at 20", 20, false, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(SteppedZoom(c.zoom, c.in), c.expected);
  }
  // 0 is refused by SetZoom, so zooming out from 30 changes nothing.
  EXPECT_FALSE(ZoomAccepted(0));
}

// Percentages run from 10 to 200 with both ends included, which is why 9 and 201 are tried. Below
// zero only -1 (page width) and -2 (page fit) are taken.
TEST(ZoomAccepted, TakesPercentagesAndTheTwoModes) {
  for (int v : {-2, -1, 10, 75, 200}) EXPECT_TRUE(ZoomAccepted(v)) << v;
  for (int v : {-3, 0, 5, 9, 201, 250}) EXPECT_FALSE(ZoomAccepted(v)) << v;
}

TEST(FitZooms, PageWidthMayGoBelowTenButNotToZero) {
  // An A4 page at 96 ppi is 794 x 1123 px.
  const TPoint page{794, 1123};
  const TPoint ppi{96, 96};
  // The 20 px are the margins around the page. The 79 px left over are 79 * 100 / 794 = 9.95 %,
  // cut down to 9. The height of 2000 leaves the width as the limit for both zooms.
  TPoint fit = FitZooms(79 + 20, 2000, page, ppi, 96);
  EXPECT_EQ(fit.X, 9);
  EXPECT_EQ(PageWidthZoom(fit), 9);
  EXPECT_EQ(PageFitZoom(fit), 10) << "page fit never goes below 10 %";
  // Regression (issue 28): a client narrower than the margins gave page width 0 or less.
  for (int width : {20, 15, 0}) {
    // After the margins these widths leave 0, -5 and -20 px, yet the zoom must stay at 1 or more.
    fit = FitZooms(width, 500, page, ppi, 96);
    EXPECT_EQ(PageWidthZoom(fit), 1) << width;
  }
  // A client of exactly the page plus its margins gives 100 % both ways, as the screen and the
  // page share 96 ppi.
  fit = FitZooms(794 + 20, 1123 + 20, page, ppi, 96);
  EXPECT_EQ(PageFitZoom(fit), 100);
  EXPECT_EQ(PageWidthZoom(fit), 100);
}

TEST(PrinterPxToScreenPx, ShowsPagesAtPhysicalSizeAtHundredPercent) {
  // 600 printer px at 600 ppi are one inch, which is 96 px on the screen at 100 %.
  EXPECT_EQ(PrinterPxToScreenPx(600, 96, 100, 600), 96);
  // 4960 * 96 * 75 / (100 * 600) = 595.2, shown as 595.
  EXPECT_EQ(PrinterPxToScreenPx(4960, 96, 75, 600), 595);
  // A printer resolution of 0 must give 0 instead of a division by zero.
  EXPECT_EQ(PrinterPxToScreenPx(600, 96, 100, 0), 0);
  EXPECT_EQ(PrinterPxToScreenPx(7016, 96, 200, 600), 2245) << "no overflow on a fine printer";
}

TEST(SurfaceBounds, CentresSmallPagesAndScrollsLargeOnes) {
  // The surface is the page plus 20 px each way, here 120 x 220, so it starts at (500 - 120) / 2 =
  // 190 and (400 - 220) / 2 = 90.
  EXPECT_EQ(SurfaceBounds(500, 400, 100, 200, 0, 0), (TRect{190, 90, 310, 310}));
  // A page larger than the client is not centred: its corner is the negated scroll position, and
  // the 820 x 1020 surface ends at 790 and 970.
  EXPECT_EQ(SurfaceBounds(500, 400, 800, 1000, 30, 50), (TRect{-30, -50, 790, 970}));
}

// The spot's left and top edges belong to it, while the right and bottom ones do not: offsets 0 to
// 9 across and 0 to 19 down hit, 10 and 20 miss. The left spot lies one px inside the sheet's
// corner, and the right one starts 10 px before the sheet's right edge, at 410 - 10 = 400.
TEST(ArrowHit, SpotIsTenWideAndTwentyHigh) {
  const TRect sheet{10, 10, 410, 610};
  const TPoint left = LeftArrowSpot(sheet, true);
  EXPECT_EQ(left, (TPoint{11, 11}));
  EXPECT_TRUE(ArrowHit(left, left.X + 9, left.Y));
  EXPECT_FALSE(ArrowHit(left, left.X + 10, left.Y));
  EXPECT_TRUE(ArrowHit(left, left.X, left.Y + 19));
  EXPECT_FALSE(ArrowHit(left, left.X, left.Y + 20));
  EXPECT_FALSE(ArrowHit(left, left.X - 1, left.Y));
  EXPECT_EQ(RightArrowSpot(sheet, true), (TPoint{400, 11}));
  // No arrow on the first or last page.
  EXPECT_FALSE(ArrowHit(LeftArrowSpot(sheet, false), 0, 0));
  // An absent arrow must not turn into a spot at the origin, so clicks at x 0 have to miss as
  // well.
  EXPECT_FALSE(ArrowHit(RightArrowSpot(sheet, false), 0, 5));
}

TEST(ArrowHead, TriangleAroundTheTip) {
  // The first point gives only the direction, here to the left. The base lies 10 px behind the
  // tip, at x 11 + 10 = 21, and reaches 10 px to either side of it, from y 11 to 31.
  const auto head = ArrowHead({20, 21}, {11, 21}, 10);
  EXPECT_EQ(head[0], (TPoint{11, 21}));
  EXPECT_EQ(head[1], (TPoint{21, 31}));
  EXPECT_EQ(head[2], (TPoint{21, 11}));
}

// The new position is the scroll position at the press plus the way the pointer moved back, with
// the pointer first rounded down to a multiple of 8. The last two arguments are the current
// position and the range; -1 means there is nothing to scroll.
TEST(DragScrollPosition, FollowsThePointerOnAnEightPixelGrid) {
  // 80 + 100 - 40 = 140.
  EXPECT_EQ(DragScrollPosition(80, 100, 45, 100, 1000), 140);  // 45 snaps to 40
  // 83 snaps to 80, and 80 + 100 - 80 = 100 is where the view already stands.
  EXPECT_EQ(DragScrollPosition(80, 100, 83, 100, 1000), -1) << "unchanged";
  EXPECT_EQ(DragScrollPosition(80, 0, 160, 0, 1000), -1) << "negative";
  // 0 + 990 - 0 reaches the range itself, and a position has to stay below it.
  EXPECT_EQ(DragScrollPosition(0, 990, 0, 500, 990), -1) << "at the range";
}

TEST(GotoPageItems, GroupsOfTenAboveTenPages) {
  auto items = GotoPageItems(25, 1);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Caption, "Pages 1 to 10");
  EXPECT_EQ(items[1].Caption, "Pages 11 to 20");
  // The caption names a full group of ten even though the report ends at page 25; only the five
  // pages that exist become items.
  EXPECT_EQ(items[2].Caption, "Pages 21 to 30");
  // Group entries carry a tag that CommandForTag answers with no command, so choosing one goes to
  // no page.
  EXPECT_EQ(items[2].Tag, -800);
  ASSERT_EQ(items[2].Items.size(), 5u);
  EXPECT_EQ(items[2].Items.front().Caption, "Page 21");
  EXPECT_EQ(items[2].Items.back().Tag, 25);
  EXPECT_FALSE(items[0].Items[0].Enabled) << "the page shown";

  // Ten pages is the last count that still gives a flat list, with the page number as each entry's
  // tag.
  items = GotoPageItems(10, 4);
  ASSERT_EQ(items.size(), 10u);
  for (const TMenuEntry& e : items) {
    EXPECT_TRUE(e.Items.empty());
    EXPECT_EQ(e.Enabled, e.Tag != 4) << e.Caption;
  }
}

// Each result is the index of the nearest earlier entry with a lower level, or -1 for a root. In
// the second list entry 3 (level 1) climbs past entries 2 and 1 to entry 0, and entry 4 then hangs
// under 3. A list that starts at level 1 has nothing above its first entry, which becomes a root.
TEST(OutlineParents, ClimbsToTheLastEntryOfALowerLevel) {
  EXPECT_EQ(OutlineParents({0, 1, 1, 0}), (std::vector<int>{-1, 0, 0, -1}));
  EXPECT_EQ(OutlineParents({0, 1, 2, 1, 2, 0}), (std::vector<int>{-1, 0, 1, 0, 3, -1}));
  EXPECT_EQ(OutlineParents({1, 0}), (std::vector<int>{-1, -1}));
}

TEST(CommandForTag, EveryTagHasItsCommand) {
  using K = TPreviewCommand;
  // Tags carry their value: a zoom is -1000 minus the percentage (-1075 is 75 %), an outline entry
  // is -2000 minus its index, and a positive tag is the page itself. Tags -3 and -4 open a menu
  // only when they come from a button.
  struct Case {
    const char* caption;
    int tag;
    bool fromButton;
    K::Kind kind;
    int value;
  } cases[] = {
      {"nothing", 0, false, K::None, 0},
      {"next", -1, false, K::NextPage, 0},
      {"previous", -2, true, K::PreviousPage, 0},
      {"go to page button", -3, true, K::ButtonMenu, 0},
      {"zoom button", -4, true, K::ButtonMenu, 0},
      // Regression (issue 28): these fell through to "go to page" and showed page 1.
      {"go to page item", -3, false, K::None, 0},
      {"bookmarks item", -5, false, K::None, 0},
      {"page group", -800, false, K::None, 0},
      {"unknown negative", -50, false, K::None, 0},
      {"text", -6, false, K::PageAsText, 0},
      {"print", -7, false, K::Print, 0},
      {"pdf", -8, true, K::ExportPdf, 0},
      {"close", -9, true, K::Close, 0},
      {"page fit", -998, false, K::Zoom, -2},
      {"page width", -999, false, K::Zoom, -1},
      {"75 %", -1075, false, K::Zoom, 75},
      {"first outline", -2000, false, K::Outline, 0},
      {"outline 7", -2007, false, K::Outline, 7},
      {"page 3", 3, false, K::GotoPage, 3},
      {"past the last page", 13, false, K::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The report has 12 pages here, so tag 13 is past its end and gives no command.
    const TPreviewCommand cmd = CommandForTag(c.tag, 12, c.fromButton);
    EXPECT_EQ(cmd.kind, c.kind);
    EXPECT_EQ(cmd.Value, c.value);
  }
}

TEST(PreviewButtonPlaces, HiddenButtonsTakeNoRoom) {
  auto places = PreviewButtonPlaces(kAllPreviewButtons);
  // The tops are not evenly spaced, so each is checked by itself.
  const int tops[] = {48, 100, 152, 200, 248, 296, 332, 396, 444};
  for (int i = 0; i < 9; ++i) {
    // Places count from 0 and the button constants from 1, hence the "- 1" where a button is
    // looked up by name.
    EXPECT_EQ(places[static_cast<std::size_t>(i)].Top, tops[i]) << i;
    EXPECT_TRUE(places[static_cast<std::size_t>(i)].Visible);
  }
  EXPECT_EQ(places[rPrint - 1].Height, 60);
  places = PreviewButtonPlaces(kAllPreviewButtons & ~PreviewButtonSet(rPrint));
  EXPECT_FALSE(places[rPrint - 1].Visible);
  // Without the print button, those below move up by 64 px: 396 to 332 and 444 to 380.
  EXPECT_EQ(places[rExportPDF - 1].Top, 332);
  EXPECT_EQ(places[rClose - 1].Top, 380);
}

TEST(PrintDestination, FourStretchModes) {
  const TPoint offset{50, 60}, size{4960, 7016}, printerSize{5100, 6600}, printerOffset{75, 80};
  // The flags are ranked: the first one set decides, whatever the later ones say.
  EXPECT_EQ(PrintStretchMode(true, true, true), TPrintStretch::Bitmap);
  EXPECT_EQ(PrintStretchMode(false, true, true), TPrintStretch::ScreenResolution);
  EXPECT_EQ(PrintStretchMode(false, false, true), TPrintStretch::Stretched);
  EXPECT_EQ(PrintStretchMode(false, false, false), TPrintStretch::Unscaled);
  // The bitmap mode starts at the pages' own offset but takes the printer's size: -50 + 5100 =
  // 5050 and -60 + 6600 = 6540.
  EXPECT_EQ(PrintDestination(TPrintStretch::Bitmap, offset, size, printerSize, printerOffset),
            (TRect{-50, -60, 5050, 6540}));
  // Here both the offset and the size are the printer's: -75 + 5100 = 5025 and -80 + 6600 = 6520.
  EXPECT_EQ(PrintDestination(TPrintStretch::ScreenResolution, offset, size, printerSize, printerOffset),
            (TRect{-75, -80, 5025, 6520}));
  // Pages laid out for another printer fill the sheet of this one, whatever its resolution.
  EXPECT_EQ(PrintDestination(TPrintStretch::Stretched, offset, size, printerSize, printerOffset),
            (TRect{-75, -80, 5025, 6520}));
  // Unscaled pages keep their own offset and size, so the printer's values play no part: -50 +
  // 4960 = 4910.
  EXPECT_EQ(PrintDestination(TPrintStretch::Unscaled, offset, size, printerSize, printerOffset),
            (TRect{-50, -60, 4910, 6956}));
}

TEST(SheetIsLandscape, MeasuresInInchesNotPx) {
  // In the third case 4960 / 600 = 8.3 inches across stand against 1754 / 150 = 11.7 down, so the
  // sheet is upright despite its larger px width. A square sheet counts as upright.
  struct Case {
    const char* caption;
    TPoint size, ppi;
    bool landscape;
  } cases[] = {
      {"A4 upright at 300 x 600 dpi", {2480, 7016}, {300, 600}, false},
      {"A4 turned at 600 x 300 dpi", {7016, 2480}, {600, 300}, true},
      {"more px across, yet taller", {4960, 1754}, {600, 150}, false},
      {"fewer px across, yet wider", {1754, 4960}, {150, 600}, true},
      {"square", {600, 1200}, {300, 600}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(SheetIsLandscape(c.size, c.ppi), c.landscape);
  }
}

TEST(FitOnSheet, KeepsThePagesProportionsAndCentresIt) {
  // A4 turned, recorded at 600 x 300 dpi, onto an upright A4 box at 600 dpi whose corner lies
  // at the unprintable offset.
  const TRect box{-100, -100, 4860, 6916};
  const TRect r = FitOnSheet({7016, 2480}, {600, 300}, box, {600, 600});
  EXPECT_EQ(r.Width(), box.Width());
  // The 2480 px of height at 300 dpi are 4960 at 600 dpi, so the page's proportion is 4960 to 7016
  // and not 2480 to 7016. One px is allowed for rounding.
  EXPECT_NEAR(r.Height(), 4960.0 * 4960 / 7016, 1);
  EXPECT_EQ(r.Left, box.Left);
  EXPECT_NEAR(r.Top - box.Top, box.Bottom - r.Bottom, 1);
}

// Pages are given counting from 1 and returned counting from 0, both ends included. A last page of
// 0 means up to the end, and 0 or 9 of 5 pages are brought back to the first and the last.
TEST(PrintRange, ClampsToThePages) {
  EXPECT_EQ(PrintRange(1, 0, 5), (std::array<int, 2>{0, 4}));
  EXPECT_EQ(PrintRange(0, 9, 5), (std::array<int, 2>{0, 4}));
  EXPECT_EQ(PrintRange(2, 3, 5), (std::array<int, 2>{1, 2}));
}

TEST(CleanPdfFileName, DropsPathCharactersAndTrailingDashes) {
  // The caption is also the input. Dropped characters leave no gap ("12/3" becomes "123"), and
  // trailing blanks and dashes go together, however they are mixed.
  struct Case {
    const char* caption;
    const char* expected;
  } cases[] = {
      {"Job: 12/3.", "Job 123"},
      {"Report - -  ", "Report"},
      {"  a\\b.c  ", "abc"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(CleanPdfFileName(c.caption), c.expected);
  }
}

// A point is 1/72 inch: 2100 * 72 / 254 = 595.3 and 2970 * 72 / 254 = 841.9. The second must come
// out as 842, so the result is rounded and not cut off.
TEST(PdfPagePoints, A4At254Dpi) {
  EXPECT_EQ(PdfPagePoints(2100, 254), 595);
  EXPECT_EQ(PdfPagePoints(2970, 254), 842);
}

}  // namespace
}  // namespace kes::preview
