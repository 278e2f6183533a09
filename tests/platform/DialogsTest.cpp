// Dialogs in tests: scripted answers, the record of what was shown, and failures for surprises.
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include "PlatformTestSupport.h"

using namespace platform;
using platform::testing::FailureCatcher;

namespace {

// Each dialog call takes the next answer from the front of the queue, so the order of the script
// must match the order of the calls. Every call, cancelled ones included, adds one entry to
// Shown().
TEST(DialogScript, AnswersInOrderAndRecordsWhatWasShown) {
  TComponent owner(nullptr);
  auto* open = new TOpenDialog(&owner);
  open->Title = "lastused";
  open->InitialDir = "/jobs";
  open->Filter = "DXF/DWG filer (*.dxf *.dwg)|*.dxf;*.dwg";
  // Needed because the script answers this dialog with two files; without multi-select that answer
  // would not fit and would count as a failure.
  open->Options = ofAllowMultiSelect;
  auto* save = new TSaveDialog(&owner);
  save->Title = "Save remanent plate";
  save->DefaultExt = "DXF";
  save->FileName = "10 mm Mild steel 1.25 m2";

  DialogScript script;
  script.Button(IDNO).Files({"/jobs/a.dxf", "/jobs/b.dxf"}).File("/rem/plate").Cancel().Button(mrYes);

  EXPECT_EQ(MessageBox("/opt/kestrane/Kestrane.hnt", "Cant find HNT file", MB_YESNO), IDNO);
  ASSERT_TRUE(open->Execute());
  // With several files picked, FileName holds the first and Files holds them all.
  EXPECT_EQ(open->FileName, "/jobs/a.dxf");
  EXPECT_EQ(open->Files.Count(), 2);
  ASSERT_TRUE(save->Execute());
  EXPECT_EQ(save->FileName, "/rem/plate.DXF");  // no extension given: the default one
  EXPECT_FALSE(save->Execute());                // cancelled
  EXPECT_EQ(MessageDlg("Open Contours. Use anyway?", mtWarning, mbYes | mbNo), mrYes);

  const auto& shown = script.Shown();
  // ASSERT rather than EXPECT, since the indexing below would run past the end of a shorter
  // record.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].Caption, "Cant find HNT file");
  EXPECT_EQ(shown[0].Text, "/opt/kestrane/Kestrane.hnt");
  EXPECT_EQ(shown[0].Answer, IDNO);
  EXPECT_EQ(shown[1].kind, DialogScript::Kind::Open);
  EXPECT_EQ(shown[1].InitialDir, "/jobs");
  EXPECT_EQ(shown[2].Caption, "Save remanent plate");
  // The record keeps the name as it stood before the answer replaced FileName with /rem/plate.DXF.
  EXPECT_EQ(shown[2].Text, "10 mm Mild steel 1.25 m2");  // the proposed name
  // Entry 3 is the second save->Execute(), the cancelled one, recorded with answer 0.
  EXPECT_EQ(shown[3].Answer, 0);
  // MessageDlg is given no caption; this one comes from mtWarning.
  EXPECT_EQ(shown[4].Caption, "Warning");
  EXPECT_EQ(script.Pending(), 0u);
}

// Each case must raise exactly one failure and still return an answer the dialog can give: IDNO
// for yes/no, IDOK for OK alone, IDCANCEL for OK/cancel, 0 for a file dialog.
TEST(DialogScript, SurprisesFailTheTestAndGetTheSafeAnswer) {
  struct Case {
    const char* caption;
    std::function<void(DialogScript&)> queue;
    std::function<int()> show;
    // File dialogs map Execute() to 1 or 0 so that they share this field with the button codes.
    int answer;
    const char* failure;
  };
  const Case cases[] = {
      {"nothing queued", [](DialogScript&) {}, [] { return MessageBox("Erase?", "Erase skeleton", MB_YESNO); },
       IDNO, "Unanswered message box \"Erase skeleton\": Erase?"},
      {"a button the box lacks", [](DialogScript& s) { s.Button(IDYES); },
       [] { return MessageBox("x", "Only OK", MB_OK); }, IDOK, "Message box \"Only OK\" has no button 6: x"},
      {"a file for a message box", [](DialogScript& s) { s.File("/a.dxf"); },
       [] { return MessageBox("x", "Box", MB_OKCANCEL); }, IDCANCEL, "A file was queued but message box \"Box\" came: x"},
      {"a button for a file dialog", [](DialogScript& s) { s.Button(IDOK); },
       [] {
         TOpenDialog d(nullptr);
         d.Title = "Open";
         return d.Execute() ? 1 : 0;
       },
       0, "File dialog \"Open\" got an answer that does not fit it"},
      {"two files for a single-file dialog", [](DialogScript& s) { s.Files({"/a", "/b"}); },
       [] {
         TOpenDialog d(nullptr);
         d.Title = "One";
         return d.Execute() ? 1 : 0;
       },
       0, "File dialog \"One\" got an answer that does not fit it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Declared outside the inner block so that it also catches what the script reports when
    // destroyed. One message in total therefore means a misfit answer is used up, not reported
    // again as left over.
    FailureCatcher failures;
    {
      DialogScript script;
      c.queue(script);
      EXPECT_EQ(c.show(), c.answer);
    }
    ASSERT_EQ(failures.messages.size(), 1u);
    EXPECT_EQ(failures.messages[0], c.failure);
  }
}

// The script reports its two unused answers as it goes out of scope, before ShowMessage runs,
// which fixes the order of the messages.
TEST(DialogScript, LeftOverAnswersAndUnscriptedDialogsFail) {
  FailureCatcher failures;
  { DialogScript script; script.Ok().Cancel(); }
  ShowMessage("Saved");  // no script at all in a headless run
  ASSERT_EQ(failures.messages.size(), 2u);
  EXPECT_EQ(failures.messages[0], "2 queued dialog answer(s) were never used");
  EXPECT_NE(failures.messages[1].find("Saved"), std::string::npos);
}

// Acknowledged boxes, those with OK as their only button, use no queued answer but are still
// recorded. A box with a real choice needs its answer as before, so the Yes goes to the third
// dialog, at index 2.
TEST(DialogScript, OkBoxesCanBeAcknowledgedWithoutAnswers) {
  DialogScript script;
  script.AcknowledgeOkBoxes();
  ShowMessage("one");
  EXPECT_EQ(MessageBox("two", "c", MB_OK | MB_ICONSTOP), IDOK);
  script.Button(IDYES);
  EXPECT_EQ(MessageDlg("three", mtConfirmation, mbYesNoCancel), mrYes);
  ASSERT_EQ(script.Shown().size(), 3u);
  EXPECT_EQ(script.Shown()[2].Caption, "Confirmation");
}

TEST(DialogScript, PrintDialogTakesOkOrCancel) {
  TPrintDialog print(nullptr);
  DialogScript script;
  script.Print().Cancel();
  EXPECT_TRUE(print.Execute());
  EXPECT_FALSE(print.Execute());
  EXPECT_EQ(script.Shown()[0].kind, DialogScript::Kind::Print);
}

}  // namespace

// A file dialog lists each file type with its patterns once, also where the filter's name shows
// them already (issue 56: "Acrobat File (*.pdf) (*.pdf)").
TEST(FileTypeNames, ListEachTypeWithItsPatternsOnce) {
  struct Case {
    const char* filter;
    std::vector<std::string> names;
  };
  // Filters alternate name and patterns, split by '|'. Semicolons become spaces, a trailing one
  // adds nothing, and *.dxf and *.DXF both stay. Patterns are left off only when the name already
  // shows the same ones: "Text (*.txt)" with *.csv still gets "(*.csv)".
  const Case cases[] = {
      {"DXF|*.dxf;*.DXF;", {"DXF (*.dxf *.DXF)"}},
      {"Acrobat File (*.pdf)|*.pdf", {"Acrobat File (*.pdf)"}},
      {"DXF/DWG filer (*.dxf *.dwg)|*.dxf;*.dwg", {"DXF/DWG filer (*.dxf *.dwg)"}},
      {"DXF files|*.dxf;*.DXF|All|*.*", {"DXF files (*.dxf *.DXF)", "All (*.*)"}},
      {"Text (*.txt)|*.csv", {"Text (*.txt) (*.csv)"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(FileTypeNames(c.filter), c.names);
  }
}
