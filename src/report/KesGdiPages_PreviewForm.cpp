// The modal preview window: the control beside a panel with the page label and one button per
// command.
#include <QScrollBar>
#include <memory>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "report/KesGdiPages.h"
#include "report/KesGdiPages_Preview.h"

namespace kes {

using namespace kes::preview;

namespace {

// Text of the page label.
std::string PageLabel(int page, int count) {
  return "Page " + std::to_string(page) + " / " + std::to_string(count);
}

}  // namespace

void TGDIPages::ShowPreviewForm(TGdiPagePreviewButtons VisibleButtons) {
  using namespace platform;
  TGDIPagesPreview& view = Preview();
  auto form = std::make_unique<TForm>(nullptr);
  SetZoom(75);
  const int height = Screen->Height - 64;
  // The paper of the page shown, at its own resolution.
  const int shown = fCurrPreviewPage - 1;
  const TPoint paper =
      shown >= 0 && shown < PageCount() ? PaperMm(fPages[static_cast<std::size_t>(shown)].SizePx, PagePxPerInch(shown))
                                        : PaperSize();
  const int width = PreviewWindowWidth(height, paper);
  form->Caption = Caption;
  form->Font.Name = "Tahoma";
  form->SetBounds((Screen->Width - width) / 2, (Screen->Height - height) / 2, width, height);
  if (width > Screen->Width) form->WindowState = wsMaximized;

  auto* panel = new TPanel(form.get(), form.get());
  panel->SetBounds(0, 0, kPanelWidth, form->ClientHeight);
  const int w = panel->ClientWidth - 8;
  auto* label = new TLabel(form.get(), panel);
  label->AutoSize = false;
  label->Alignment = platform::taCenter;
  label->Transparent = true;
  label->SetBounds(4, 24, w - 4, 24);
  label->Caption = PageLabel(fCurrPreviewPage, PageCount());

  view.fVisibleButtons = VisibleButtons;
  PopupMenuPopup();
  const std::vector<TMenuEntry> entries = fHasPopupMenu ? fPopupMenu : view.MenuEntries();
  const auto places = PreviewButtonPlaces(VisibleButtons);
  std::vector<TButton*> buttons;
  for (int kind = rNextPage; kind <= rClose; ++kind) {
    const TMenuEntry& e = entries[static_cast<std::size_t>(kind - 1)];
    const TButtonPlace& place = places[static_cast<std::size_t>(kind - 1)];
    auto* b = new TButton(form.get(), panel);
    b->Caption = e.Caption;
    b->Tag = e.Tag;
    b->Enabled = e.Enabled;
    if (kind == rPrint && !HasPrinterInstalled()) {
      // Why the button cannot be used.
      b->Hint = "No printer driver is currently installed.";
      b->ShowHint = true;
    }
    b->Default = kind == rPrint;
    b->SetBounds(4, place.Top, w, place.Height);
    b->Visible = place.Visible;
    b->OnClick = [this, &view, &entries, b, kind](TObject*) {
      if (CommandForTag(-kind, PageCount(), true).kind == TPreviewCommand::ButtonMenu) {
        const TPoint corner = b->ClientToScreen({0, b->Height});
        view.PopupButtonMenu(kind, QPoint(corner.X, corner.Y));
        return;
      }
      PopupMenuItemClick(entries[static_cast<std::size_t>(kind - 1)], true);
    };
    buttons.push_back(b);
  }

  // The control fills the client area beside the panel.
  auto layout = [&view, panel, f = form.get()] {
    panel->SetBounds(0, 0, kPanelWidth, f->ClientHeight);
    view.setGeometry(kPanelWidth, 0, std::max(f->ClientWidth - kPanelWidth, 1), std::max(f->ClientHeight(), 1));
  };
  QWidget* previousParent = view.parentWidget();
  view.setParent(form->Widget());
  layout();
  view.show();
  form->OnResize = [layout](TObject*) { layout(); };

  view.OnCloseRequest = [f = form.get()] { f->Close(); };
  view.OnPageShown = [this, label, &buttons] {
    label->Caption = PageLabel(fCurrPreviewPage, PageCount());
    buttons[0]->Enabled = fCurrPreviewPage < PageCount();
    buttons[1]->Enabled = fCurrPreviewPage > 1;
  };
  // Page fit, then 75 %: the window opens at 75 % whatever the zoom was. Until the control is
  // shown it cannot measure its client area; it applies both then.
  view.fPendingZoom = {PAGE_FIT, 75};

  struct Restore {
    TGDIPagesPreview& view;
    QWidget* parent;
    ~Restore() {
      view.OnCloseRequest = nullptr;
      view.OnPageShown = nullptr;
      view.fVisibleButtons = kAllPreviewButtons;
      view.fPendingZoom.clear();
      view.hide();
      view.setParent(parent);
    }
  } restore{view, previousParent};
  view.setFocus();
  form->ShowModal();
}

}  // namespace kes
