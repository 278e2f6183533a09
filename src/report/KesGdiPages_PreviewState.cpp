// The engine's side of the preview: zoom, page shown, bookmarks and positions, the command
// dispatch of menu items and buttons, and what a document's start and end tell the preview.
#include <algorithm>

#include "platform/PrintJob.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview.h"
#include "textlib/KesCommons_Encoding.h"

namespace kes {

using namespace kes::preview;

// Carries out what menus, buttons and bookmarks ask of the preview: a tag is decoded by
// CommandForTag and mostly ends in SetPage, SetZoom or GotoPosition. SetPage and SetZoom drop the
// cached page picture, mark the links as stale through fLinksCurrent = -1, place the surface again
// and then tell the callbacks. The control may not exist yet, so its pointer is tested before use.
// Pages are counted from 1 in fCurrPreviewPage and from 0 in fPages.
void TGDIPages::TPreviewDeleter::operator()(TGDIPagesPreview* p) const { delete p; }

// Creates the control on first use. The other methods test fPreview instead of calling this, so
// they do not bring a control into being.
TGDIPagesPreview& TGDIPages::Preview() {
  if (!fPreview) fPreview.reset(new TGDIPagesPreview(*this));
  return *fPreview;
}

// Pages before a turn of the orientation or an override keep the resolution they were recorded
// at: the page shown is measured with its own.
int TGDIPages::PrinterPxToScreenPxX(int px) const {
  return preview::PrinterPxToScreenPx(px, kReportScreenPxPerInch, fZoom, PagePxPerInch(fCurrPreviewPage - 1).X);
}

int TGDIPages::PrinterPxToScreenPxY(int px) const {
  return preview::PrinterPxToScreenPx(px, kReportScreenPxPerInch, fZoom, PagePxPerInch(fCurrPreviewPage - 1).Y);
}

int TGDIPages::LineStepScreenPx() {
  // The line height is measured at the report's current resolution.
  return preview::PrinterPxToScreenPx(GetLineHeight(), kReportScreenPxPerInch, fZoom, fPrinterPxPerInch.Y);
}

// Without a control there is no client area to measure, so the zoom stays as it was. The cached
// picture is dropped even when the value equals the current zoom, but then neither the status nor
// the callback follows.
void TGDIPages::SetZoom(int Value) {
  if (!ZoomAccepted(Value)) return;
  fLinksCurrent = -1;
  if (!fPreview) return;
  TGDIPagesPreview& view = *fPreview;
  view.InvalidatePage();
  if (Value == fZoom) return;
  const int index = fCurrPreviewPage - 1;
  if (index < 0 || index >= PageCount()) return;
  const platform::TPoint size = fPages[static_cast<std::size_t>(index)].SizePx;
  if (size.X == 0 || size.Y == 0) return;
  const platform::TPoint fit =
      FitZooms(view.ClientWidth(), view.ClientHeight(), size, PagePxPerInch(index), kReportScreenPxPerInch);
  if (Value == PAGE_FIT) {
    fZoom = PageFitZoom(fit);
    fZoomStatus = zsPageFit;
  } else if (Value == PAGE_WIDTH) {
    fZoom = PageWidthZoom(fit);
    fZoomStatus = zsPageWidth;
  } else {
    fZoom = Value;
    fZoomStatus = zsPercent;
  }
  // Taken after fZoom is set, since the step scales with it. At a small zoom it can truncate to 0,
  // which would leave the keys and the wheel without movement.
  const int line = std::max(LineStepScreenPx(), 1);
  view.ResizeAndCenterPaintbox();
  view.SetLineStep(line);
  if (OnZoomChanged) OnZoomChanged(*this, fZoom, fZoomStatus);
}

void TGDIPages::SetZoomStatus(TZoomStatus Value) {
  if (Value == fZoomStatus) return;
  switch (Value) {
    case zsPageFit: SetZoom(PAGE_FIT); break;
    case zsPageWidth: SetZoom(PAGE_WIDTH); break;
    // Set directly, because SetZoom with the current percentage returns before it reaches the
    // status.
    case zsPercent: fZoomStatus = zsPercent; break;
  }
}

// Clamps instead of failing: with 5 pages, 9 shows page 5. Turning past either end therefore lands
// on the page already shown and does nothing, callbacks included.
void TGDIPages::SetPage(int Value) {
  if (Value > PageCount()) Value = PageCount();
  if (Value <= 0) Value = 1;
  if (PageCount() == 0 || Value == fCurrPreviewPage) return;
  // Must change before the surface is placed, as the page's size and resolution are looked up
  // through it.
  fCurrPreviewPage = Value;
  fLinksCurrent = -1;
  if (fPreview) {
    fPreview->InvalidatePage();
    fPreview->ResizeAndCenterPaintbox();
    // Paints a visible control at once instead of queueing it, so the callbacks below run after
    // the new page is on screen.
    fPreview->viewport()->repaint();
  }
  if (OnPreviewPageChanged) OnPreviewPageChanged(*this);
  if (fPreview && fPreview->OnPageShown) fPreview->OnPageShown();
}

bool TGDIPages::GotoBookmark(const RawUTF8& aBookmarkName) {
  const int i = fBookmarks.IndexOf(aBookmarkName);
  if (i < 0) return false;
  GotoPosition(fBookmarks[i].Ref.Page, fBookmarks[i].Ref.Rect.Top);
  return true;
}

void TGDIPages::GotoPosition(int aPage, int aYPos) {
  // Comes first because RangeY below must be that of the new page. The number may have been
  // clamped, so fCurrPreviewPage is used from here on.
  SetPage(aPage);
  if (!fPreview || fCurrPreviewPage < 1 || fCurrPreviewPage > PageCount()) return;
  // aYPos is px of that page, on its own sheet.
  const int sheetHeight = fPages[static_cast<std::size_t>(fCurrPreviewPage - 1)].SizePx.Y;
  if (sheetHeight == 0) return;
  fPreview->SetScrollX(0);
  // Scales sheet px to surface px: 3508 on a sheet 7016 high, with a range of 1200, scrolls to
  // 600.
  fPreview->SetScrollY(static_cast<int>(static_cast<std::int64_t>(aYPos) * fPreview->RangeY() / sheetHeight));
}

void TGDIPages::PreviewDocumentStarted() {
  switch (fZoomStatus) {
    // With the value unchanged, this only drops the cached picture and the links; the two fit
    // modes work out their percentage again if there is a page to measure.
    case zsPercent: SetZoom(fZoom); break;
    case zsPageWidth: SetZoom(PAGE_WIDTH); break;
    case zsPageFit: SetZoom(PAGE_FIT); break;
  }
  fButtonDown.X = -1;
}

void TGDIPages::PreviewDocumentFinished() {
  // The popup menu exists from the first finished document on.
  fHasPopupMenu = true;
  fPopupMenu = MenuItems(*this, fPreview ? fPreview->fVisibleButtons : kAllPreviewButtons);
  fLinksCurrent = -1;
  // Set directly, because SetPage would return early if page 1 was already shown and leave the old
  // document's picture in place.
  fCurrPreviewPage = 1;
  if (OnPreviewPageChanged) OnPreviewPageChanged(*this);
  if (fPreview) {
    fPreview->InvalidatePage();
    fPreview->ResizeAndCenterPaintbox();
  }
}

void TGDIPages::PopupMenuPopup() {
  if (!fHasPopupMenu) return;
  // Builds the menu from nothing, so items added earlier are lost, as are pointers to them. A
  // handler of OnPopupMenuPopup can add its items again on each call.
  fPopupMenu = MenuItems(*this, fPreview ? fPreview->fVisibleButtons : kAllPreviewButtons);
  if (OnPopupMenuPopup) OnPopupMenuPopup(*this);
}

// Returns null until a document has been finished. The pointer refers to an element of a vector:
// it holds until the same list grows or the menu is rebuilt.
TGdiPagesMenuItem* TGDIPages::NewPopupMenuItem(const std::string& aCaption, int Tag, TGdiPagesMenuItem* ParentMenu,
                                               std::function<void(const TGdiPagesMenuItem&)> OnClick,
                                               int ImageIndex) {
  if (!fHasPopupMenu) return nullptr;
  std::vector<TGdiPagesMenuItem>& list = ParentMenu ? ParentMenu->Items : fPopupMenu;
  TGdiPagesMenuItem item(aCaption, Tag);
  item.OnClick = std::move(OnClick);
  if (ImageIndex >= 0) item.ImageIndex = ImageIndex;
  list.push_back(std::move(item));
  return &list.back();
}

void TGDIPages::PopupMenuItemClick(const TGdiPagesMenuItem& Sender, bool fromButton) {
  const int t = Sender.Tag;
  // Tag 0 and tags above the page count are no built-in commands, so they go to the handler. With
  // 10 pages, 500 reaches it but 7 turns to page 7; own tags must stay above any page count.
  if (OnPopupMenuClick && (t == 0 || t > PageCount())) OnPopupMenuClick(Sender);
  PopupMenuItemClick(t, fromButton);
}

void TGDIPages::PopupMenuItemClick(int Tag, bool fromButton) {
  const TPreviewCommand cmd = CommandForTag(Tag, PageCount(), fromButton);
  auto closeWindow = [&] {
    // The callback is set only while the window is shown, so elsewhere closing does nothing.
    if (fPreview && fPreview->OnCloseRequest) fPreview->OnCloseRequest();
  };
  switch (cmd.kind) {
    case TPreviewCommand::None:
    case TPreviewCommand::ButtonMenu: break;
    case TPreviewCommand::NextPage: SetPage(fCurrPreviewPage + 1); break;
    case TPreviewCommand::PreviousPage: SetPage(fCurrPreviewPage - 1); break;
    case TPreviewCommand::PageAsText:
      if (fCurrPreviewPage >= 1 && fCurrPreviewPage <= PageCount()) {
        const RawByteString& text = fPages[static_cast<std::size_t>(fCurrPreviewPage - 1)].Text;
        platform::SetClipboardText(CurrentAnsiConvert ? CurrentAnsiConvert->AnsiToUTF8(text) : text);
      }
      break;
    case TPreviewCommand::Print:
      // The window closes only if PrintPages reports success; otherwise it stays open.
      if (PrintPages(-1, -1)) closeWindow();
      break;
    case TPreviewCommand::ExportPdf: ExportPDF("", true, true); break;
    case TPreviewCommand::Close: closeWindow(); break;
    case TPreviewCommand::Zoom: SetZoom(cmd.Value); break;
    case TPreviewCommand::Outline:
      // A tag can outlive the outline it was made for, so the index is checked; decoding never
      // gives a negative one.
      if (cmd.Value < fOutline.Count()) GotoPosition(fOutline[cmd.Value].Ref.Page, fOutline[cmd.Value].Ref.Rect.Top);
      break;
    case TPreviewCommand::GotoPage: SetPage(cmd.Value); break;
  }
  // Gives the focus back to the control after a click on a button, so that the keys go on
  // scrolling and turning pages.
  if (fPreview && fPreview->OnCloseRequest && fPreview->isVisible()) fPreview->setFocus();
}

}  // namespace kes
