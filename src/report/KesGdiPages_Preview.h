// The preview control of the report engine: a scrolling view holding the page surface (the page
// with grey margin, border, shadow and page-turn arrows, drawn once per page and zoom into a
// cached picture), with zoom, drag scrolling, keys, wheel and links, and its popup menu.
// The one widget of the program outside the platform layer.
#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <memory>
#include <vector>

#include "platform/Controls.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview_internal.h"

class QMenu;

namespace kes {

class TGDIPagesPreview : public QAbstractScrollArea {
 public:
  explicit TGDIPagesPreview(TGDIPages& pages);
  ~TGDIPagesPreview() override;

  // The control's client size (the viewport), screen px.
  int ClientWidth() const;
  int ClientHeight() const;
  // The surface's bounds in client px.
  platform::TRect SurfaceRect() const;
  int ScrollX() const;
  int ScrollY() const;
  void SetScrollX(int v);
  void SetScrollY(int v);
  // The line step of both scroll bars (the keys' and the wheel's step), screen px.
  void SetLineStep(int px);
  // The scroll travel's extent: the surface's size (Range - client is the last position).
  int RangeX() const;
  int RangeY() const;

  // Places the surface again for the current page and zoom (centred or scrolled).
  void ResizeAndCenterPaintbox();
  // Forgets the cached page picture; the next paint draws it again.
  void InvalidatePage();
  bool HasCachedPage() const { return !fCache.isNull(); }
  QWidget* Surface() const { return fSurface; }
  // The surface as painted now (the cached page with the highlighted link), for tests and grabs.
  QImage SurfaceImage();

  // Stepped zoom about the point (client px).
  void ZoomTimerInternal(int X, int Y, bool ZoomIn);
  // Shows another page scrolled to the vertical position.
  void SetPageAndPosition(int page, int yPos);

  // The window's handlers, also called by tests with the same arguments the events give.
  void PreviewMouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int X, int Y);
  void PreviewMouseMove(platform::TShiftState Shift, int X, int Y);
  void PreviewMouseUp(platform::TMouseButton Button, platform::TShiftState Shift, int X, int Y);
  void KeyDown(platform::Word Key, platform::TShiftState Shift);
  void DoMouseWheel(platform::TShiftState Shift, int WheelDelta);

  // Page-turn arrow hot spots on the surface (x = 0: no arrow), as painted last.
  platform::TPoint PageLeftButton{0, 0};
  platform::TPoint PageRightButton{0, 0};
  // Last mouse position over the surface, client px.
  platform::TPoint fMousePos{0, 0};
  platform::TPoint fButtonDownScroll{0, 0};

  // The popup menu's entries as they stand now: the nine commands, then (not shown) the rest.
  std::vector<preview::TMenuEntry> MenuEntries() const;
  // Pops the menu up at the client point.
  void PopupMenuAt(int X, int Y);
  // Pops up the sub-items of the command `kind` (a window button's own menu) at the screen point.
  void PopupButtonMenu(int kind, const QPoint& global);
  // The buttons (and so the menu items) the window shows.
  TGdiPagePreviewButtons fVisibleButtons = kAllPreviewButtons;
  // Zoom values to apply once the control is shown and can measure its client area.
  std::vector<int> fPendingZoom;
  // Menus opened for the test seam instead of being shown: entries of the last one.
  static void SetMenuHook(std::function<void(const std::vector<preview::TMenuEntry>&)> hook);

  // The window around the control, while shown: closes it.
  std::function<void()> OnCloseRequest;
  // Keeps the window's page label and first two buttons up to date.
  std::function<void()> OnPageShown;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  friend class TPagePaintBox;
  void PaintSurface(QPainter& p);
  void RenderPage();
  void UpdateScrollBars();
  void ShowMenu(const std::vector<preview::TMenuEntry>& entries, const QPoint& global);
  platform::TPoint PageSize() const;

  TGDIPages& fPages;
  QWidget* fSurface;
  QImage fCache;
  platform::TRect fSurfaceRect;
  bool fPlacing = false;
};

}  // namespace kes
