// The main window behind the job code's seam: the lead-position buttons, the plate-origin
// pictures and the kerf cleanup box reach the real controls.
#include <gtest/gtest.h>

#include "app/KestraneForm.h"
#include "app/KestraneForm_internal.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

namespace kestrane {
namespace {

class JobWindowControls : public ::testing::Test {
 protected:
  void SetUp() override { form = new Tform1(platform::Application); }
  void TearDown() override { delete form; }
  Tform1* form = nullptr;
};

TEST_F(JobWindowControls, ReachTheMainWindowsControls) {
  std::unique_ptr<JobWindow> w = make_job_window(*form);

  form->KerfCleanupCB->Checked = true;
  EXPECT_TRUE(w->checked(WinCheck::KerfCleanup));
  w->set_checked(WinCheck::KerfCleanup, false);
  EXPECT_FALSE(form->KerfCleanupCB->Checked);

  w->set_down(WinButton::Lpos135, true);
  EXPECT_TRUE(form->Lpos135->Down);
  EXPECT_TRUE(w->down(WinButton::Lpos135));
  w->set_down(WinButton::LposDefault, true);
  EXPECT_TRUE(form->LposDefault->Down);

  form->PlateCenter->Picture.Bitmap->SetSize(7, 5);
  w->show_picture(WinPicture::PlateOriginImage, WinPicture::PlateCenter);
  EXPECT_EQ(form->PlateOriginImage->Picture.Width(), 7);
  EXPECT_EQ(form->PlateOriginImage->Picture.Height(), 5);
}

}  // namespace
}  // namespace kestrane
