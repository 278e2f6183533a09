// The windows' layout from Qt's geometry alone (no display): at the smallest size each window
// allows and at 1600 x 1000, with every panel shown, no control lies outside its parent and no
// label lies over another label or over an edit or a combo box beside it (issue 46: the part
// list's "Show" button was clipped at the left edge, the unit after "Default speed" was hidden
// behind its field).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramWindowsFixture.h"
#include "app/KestraneForm.h"
#include "app/KestraneLeadPanel.h"
#include "app/KestraneList.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/TestDriver.h"

namespace kestrane {
namespace {

using namespace platform;

std::string describe(const TControl* c) {
  const TRect r = c->BoundsRect();
  return c->Name() + " (" + std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) +
         "," + std::to_string(r.Bottom) + ")";
}

bool overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool islabel(const TControl* c) { return dynamic_cast<const TLabel*>(c) != nullptr; }
bool isfield(const TControl* c) {
  return dynamic_cast<const TEdit*>(c) != nullptr || dynamic_cast<const TComboBox*>(c) != nullptr;
}

// The faults of the visible controls inside `parent`, and inside theirs.
void faults(const TWinControl* parent, std::vector<std::string>& found) {
  const TRect room = parent->ClientRect();
  std::vector<const TControl*> shown;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    const TRect r = c->BoundsRect();
    if (r.Width() > 0 && r.Height() > 0 &&
        (r.Left < room.Left || r.Top < room.Top || r.Right > room.Right || r.Bottom > room.Bottom))
      found.push_back(describe(c) + " lies outside " + describe(parent));
    shown.push_back(c);
    if (const auto* w = dynamic_cast<const TWinControl*>(c)) faults(w, found);
  }
  for (std::size_t a = 0; a < shown.size(); ++a)
    for (std::size_t b = a + 1; b < shown.size(); ++b) {
      const TControl* x = shown[a];
      const TControl* y = shown[b];
      const bool pair = (islabel(x) && (islabel(y) || isfield(y))) || (islabel(y) && isfield(x));
      if (pair && overlap(x->BoundsRect(), y->BoundsRect()))
        found.push_back(describe(x) + " overlaps " + describe(y));
    }
}

class LayoutGeometry : public ProgramWindowsTest {
 protected:
  LayoutGeometry() : ProgramWindowsTest("layout") {}

  static void resize(TForm* f, int width, int height) {
    f->Width = width;
    f->Height = height;
    TestDriver::Settle();
  }
};

TEST_F(LayoutGeometry, EveryPanelFitsItsParentAndNoLabelIsCovered) {
  struct size {
    const char* caption;
    bool smallest;
    int width, height;
  };
  const size sizes[] = {{"smallest", true, 0, 0}, {"1600 x 1000", false, 1600, 1000}};
  for (TForm* form : std::vector<TForm*>{form1, Form3}) {
    // Every panel of the window shown, as each is at some point of a run.
    for (int i = 0; i < form->ControlCount(); ++i)
      if (dynamic_cast<TWinControl*>(form->Controls(i)) != nullptr) form->Controls(i)->Visible = true;
    for (const size& s : sizes) {
      SCOPED_TRACE(form->Name() + " at " + s.caption);
      if (s.smallest)
        resize(form, form->Constraints.MinWidth, form->Constraints.MinHeight);
      else
        resize(form, s.width, s.height);
      std::vector<std::string> found;
      faults(form, found);
      EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
      if (form != form1) continue;
      // The lead panel as it shows a hole row and an outline row.
      for (const int path : {ptinside, ptoutside}) {
        SCOPED_TRACE(path == ptinside ? "hole row" : "outline row");
        leadtype row;
        row.path = path;
        row.material = "Steel";
        row.process = "Plasma 130A";
        row.thickness = 10;
        setleadinfo(row);
        found.clear();
        faults(form1->LeadPanel, found);
        EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
      }
    }
  }
}

}  // namespace
}  // namespace kestrane
