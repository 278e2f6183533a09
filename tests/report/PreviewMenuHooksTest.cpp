// The popup menu's hooks as a caller assigns them: items added when the menu opens, clicks told
// to the caller first, menus of the caller's own class, and the window's buttons built from the
// refreshed menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <memory>
#include <string>
#include <vector>

#include "GdiPagesTestSupport.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/TestDriver.h"
#include "report/KesGdiPages_Preview.h"

namespace kes {
namespace {

using kes::testing::ChapterReport;
using kes::testing::ScopedPrinter;
using kes::testing::U;

// Sends the press straight to the widget, so its handler has finished by the time this returns and
// the tests can look at the result at once.
void RightClick(QWidget* w) {
  QMouseEvent e(QEvent::MouseButtonPress, QPointF(40, 40), w->mapToGlobal(QPointF(40, 40)), Qt::RightButton,
                Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class PreviewMenuHooks : public ::testing::Test {
 protected:
  // The menu hook is static and outlives a test, while the hooks set here capture the test's local
  // variables. It has to be cleared before the next test opens a menu.
  void TearDown() override { TGDIPagesPreview::SetMenuHook(nullptr); }
  ScopedPrinter none_;
};

TEST_F(PreviewMenuHooks, ItemsAddedOnOpeningAreShownOnceAndTheirClicksToldFirst) {
  auto r = ChapterReport(3);
  std::vector<std::string> told;
  int ownClicks = 0;
  r->OnPopupMenuPopup = [&](TGDIPages& pages) {
    pages.NewPopupMenuItem("Send by mail");
    // The report has three pages, so this tag lies past its end and is the caller's to handle.
    pages.NewPopupMenuItem("Page 99", 99);
    pages.NewPopupMenuItem("Own handler", 0, nullptr, [&](const TGdiPagesMenuItem&) { ++ownClicks; });
    // The parent is looked up on every opening, because the entry has to hang in the menu as it
    // stands at that moment.
    pages.NewPopupMenuItem("400 %", -1400, &pages.PopupMenu()[rZoom - 1]);
  };
  r->OnPopupMenuClick = [&](const TGdiPagesMenuItem& item) { told.push_back(item.Caption); };
  TGDIPagesPreview& v = r->Preview();
  v.resize(400, 300);
  v.show();
  platform::TestDriver::Settle();
  std::vector<TGdiPagesMenuItem> shown;
  // The entries are copied, as they are used again below after the hook has returned.
  TGDIPagesPreview::SetMenuHook([&](const std::vector<TGdiPagesMenuItem>& e) { shown = e; });
  for (int opened = 1; opened <= 2; ++opened) {
    SCOPED_TRACE(opened);
    RightClick(v.Surface());
    // The "400 %" entry hangs under zoom and so does not count here. Items kept from the first
    // opening would make 15 on the second.
    ASSERT_EQ(shown.size(), 12u) << "the nine commands and the three added, added again each time";
    EXPECT_EQ(shown[9].Caption, "Send by mail");
    EXPECT_EQ(shown[rZoom - 1].Items.back().Caption, "400 %");
  }

  // Which clicks the caller hears of first: tag 0 and pages past the end; the commands go on.
  struct Case {
    std::size_t item;
    bool told;
  };
  // Entry 9 has tag 0 and entry 10 a page past the end, so both are told; the next-page command is
  // not.
  for (const Case& c : {Case{9, true}, Case{10, true}, Case{rNextPage - 1, false}}) {
    SCOPED_TRACE(shown[c.item].Caption);
    told.clear();
    r->PopupMenuItemClick(shown[c.item]);
    EXPECT_EQ(told, c.told ? std::vector<std::string>{shown[c.item].Caption} : std::vector<std::string>{});
  }
  EXPECT_EQ(r->Page(), 2) << "the next-page command ran";
  // Three pages make a flat list, so index 2 is page 3.
  r->PopupMenuItemClick(shown[rGotoPage - 1].Items[2]);
  EXPECT_EQ(r->Page(), 3) << "a page within the report goes to the page unannounced";
  ASSERT_TRUE(shown[11].OnClick);
  shown[11].OnClick(shown[11]);
  EXPECT_EQ(ownClicks, 1);

  // A report without hooks offers the nine commands only; nothing is added before EndDoc.
  TGDIPages fresh;
  // Without a finished document the result is null, so a caller has to check it before using the
  // item.
  EXPECT_EQ(fresh.NewPopupMenuItem("early"), nullptr);
}

// A menu class that keeps what it was filled with.
class KeepingMenu : public QMenu {
 public:
  // Holds the list by reference, so the list must outlive the menu.
  KeepingMenu(QWidget* parent, std::vector<std::string>& out) : QMenu(parent), out_(out) {}
  ~KeepingMenu() override {
    // The texts are taken when the menu is destroyed, after it was filled; QMenu's own part still
    // exists here, so its actions can be read.
    for (QAction* a : actions()) out_.push_back(a->text().toStdString());
  }

 private:
  std::vector<std::string>& out_;
};

TEST_F(PreviewMenuHooks, MenusAreOfTheCallersClass) {
  auto r = ChapterReport(2);
  std::vector<std::string> filled;
  int made = 0;
  // Each call hands over a new menu, owned by whoever asked for it.
  r->PopupMenuClass = [&](QWidget* parent) {
    ++made;
    return std::make_unique<KeepingMenu>(parent, filled);
  };
  r->OnPopupMenuPopup = [](TGDIPages& pages) { pages.NewPopupMenuItem("Archive"); };
  TGDIPagesPreview& v = r->Preview();
  v.resize(400, 300);
  v.show();
  platform::TestDriver::Settle();
  RightClick(v.Surface());
  EXPECT_EQ(made, 1);
  // An empty list would make front() and back() undefined, so the test stops here. Entries in it
  // also show that the menu has been destroyed by now.
  ASSERT_FALSE(filled.empty());
  EXPECT_EQ(filled.front(), "&Next page");
  EXPECT_EQ(filled.back(), "Archive");
}

TEST_F(PreviewMenuHooks, WindowButtonsComeFromTheRefreshedMenu) {
  auto r = ChapterReport(2);
  r->OnPopupMenuPopup = [](TGDIPages& pages) { pages.NewPopupMenuItem("400 %", -1400, &pages.PopupMenu()[rZoom - 1]); };
  std::vector<TGdiPagesMenuItem> shown;
  TGDIPagesPreview::SetMenuHook([&](const std::vector<TGdiPagesMenuItem>& e) { shown = e; });
  // The handler must be in place before ShowPreviewForm, as it acts on the form while that call is
  // running.
  platform::ModalHandler handler([&](platform::TForm* f) {
    platform::TButton* zoom = nullptr;
    platform::TButton* close = nullptr;
    for (int i = 0; i < f->ComponentCount(); ++i)
      if (auto* b = dynamic_cast<platform::TButton*>(f->Components(i))) {
        if (b->Caption() == "&Zoom...") zoom = b;
        if (b->Caption() == "&Close") close = b;
      }
    ASSERT_TRUE(zoom && close);
    platform::TestDriver::Click(zoom);
    ASSERT_FALSE(shown.empty());
    // The button shows just the zoom entries, and the last one is there only if the caller's hook
    // ran before they were taken.
    EXPECT_EQ(shown.back().Caption, "400 %");
    platform::TestDriver::Click(close);
  });
  r->ShowPreviewForm();
}

}  // namespace
}  // namespace kes
