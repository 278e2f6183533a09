// The preview control and window driven by real events: zoom, page turning by keys, arrows and
// wheel, the menu's commands, the window's buttons; printing into a PDF file and the PDF export
// command with its dialogs, checked by qpdf and poppler.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <string>

#include <unistd.h>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Env.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/PrintJob.h"
#include "platform/TestDriver.h"
#include "report/KesGdiPages_Preview.h"

namespace kes {
namespace {

using namespace kes::preview;
using kes::testing::HaveTool;
using kes::testing::RunTool;
using kes::testing::ScopedPrinter;

// A report of `pages` pages, each with a title (outline levels as given, else 0) and some lines.
std::unique_ptr<TGDIPages> MakeReport(int pages, const std::vector<int>& levels = {}) {
  // Opens the document once and draws straight away, so page 1 needs no NewPage. The result
  // belongs to the caller; the control and window tests run on the finished report, after EndDoc.
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  for (int p = 1; p <= pages; ++p) {
    // A list shorter than the report is allowed: pages past its end get level 0. With levels {0,
    // 1, 1, 0} page 3 reads levels[2] and becomes an entry of level 1.
    const int level = p - 1 < static_cast<int>(levels.size()) ? levels[static_cast<std::size_t>(p - 1)] : 0;
    r->DrawTitle(u"Chapter " + kes::testing::U(std::to_string(p)), true, level);
    for (int i = 0; i < 5; ++i) r->DrawTextW(u"Line of page " + kes::testing::U(std::to_string(p)));
    // NewPage comes only between pages. Called after the last one too, it would leave an empty
    // page at the end and every page count checked below would be one too high.
    if (p < pages) r->NewPage();
  }
  r->EndDoc();
  return r;
}

// Shows the report's control at the given size, as a window of its own.
TGDIPagesPreview& ShowControl(TGDIPages& r, int width, int height) {
  TGDIPagesPreview& v = r.Preview();
  v.resize(width, height);
  v.show();
  // Tests read client sizes and scroll ranges as soon as this returns, so the show and resize
  // events have to be handled first.
  platform::TestDriver::Settle();
  return v;
}

// Sends the press straight to the widget, so it needs neither keyboard focus nor an active window.
// sendEvent returns after the widget has handled the event, which lets a test check the result on
// the next line and lets the event live on the stack. No release follows; the keys tested act on
// the press.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
}

// The position is in the widget's own pixels and is mapped to the screen as well, since Qt events
// carry both. A test plays a whole gesture by calling this for press, move and release in turn.
// For plain hovering it must pass Qt::NoButton, otherwise the move counts as a drag.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  // Qt reports the buttons still held after the event, so a release names its button but holds
  // none, while a press or a drag move holds the button it names.
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The delta is Qt's angle in eighths of a degree: 120 is one notch away from the user, -120 one
// notch towards them. The pixel delta stays empty, as with an ordinary mouse wheel. Tests send
// this to the viewport, while mouse events go to the surface.
void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers mods, QPoint at) {
  QWheelEvent e(QPointF(at), w->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

// Fixture for tests without a printer. The member is built before the test body and destroyed
// after it, so a report made in the body lives wholly within this setting. Tests that count on a
// disabled Print command or on the "no printer" message depend on it.
class Preview : public ::testing::Test {
 protected:
  ScopedPrinter noPrinter_;
};

// A value out of range is dropped, not moved to the nearest limit: after 50, a request for 5
// leaves 50 and does not give 10. The valid 50 set first makes either outcome visible.
TEST_F(Preview, SetZoomIgnoresValuesOutOfRange) {
  auto r = MakeReport(2);
  ShowControl(*r, 400, 300);
  r->SetZoom(50);
  for (int v : {5, 250, 0, -3}) {
    r->SetZoom(v);
    EXPECT_EQ(r->Zoom(), 50) << v;
  }
}

TEST_F(Preview, PageWidthGoesBelowTenPercentButPageFitDoesNot) {
  auto r = MakeReport(1);
  // Page width is worked out from the client width less a grey margin on each side. At 90 px so
  // little is left for the sheet that the result falls below the 10 that a percentage or page fit
  // stops at.
  TGDIPagesPreview& v = ShowControl(*r, 90, 600);
  r->SetZoom(PAGE_WIDTH);
  EXPECT_LT(r->Zoom(), 10);
  EXPECT_GE(r->Zoom(), 1);
  EXPECT_EQ(r->ZoomStatus(), zsPageWidth);
  r->SetZoom(PAGE_FIT);
  EXPECT_EQ(r->Zoom(), 10);
  // Regression (issue 28): a client narrower than the grey margins gave page width 0 or less.
  v.resize(12, 600);
  platform::TestDriver::Settle();
  // Starting again from 100 makes sure that the 1 checked below comes from a new page-width
  // calculation at 12 px, and not from a zoom left by the steps before.
  r->SetZoom(100);
  r->SetZoom(PAGE_WIDTH);
  EXPECT_EQ(r->Zoom(), 1);
  EXPECT_GT(v.SurfaceRect().Width(), 0);
}

TEST_F(Preview, DoubleClickSwitchesBetweenPageWidthAndPageFit) {
  auto r = MakeReport(1);
  TGDIPagesPreview& v = ShowControl(*r, 500, 300);
  r->SetZoom(100);
  const QPoint middle(v.SurfaceRect().Width() / 2, 200);
  Mouse(v.Surface(), QEvent::MouseButtonDblClick, middle);
  EXPECT_EQ(r->ZoomStatus(), zsPageWidth);
  // A double click ends with a release, so one is sent before the next double click starts. The
  // second lands near the top left corner instead of the middle, and it switches the zoom just the
  // same.
  Mouse(v.Surface(), QEvent::MouseButtonRelease, middle);
  Mouse(v.Surface(), QEvent::MouseButtonDblClick, {20, 40});
  EXPECT_EQ(r->ZoomStatus(), zsPageFit);
}

TEST_F(Preview, LinesPastThePageEndTurnThePage) {
  auto r = MakeReport(3);
  TGDIPagesPreview& v = ShowControl(*r, 500, 300);
  r->SetZoom(100);
  // The page has to be taller than the control. Otherwise there would be nothing to scroll, top
  // and bottom would be one position, and the key presses below could not tell scrolling from page
  // turning.
  ASSERT_GT(v.RangeY(), v.ClientHeight());
  // The largest scroll position: the page's height on the screen less what the control shows of
  // it. A range of 1140 with 300 visible would give 840.
  const int bottom = v.RangeY() - v.ClientHeight();
  v.SetScrollY(bottom);
  Key(&v, Qt::Key_Down);
  EXPECT_EQ(r->Page(), 2) << "Down on the last line shows the next page";
  EXPECT_EQ(v.ScrollY(), 0);
  Key(&v, Qt::Key_Up);
  EXPECT_EQ(r->Page(), 1) << "Up at the top shows the previous page";
  EXPECT_EQ(v.ScrollY(), bottom) << "scrolled to its bottom";
  // The control still stands at the bottom of page 1. With Ctrl the key jumps to the last page,
  // passing over page 2, and starts at its top. Ctrl+Page Up below is the counterpart and leads
  // from page 3 straight to page 1.
  Key(&v, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(r->Page(), 3);
  EXPECT_EQ(v.ScrollY(), 0);
  Key(&v, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(r->Page(), 3) << "Ctrl+Page Down on the last page scrolls instead of jumping";
  EXPECT_GT(v.ScrollY(), 0);
  Key(&v, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(r->Page(), 1);
}

TEST_F(Preview, ArrowSpotsTurnPagesWithinTenPixels) {
  auto r = MakeReport(3);
  TGDIPagesPreview& v = ShowControl(*r, 500, 400);
  r->SetZoom(50);
  // The middle page of three has a neighbour on both sides, so the left arrow is there to be
  // measured and clicked.
  r->SetPage(2);
  // The arrow positions are read only after the surface has been painted for the page shown. The
  // same is done again below, once page 1 is up. An X of 0 stands for an arrow that is not there.
  v.SurfaceImage();
  const TPoint left = v.PageLeftButton;
  ASSERT_NE(left.X, 0);
  // The spot takes in its corner and the nine pixels after it. With the corner at X 30, a click at
  // 39 turns the page and one at 40 does not. The miss is tried first, while page 2 is still
  // shown, so that a wrong hit would be seen.
  Mouse(v.Surface(), QEvent::MouseButtonPress, {left.X + 10, left.Y + 5});
  Mouse(v.Surface(), QEvent::MouseButtonRelease, {left.X + 10, left.Y + 5});
  EXPECT_EQ(r->Page(), 2) << "10 px right of the corner is outside the spot";
  Mouse(v.Surface(), QEvent::MouseButtonPress, {left.X + 9, left.Y + 5});
  Mouse(v.Surface(), QEvent::MouseButtonRelease, {left.X + 9, left.Y + 5});
  EXPECT_EQ(r->Page(), 1);
  v.SurfaceImage();
  EXPECT_EQ(v.PageLeftButton.X, 0) << "no left arrow on the first page";
  const TPoint right = v.PageRightButton;
  Mouse(v.Surface(), QEvent::MouseButtonPress, {right.X + 2, right.Y + 2});
  Mouse(v.Surface(), QEvent::MouseButtonRelease, {right.X + 2, right.Y + 2});
  EXPECT_EQ(r->Page(), 2);
}

TEST_F(Preview, CtrlWheelZoomsInStepsAndTheWheelScrolls) {
  auto r = MakeReport(2);
  TGDIPagesPreview& v = ShowControl(*r, 500, 300);
  // 75 lies between two wheel steps. One notch up gives 80, and a notch down from there gives 60
  // instead of going back to 75, so the steps are multiples of 20 and not an amount added to any
  // zoom.
  r->SetZoom(75);
  Mouse(v.Surface(), QEvent::MouseMove, {50, 50}, Qt::NoButton);
  Wheel(v.viewport(), 120, Qt::ControlModifier, {60, 60});
  EXPECT_EQ(r->Zoom(), 80);
  Wheel(v.viewport(), -120, Qt::ControlModifier, {60, 60});
  EXPECT_EQ(r->Zoom(), 60);
  // Without Ctrl the same notch scrolls. The page at 60 % must still be taller than the 300 px
  // control, or the position could not grow.
  const int before = v.ScrollY();
  Wheel(v.viewport(), -120, Qt::NoModifier, {60, 60});
  EXPECT_GT(v.ScrollY(), before);
}

TEST_F(Preview, DragScrollsThePage) {
  auto r = MakeReport(1);
  TGDIPagesPreview& v = ShowControl(*r, 300, 300);
  r->SetZoom(100);
  Mouse(v.Surface(), QEvent::MouseButtonPress, {200, 200});
  // The page follows the mouse: the hand moves 80 px up, from 200 to 120, and the scroll position
  // grows by the same 80 px. The left button has to be given as held, since this move is a drag.
  Mouse(v.Surface(), QEvent::MouseMove, {200, 120}, Qt::LeftButton);
  EXPECT_EQ(v.ScrollY(), 80);
  Mouse(v.Surface(), QEvent::MouseButtonRelease, {200, 120});
  // An X of -1 means that no drag is under way. The release has to bring it back, or later moves
  // would go on scrolling the page.
  EXPECT_EQ(r->fButtonDown.X, -1);
}

TEST_F(Preview, MenuOffersPagesZoomsAndBookmarks) {
  // The levels make a small tree: chapters 2 and 3 hang under chapter 1, and chapter 4 starts a
  // new top entry. The bookmark checks below expect exactly this shape.
  auto r = MakeReport(4, {0, 1, 1, 0});
  TGDIPagesPreview& v = ShowControl(*r, 400, 300);
  // Page 2 of 4 has a page before and after it, so both of the first two entries must be enabled.
  r->SetPage(2);
  const auto menu = v.MenuEntries();
  ASSERT_EQ(menu.size(), 9u);
  EXPECT_EQ(menu[0].Caption, "&Next page");
  EXPECT_TRUE(menu[0].Enabled);
  EXPECT_TRUE(menu[1].Enabled);
  // The r constants start at 1 and follow the order of the menu, so each is one more than its
  // entry's index. A new entry in the middle shifts the constants and the indexes together.
  EXPECT_FALSE(menu[rPrint - 1].Enabled) << "no printer";
  // The control is shown here on its own and not inside the preview window, so there is no window
  // for a Close entry to act on.
  EXPECT_FALSE(menu[rClose - 1].Visible);
  ASSERT_EQ(menu[rGotoPage - 1].Items.size(), 4u);
  EXPECT_FALSE(menu[rGotoPage - 1].Items[1].Enabled) << "the page shown";
  const auto& zoom = menu[rZoom - 1].Items;
  ASSERT_EQ(zoom.size(), 9u);
  EXPECT_EQ(zoom[0].Caption, "Page fit");
  EXPECT_EQ(zoom[4].Caption, "75 %");
  // A zoom entry's tag is -1000 less the percentage, so 75 % becomes -1075. This keeps zooms apart
  // from page numbers, which are positive, and from the commands with small negative tags.
  EXPECT_EQ(zoom[4].Tag, -1075);
  const auto& marks = menu[rBookmarks - 1];
  ASSERT_TRUE(marks.Enabled);
  ASSERT_EQ(marks.Items.size(), 2u);
  EXPECT_EQ(marks.Items[0].Caption, "Chapter 1");
  EXPECT_EQ(marks.Items[0].Items.size(), 2u);
  EXPECT_EQ(marks.Items[1].Caption, "Chapter 4");

  // The commands behind the tags.
  r->PopupMenuItemClick(-1075);
  EXPECT_EQ(r->Zoom(), 75);
  // Outline entries use -2000 less their index in the outline, counted from 0 through all levels.
  // -2003 is therefore the fourth title, chapter 4, and not the fourth top entry.
  r->PopupMenuItemClick(-2003);
  EXPECT_EQ(r->Page(), 4);
  // A positive tag is a page number, counted from 1.
  r->PopupMenuItemClick(3);
  EXPECT_EQ(r->Page(), 3);
  // This command puts the text of the page shown on the clipboard. The line looked for names page
  // 3, so copying another page would be noticed.
  r->PopupMenuItemClick(-6);
  EXPECT_NE(platform::ClipboardText().find("Line of page 3"), std::string::npos);
  // Regression (issue 28): these fell through to "go to page" and showed page 1.
  for (int tag : {-3, -4, -5, -800}) {
    // Page 3 was left up by the commands above and each of these tags has to leave it there. None
    // of them names a page, whatever else the command does.
    r->PopupMenuItemClick(tag);
    EXPECT_EQ(r->Page(), 3) << tag;
  }
}

TEST_F(Preview, RightClickPopsTheMenuUp) {
  auto r = MakeReport(2);
  TGDIPagesPreview& v = ShowControl(*r, 400, 300);
  std::vector<TMenuEntry> shown;
  // The hook receives the entries in place of a menu on the screen, which would wait for the user.
  // It belongs to the class, not to one control, and it writes to a local vector, so it is taken
  // away right after the click and before an assertion can leave the test.
  TGDIPagesPreview::SetMenuHook([&](const std::vector<TMenuEntry>& e) { shown = e; });
  Mouse(v.Surface(), QEvent::MouseButtonPress, {40, 40}, Qt::RightButton);
  TGDIPagesPreview::SetMenuHook(nullptr);
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[rExportPDF - 1].Caption, "PDF &Export");
}

TEST_F(Preview, CtrlPlusAndMinusZoomAndLeftAndRightScrollSideways) {
  auto r = MakeReport(2);
  TGDIPagesPreview& v = ShowControl(*r, 300, 300);
  // Collects what OnZoomChanged reports, so the test can check that a key gives one notice with
  // the final zoom, and that a key without effect gives none.
  std::vector<std::pair<int, TZoomStatus>> zooms;
  r->OnZoomChanged = [&](TGDIPages&, int zoom, TZoomStatus status) { zooms.emplace_back(zoom, status); };
  struct Case {
    const char* caption;
    int key;
    Qt::KeyboardModifiers mods;
    int zoom;  // from 75 %
  };
  // From 75 the keys lead to 80 and to 40. The numbers fit a zoom first rounded down to a multiple
  // of 20, here 60, and then moved by 20 either way. The number pad sets a modifier of its own,
  // which must neither stop Ctrl from working nor stand in for it.
  const Case cases[] = {
      {"Ctrl and plus", Qt::Key_Plus, Qt::ControlModifier, 80},
      {"Ctrl and minus", Qt::Key_Minus, Qt::ControlModifier, 40},
      {"Ctrl and the pad's plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 80},
      {"Ctrl and the pad's minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 40},
      {"plus alone", Qt::Key_Plus, Qt::NoModifier, 75},
      {"the pad's minus alone", Qt::Key_Minus, Qt::KeypadModifier, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    r->SetZoom(75);
    // Cleared after SetZoom, not before: going back to 75 from the zoom of the case before is a
    // change too, and its notice would be counted as the key's.
    zooms.clear();
    Key(&v, c.key, c.mods);
    EXPECT_EQ(r->Zoom(), c.zoom);
    if (c.zoom != 75)
      EXPECT_EQ(zooms, (std::vector<std::pair<int, TZoomStatus>>{{c.zoom, zsPercent}}));
    else
      EXPECT_TRUE(zooms.empty());
  }
  // Sideways by the line step at a zoom that makes the page wider than the control.
  r->SetZoom(200);
  // Sideways keys can only be seen to work when part of the page is hidden to the right.
  ASSERT_GT(v.RangeX(), v.ClientWidth());
  // One sideways step is as long as a text line is high on the screen, so it grows with the zoom.
  // It is worked out after SetZoom(200) for that reason.
  const int step = r->PrinterPxToScreenPxY(r->GetLineHeight());
  ASSERT_GT(step, 0);
  v.SetScrollX(0);
  const int y = v.ScrollY();
  Key(&v, Qt::Key_Right);
  EXPECT_EQ(v.ScrollX(), step);
  Key(&v, Qt::Key_Right);
  EXPECT_EQ(v.ScrollX(), 2 * step);
  Key(&v, Qt::Key_Left);
  EXPECT_EQ(v.ScrollX(), step);
  // The position is one step from the left edge. The first press reaches 0 and the second would
  // lead to minus one step; it has to stop at 0 instead.
  Key(&v, Qt::Key_Left);
  Key(&v, Qt::Key_Left);
  EXPECT_EQ(v.ScrollX(), 0) << "no further than the page's left edge";
  EXPECT_EQ(v.ScrollY(), y);
  EXPECT_EQ(r->Page(), 1) << "sideways keys never turn the page";
}

TEST_F(Preview, PageChangesAreAnnounced) {
  auto r = MakeReport(3);
  TGDIPagesPreview& v = ShowControl(*r, 400, 300);
  r->SetZoom(100);
  std::vector<int> shown;
  // Collects the page numbers announced. The three ways of turning a page used below, SetPage, a
  // key and a menu command, must all end in this one callback.
  r->OnPreviewPageChanged = [&](TGDIPages& p) { shown.push_back(p.Page()); };
  r->SetPage(2);
  r->SetPage(2);  // no change, no word
  // Goes from page 2 to the last page, 3. The command -2 after it shows the previous page, so the
  // list ends with 2 again.
  Key(&v, Qt::Key_PageDown, Qt::ControlModifier);
  r->PopupMenuItemClick(-2);
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 2}));
}

// A report whose first page links to a bookmark in the middle of its second.
std::unique_ptr<TGDIPages> LinkedReport() {
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  // The fifth argument names the bookmark to link to and the fourth, used further down, gives a
  // title its bookmark name. The link is drawn before its target exists, so it can be matched by
  // name only later.
  r->DrawTitle(u"See the notes", false, 0, "", "notes");
  r->NewPage();
  // These lines push the bookmark well down the page. Near the top, following the link would need
  // no scrolling and the position check would prove nothing.
  for (int i = 0; i < 25; ++i) r->DrawTextW(u"Line " + kes::testing::U(std::to_string(i)));
  r->DrawTitle(u"Notes", false, 0, "notes");
  r->DrawTextW(u"The notes");
  r->EndDoc();
  return r;
}

TEST_F(Preview, LinkUnderTheMouseIsFramedAndAClickFollowsIt) {
  auto r = LinkedReport();
  TGDIPagesPreview& v = ShowControl(*r, 500, 400);
  r->SetZoom(100);
  ASSERT_EQ(r->Links().Count(), 1);
  ASSERT_EQ(r->Bookmarks().Count(), 1);
  const TRect surface = v.SurfaceRect();
  // The link is stored in printer pixels of the page. This converts it to pixels of the surface at
  // the current zoom, the units that mouse positions and the pictures compared below use.
  const TRect link = LinkPreviewRect(r->Links()[0].Ref.Rect, surface.Width(), surface.Height(), r->PhysicalSizePx());
  ASSERT_GT(link.Width(), 0);
  const QPoint inside((link.Left + link.Right) / 2, (link.Top + link.Bottom) / 2);

  // Taken before the mouse reaches the link, so it has no frame. Both pictures are converted to
  // the same format, since only then does a plain comparison of pixels tell what was drawn.
  const QImage plain = v.SurfaceImage().convertToFormat(QImage::Format_RGB32);
  Mouse(v.Surface(), QEvent::MouseMove, inside, Qt::NoButton);
  EXPECT_EQ(r->fLinksCurrent, 0);
  // The frame is drawn around the link, and nowhere else.
  const QImage framed = v.Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(framed.size(), plain.size());
  int onFrame = 0, elsewhere = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      if (plain.pixel(x, y) == framed.pixel(x, y)) continue;
      // Right and Bottom lie just outside the rectangle. A link from 100 to 180 has its frame in
      // the columns 100 and 179. The second half of the test limits the lines to the rectangle, or
      // pixels far off in the same row or column would pass as frame.
      const bool border = (x == link.Left || x == link.Right - 1 || y == link.Top || y == link.Bottom - 1) &&
                          x >= link.Left && x < link.Right && y >= link.Top && y < link.Bottom;
      ++(border ? onFrame : elsewhere);
    }
  // Only a lower bound is asked for, because a frame pixel that keeps the colour below it is not
  // counted as changed.
  EXPECT_GT(onFrame, link.Width() / 2);
  EXPECT_EQ(elsewhere, 0);
  Mouse(v.Surface(), QEvent::MouseMove, {link.Left - 5, link.Bottom + 20}, Qt::NoButton);
  EXPECT_EQ(r->fLinksCurrent, -1) << "off the link, the frame goes";

  // The move away has cleared the current link, so the mouse is brought back over it before the
  // press, as it would be with a user's click.
  Mouse(v.Surface(), QEvent::MouseMove, inside, Qt::NoButton);
  Mouse(v.Surface(), QEvent::MouseButtonPress, inside);
  Mouse(v.Surface(), QEvent::MouseButtonRelease, inside);
  EXPECT_EQ(r->Page(), 2);
  EXPECT_EQ(r->fLinksCurrent, -1);
  const int top = r->Bookmarks()[0].Ref.Rect.Top;
  // Makes sure that the bookmark is far enough down for the scroll position to tell "page 2" from
  // "page 2 at the bookmark".
  ASSERT_GT(top, r->PhysicalSizePx().Y / 4);
  // The bookmark's place in the page is scaled to the scroll range, then held to the last position
  // that can be reached. A bookmark at 1754 of 3508 printer pixels with a range of 1140 gives 570;
  // with a last position of 500 it would give 500. The product is formed in 64 bits so that large
  // pages cannot overflow it.
  const int expected = std::min<int>(static_cast<int>(std::int64_t(top) * v.RangeY() / r->PhysicalSizePx().Y),
                                     v.RangeY() - v.ClientHeight());
  EXPECT_EQ(v.ScrollY(), expected);
  EXPECT_GT(v.ScrollY(), 0);
  EXPECT_EQ(r->fButtonDown.X, -1) << "following a link starts no drag";
}

TEST_F(Preview, OutlineEntryOfTheMenuShowsItsPageAtItsPlace) {
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  r->DrawTitle(u"First", true);
  r->NewPage();
  for (int i = 0; i < 30; ++i) r->DrawTextW(u"Line");
  r->DrawTitle(u"Further down", true, 1);
  r->EndDoc();
  TGDIPagesPreview& v = ShowControl(*r, 400, 300);
  r->SetZoom(100);
  const auto menu = v.MenuEntries();
  const auto& marks = menu[rBookmarks - 1];
  ASSERT_EQ(marks.Items.size(), 1u);
  ASSERT_EQ(marks.Items[0].Items.size(), 1u) << "the level-1 entry under the level-0 one";
  const TMenuEntry& entry = marks.Items[0].Items[0];
  EXPECT_EQ(entry.Caption, "Further down");
  // Uses the tag that the menu itself gave out, so the test covers the way from entry to command
  // without knowing how tags are numbered.
  r->PopupMenuItemClick(entry.Tag);
  EXPECT_EQ(r->Page(), 2);
  // Outline() is a flat list in drawing order, unlike the menu's tree: index 1 is the title on
  // page 2, although it hangs under the first one in the menu.
  const int top = r->Outline()[1].Ref.Rect.Top;
  const int expected = std::min<int>(static_cast<int>(std::int64_t(top) * v.RangeY() / r->PhysicalSizePx().Y),
                                     v.RangeY() - v.ClientHeight());
  EXPECT_GT(expected, 0);
  EXPECT_EQ(v.ScrollY(), expected);
  EXPECT_EQ(v.ScrollX(), 0);
}

// The window's buttons and label, found by their captions.
struct Window {
  // Goes through the form's components once and keeps plain pointers to them. The form owns them,
  // so a Window is of use only while the form is open, inside the modal handler. With several
  // labels the last one would be kept.
  explicit Window(platform::TForm* f) {
    for (int i = 0; i < f->ComponentCount(); ++i) {
      if (auto* b = dynamic_cast<platform::TButton*>(f->Components(i))) buttons.push_back(b);
      if (auto* l = dynamic_cast<platform::TLabel*>(f->Components(i))) label = l;
    }
  }
  // Captions are compared in full, with the "&" that marks the shortcut letter: the print button
  // is "P&rint". A caption that is not there is reported by name, so the log shows which button
  // was looked for.
  platform::TButton* button(const std::string& caption) const {
    for (auto* b : buttons)
      if (b->Caption() == caption) return b;
    ADD_FAILURE() << "no button " << caption;
    return nullptr;
  }
  std::vector<platform::TButton*> buttons;
  platform::TLabel* label = nullptr;
};

TEST_F(Preview, WindowOpensAtSeventyFivePercentAndTurnsPages) {
  auto r = MakeReport(3);
  r->Preview();
  // Any zoom other than 75 would do. It shows that the window sets 75 itself when it opens and
  // does not take over the zoom used last.
  r->SetZoom(150);
  bool ran = false;
  // ShowPreviewForm returns only after the window has closed, so the checks run from this handler
  // while it is open. The handler also has to close it, here with Escape. The flag proves that the
  // handler was called at all.
  platform::ModalHandler handler([&](platform::TForm* f) {
    ran = true;
    Window w(f);
    EXPECT_EQ(r->Zoom(), 75);
    EXPECT_EQ(r->ZoomStatus(), zsPercent);
    ASSERT_EQ(w.buttons.size(), 9u);
    ASSERT_NE(w.label, nullptr);
    EXPECT_EQ(w.label->Caption(), "Page 1 / 3");
    EXPECT_FALSE(w.button("&Previous page")->Enabled());
    platform::TestDriver::Click(w.button("&Next page"));
    EXPECT_EQ(w.label->Caption(), "Page 2 / 3");
    EXPECT_TRUE(w.button("&Previous page")->Enabled());
    // The same place is checked in the next test, where the export button moves up to 332 because
    // Print is hidden.
    EXPECT_EQ(w.button("P&rint")->Top(), 332);
    EXPECT_FALSE(w.button("P&rint")->Enabled()) << "no printer";
    Key(&r->Preview(), Qt::Key_Escape);
  });
  r->ShowPreviewForm();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(r->Preview().isVisible());
}

TEST_F(Preview, WindowWithoutPrintMovesTheButtonsUp) {
  auto r = MakeReport(1);
  platform::ModalHandler handler([&](platform::TForm* f) {
    Window w(f);
    EXPECT_FALSE(w.button("P&rint")->Visible());
    EXPECT_EQ(w.button("PDF &Export")->Top(), 332);
    // The set of buttons governs the control's own menu as well, so a command left out of the
    // window cannot be reached with a right click.
    EXPECT_FALSE(r->Preview().MenuEntries()[rPrint - 1].Visible);
    platform::TestDriver::Click(w.button("&Close"));
  });
  r->ShowPreviewForm(kAllPreviewButtons & ~PreviewButtonSet(rPrint));
}

TEST_F(Preview, PrintWithoutPrinterSaysSoAndKeepsTheWindow) {
  auto r = MakeReport(1);
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the text and throws again: EXPECT_THROW sees only the type, and
          // without the second throw it would find no exception.
          r->PrintPages(1, 1);
        } catch (const EGDIPages& e) {
          EXPECT_STREQ(e.what(), "No printer driver is currently installed.");
          throw;
        }
      },
      EGDIPages);
  platform::DialogScript script;
  script.Ok();
  bool closed = false;
  r->Preview().OnCloseRequest = [&] { closed = true; };
  // Dispatch runs the command as an event would be run, so the exception ends up as a message,
  // which the script answers with OK. The command -7 is Print.
  platform::Dispatch([&] { r->PopupMenuItemClick(-7); });
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Text, "No printer driver is currently installed.");
  EXPECT_FALSE(closed);
  // The callback refers to a local variable of this test, so it is removed before that goes out of
  // scope.
  r->Preview().OnCloseRequest = nullptr;
}

std::string TempPath(const std::string& name) {
  // The process id keeps test programs that run at the same time from writing to each other's
  // files. Within one run only the name given tells files apart.
  return ::testing::TempDir() + "kes_preview_" + std::to_string(getpid()) + "_" + name;
}

class PreviewWithPrinter : public ::testing::Test {
 protected:
  ScopedPrinter printer_{kes::testing::Printer600()};
};

TEST_F(PreviewWithPrinter, PrintsTheChosenRangeIntoAPdfFile) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  auto r = MakeReport(4);
  ASSERT_TRUE(r->HasPrinterInstalled());
  const std::string out = TempPath("print.pdf");
  // This setting outlives the report and the script, so it is set back to "" as soon as the job is
  // done.
  platform::SetPrintToFile(out);
  {
    // The inner block ends this script before the next one starts, so the answer for the cancelled
    // dialog cannot mix with the answers for this one.
    platform::DialogScript script;
    script.PrintPages(2, 3);
    EXPECT_TRUE(r->PrintPages());
  }
  platform::SetPrintToFile("");
  const auto info = RunTool("pdfinfo '" + out + "'");
  EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("(A4)"), std::string::npos) << info.output;
  EXPECT_EQ(platform::Screen->Cursor(), platform::crDefault);
  // A cancelled print dialog prints nothing.
  platform::DialogScript script;
  script.Cancel();
  EXPECT_FALSE(r->PrintPages());
  std::remove(out.c_str());
}

TEST_F(PreviewWithPrinter, ExportWritesACheckedPdfAndOpensIt) {
  if (!HaveTool("qpdf") || !HaveTool("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo is not installed";
  auto r = MakeReport(2);
  // A caption with characters that do not suit a file name. Colon, slash and dot are dropped,
  // which turns "Job: 12/3." into the proposed "Job 123".
  r->Caption = "Job: 12/3.";
  const std::string good = TempPath("export.pdf");
  // The folder is never created, so the write fails for a true system reason.
  const std::string bad = TempPath("missing-folder") + "/x.pdf";
  std::vector<std::string> opened;
  // Notes the path in place of starting a viewer, and answers that the document was opened.
  platform::SetOpenDocumentHook([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  platform::DialogScript script;
  // The answers are used up in the order of the dialogs: the save dialog takes the bad path, the
  // message is closed, and the save dialog that opens again takes the good one.
  script.File(bad).Ok().File(good);
  EXPECT_TRUE(r->ExportPDF(""));
  platform::SetOpenDocumentHook(nullptr);
  ASSERT_EQ(script.Shown().size(), 3u);
  EXPECT_EQ(script.Shown()[0].Text, "Job 123") << "the proposed file name";
  EXPECT_EQ(script.Shown()[0].Filter, "Acrobat File (*.pdf)|*.pdf");
  // The dialog lists the file type with its pattern once (issue 56: "(*.pdf) (*.pdf)").
  EXPECT_EQ(platform::FileTypeNames(script.Shown()[0].Filter), std::vector<std::string>{"Acrobat File (*.pdf)"});
  EXPECT_EQ(script.Shown()[1].Text, "Unable to write to " + bad + ": No such file or directory.");
  EXPECT_EQ(opened, std::vector<std::string>{good});
  const auto check = RunTool("qpdf --check '" + good + "'");
  EXPECT_EQ(check.status, 0) << check.output;
  const auto info = RunTool("pdfinfo '" + good + "'");
  EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("595 x 842 pts (A4)"), std::string::npos) << info.output;
  std::remove(good.c_str());
}

// A file the export cannot write is told with the system's reason, and the dialog opens again
// (issue 56: a read-only folder gave only "Unable to write to" and the name).
TEST_F(PreviewWithPrinter, ExportIntoAFolderThatRefusesSaysWhyAndAsksAgain) {
  auto r = MakeReport(1);
  const std::string good = TempPath("again.pdf");
  platform::SetOpenDocumentHook([](const std::string&) { return true; });
  struct Case {
    const char* caption;
    std::string file;
    const char* refusal;  // what the system says when the file is created; nullptr: nothing
    const char* reason;
  };
  const Case cases[] = {
      {"folder missing", TempPath("no-folder") + "/x.pdf", nullptr, "No such file or directory"},
      {"read-only folder", TempPath("x.pdf"), "Read-only file system", "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Refuses only the creation of this case's file, so the second attempt, at the good path, goes
    // through. In the first case the hook lets everything pass and the missing folder itself
    // causes the failure.
    platform::SetWriteHook([&c](platform::WriteStage stage, const std::string& path) {
      if (c.refusal != nullptr && stage == platform::WriteStage::Create && path == c.file)
        throw std::runtime_error(c.refusal);
    });
    platform::DialogScript script;
    script.File(c.file).Ok().File(good);
    EXPECT_TRUE(r->ExportPDF(""));
    platform::SetWriteHook(nullptr);
    ASSERT_EQ(script.Shown().size(), 3u);
    EXPECT_EQ(script.Shown()[1].Text, "Unable to write to " + c.file + ": " + c.reason + ".");
    EXPECT_EQ(script.Shown()[2].kind, platform::DialogScript::Kind::Save) << "the dialog opens again";
    EXPECT_FALSE(platform::FileExists(c.file));
    EXPECT_TRUE(platform::FileExists(good));
    // Removed in each round, so that the next case finds the file only if its own export wrote it.
    std::remove(good.c_str());
  }
  platform::SetOpenDocumentHook(nullptr);
}

// With no program to show PDF files, the export says so in a message: the file is written.
TEST_F(PreviewWithPrinter, ExportWithoutAViewerSaysSo) {
  auto r = MakeReport(1);
  const std::string path = TempPath("noviewer.pdf");
  // The answer false stands for a system without a program for PDF files. As the path is given to
  // ExportPDF, no save dialog comes up and the one message shown is the one about the viewer.
  platform::SetOpenDocumentHook([](const std::string&) { return false; });
  platform::DialogScript script;
  script.Ok();
  EXPECT_TRUE(r->ExportPDF(path, true, true));
  platform::SetOpenDocumentHook(nullptr);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Text, "The PDF file " + path + " is written, but no program was found to show it.");
  EXPECT_TRUE(platform::FileExists(path));
  std::remove(path.c_str());
}

TEST_F(PreviewWithPrinter, ExportThatCannotWriteOpensNoViewer) {
  auto r = MakeReport(1);
  const std::string path = TempPath("fails.pdf");
  std::vector<std::string> opened;
  platform::SetOpenDocumentHook([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  platform::SetWriteHook([](platform::WriteStage stage, const std::string&) {
    // Fails at the data and not at the creation, so the export has begun writing when the error
    // comes. The checks below ask that no half-written file remains and that no viewer is started
    // for it.
    if (stage == platform::WriteStage::Data) throw std::runtime_error("disk full");
  });
  platform::DialogScript script;
  script.Ok();
  EXPECT_FALSE(r->ExportPDF(path));
  platform::ResetEnv();
  platform::SetOpenDocumentHook(nullptr);
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_NE(script.Shown()[0].Text.find(path), std::string::npos) << script.Shown()[0].Text;
  EXPECT_NE(script.Shown()[0].Text.find("disk full"), std::string::npos) << script.Shown()[0].Text;
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(platform::FileExists(path));
}

// The painted sheet's inside, white across the middle row and down the middle column (screen px).
QSize PaintedSheet(const QImage& surface) {
  // Counts white pixels along two lines through the centre. Ink on either line would lower the
  // count, so the report's text must keep clear of the middle. The grey surround and the sheet's
  // border are not white and do not count.
  const QImage img = surface.convertToFormat(QImage::Format_RGB32);
  int w = 0, h = 0;
  for (int x = 0; x < img.width(); ++x) w += img.pixel(x, img.height() / 2) == qRgb(255, 255, 255);
  for (int y = 0; y < img.height(); ++y) h += img.pixel(img.width() / 2, y) == qRgb(255, 255, 255);
  return {w, h};
}

class PreviewOfTurnedReport : public ::testing::Test {
 protected:
  ScopedPrinter printer_{kes::testing::OddAxesPrinter()};
};

TEST_F(PreviewOfTurnedReport, EachPageShowsAtItsOwnSize) {
  // Regression: the first page was measured with the turned resolution, half as wide and twice
  // as high as its paper.
  auto r = kes::testing::TurnedReport();
  ASSERT_EQ(r->PageCount(), 2);
  TGDIPagesPreview& v = ShowControl(*r, 600, 500);
  struct Case {
    int page;
    double inchesX, inchesY;  // the paper, A4 upright or turned
    int paperX, paperY;       // the same in whole mm
  };
  // The printer has 300 dots an inch across and 600 down, so each side is divided by its own
  // resolution: about 8.27 by 11.69 inches, which is A4.
  const double shortSide = 2480 / 300.0, longSide = 7016 / 600.0;
  for (const Case& c : {Case{1, shortSide, longSide, 209, 297}, Case{2, longSide, shortSide, 297, 209}}) {
    SCOPED_TRACE(c.page);
    r->SetPage(c.page);
    const TGDIPageContent& page = r->PageContent(c.page - 1);

    // At 100 % the sheet has its paper's size on a 96 dpi screen, border and shadow around it.
    r->SetZoom(100);
    // Cut down to whole pixels, not rounded: 8.267 inches give 793 and 11.693 give 1122. The
    // painted white is then 791 by 1120, one border pixel less on each side.
    const int w = static_cast<int>(c.inchesX * 96), h = static_cast<int>(c.inchesY * 96);
    EXPECT_EQ(v.SurfaceRect().Width(), w + 2 * GRAY_MARGIN);
    EXPECT_EQ(v.SurfaceRect().Height(), h + 2 * GRAY_MARGIN);
    // White inside a one-pixel border.
    const QSize painted = PaintedSheet(v.SurfaceImage());
    EXPECT_EQ(painted.width(), w - 2);
    EXPECT_EQ(painted.height(), h - 2);

    // A position a quarter down the page scrolls a quarter of the way.
    r->GotoPosition(c.page, page.SizePx.Y / 4);
    EXPECT_NEAR(v.ScrollY(), v.RangeY() / 4, 1);

    // Page fit and page width measure the page shown.
    r->SetZoom(10);
    // Measured at 10 %, where the sheet is far smaller than the control and no scroll bar needs to
    // take room from the client area. The zoom goes back to 10 before page width too, so both
    // start from the same size.
    const int cw = v.ClientWidth() - 2 * GRAY_MARGIN, ch = v.ClientHeight() - 2 * GRAY_MARGIN;
    const int across = static_cast<int>(cw * 100 / (c.inchesX * 96));
    const int down = static_cast<int>(ch * 100 / (c.inchesY * 96));
    r->SetZoom(PAGE_FIT);
    // The smaller of the two zooms is the one at which neither side sticks out.
    EXPECT_EQ(r->Zoom(), std::min(across, down));
    EXPECT_LE(v.SurfaceRect().Width(), v.ClientWidth());
    EXPECT_LE(v.SurfaceRect().Height(), v.ClientHeight());
    r->SetZoom(10);
    r->SetZoom(PAGE_WIDTH);
    EXPECT_EQ(r->Zoom(), across);

    // The window takes the shape of the page shown.
    bool shown = false;
    platform::ModalHandler handler([&](platform::TForm* f) {
      shown = true;
      const int height = platform::Screen->Height() - 64;
      // The multiplication comes before the division to keep the precision. On a screen 1080 high
      // the height is 1016: page 1 gives 1016 * 209 / 297 = 714 and a width of 906, page 2 gives
      // 1443 and 1635. The latter fits a screen 1920 wide, but on one of 1280 the window is
      // maximized.
      const int width = height * c.paperX / c.paperY + 192;
      // The frame, when the platform draws one, adds alike to both.
      const int frame = f->Height() - height;
      EXPECT_GE(frame, 0);
      if (width > platform::Screen->Width())
        EXPECT_EQ(f->WindowState(), platform::wsMaximized);
      else
        EXPECT_EQ(f->Width() - frame, width);
      Key(&r->Preview(), Qt::Key_Escape);
    });
    r->ShowPreviewForm();
    EXPECT_TRUE(shown);
    // The preview window has used the same control at its own size, so it is shown at 600 by 500
    // again for the next page.
    ShowControl(*r, 600, 500);
  }
}

TEST_F(Preview, CancelledExportOfManyPagesLeavesTheNormalCursor) {
  auto r = MakeReport(12);
  platform::DialogScript script;
  script.Cancel();
  EXPECT_FALSE(r->ExportPDF(""));
  // The cursor belongs to the whole application, so one changed for the export and not put back
  // would stay after the cancelled dialog.
  EXPECT_EQ(platform::Screen->Cursor(), platform::crDefault);
}

}  // namespace
}  // namespace kes
