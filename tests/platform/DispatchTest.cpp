// The event dispatch: an error escaping a handler is shown, the handler stops, the run goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include "PlatformTestSupport.h"
#include "platform/Arith.h"
#include "platform/CheckedArray.h"

using namespace platform;
using platform::testing::FormTest;

namespace {

using DispatchTest = FormTest;

// Every fault is thrown inside OnClick and caught by the dispatch around it. The dialog shows the
// exception's text with a full stop added, unless the text already ends in punctuation: "Bad
// number" would read "Bad number.", while "Done!" stays as it is.
TEST_F(DispatchTest, ErrorDisplayShowsRuntimeErrorsAndTheRunGoesOn) {
  Application->Title = "Kestrane";
  auto* button = new TButton(form, form);
  struct Case {
    const char* caption;
    std::function<void()> fault;
    const char* shown;
  };
  // Each fault lies just past a limit or far beyond one: index 3001 against an upper bound of
  // 3000, 65536 * 65536 = 2^32 against a 32-bit int, 3e9 against 2147483647, and 1e300 / 1e-300 =
  // 1e600 against a largest double of about 1.8e308.
  const Case cases[] = {
      {"range error", [] { Array<int, 1, 3000> leads; leads[3001] = 1; }, "Range check error."},
      {"division by zero", [] { volatile double zero = 0.0; (void)FloatDiv(1.0, zero); }, "Floating point division by zero."},
      {"zero by zero", [] { (void)FloatDiv(0.0, 0.0); }, "Invalid floating point operation."},
      {"overflow", [] { (void)FloatDiv(1e300, 1e-300); }, "Floating point overflow."},
      {"integer overflow", [] { (void)CheckedMul(65536, 65536); }, "Integer overflow."},
      {"pixel out of 32 bits", [] { (void)RoundInt(3e9); }, "Range check error."},
      {"file error", [] { TStringList l; l.LoadFromFile("/no/such/kestrane.pst"); },
       "Cannot open file \"/no/such/kestrane.pst\". No such file or directory."},
      {"own text ending in punctuation", [] { throw Exception("Done!"); }, "Done!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    bool after = false;
    // The handler holds references to this round's locals. It outlives the round on the button, so
    // it has to be replaced before the next click, as the next round and the last part of the test
    // do.
    button->OnClick = [&](TObject*) {
      c.fault();
      after = true;
    };
    // The answer is queued before the click because the dialog opens while Click is still running.
    DialogScript script;
    script.Ok();
    TestDriver::Click(button);
    EXPECT_FALSE(after);  // the handler stopped at the error
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].Caption, "Kestrane");
    EXPECT_EQ(script.Shown()[0].Text, c.shown);
  }
  // The run goes on: the next event is handled as usual.
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  TestDriver::Click(button);
  EXPECT_EQ(clicks, 1);
}

// The error leaves OnChange through the assignment to Text and unwinds the outer OnClick as well;
// only the dispatch of the button's click catches it, hence a single dialog.
TEST_F(DispatchTest, AnErrorInAHandlerFiredByTheProgramStopsTheOuterHandlerToo) {
  auto* edit = new TEdit(form, form);
  auto* button = new TButton(form, form);
  edit->OnChange = [&](TObject*) { throw Exception("Bad number"); };
  bool outerFinished = false;
  button->OnClick = [&](TObject*) {
    edit->Text = "abc";  // OnChange runs in here, like a direct call
    outerFinished = true;
  };
  DialogScript script;
  script.Ok();
  TestDriver::Click(button);
  EXPECT_FALSE(outerFinished);
  ASSERT_EQ(script.Shown().size(), 1u);  // shown once, by the outer event
  EXPECT_EQ(script.Shown()[0].Text, "Bad number.");
  // The new text is in place before OnChange runs, and the error does not roll it back.
  EXPECT_EQ(edit->Text(), "abc");
}

// Each character goes through OnKeyPress on its own: '1' is entered, '.' raises and is dropped,
// '5' is entered, which leaves "15" and one dialog.
TEST_F(DispatchTest, AKeyHandlerThatFailsUsesUpTheKey) {
  auto* edit = new TEdit(form, form);
  edit->OnKeyPress = [&](TObject*, char& key) {
    if (key == '.') throw EZeroDivide();
  };
  TestDriver::Focus(edit);
  DialogScript script;
  script.Ok();
  TestDriver::Type(edit, "1.5");
  EXPECT_EQ(edit->Text(), "15");
  EXPECT_EQ(script.Shown().size(), 1u);
}

TEST_F(DispatchTest, OnExceptionReplacesTheDefaultDisplay) {
  auto* button = new TButton(form, form);
  button->OnClick = [](TObject*) { throw ERangeError(); };
  std::string seen;
  Application->OnException = [&](TObject*, const std::exception& e) { seen = e.what(); };
  TestDriver::Click(button);  // no dialog: a shown one would fail the test
  // The handler gets the bare exception text; the closing full stop belongs to the default
  // display.
  EXPECT_EQ(seen, "Range check error");
}

TEST_F(DispatchTest, HaltInAHandlerEndsItQuietlyUnderATrap) {
  auto* button = new TButton(form, form);
  bool after = false;
  button->OnClick = [&](TObject*) {
    Halt(0);
    after = true;
  };
  // The trap has to exist before the click. It records the exit code, and Halt still leaves the
  // handler at once, without an error dialog.
  HaltTrap trap;
  TestDriver::Click(button);
  EXPECT_TRUE(trap.Called());
  EXPECT_EQ(trap.ExitCode(), 0);
  EXPECT_FALSE(after);
  EXPECT_TRUE(Application->Terminated());
}

// Setting Checked from code fires OnClick before the assignment returns, so "checkbox" lands
// between the two entries of the outer handler instead of after them.
TEST_F(DispatchTest, ProgramSetCheckedInsideAHandlerRunsItsClickInline) {
  auto* cb = new TCheckBox(form, form);
  auto* button = new TButton(form, form);
  std::vector<std::string> order;
  cb->OnClick = [&](TObject*) { order.push_back("checkbox"); };
  button->OnClick = [&](TObject*) {
    order.push_back("before");
    cb->Checked = true;
    order.push_back("after");
  };
  TestDriver::Click(button);
  EXPECT_EQ(order, (std::vector<std::string>{"before", "checkbox", "after"}));
}

}  // namespace

namespace {

TEST_F(DispatchTest, HaltWithoutATrapFailsTheTestInsteadOfEndingIt) {
  auto* button = new TButton(form, form);
  button->OnClick = [](TObject*) { Halt(3); };
  // Takes up the failure that Halt reports when no trap is set, so this test can check its text
  // and still pass.
  platform::testing::FailureCatcher failures;
  TestDriver::Click(button);
  ASSERT_EQ(failures.messages.size(), 1u);
  EXPECT_EQ(failures.messages[0], "Halt(3) without a HaltTrap");
}

}  // namespace
