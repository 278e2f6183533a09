// The plate skeleton: the dialog and its cancel path, the parts grown by the bump distance, the
// plate's colour and layer, and folder names that stay inside the remnant folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "KerfFixture.h"
#include "cam/KestraneOut_Skeleton.h"
#include "model/DxfTestSupport.h"
#include "model/KestraneTool_Dxf.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using testing_kerf::rectangle;

// Runs saveplateasremanent with scripted dialog answers and checks the files and folders it leaves
// in a directory tree private to the process. SetUp fills the window fields and globals that the
// save works from, job() adds a plate and one part, and a DialogScript must hold its answers
// before the save is called. A saved file is checked as raw text for layer and colour, and through
// box() for its geometry. Since box() loads that file into the same global model that held the
// job, it has to come after the save.
class Skeleton : public testing_kerf::KerfTest {
 protected:
  void SetUp() override {
    KerfTest::SetUp();
    // The process id keeps test processes running side by side apart; the remove_all that follows
    // clears what an aborted run with the same id may have left.
    root_ = fs::temp_directory_path() / ("kes-skeleton-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    // Both globals outlive the test, so their values are kept before being overwritten and
    // TearDown can put them back.
    saved_path_ = defaultpath;
    saved_mvcm18_ = mvcm18;
    defaultpath = (root_ / "program").string() + "/";
    mvcm18 = false;
    // Two DXF pairs, 0 SECTION and 2 ENTITIES, which open an entities section.
    for (const char* l : {"  0", "SECTION", "  2", "ENTITIES"}) win.lines(WinMemo::DXFout).Add(l);
    win.set_text(WinEdit::RemanentPath, (root_ / "PLATE").string());
    win.items(WinCombo::Material).Add("Steel");
    win.set_item_index(WinCombo::Material, 0);
    win.set_text(WinEdit::Thickness, "10");
    win.set_text(WinEdit::PartDist, "5");
  }
  void TearDown() override {
    defaultpath = saved_path_;
    mvcm18 = saved_mvcm18_;
    fs::remove_all(root_);
    KerfTest::TearDown();
  }
  // Must stay in step with SetUp: remnant path "PLATE", material "Steel" and thickness "10"
  // followed by "mm".
  fs::path folder() const { return root_ / "PLATE" / "Steel" / "10mm"; }

  // A 100 x 100 part on a red plate of 500 x 300 on layer "PLATTE".
  void job() {
    layername[7] = "PLATTE";
    chaindata side = line(0, 0, 500, 0);
    side.color = 0x0000FF;
    // Layer number 7 leads to the name set in layername[7]; the two must agree for "PLATTE" to
    // reach the file.
    side.layernr = 7;
    textptr p = testing_chains::contour_of({side}, ptdefault, plate);
    p->active = false;
    // The part is shifted by 50 both ways, so it spans 50 to 150 in x and y, the base for the box
    // expected after growing.
    contour(rectangle(100, 100, true, 50, 50), ptoutside, 0);
  }

  // The box of what a written file holds, read back by our own reader.
  static void box(const std::string& file, double& xmin, double& ymin, double& xmax, double& ymax) {
    // The reset keeps the contours of job() out of the measured box, which is to cover the file
    // alone.
    testing_dxf::reset_model();
    read_file(file);
    // The box starts inside out so that the first element replaces all four limits; a file without
    // elements leaves 1e300 and -1e300, which no expected value matches.
    xmin = ymin = 1e300;
    xmax = ymax = -1e300;
    for (const chaindata& d : testing_dxf::elements()) {
      // Only end points count: an arc bulging beyond its ends would not widen the box.
      xmin = std::min({xmin, d.xbeg, d.xend});
      ymin = std::min({ymin, d.ybeg, d.yend});
      xmax = std::max({xmax, d.xbeg, d.xend});
      ymax = std::max({ymax, d.ybeg, d.yend});
    }
  }

  fs::path root_;
  std::string saved_path_;
  bool saved_mvcm18_ = false;
};

TEST_F(Skeleton, PartsAreGrownByHalfTheBumpDistanceInThePlatesColourAndLayer) {
  job();
  platform::DialogScript script;
  const std::string file = (folder() / "rest.dxf").string();
  script.File(file);
  saveplateasremanent("rest.dxf");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(partdist, 5.0);
  const std::string text = platform::ReadAllBytes(file);
  // Group 8 is the layer and 62 the colour index. The search includes the padding of the codes and
  // the CRLF line ends, so a change of format fails here too.
  EXPECT_NE(text.find("  8\r\nPLATTE\r\n 62\r\n10\r\n"), std::string::npos);
  EXPECT_EQ(text.find("sheet"), std::string::npos);
  double xmin, ymin, xmax, ymax;
  box(file, xmin, ymin, xmax, ymax);
  // Half of the distance 5 is 2.5, so the part's 50 to 150 becomes 47.5 to 152.5 in both
  // directions.
  EXPECT_NEAR(xmin, 47.5, 1e-6);
  EXPECT_NEAR(ymin, 47.5, 1e-6);
  EXPECT_NEAR(xmax, 152.5, 1e-6);
  EXPECT_NEAR(ymax, 152.5, 1e-6);
  EXPECT_TRUE(fs::exists(fs::path(defaultpath) / "border.dxf"));
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].Caption, "Save skeleton as");
}

TEST_F(Skeleton, WithTheMarkingOptionEachPartKeepsItsColourOnSheet) {
  job();
  mvcm18 = true;
  platform::DialogScript script;
  const std::string file = (folder() / "rest.dxf").string();
  script.File(file);
  saveplateasremanent("rest.dxf");
  const std::string text = platform::ReadAllBytes(file);
  // job() gives the part no colour of its own, and index 255 is expected for it instead of the
  // plate's 10.
  EXPECT_NE(text.find("  8\r\nsheet\r\n 62\r\n255\r\n"), std::string::npos);
  EXPECT_EQ(text.find("PLATTE"), std::string::npos);
}

// Without a plate the colour is black (index 255) and the layer "0", never an empty name.
TEST_F(Skeleton, WithoutAPlateTheLayerIsZero) {
  contour(rectangle(100, 100, true), ptoutside, 0);
  platform::DialogScript script;
  const std::string file = (folder() / "rest.dxf").string();
  script.File(file);
  saveplateasremanent("rest.dxf");
  EXPECT_NE(platform::ReadAllBytes(file).find("  8\r\n0\r\n 62\r\n255\r\n"), std::string::npos);
}

// Cancelling writes nothing; an existing skeleton of that name is erased only after a Yes.
TEST_F(Skeleton, CancelOffersToEraseAnExistingSkeleton) {
  job();
  const struct {
    const char* caption;
    bool exists;
    int answer;
    bool kept;
  } cases[] = {{"none there: no question", false, 0, false},
               {"there, No: kept", true, platform::IDNO, true},
               {"there, Yes: erased", true, platform::IDYES, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Made anew for each case, because the end of the loop removes it and WriteAllBytes needs a
    // place for the old file.
    fs::create_directories(folder());
    if (c.exists) platform::WriteAllBytes((folder() / "rest.dxf").string(), "old");
    platform::DialogScript script;
    script.Cancel();
    // Answers are queued in the order the dialogs appear: first the cancelled file dialog, then
    // the question. Without an existing file no question comes, so none is queued.
    if (c.exists) script.Button(c.answer);
    saveplateasremanent("rest.dxf");
    EXPECT_EQ(fs::exists(folder() / "rest.dxf"), c.kept);
    EXPECT_FALSE(fs::exists(fs::path(defaultpath) / "border.dxf"));
    ASSERT_EQ(script.Shown().size(), c.exists ? 2u : 1u);
    if (c.exists) {
      EXPECT_EQ(script.Shown()[1].Caption, "Erase skeleton");
      // The question names the file relative to the remnant path, not by its full path.
      EXPECT_EQ(script.Shown()[1].Text, "Steel/10mm/rest.dxf");
    }
    fs::remove_all(folder());
  }
}

// A material named with "/" or ".." never leads outside the remnant folder.
TEST_F(Skeleton, FolderNamesStayInsideTheRemnantFolder) {
  job();
  win.items(WinCombo::Material).Clear();
  // "../../etc/x" is expected to end as the single folder "etcx", and the thickness "../3" as
  // "3mm".
  win.items(WinCombo::Material).Add("../../etc/x");
  win.set_item_index(WinCombo::Material, 0);
  win.set_text(WinEdit::Thickness, "../3");
  platform::DialogScript script;
  script.Cancel();
  saveplateasremanent("rest.dxf");
  ASSERT_EQ(script.Shown().size(), 1u);
  // The folder exists although the dialog was cancelled, so cancelling does not undo its creation.
  EXPECT_TRUE(fs::is_directory(root_ / "PLATE" / "etcx" / "3mm"));
  EXPECT_FALSE(fs::exists(root_ / "etc"));
}

}  // namespace
}  // namespace kestrane
