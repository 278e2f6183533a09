// The preview control: page surface, cached page picture, zoom, page turning, scrolling by keys,
// wheel and drag, links, and the popup menu's entries.
#include "report/KesGdiPages_Preview.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "report/KesGdiPlus.h"

namespace kes {

using platform::TPoint;
using platform::TRect;
using namespace kes::preview;

namespace {

// Shared by all previews of the process, not kept per control. While it is set, ShowMenu hands it
// the entries and opens no menu; an empty function counts as not set.
std::function<void(const std::vector<TMenuEntry>&)> gMenuHook;

// Colour of the control around the page (silver: the control's owner is no form).
constexpr platform::TColor kSurfaceColor = platform::clSilver;
// Border and shadow of the sheet.
constexpr platform::TColor kSheetGray = platform::RGB(128, 128, 128);
// Thickness of the shadow bars, screen px.
constexpr int kShadow = 3;

// Only Shift, Ctrl and Alt are carried over. The keypad modifier is dropped here, so KeyOf reads
// it from the event itself.
platform::TShiftState ShiftOf(Qt::KeyboardModifiers m) {
  platform::TShiftState s = platform::ssNone;
  if (m & Qt::ShiftModifier) s |= platform::ssShift;
  if (m & Qt::ControlModifier) s |= platform::ssCtrl;
  if (m & Qt::AltModifier) s |= platform::ssAlt;
  return s;
}

// Everything but the right and middle buttons counts as left, side buttons included.
platform::TMouseButton ButtonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return platform::mbRight;
  if (b == Qt::MiddleButton) return platform::mbMiddle;
  return platform::mbLeft;
}

// The virtual-key code of the keys the preview handles (0 for the others).
platform::Word KeyOf(const QKeyEvent& e) {
  // Qt gives the same key code for plus and minus on the keypad and on the main block; only this
  // modifier tells them apart.
  const bool pad = e.modifiers() & Qt::KeypadModifier;
  switch (e.key()) {
    case Qt::Key_Escape: return platform::VK_ESCAPE;
    case Qt::Key_PageUp: return platform::VK_PRIOR;
    case Qt::Key_PageDown: return platform::VK_NEXT;
    case Qt::Key_Up: return platform::VK_UP;
    case Qt::Key_Down: return platform::VK_DOWN;
    case Qt::Key_Left: return platform::VK_LEFT;
    case Qt::Key_Right: return platform::VK_RIGHT;
    case Qt::Key_Plus: return pad ? platform::VK_ADD : platform::VK_OEM_PLUS;
    case Qt::Key_Minus: return pad ? platform::VK_SUBTRACT : platform::VK_OEM_MINUS;
    default: return 0;
  }
}

// The page px of a link, on a sheet of `sheet` px, mapped onto a surface of w x h.
TRect LinkOnSurface(const TGDIPagereference& ref, int w, int h, TPoint sheet) {
  return LinkPreviewRect(ref.Rect, w, h, sheet);
}

}  // namespace

// The paint box inside the scrolling control: it paints the cached page and hands the mouse on.
class TPagePaintBox : public QWidget {
 public:
  TPagePaintBox(TGDIPagesPreview& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    // Qt need not erase the widget before painting, because the cached picture covers the whole
    // surface; this avoids flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held, and links would not light up
    // under the pointer.
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    owner_.PaintSurface(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint pt = e->position().toPoint();
    owner_.PreviewMouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), pt.x(), pt.y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    const QPoint pt = e->position().toPoint();
    // Qt sends a double click in place of the second press, so it is passed on as a press with
    // ssDouble added. The first press has by then been handled as a single one.
    owner_.PreviewMouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()) | platform::ssDouble, pt.x(), pt.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint pt = e->position().toPoint();
    owner_.PreviewMouseMove(ShiftOf(e->modifiers()), pt.x(), pt.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    const QPoint pt = e->position().toPoint();
    owner_.PreviewMouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), pt.x(), pt.y());
  }

 private:
  TGDIPagesPreview& owner_;
};

// The report is only referenced and has to outlive the control. The surface is a child of the
// viewport, so Qt deletes it with the control.
TGDIPagesPreview::TGDIPagesPreview(TGDIPages& pages) : QAbstractScrollArea(nullptr), fPages(pages) {
  fSurface = new TPagePaintBox(*this, viewport());
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Window, QColor(192, 192, 192));
  viewport()->setPalette(pal);
  viewport()->setAutoFillBackground(true);
  // The control's size before a window takes it (screen px).
  resize(200, 150);
}

TGDIPagesPreview::~TGDIPagesPreview() = default;

// The viewport leaves out the scroll bars, so this value shrinks when a bar appears.
int TGDIPagesPreview::ClientWidth() const { return viewport()->width(); }
int TGDIPagesPreview::ClientHeight() const { return viewport()->height(); }
TRect TGDIPagesPreview::SurfaceRect() const { return fSurfaceRect; }
int TGDIPagesPreview::ScrollX() const { return horizontalScrollBar()->value(); }
int TGDIPagesPreview::ScrollY() const { return verticalScrollBar()->value(); }
void TGDIPagesPreview::SetScrollX(int v) { horizontalScrollBar()->setValue(v); }
void TGDIPagesPreview::SetScrollY(int v) { verticalScrollBar()->setValue(v); }
void TGDIPagesPreview::SetLineStep(int px) {
  horizontalScrollBar()->setSingleStep(px);
  verticalScrollBar()->setSingleStep(px);
}
// The full width of the surface, not the largest scroll position: a surface of 900 px in a client
// area of 600 has a range of 900, while its bar ends at 300.
int TGDIPagesPreview::RangeX() const { return fSurfaceRect.Width(); }
int TGDIPagesPreview::RangeY() const { return fSurfaceRect.Height(); }

void TGDIPagesPreview::SetMenuHook(std::function<void(const std::vector<TMenuEntry>&)> hook) {
  gMenuHook = std::move(hook);
}

// fCurrPreviewPage counts from 1, the stored pages from 0. Pages may differ in size, so the
// current page's own recorded size is used; when there is no such page, the physical sheet stands
// in.
TPoint TGDIPagesPreview::PageSize() const {
  const int i = fPages.fCurrPreviewPage - 1;
  if (i >= 0 && i < fPages.PageCount()) return fPages.PageContent(i).SizePx;
  return fPages.PhysicalSizePx();
}

// A bar runs from 0 to the part of the surface that does not fit: 900 px in a client area of 600
// gives 0 to 300 with a page step of 600. A surface that fits gives 0 to 0, which hides the bar
// under the as-needed policy. Setting a range also clamps the current position into it.
void TGDIPagesPreview::UpdateScrollBars() {
  const int w = fSurfaceRect.Width();
  const int h = fSurfaceRect.Height();
  horizontalScrollBar()->setRange(0, std::max(w - ClientWidth(), 0));
  horizontalScrollBar()->setPageStep(ClientWidth());
  verticalScrollBar()->setRange(0, std::max(h - ClientHeight(), 0));
  verticalScrollBar()->setPageStep(ClientHeight());
}

// Sizes the surface for the current page and places it in the client area. Changing the ranges can
// show or hide a bar, which resizes the viewport and can lead back here or into scrollContentsBy;
// fPlacing makes both return at once until the final geometry is set.
void TGDIPagesPreview::ResizeAndCenterPaintbox() {
  if (fPlacing) return;
  fPlacing = true;
  const TPoint page = PageSize();
  const int pw = fPages.PrinterPxToScreenPxX(page.X);
  const int ph = fPages.PrinterPxToScreenPxY(page.Y);
  // The size first, so that the scroll bars know their ranges before the position is read.
  fSurfaceRect = SurfaceBounds(ClientWidth(), ClientHeight(), pw, ph, 0, 0);
  UpdateScrollBars();
  // The scroll bars may have taken room from the client area: place once more.
  fSurfaceRect = SurfaceBounds(ClientWidth(), ClientHeight(), pw, ph, 0, 0);
  UpdateScrollBars();
  // Only now are the ranges final and the scroll positions clamped to them, so the surface can be
  // placed by the real positions.
  fSurfaceRect = SurfaceBounds(ClientWidth(), ClientHeight(), pw, ph, ScrollX(), ScrollY());
  fSurface->setGeometry(fSurfaceRect.Left, fSurfaceRect.Top, fSurfaceRect.Width(), fSurfaceRect.Height());
  fPlacing = false;
}

// A null cache is the mark that the page has to be drawn again, which happens at the next paint,
// so several calls in a row cost one rendering. Placing or scrolling the surface does not clear
// the cache.
void TGDIPagesPreview::InvalidatePage() {
  fCache = QImage();
  fSurface->update();
}

// Draws the whole surface, not just the visible part, so that scrolling needs no new rendering. It
// also sets the hit areas of the page-turn arrows, which PreviewMouseDown relies on.
void TGDIPagesPreview::RenderPage() {
  using namespace platform;
  const int w = fSurfaceRect.Width();
  const int h = fSurfaceRect.Height();
  // At least 1 x 1, so that a surface without a size still yields a picture; a null cache would be
  // rendered anew at each paint.
  TBitmap bmp(std::max(w, 1), std::max(h, 1));
  TCanvas& c = *bmp.Canvas;
  c.Brush.Color = kSurfaceColor;
  c.Brush.Style = bsSolid;
  c.FillRect({0, 0, w, h});
  const TRect r{GRAY_MARGIN, GRAY_MARGIN, w - GRAY_MARGIN, h - GRAY_MARGIN};
  c.Pen.Color = kSheetGray;
  c.Pen.Width = 1;
  c.Brush.Color = clWhite;
  c.Rectangle(r);
  const int page = fPages.fCurrPreviewPage;
  const int index = page - 1;
  // With no current page, or one whose stored metafile is empty, the white sheet drawn above is
  // all that shows.
  if (index >= 0 && index < fPages.PageCount() && !fPages.PageContent(index).MetaFileCompressed.empty()) {
    try {
      const TMetafile& mf = fPages.GetMetaFileForPage(index);
      if (!mf.Empty()) {
        if (fPages.ForceNoAntiAliased)
          PlayMetafile(mf, bmp, r, TPlayOptions{false});
        else
          DrawEmfGdip(bmp, mf, r, fPages.ForceInternalAntiAliased, fPages.ForceInternalAntiAliasedFontFallBack);
      }
    } catch (const std::exception&) {
      // A page that cannot be restored shows as a blank sheet.
    }
  }
  // Page-turn arrows at the sheet's top corners.
  auto arrow = [&](TPoint from, TPoint to) {
    c.Pen.Color = clBlack;
    c.MoveTo(from.X, from.Y);
    c.LineTo(to.X, to.Y);
    const auto head = ArrowHead(from, to, kArrowHeadSize);
    // Polygon fills with the brush, so the brush borrows the pen's colour for the head and gets
    // its own back afterwards.
    const TColor brush = c.Brush.Color;
    c.Brush.Color = c.Pen.Color;
    c.Polygon({head[0], head[1], head[2]});
    c.Brush.Color = brush;
  };
  // Of three pages, the first shows only the right arrow, the second both and the third only the
  // left one.
  const bool hasPrevious = page > 1;
  const bool hasNext = page < fPages.PageCount();
  if (hasPrevious) arrow({r.Left + 10, r.Top + 11}, {r.Left + 1, r.Top + 11});
  // Set whether or not the arrow is drawn, so that the spot computed for an earlier page does not
  // stay in force.
  PageLeftButton = LeftArrowSpot(r, hasPrevious);
  if (hasNext) arrow({r.Right - 10, r.Top + 11}, {r.Right - 1, r.Top + 11});
  PageRightButton = RightArrowSpot(r, hasNext);
  // The shadow along the right and the bottom.
  c.Brush.Color = kSheetGray;
  c.FillRect({w - GRAY_MARGIN, 13, w - GRAY_MARGIN + kShadow, h - 7});
  c.FillRect({13, h - GRAY_MARGIN, w - 7, h - GRAY_MARGIN + kShadow});
  // A deep copy, so that the cache does not depend on the bitmap, which goes at the end of this
  // method.
  fCache = bmp.Image().copy();
}

// A hidden control gives up its cached picture. The dotted frame of the link under the pointer is
// drawn over the cache and not into it, so moving from link to link needs only a repaint.
void TGDIPagesPreview::PaintSurface(QPainter& p) {
  if (!isVisible()) {
    fCache = QImage();
    return;
  }
  if (fCache.isNull()) RenderPage();
  p.drawImage(0, 0, fCache);
  const int link = fPages.fLinksCurrent;
  if (link >= 0 && link < fPages.Links().Count()) {
    const TRect r = LinkOnSurface(fPages.Links()[link].Ref, fSurfaceRect.Width(), fSurfaceRect.Height(), PageSize());
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen of 1 px draws the right and bottom edges one pixel beyond the given width and height;
    // one less keeps the frame inside the link's rectangle.
    p.drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
  }
}

// Works for a hidden control too, unlike PaintSurface, and returns the page without the link
// frame.
QImage TGDIPagesPreview::SurfaceImage() {
  if (fCache.isNull()) RenderPage();
  return fCache;
}

// Zooms one step around the point X, Y, given in client coordinates and not in those of the
// surface. Updates are off in between, so that the new scale is not seen at the old scroll
// position; each way out after that has to turn them on again.
void TGDIPagesPreview::ZoomTimerInternal(int X, int Y, bool ZoomIn) {
  const TPoint sheet = fPages.PhysicalSizePx();
  if (sheet.X == 0 || sheet.Y == 0) return;
  const TPoint page = PageSize();
  setUpdatesEnabled(false);
  const int before = fPages.Zoom();
  const int target = SteppedZoom(before, ZoomIn);
  if (target != before) fPages.SetZoom(target);
  // Compared with the zoom really in force, since it may be unchanged either because there was no
  // further step or because SetZoom kept the old one.
  if (fPages.Zoom() == before) {
    setUpdatesEnabled(true);
    return;
  }
  // Read after SetZoom, so that the values describe the new scale. Adding the scroll position to
  // the surface's left edge takes the scrolling out again: an edge at -120 with a position of 120
  // gives 0.
  SetScrollX(ZoomScrollPosition(X, fSurfaceRect.Left + ScrollX(), fPages.PrinterPxToScreenPxX(page.X), RangeX(),
                                ClientWidth()));
  SetScrollY(ZoomScrollPosition(Y, fSurfaceRect.Top + ScrollY(), fPages.PrinterPxToScreenPxY(page.Y), RangeY(),
                                ClientHeight()));
  setUpdatesEnabled(true);
  viewport()->update();
}

// The page comes first, because the scroll bar clamps yPos to the range it has at that moment, and
// pages can differ in height.
void TGDIPagesPreview::SetPageAndPosition(int page, int yPos) {
  setUpdatesEnabled(false);
  fPages.SetPage(page);
  SetScrollY(yPos);
  setUpdatesEnabled(true);
  viewport()->update();
}

// X and Y are relative to the surface. A left press is tried in turn as a click on the lit link, a
// page-turn arrow, a double click and the start of a drag; the first match wins.
void TGDIPagesPreview::PreviewMouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int X, int Y) {
  using namespace platform;
  if (Button == mbRight) {
    PopupMenuAt(X + fSurfaceRect.Left, Y + fSurfaceRect.Top);
    return;
  }
  if (Button == mbLeft) {
    const int link = fPages.fLinksCurrent;
    if (link >= 0 && link < fPages.Links().Count()) {
      // The index is taken and the highlight cleared before the jump, so that the frame is not
      // drawn on the page jumped to.
      fPages.fLinksCurrent = -1;
      fSurface->update();
      fPages.GotoBookmark(fPages.Links()[link].Name);
    } else if (ArrowHit(PageLeftButton, X, Y)) {
      fPages.SetPage(fPages.Page() - 1);
      return;
    } else if (ArrowHit(PageRightButton, X, Y)) {
      fPages.SetPage(fPages.Page() + 1);
      return;
    } else if (Contains(Shift, ssDouble)) {
      // Switches between the two fitting modes; from a fixed zoom it goes to page width first.
      fPages.SetZoom(fPages.ZoomStatus() == zsPageWidth ? PAGE_FIT : PAGE_WIDTH);
    } else {
      // Rounded down to the drag grid: with a grid of 8, a press at 37 would count as 32. An X of
      // 0 or more is also the mark that a drag is under way, and -1 the mark that none is.
      fPages.fButtonDown = {X - X % kDragGrid, Y - Y % kDragGrid};
      fButtonDownScroll = {ScrollX(), ScrollY()};
      fSurface->setCursor(Qt::ClosedHandCursor);
    }
  }
  // The control's own handling in client coordinates: a press beside the page pops the menu up.
  const int cx = X + fSurfaceRect.Left;
  if (Button == mbLeft && (cx < fSurfaceRect.Left || cx > fSurfaceRect.Right)) PopupMenuAt(cx, Y + fSurfaceRect.Top);
  if (!hasFocus()) setFocus();
}

void TGDIPagesPreview::PreviewMouseMove(platform::TShiftState, int X, int Y) {
  // Kept in client coordinates, because a later zoom with the wheel takes this as its fixed point.
  fMousePos = {X + fSurfaceRect.Left, Y + fSurfaceRect.Top};
  // The highlight is dropped on each move and found again below if the pointer is still over a
  // link.
  if (fPages.fLinksCurrent >= 0) {
    fPages.fLinksCurrent = -1;
    fSurface->update();
  }
  if (fPages.fButtonDown.X < 0) {
    const auto& links = fPages.Links();
    for (int i = 0; i < links.Count(); ++i) {
      if (links[i].Ref.Page != fPages.Page()) continue;
      // The same mapping as in PaintSurface, so the area that reacts is the one that gets framed.
      // Where links overlap, the first in the list wins.
      const TRect r = LinkOnSurface(links[i].Ref, fSurfaceRect.Width(), fSurfaceRect.Height(), PageSize());
      if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
        fPages.fLinksCurrent = i;
        fSurface->update();
        break;
      }
    }
    return;
  }
  // A drag: marked inactive while the scroll positions move the surface.
  const TPoint down = fPages.fButtonDown;
  fPages.fButtonDown.X = -1;
  // A negative result means that this direction is not to be scrolled.
  const int nx = DragScrollPosition(down.X, fButtonDownScroll.X, X, ScrollX(), RangeX());
  if (nx >= 0) {
    SetScrollX(nx);
    // Scrolling shifts the surface, and with it the coordinates of the next move, so the starting
    // position is carried along with the scroll.
    fButtonDownScroll.X = nx;
  }
  const int ny = DragScrollPosition(down.Y, fButtonDownScroll.Y, Y, ScrollY(), RangeY());
  if (ny >= 0) {
    SetScrollY(ny);
    fButtonDownScroll.Y = ny;
  }
  // Makes the drag active again from the original press point; without this it would end after one
  // move.
  fPages.fButtonDown = down;
}

// Releasing whichever button ends the drag. Only X is reset, as it alone marks a drag.
void TGDIPagesPreview::PreviewMouseUp(platform::TMouseButton, platform::TShiftState, int, int) {
  fPages.fButtonDown.X = -1;
  fSurface->unsetCursor();
}

void TGDIPagesPreview::KeyDown(platform::Word Key, platform::TShiftState Shift) {
  using namespace platform;
  const int L = fPages.LineStepScreenPx();
  // One line less than the client height, so that a strip of the old view stays visible: 600 px
  // with a line step of 20 scrolls by 580. In a very low window the step is 0 and not negative.
  const int pageStep = std::max(ClientHeight() - L, 0);
  const int page = fPages.Page();
  const int count = fPages.PageCount();
  const bool ctrlAlone = KeyModifiers(Shift) == ssCtrl;
  // Scrolls down (positive) or up; at the end of the page the next or previous page is shown.
  auto scrollOrTurn = [&](int delta) {
    // The bar clamps the position, so an unchanged value means that the end was already reached.
    // With a maximum of 300, a step of 20 from 290 stops at 300; only the next one turns the page.
    const int before = ScrollY();
    SetScrollY(before + delta);
    if (ScrollY() != before) return;
    // Going back, the new page is to show its bottom. Its range is not known yet, so a position
    // well past the end is passed and the bar clamps it.
    if (delta < 0 && page > 1)
      SetPageAndPosition(page - 1, verticalScrollBar()->maximum() + RangeY());
    else if (delta > 0 && page < count)
      SetPageAndPosition(page + 1, 0);
  };
  switch (Key) {
    case VK_ESCAPE:
      if (OnCloseRequest) OnCloseRequest();
      break;
    case VK_PRIOR:
      // Ctrl jumps to the first page; when that page is already shown, the key scrolls as it does
      // without Ctrl.
      if (ctrlAlone && page != 1)
        SetPageAndPosition(1, 0);
      else
        scrollOrTurn(-pageStep);
      break;
    case VK_NEXT:
      if (ctrlAlone && page != count)
        SetPageAndPosition(count, 0);
      else
        scrollOrTurn(pageStep);
      break;
    case VK_UP: scrollOrTurn(-L); break;
    case VK_DOWN: scrollOrTurn(L); break;
    // Sideways the position stops at the edge and no page is turned.
    case VK_LEFT: SetScrollX(ScrollX() - L); break;
    case VK_RIGHT: SetScrollX(ScrollX() + L); break;
    case VK_ADD:
    case VK_OEM_PLUS:
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      // Other modifiers may be held as well, unlike for the page keys, since on many keyboards
      // plus is typed with Shift.
      if (Contains(Shift, ssCtrl)) {
        fPages.fZoomIn = Key == VK_ADD || Key == VK_OEM_PLUS;
        // Keys carry no position, so the zoom is centred on the mouse pointer, converted to client
        // coordinates.
        const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
        ZoomTimerInternal(p.x(), p.y(), fPages.fZoomIn);
      }
      break;
    default: break;
  }
}

// Without modifiers the wheel acts as the up and down keys do, so it also turns the page at the
// ends. The size of the delta does not count: -120 and -240 both scroll one line step. Ctrl alone
// zooms around the last known mouse position, and other combinations do nothing.
void TGDIPagesPreview::DoMouseWheel(platform::TShiftState Shift, int WheelDelta) {
  using namespace platform;
  const TShiftState keys = KeyModifiers(Shift);
  if (keys == ssNone)
    KeyDown(WheelDelta < 0 ? VK_DOWN : VK_UP, ssNone);
  else if (keys == ssCtrl)
    ZoomTimerInternal(fMousePos.X, fMousePos.Y, WheelDelta > 0);
}

std::vector<TMenuEntry> TGDIPagesPreview::MenuEntries() const { return MenuItems(fPages, fVisibleButtons); }

// The entries go to the hook if there is one, otherwise into a real menu at the given screen
// position.
void TGDIPagesPreview::ShowMenu(const std::vector<TMenuEntry>& entries, const QPoint& global) {
  if (gMenuHook) {
    gMenuHook(entries);
    return;
  }
  // A headless run has nobody to close a menu, so one that was not expected is reported as a
  // failure instead of being opened.
  if (platform::DialogScript::Headless() && !fPages.PopupMenuClass) {
    platform::DialogScript::Fail("Unexpected popup menu of the report preview");
    return;
  }
  std::unique_ptr<QMenu> menu = fPages.PopupMenuClass ? fPages.PopupMenuClass(this) : nullptr;
  // Also covers a PopupMenuClass that returns no menu.
  if (!menu) menu = std::make_unique<QMenu>(this);
  // A std::function and not a plain auto lambda, because it calls itself for submenus.
  std::function<void(QMenu&, const std::vector<TMenuEntry>&)> fill = [&](QMenu& m, const std::vector<TMenuEntry>& list) {
    for (const TMenuEntry& e : list) {
      // Skipping a hidden entry leaves out its whole submenu too.
      if (!e.Visible) continue;
      if (!e.Items.empty()) {
        QMenu* sub = m.addMenu(QString::fromStdString(e.Caption));
        sub->setEnabled(e.Enabled);
        fill(*sub, e.Items);
        continue;
      }
      QAction* a = m.addAction(QString::fromStdString(e.Caption));
      a->setEnabled(e.Enabled);
      // The entry is captured by value, so the action does not depend on the list it was filled
      // from. An entry's own OnClick takes the place of the report's general handling.
      QObject::connect(a, &QAction::triggered, this, [this, e] {
        platform::Dispatch([this, &e] {
          if (e.OnClick)
            e.OnClick(e);
          else
            fPages.PopupMenuItemClick(e, false);
        });
      });
    }
  };
  fill(*menu, entries);
  // A menu of the caller's class is filled but only shown for a user.
  if (platform::DialogScript::Headless()) return;
  // Blocks until the menu is closed; the menu is destroyed when this method returns.
  menu->exec(global);
}

// X and Y are client coordinates. PopupMenuPopup has to run before the entries are read, so that
// they include what it changes.
void TGDIPagesPreview::PopupMenuAt(int X, int Y) {
  fPages.PopupMenuPopup();
  const std::vector<TMenuEntry> entries = fPages.PopupMenu();
  ShowMenu(entries, viewport()->mapToGlobal(QPoint(X, Y)));
}

// Shows the submenu of one top-level entry. kind counts from 1, so 1 picks entry 0; it has to lie
// within the number of entries, as the index is not checked.
void TGDIPagesPreview::PopupButtonMenu(int kind, const QPoint& global) {
  fPages.PopupMenuPopup();
  const std::vector<TMenuEntry> items = fPages.PopupMenu()[static_cast<std::size_t>(kind - 1)].Items;
  ShowMenu(items, global);
}

// The fitting modes depend on the client size, so their zoom is set again; a fixed zoom only needs
// the surface placed anew.
void TGDIPagesPreview::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  switch (fPages.ZoomStatus()) {
    case zsPageFit: fPages.SetZoom(PAGE_FIT); break;
    case zsPageWidth: fPages.SetZoom(PAGE_WIDTH); break;
    default: ResizeAndCenterPaintbox(); break;
  }
}

void TGDIPagesPreview::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  if (fPendingZoom.empty()) return;
  // Taken out of the field before being applied in order, so that a SetZoom adding to the field
  // cannot disturb the loop.
  const std::vector<int> pending = std::move(fPendingZoom);
  fPendingZoom.clear();
  for (int z : pending) fPages.SetZoom(z);
}

// Moves the surface in place of the base class's scrolling. The size stays the same, so the cached
// picture remains valid.
void TGDIPagesPreview::scrollContentsBy(int, int) {
  if (fPlacing) return;
  const TPoint page = PageSize();
  fSurfaceRect = SurfaceBounds(ClientWidth(), ClientHeight(), fPages.PrinterPxToScreenPxX(page.X),
                               fPages.PrinterPxToScreenPxY(page.Y), ScrollX(), ScrollY());
  fSurface->move(fSurfaceRect.Left, fSurfaceRect.Top);
}

void TGDIPagesPreview::keyPressEvent(QKeyEvent* e) {
  const platform::Word key = KeyOf(*e);
  // Keys the preview does not handle go to the base class, so its own key handling still works.
  if (key == 0) {
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  platform::Dispatch([&] { KeyDown(key, ShiftOf(e->modifiers())); });
}

void TGDIPagesPreview::wheelEvent(QWheelEvent* e) {
  // Only the vertical part is used; one notch of a common wheel gives 120.
  const int delta = e->angleDelta().y();
  const platform::TShiftState shift = ShiftOf(e->modifiers());
  platform::Dispatch([&] { DoMouseWheel(shift, delta); });
  e->accept();
}

// Presses on the page go to the surface widget, so those arriving here fell beside it. A left
// press to the left or right of the page opens the menu; one above or below it only takes the
// focus.
void TGDIPagesPreview::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = viewport()->mapFrom(this, e->position().toPoint());
  platform::Dispatch([&] {
    if (e->button() == Qt::LeftButton && (pt.x() < fSurfaceRect.Left || pt.x() > fSurfaceRect.Right))
      PopupMenuAt(pt.x(), pt.y());
    if (!hasFocus()) setFocus();
  });
}

void TGDIPagesPreview::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  PreviewMouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), pt.x(), pt.y());
}

void TGDIPagesPreview::paintEvent(QPaintEvent* e) { QAbstractScrollArea::paintEvent(e); }

// The scroll area passes the viewport's events through here. Press and release go straight to the
// handlers above, and returning true ends their processing; the rest, resizing included, is left
// to the base class.
bool TGDIPagesPreview::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      mousePressEvent(static_cast<QMouseEvent*>(e));
      return true;
    case QEvent::MouseButtonRelease:
      mouseReleaseEvent(static_cast<QMouseEvent*>(e));
      return true;
    default: return QAbstractScrollArea::viewportEvent(e);
  }
}

}  // namespace kes
