// The application: forms made at start-up, the message loop, deferred termination, modal forms.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "PlatformTestSupport.h"

using namespace platform;
using platform::testing::FormTest;

namespace {

using ApplicationTest = FormTest;

// A main form whose creation finds a support file missing: it says so and asks to terminate.
class StartForm : public TForm {
 public:
  explicit StartForm(TComponent* owner) : TForm(owner) {
    OnCreate = [this](TObject*) {
      // CreateForm has to store the new form in the reference it was given before OnCreate runs;
      // otherwise Instance would still be null here.
      createdWithReference = Instance == this;
      MessageBox("/opt/kestrane/Kestrane.pst", "Cant find PST file", MB_OK);
      Application->Terminate();
      stillRan = true;  // terminating does not stop the handler
    };
  }
  // Static, so it outlives the test that fills it. That test deletes the form and resets this to
  // null, so no stale pointer remains.
  static inline StartForm* Instance = nullptr;
  bool createdWithReference = false;
  bool stillRan = false;
};

class PartListForm : public TForm {
 public:
  explicit PartListForm(TComponent* owner) : TForm(owner) {}
};

TEST_F(ApplicationTest, TerminateDuringStartUpLetsRunReturnAtOnce) {
  DialogScript script;
  // The answer is queued before any form is made, because the message box opens inside the first
  // CreateForm call.
  script.Ok();
  PartListForm* partList = nullptr;
  Application->CreateForm(StartForm::Instance);
  Application->CreateForm(partList);  // creation goes on after the request
  EXPECT_TRUE(StartForm::Instance->createdWithReference);
  EXPECT_TRUE(StartForm::Instance->stillRan);
  // The first form created becomes the main form, even though its own handler has already asked to
  // terminate.
  EXPECT_EQ(Application->MainForm, StartForm::Instance);
  ASSERT_NE(partList, nullptr);
  EXPECT_TRUE(Application->Terminated());
  Application->Run();  // returns at once: the loop never starts
  EXPECT_FALSE(StartForm::Instance->Showing());
  EXPECT_EQ(script.Shown().at(0).Caption, "Cant find PST file");
  delete partList;
  delete StartForm::Instance;
  StartForm::Instance = nullptr;
}

TEST_F(ApplicationTest, RunShowsTheMainFormUntilTerminate) {
  Application->MainForm = form;
  bool shownInLoop = false;
  // Queued, so the lambda waits until the loop inside Run processes events. It must be posted
  // before Run, which returns only after the lambda calls Terminate.
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        shownInLoop = form->Showing();
        Application->Terminate();
      },
      Qt::QueuedConnection);
  Application->Run();
  EXPECT_TRUE(shownInLoop);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationTest, ClosingTheMainFormTerminatesUnlessOnCloseSaysNone) {
  Application->MainForm = form;
  form->Show();
  // The handler captures this by reference, so changing it between the two closes changes the
  // reply without installing a new handler.
  TCloseAction answer = caNone;
  int closes = 0;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    action = answer;
  };
  TestDriver::CloseBox(form);
  EXPECT_FALSE(Application->Terminated());
  EXPECT_TRUE(form->Showing());
  answer = caHide;
  TestDriver::CloseBox(form);
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(ApplicationTest, ShowModalEndsWithTheButtonsModalResult) {
  auto* dialog = new TForm(form);
  auto* ok = new TButton(dialog, dialog);
  ok->ModalResult = mrOk;
  {
    // ShowModal blocks until the form ends, so whatever answers it must be in place beforehand.
    // Each handler lives only for its own block.
    ModalHandler handler([&](TForm* shown) {
      EXPECT_EQ(shown, dialog);
      EXPECT_TRUE(shown->Showing());
      TestDriver::Click(ok);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
  }
  EXPECT_FALSE(dialog->Showing());
  {
    // Closing without a button that carries a result ends the modal loop with mrCancel.
    ModalHandler handler([&](TForm* shown) { shown->Close(); });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
  }
  // Both handlers are gone by now. The catcher collects the failure that the unanswered dialog
  // reports, so the test can count it as the expected outcome.
  platform::testing::FailureCatcher failures;
  EXPECT_EQ(dialog->ShowModal(), mrCancel);  // nobody to answer it: a failure, not a hang
  EXPECT_EQ(failures.messages.size(), 1u);
}

TEST_F(ApplicationTest, BeepIsCounted) {
  // Compared with a starting value, since earlier beeps may already have been counted.
  const int before = BeepCount();
  Beep();
  EXPECT_EQ(BeepCount(), before + 1);
}

}  // namespace
