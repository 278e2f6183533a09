// Controls: events in the class library's order, program-set values, keys, groups, drag.
#include "platform/Controls.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"

using namespace platform;
using platform::testing::FormTest;

namespace {

using ControlsTest = FormTest;

// Text set by the program and text typed by the user both count as changes, and Modified tells the
// two apart: typing sets it, while the program's assignments leave it false or clear it again.
TEST_F(ControlsTest, EditOnChangeFiresForProgramAndUserButOnlyOnARealChange) {
  auto* ed = new TEdit(form, form);
  std::vector<std::string> seen;
  // The text is read inside the event, so the recorded values also prove that the new text is
  // already in place when OnChange fires.
  ed->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, ed);
    seen.push_back(ed->Text());
  };
  ed->Text = "10";
  ed->Text = "10";  // the same text: no change
  EXPECT_EQ(seen, std::vector<std::string>{"10"});
  EXPECT_FALSE(ed->Modified());

  TestDriver::Focus(ed);
  // The focused edit has its caret behind the text, so the typed character is appended: "10"
  // becomes "105" with a single change.
  TestDriver::Type(ed, "5");
  EXPECT_EQ(seen, (std::vector<std::string>{"10", "105"}));
  EXPECT_TRUE(ed->Modified());
  ed->Text = "7";  // the program's text clears the user's mark
  EXPECT_FALSE(ed->Modified());
  EXPECT_EQ(seen.back(), "7");
}

// The text of an edit nobody sees is kept by the control until the edit is shown or used; every
// reading and every act on the edit meanwhile finds the text as if the widget had it at once.
TEST_F(ControlsTest, HiddenEditKeepsItsTextUntilShownOrUsed) {
  struct row {
    const char* caption;
    std::function<void(TEdit&)> act;
    std::string text;  // the edit's text afterwards
    // The caret stands behind the text once it is set, so an edit left alone with "12.5" reads 4
    // and 0.
    int selstart, sellength;
  };
  // Two rows traced: in "12.5" a selection from 2 of length 2 covers ".5", and replacing it with
  // "7" leaves "127" with the caret behind the new character, at 3. A MaxLength of 2 cuts the text
  // to "12" and so pulls the caret back from 4 to 2.
  const row rows[] = {
      {"read back", [](TEdit&) {}, "12.5", 4, 0},
      {"all selected", [](TEdit& e) { e.SelectAll(); }, "12.5", 0, 4},
      {"caret placed", [](TEdit& e) { e.SelStart = 1; }, "12.5", 1, 0},
      {"selection replaced", [](TEdit& e) { e.SelStart = 2; e.SelLength = 2; e.SelText = "7"; }, "127", 3, 0},
      {"cut to a shorter longest", [](TEdit& e) { e.MaxLength = 2; }, "12", 2, 0},
      {"typed into", [](TEdit& e) { TestDriver::Focus(&e); TestDriver::Type(&e, "0"); }, "12.50", 5, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    auto* ed = new TEdit(form, form);
    int changes = 0;
    ed->OnChange = [&](TObject*) { ++changes; };
    // Three assignments make two changes: "9" differs from the empty text and "12.5" from "9", but
    // the repeated "12.5" differs from nothing.
    ed->Text = "9";
    ed->Text = "12.5";
    ed->Text = "12.5";
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(ed->Text(), "12.5");
    EXPECT_FALSE(ed->Modified());
    // Up to here the edit has been read through its own properties alone. The test asks for
    // Widget() after the act, at the end of the row, so that asking for the line edit cannot hand
    // the text over before the act has met it.
    r.act(*ed);
    EXPECT_EQ(ed->Text(), r.text);
    EXPECT_EQ(ed->SelStart(), r.selstart);
    EXPECT_EQ(ed->SelLength(), r.sellength);
    EXPECT_EQ(static_cast<QLineEdit*>(ed->Widget())->text().toStdString(), r.text);
    delete ed;
  }
  // Text longer than the edit takes is cut as it is set, hidden or not.
  auto* cut = new TEdit(form, form);
  cut->MaxLength = 3;
  cut->Text = "12345";
  EXPECT_EQ(cut->Text(), "123");

  // Shown, an edit given its text while hidden looks as one given it while shown.
  auto* early = new TEdit(form, form);
  early->SetBounds(4, 4, 80, 21);
  early->Text = "Steel 10";
  form->Show();
  TestDriver::Settle();
  auto* late = new TEdit(form, form);
  late->SetBounds(4, 40, 80, 21);
  late->Text = "Steel 10";
  TestDriver::Settle();
  EXPECT_EQ(static_cast<QLineEdit*>(early->Widget())->text().toStdString(), "Steel 10");
  // Both edits have the same size and text and differ in when the text was given. Each widget is
  // grabbed by itself, so their different heights on the form do not enter the comparison.
  EXPECT_TRUE(early->Widget()->grab().toImage() == late->Widget()->grab().toImage());
}

// An edit makes its line edit when it first shows or is first used. Whatever the program did
// before, the edit reads as, and its line edit then is and looks as, one made at once.
TEST_F(ControlsTest, EditMadeWhenFirstShownEqualsOneMadeAtOnce) {
  struct row {
    const char* caption;
    std::function<void(TEdit&)> act;
    bool madeBeforeShown;  // the program's calls needed the line edit
  };
  // The line edit is expected early just in the two rows where a text has to be cut to MaxLength.
  // A limit the text fits in ("Steel" under 8), or one taken back to 0 before the text comes,
  // leaves it unmade.
  const row rows[] = {
      {"text only", [](TEdit& e) { e.Text = "12.5"; }, false},
      {"text read back marked", [](TEdit& e) { e.Text = "10"; e.Modified = true; e.Text = "11"; }, false},
      {"marked after its text", [](TEdit& e) { e.Text = "10"; e.Modified = true; }, false},
      {"longest after a mark", [](TEdit& e) { e.Text = "Steel"; e.Modified = true; e.MaxLength = 8; }, false},
      {"longest cuts the text", [](TEdit& e) { e.Text = "123456"; e.MaxLength = 3; e.Text = "9"; }, true},
      {"text longer than the longest", [](TEdit& e) { e.MaxLength = 2; e.Text = "12345"; }, true},
      {"longest taken back", [](TEdit& e) { e.MaxLength = 4; e.MaxLength = 0; e.Text = "123456"; }, false},
      {"read only, coloured, disabled",
       [](TEdit& e) {
         e.Text = "Plate";
         e.ReadOnly = true;
         e.Color = clYellow;
         e.Font.Color = clRed;
         e.Enabled = false;
       },
       false},
      {"emptied", [](TEdit& e) { e.Text = "x"; (void)e.Modified(); e.Clear(); }, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    // Each edit gets a form of its own with the same size and the same calls, so whole forms can
    // be compared as images. Index 0 is the reference, index 1 the edit made late.
    TForm* forms[] = {new TForm(nullptr), new TForm(nullptr)};
    TEdit* edits[2];
    std::vector<std::vector<std::string>> changes(2);
    for (int i = 0; i < 2; ++i) {
      forms[i]->ClientWidth = 200;
      forms[i]->ClientHeight = 40;
      edits[i] = new TEdit(forms[i], forms[i]);
      // This has to come before act: then the program's calls meet an existing line edit in the
      // reference and a control without one in the other form.
      if (i == 0) edits[i]->Widget();  // made at once
      // The index and the edit's pointer are copied into the handler because the loop variable is
      // gone when later events fire. The changes vector is captured by reference and outlives both
      // forms, which are deleted at the end of the row.
      edits[i]->OnChange = [&changes, i, e = edits[i]](TObject*) { changes[i].push_back(e->Text()); };
      edits[i]->SetBounds(8, 8, 120, 21);
      r.act(*edits[i]);
    }
    // The values are turned into strings so that one comparison covers them all and a failure
    // prints both sides. They are read twice, before the forms show and after, since making the
    // line edit must not alter what the control reports.
    const auto reads = [](TEdit* e) {
      return std::vector<std::string>{e->Text(), std::to_string(e->Modified()), std::to_string(e->MaxLength()),
                                      std::to_string(e->ReadOnly()), std::to_string(e->TabStop())};
    };
    // The order matters: this stands before Show and before state, which calls Widget(). Either
    // would make the line edit, and the answer would then be true in every row.
    EXPECT_EQ(edits[1]->WidgetMade(), r.madeBeforeShown);
    EXPECT_EQ(reads(edits[1]), reads(edits[0]));
    EXPECT_EQ(changes[1], changes[0]);
    std::vector<QImage> looks;
    for (TForm* f : forms) {
      f->Show();
      TestDriver::Settle();
      looks.push_back(f->Widget()->grab().toImage());
    }
    // This looks past the control at the line edit itself. Cursor position, undo and the modified
    // mark depend on how the text was put in, so they tell whether a text handed over late left
    // the same traces as one set directly.
    const auto state = [](TEdit* e) {
      auto* l = static_cast<QLineEdit*>(e->Widget());
      return std::vector<std::string>{l->text().toStdString(), std::to_string(l->isModified()),
                                      std::to_string(l->maxLength()), std::to_string(l->isReadOnly()),
                                      std::to_string(l->cursorPosition()), std::to_string(l->isUndoAvailable()),
                                      std::to_string(int(l->focusPolicy()))};
    };
    EXPECT_EQ(state(edits[1]), state(edits[0]));
    EXPECT_EQ(reads(edits[1]), reads(edits[0]));
    EXPECT_TRUE(looks[0] == looks[1]);
    // The forms were made without an owner, so the test must delete them. Each one owns its edit,
    // which goes with it.
    for (TForm* f : forms) delete f;
  }
}

// A label nobody sees is fitted to its caption only when its size is asked for or it is shown;
// its size then is what fitting at every change would have given.
TEST_F(ControlsTest, HiddenLabelFitsItsCaptionWhenItsSizeIsNeeded) {
  struct row {
    const char* caption;
    std::function<void(TLabel&)> after;  // done after the caption is given
  };
  // The order of the calls is what these rows are about. When AutoSize is turned off after the
  // caption, for instance, the label must still end with the size fitted to that caption, because
  // the shown label had been fitted before the option changed.
  const row rows[] = {
      {"caption alone", [](TLabel&) {}},
      {"bold afterwards", [](TLabel& l) { l.Font.Style = fsBold; }},
      {"no longer sized afterwards", [](TLabel& l) { l.AutoSize = false; }},
      {"given a width afterwards", [](TLabel& l) { l.Width = 11; }},
      {"placed afterwards", [](TLabel& l) { l.SetBounds(3, 4, 40, 9); }},
      {"wrapped afterwards", [](TLabel& l) { l.WordWrap = true; }},
  };
  // This form is shown before it gets any label, so its labels are visible from the start and
  // serve as the reference for fitting at every change.
  auto* shown = new TForm(nullptr);
  // A label without a font of its own takes the form's, and its fitted size depends on the font.
  // Without the same font on both forms the widths and heights could not be compared.
  shown->Font = form->Font();
  shown->Show();
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    auto* hidden = new TLabel(form, form);
    auto* seen = new TLabel(shown, shown);
    int resized = 0;
    hidden->OnResize = [&](TObject*) { ++resized; };
    // The two labels take the same calls in the same order, so any difference in size comes from
    // one being hidden.
    for (TLabel* l : {hidden, seen}) {
      l->Caption = "Min plåt storlek";
      r.after(*l);
    }
    EXPECT_EQ(hidden->Caption(), "Min plåt storlek");
    // Asking the hidden label for its width is what makes an outstanding fitting happen, so it has
    // to give the right answer at the first asking.
    EXPECT_EQ(hidden->Width(), seen->Width());
    EXPECT_EQ(hidden->Height(), seen->Height());
    // This is checked after the size has been read, since until then the fitting, and OnResize
    // with it, may still be outstanding. The exact number is left open because several changes may
    // be fitted in one go while the label is hidden.
    EXPECT_GT(resized, 0);
    delete hidden;
    delete seen;
  }
  delete shown;
  // Shown, a label captioned while hidden takes its caption and size with it.
  auto* label = new TLabel(form, form);
  label->Caption = "Press Esc to hide";
  form->Show();
  TestDriver::Settle();
  EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text().toStdString(), "Press Esc to hide");
  EXPECT_GT(label->Widget()->width(), 31);
}

// A double click is two presses, and the controls differ in what the second one means. One list of
// controls with their expected events keeps the exception, the push button, next to the rule.
TEST_F(ControlsTest, DoubleClickDeliversClickThenDoubleClick) {
  struct Case {
    const char* caption;
    // Each maker returns the base type, so one loop can place, wire and delete controls of
    // different classes. The form passed in becomes both owner and parent.
    std::function<TControl*(TForm*)> make;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"picture", [](TForm* f) { return new TImage(f, f); }, {"click", "dblclick"}},
      {"panel", [](TForm* f) { return new TPanel(f, f); }, {"click", "dblclick"}},
      {"label", [](TForm* f) { return new TLabel(f, f); }, {"click", "dblclick"}},
      {"speed button", [](TForm* f) { return new TSpeedButton(f, f); }, {"click", "dblclick"}},
      {"check box", [](TForm* f) { return new TCheckBox(f, f); }, {"click", "dblclick"}},
      {"radio button", [](TForm* f) { return new TRadioButton(f, f); }, {"click", "dblclick"}},
      // A push button has no double click: the second press is a second click.
      {"push button", [](TForm* f) { return new TButton(f, f); }, {"click", "click"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TControl* control = c.make(form);
    control->SetBounds(10, 10, 60, 20);
    std::vector<std::string> events;
    control->OnClick = [&](TObject*) { events.push_back("click"); };
    control->OnDblClick = [&](TObject*) { events.push_back("dblclick"); };
    // The point 5,5 lies inside the 60 by 20 bounds set above, so both presses land on the
    // control.
    TestDriver::DoubleClick(control, 5, 5);
    EXPECT_EQ(events, c.expected);
    // Every case uses the same bounds, so the control has to go before the next one takes its
    // place.
    delete control;
  }
}

// If each of the two presses toggled the box, it would end unchecked again. A double click gives
// one click followed by a double click, so a box that starts unchecked ends checked.
TEST_F(ControlsTest, DoubleClickTogglesACheckBoxOnce) {
  auto* cb = new TCheckBox(form, form);
  TestDriver::DoubleClick(cb, 5, 5);
  EXPECT_TRUE(cb->Checked());
}

TEST_F(ControlsTest, MouseEventsCarryButtonShiftAndPosition) {
  auto* image = new TImage(form, form);
  image->SetBounds(8, 26, 200, 100);
  std::vector<std::string> log;
  // Each event becomes one line of the form "what b<button> s<shift> x,y". Comparing the whole log
  // then checks order, arguments and the absence of further events at once.
  const auto describe = [](const char* what, TMouseButton b, TShiftState s, int x, int y) {
    return std::string(what) + " b" + std::to_string(b) + " s" + std::to_string(static_cast<unsigned>(s)) + " " +
           std::to_string(x) + "," + std::to_string(y);
  };
  image->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back(describe("down", b, s, x, y));
  };
  image->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back(describe("up", b, s, x, y));
  };
  image->OnMouseMove = [&](TObject*, TShiftState s, int x, int y) {
    // A move reports no button of its own, so mbLeft is written, as b0, just to keep the lines
    // alike. A button held during the move shows up in the shift part.
    log.push_back(describe("move", mbLeft, s, x, y));
  };
  image->OnClick = [&](TObject*) { log.push_back("click"); };

  TestDriver::MouseDown(image, mbLeft, ssShift, 5, 7);
  // The image is 200 by 100, so 250,-3 lies beyond its right edge and above its top. The position
  // is still given relative to the image and is not clipped to it.
  TestDriver::MouseMove(image, ssShift, 250, -3);  // outside: the pressed control still hears it
  TestDriver::MouseUp(image, mbLeft, ssNone, 250, -3);
  // The right button goes down and up inside the image, yet the expected log has no click for it:
  // OnClick belongs to the left button.
  TestDriver::MouseDown(image, mbRight, ssCtrl, 1, 2);
  TestDriver::MouseUp(image, mbRight, ssCtrl, 1, 2);
  // The pressed button is part of the shift state while it is held and no longer on release. The
  // left press and the move therefore carry ssShift with ssLeft, and the right button's release
  // carries ssCtrl alone.
  const unsigned shiftLeft = static_cast<unsigned>(ssShift | ssLeft);
  const unsigned shiftOnly = static_cast<unsigned>(ssShift);
  const unsigned ctrlRight = static_cast<unsigned>(ssCtrl | ssRight);
  const unsigned ctrl = static_cast<unsigned>(ssCtrl);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "down b0 s" + std::to_string(shiftLeft) + " 5,7",
                     "move b0 s" + std::to_string(shiftLeft) + " 250,-3",
                     // released outside: no click
                     "up b0 s0 250,-3",
                     "down b1 s" + std::to_string(ctrlRight) + " 1,2",
                     "up b1 s" + std::to_string(ctrl) + " 1,2",
                 }));
  (void)shiftOnly;

  log.clear();
  TestDriver::Click(image, 3, 4);
  // On a release inside the image the click comes before the mouse-up event, so a click handler
  // runs before OnMouseUp has been heard. The 8 is ssLeft with no key held; on release it is gone.
  EXPECT_EQ(log, (std::vector<std::string>{"down b0 s8 3,4", "click", "up b0 s0 3,4"}));
}

TEST_F(ControlsTest, KeyPreviewLetsTheFormSeeKeysFirst) {
  auto* ed = new TEdit(form, form);
  std::vector<std::string> log;
  // The key is passed by reference: what the form's handler writes into it is what the edit gets
  // to see next, and 0 ends the key's journey there.
  form->OnKeyDown = [&](TObject* s, Word& key, TShiftState) {
    log.push_back(s == form ? "form down " + std::to_string(key) : "?");
    if (key == VK_F1) key = 0;  // consumed: the edit never sees it
  };
  form->OnKeyPress = [&](TObject*, char& key) {
    log.push_back(std::string("form press ") + key);
    if (key == ',') key = '.';
    if (key == 'x') key = 0;
  };
  ed->OnKeyDown = [&](TObject*, Word& key, TShiftState) { log.push_back("edit down " + std::to_string(key)); };
  ed->OnKeyPress = [&](TObject*, char& key) { log.push_back(std::string("edit press ") + key); };
  TestDriver::Focus(ed);

  form->KeyPreview = true;
  TestDriver::Key(ed, VK_F1);
  TestDriver::Char(ed, ',');
  TestDriver::Char(ed, 'x');
  // Char sends a key down and then a key press. F1 stops at the form's down handler. The comma
  // passes both down handlers as 188 and reaches the edit as a point. The x still reaches both as
  // 88, but its press is set to 0 by the form, so the edit hears no press and takes no text.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "form down 112",
                     "form down 188", "edit down 188", "form press ,", "edit press .",
                     "form down 88", "edit down 88", "form press x",
                 }));
  EXPECT_EQ(ed->Text(), ".");  // the changed character is what the edit takes

  log.clear();
  // The form's handlers stay attached, so the shorter log below shows that the switch itself keeps
  // the keys from them.
  form->KeyPreview = false;
  TestDriver::Char(ed, '1');
  EXPECT_EQ(log, (std::vector<std::string>{"edit down 49", "edit press 1"}));
  EXPECT_EQ(ed->Text(), ".1");
}

TEST_F(ControlsTest, CtrlLetterTypesItsControlCharacter) {
  form->KeyPreview = true;
  auto* image = new TImage(form, form);
  (void)image;
  std::vector<int> typed;
  std::vector<unsigned> shifts;
  form->OnKeyDown = [&](TObject*, Word&, TShiftState s) { shifts.push_back(static_cast<unsigned>(s)); };
  form->OnKeyPress = [&](TObject*, char& key) { typed.push_back(key); };
  TestDriver::Key(form, 'T', ssCtrl);
  TestDriver::Key(form, 'L');
  TestDriver::Key(form, 'L', ssShift);
  TestDriver::Key(form, VK_ESCAPE);
  // T is the 20th letter, so Ctrl+T types character 20. A plain letter key types the small letter,
  // with Shift the capital, and Escape types 27.
  EXPECT_EQ(typed, (std::vector<int>{20, 'l', 'L', 27}));
  // Each key gives one key-down event, and the numbers are the shift states that came with it: 4
  // for Ctrl, 1 for Shift and 0 for none.
  EXPECT_EQ(shifts, (std::vector<unsigned>{4, 0, 1, 0}));
}

TEST_F(ControlsTest, SpeedButtonsWithAGroupIndexActAsRadioGroup) {
  auto* panel = new TPanel(form, form);
  std::vector<TSpeedButton*> buttons;
  int clicks = 0;
  // The three buttons share a parent and the group index 1, and they count their clicks together,
  // so one counter shows whether any of them fired.
  for (int i = 0; i < 3; ++i) {
    auto* b = new TSpeedButton(form, panel);
    b->SetBounds(i * 30, 0, 25, 25);
    b->GroupIndex = 1;
    b->OnClick = [&](TObject*) { ++clicks; };
    buttons.push_back(b);
  }
  auto* loose = new TSpeedButton(form, panel);  // group 0: never stays down
  buttons[2]->Down = true;
  EXPECT_EQ(clicks, 0);  // setting Down does not click

  // Button 2 is down at this point. Clicking button 1 puts it down and lets 2 up, and the one
  // click is counted for the button the user pressed, not for the one released.
  TestDriver::Click(buttons[1]);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(buttons[0]->Down());
  EXPECT_TRUE(buttons[1]->Down());
  EXPECT_FALSE(buttons[2]->Down());

  TestDriver::Click(buttons[1]);  // stays down without AllowAllUp
  EXPECT_TRUE(buttons[1]->Down());
  // With AllowAllUp set, clicking the button that is down releases it, and the whole group is then
  // up.
  for (auto* b : buttons) b->AllowAllUp = true;
  TestDriver::Click(buttons[1]);
  EXPECT_FALSE(buttons[1]->Down());

  // Setting Down from the program keeps the group's rule too: button 0 goes down first and comes
  // up again when button 2 takes its place.
  buttons[0]->Down = true;
  buttons[2]->Down = true;
  EXPECT_FALSE(buttons[0]->Down());
  TestDriver::Click(loose);
  EXPECT_FALSE(loose->Down());
}

TEST_F(ControlsTest, ProgramSetCheckedClicksLikeTheUser) {
  auto* cb = new TCheckBox(form, form);
  int cbClicks = 0;
  cb->OnClick = [&](TObject*) { ++cbClicks; };
  // The box starts unchecked, so of these three assignments the first and the last change it and
  // fire OnClick; the repeated true does not. Unchecking counts as a click here just as checking
  // does.
  cb->Checked = true;
  cb->Checked = true;
  cb->Checked = false;
  EXPECT_EQ(cbClicks, 2);

  auto* group = new TGroupBox(form, form);
  auto* inside = new TRadioButton(form, group);
  auto* outside = new TRadioButton(form, group);
  auto* elsewhere = new TRadioButton(form, form);
  std::vector<std::string> clicks;
  inside->OnClick = [&](TObject*) { clicks.push_back("inside"); };
  outside->OnClick = [&](TObject*) { clicks.push_back("outside"); };
  elsewhere->Checked = true;
  inside->Checked = true;
  outside->Checked = true;
  EXPECT_FALSE(inside->Checked());
  EXPECT_TRUE(elsewhere->Checked());  // another parent, another group
  outside->Checked = false;           // both off is allowed
  EXPECT_FALSE(outside->Checked());
  TestDriver::Click(inside);
  TestDriver::Click(inside);  // a user's click on a checked button still clicks, and keeps it on
  EXPECT_TRUE(inside->Checked());
  // Traced: setting inside and then outside gives one entry each. The release of inside when
  // outside is checked, and outside being set to false, give none, unlike a check box that is
  // unchecked. The two user clicks on inside add the last two entries.
  EXPECT_EQ(clicks, (std::vector<std::string>{"inside", "outside", "inside", "inside"}));
}

TEST_F(ControlsTest, ComboBoxFollowsItsItemsAndReportsOnlyTheUsersChanges) {
  auto* combo = new TComboBox(form, form);
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  combo->Items.Add("Mild steel");
  combo->Items.Add("Stainless");
  combo->Items.Add("Aluminium");
  EXPECT_EQ(combo->ItemIndex(), -1);
  // The program's choices, by index or by text, change what the box shows but leave OnChange
  // silent; the counter stays 0 until something is typed.
  combo->ItemIndex = 1;
  EXPECT_EQ(combo->Text(), "Stainless");
  EXPECT_EQ(changes, 0);
  combo->ItemIndex = 7;  // no such item: nothing chosen
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->Text = "Aluminium";
  EXPECT_EQ(changes, 0);

  // An item is chosen first so that typing has something to undo: the index must go from 0 to -1
  // when the text no longer matches.
  combo->ItemIndex = 0;
  TestDriver::Focus(combo);
  TestDriver::Type(combo, "x");
  EXPECT_GE(changes, 1);
  EXPECT_EQ(combo->ItemIndex(), -1);  // the typed text is no item
}

TEST_F(ControlsTest, ComboBoxSelectionLengthSelectsAndClearsWithoutTouchingTheText) {
  auto* combo = new TComboBox(form, form);
  combo->Text = "Plasma 130A";
  // The selection is made directly on Qt's line edit, past the control, so SelLength must be read
  // from the widget and cannot be a remembered value. "Plasma 130A" has 11 characters.
  static_cast<QComboBox*>(combo->Widget())->lineEdit()->selectAll();
  EXPECT_EQ(combo->SelLength(), 11);
  combo->SelLength = 0;
  EXPECT_EQ(combo->SelLength(), 0);
  EXPECT_EQ(combo->Text(), "Plasma 130A");
  // SelLength gives a length but no starting point; the selection starts at the caret. Placed at
  // 0, a length of 6 covers "Plasma".
  static_cast<QComboBox*>(combo->Widget())->lineEdit()->setCursorPosition(0);
  combo->SelLength = 6;
  EXPECT_EQ(combo->SelLength(), 6);
}

TEST_F(ControlsTest, HiddenMemoIsALineBufferAndItsWidgetCatchesUpWhenShown) {
  auto* memo = new TMemo(form, form);
  memo->Visible = false;
  memo->Lines.Add("  0");
  memo->Lines.Add("SECTION");
  EXPECT_EQ(memo->Lines.Count(), 2);
  // The control joins its lines with a carriage return and a line feed and adds none after the
  // last line, while Qt's plain text, compared below, has a line feed alone.
  EXPECT_EQ(memo->Text(), "  0\r\nSECTION");
  // Asking for the widget is not enough to fill it: the lines stay with the control until the memo
  // can be seen.
  auto* edit = static_cast<QPlainTextEdit*>(memo->Widget());
  EXPECT_TRUE(edit->toPlainText().isEmpty());  // not drawn while nobody can see it
  form->Show();
  memo->Visible = true;
  EXPECT_EQ(edit->toPlainText().toStdString(), "  0\nSECTION");
  // Once the memo is visible, a line replaced through Lines has to reach the widget at once,
  // without another show.
  memo->Lines[1] = "ENTITIES";
  EXPECT_EQ(edit->toPlainText().toStdString(), "  0\nENTITIES");
}

TEST_F(ControlsTest, RichEditKeepsFormatsOfEarlierLinesWhenLinesAreAdded) {
  auto* hint = new TRichEdit(form, form);
  hint->Lines.Add("Title");
  // SelAttributes works on the current selection, so the range has to be set first: start 0 and
  // length 5 cover exactly "Title".
  hint->SelStart = 0;
  hint->SelLength = 5;
  hint->SelAttributes.Style = fsBold;
  hint->SelAttributes.Color = TColor(16711680);
  // Lines added after the formatting must neither take over the bold of the first line nor reset
  // it. Both are checked below by placing the caret inside "Title" and then inside "Speed".
  hint->Lines.Add("Speed");
  hint->Lines.Add("cutting speed");
  EXPECT_EQ(hint->Lines.Count(), 3);
  hint->SelStart = 1;
  EXPECT_TRUE(Contains(hint->SelAttributes.Style(), fsBold));
  EXPECT_EQ(hint->SelAttributes.Color(), TColor(16711680));
  hint->SelStart = 8;  // "Speed" begins at 6: one character per line break
  EXPECT_FALSE(Contains(hint->SelAttributes.Style(), fsBold));
  hint->Lines.Clear();
  EXPECT_EQ(hint->Text(), "");
}

TEST_F(ControlsTest, AutomaticDragMovesAPanelThroughTheFormsDragEvents) {
  form->ClientWidth = 600;
  form->ClientHeight = 400;
  auto* panel = new TPanel(form, form);
  panel->SetBounds(10, 10, 100, 50);
  // With automatic dragging the left press starts a drag and is not passed to OnMouseDown, which
  // is why panelDowns stays 0.
  panel->DragMode = dmAutomatic;
  int panelDowns = 0;
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++panelDowns; };
  // A drop goes through only where accept is set to true; here the form takes panels and nothing
  // else.
  form->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState, bool& accept) {
    accept = dynamic_cast<TPanel*>(source) != nullptr;
  };
  form->OnDragDrop = [&](TObject*, TObject* source, int x, int y) {
    auto* p = static_cast<TPanel*>(source);
    p->Left = x;
    p->Top = y;
  };
  TestDriver::MouseDown(panel, mbLeft, ssNone, 5, 5);
  TestDriver::MouseMove(panel, ssNone, 250, 150);
  TestDriver::MouseUp(panel, mbLeft, ssNone, 300, 200);
  EXPECT_EQ(panelDowns, 0);
  // The driver's positions are relative to the panel, which stands at 10,10. The release at
  // 300,200 is therefore 310,210 on the form, and the drop handler puts these into Left and Top.
  // The point where the panel was grabbed, 5,5, is not subtracted.
  EXPECT_EQ(panel->Left(), 310);
  EXPECT_EQ(panel->Top(), 210);

  // Dropped on itself (it has no OnDragOver): nothing moves.
  TestDriver::MouseDown(panel, mbLeft, ssNone, 5, 5);
  // The point 20,20 lies inside the 100 by 50 panel, so the panel is the target and not the form.
  // Had the form taken the drop, Left would have gone from 310 to 330.
  TestDriver::MouseUp(panel, mbLeft, ssNone, 20, 20);
  EXPECT_EQ(panel->Left(), 310);
}

TEST_F(ControlsTest, FontFollowsTheParentUntilSetAndColourReadsBack) {
  auto* panel = new TPanel(form, form);
  auto* label = new TLabel(form, panel);
  // The size passes from the form through the panel down to the label, since neither of them has a
  // font of its own yet.
  form->Font.Size = 10;
  EXPECT_EQ(label->Font.Size(), 10);
  // Setting a single attribute is enough to detach the label from its parent's font; it keeps the
  // size it had at that moment, 10, when the form later goes to 12.
  label->Font.Color = clRed;
  label->Font.Style = fsBold;
  form->Font.Size = 12;
  EXPECT_EQ(label->Font.Size(), 10);  // has a font of its own now
  EXPECT_EQ(label->Font.Color(), clRed);
  EXPECT_TRUE(Contains(label->Font.Style(), fsBold));
  panel->Color = TColor(16315633);
  EXPECT_EQ(panel->Color(), TColor(16315633));
  label->Caption = "Plate X,Y:";
  EXPECT_GT(label->Width(), 0);  // a label takes the size of its caption
}

// The controls' Windows faces take the same metric-compatible stand-ins as canvas text, even in
// a run that has drawn no text yet (issue 2: labels came out in the wider default face).
TEST_F(ControlsTest, WindowsFaceOfAControlResolvesToItsMetricTwin) {
  // The outcome depends on the fonts of the machine, so a run without this one is skipped and not
  // counted as failed.
  if (!QFontDatabase::families().contains("Liberation Sans")) GTEST_SKIP() << "Liberation Sans not installed";
  auto* label = new TLabel(form, form);
  label->Font = TFont{"MS Sans Serif", 8, clBlack, TFontStyles::None};
  label->Caption = "CNC-name:";
  // QFontInfo tells which face was really picked, whereas the widget's QFont may just give back
  // the name it was asked for.
  EXPECT_EQ(QFontInfo(label->Widget()->font()).family().toStdString(), "Liberation Sans");
}

// A control's widget is made inside its parent's at once; one made without a parent and moved in
// afterwards must come out the same: the same pixels once its form shows (fonts, palettes,
// polish and sizes handed down alike), hidden where it was hidden, shown where it was not.
TEST_F(ControlsTest, ControlMadeInItsParentEqualsOneMovedInLater) {
  enum made { inparent, movedin };
  // The same tree of controls is built in both forms. The argument how decides one thing, whether
  // a parent is given to the constructor or set afterwards, so any difference in the pictures
  // comes from that.
  const auto build = [](TForm* f, made how) {
    f->Font = TFont{"MS Sans Serif", 8, clBlack, TFontStyles::None};
    f->Color = TColor(0xC8D0D4);
    f->ClientWidth = 420;
    f->ClientHeight = 330;
    std::vector<TControl*> hidden;
    // In the moved-in case the parent is set before the bounds, so the bounds refer to the same
    // parent in both forms. The control comes back with its own type, which lets the callers go on
    // with properties of that class.
    const auto place = [&](auto* c, TWinControl* parent, int l, int t, int w, int h) {
      if (how == movedin) c->Parent = parent;
      c->SetBounds(l, t, w, h);
      return c;
    };
    // The parent is null for the moved-in form, but f is the owner either way, so the controls are
    // freed with their form.
    const auto host = [&](TWinControl* parent) { return how == inparent ? parent : nullptr; };
    auto* panel = place(new TPanel(f, host(f)), f, 4, 4, 200, 150);
    panel->Caption = "Panel";
    auto* label = place(new TLabel(f, host(panel)), panel, 8, 8, 60, 13);
    label->Caption = "Plate X,Y:";
    label->Font.Style = fsBold;
    place(new TEdit(f, host(panel)), panel, 8, 28, 120, 21)->Text = "10";
    auto* combo = place(new TComboBox(f, host(panel)), panel, 8, 54, 120, 21);
    combo->Items.Add("Steel");
    combo->ItemIndex = 0;
    place(new TCheckBox(f, host(panel)), panel, 8, 80, 150, 17)->Caption = "Use Radius dependent speed";
    place(new TRadioButton(f, host(panel)), panel, 8, 100, 90, 17)->Caption = "Inside";
    auto* group = place(new TGroupBox(f, host(f)), f, 210, 4, 200, 150);
    group->Caption = " Snap lead to nearest ";
    place(new TButton(f, host(group)), group, 8, 20, 75, 25)->Caption = "OK";
    auto* grid = place(new TStringGrid(f, host(group)), group, 8, 50, 180, 90);
    grid->ColCount = 3;
    grid->Cells(1, 1) = "7";
    auto* list = place(new TListView(f, host(f)), f, 4, 160, 200, 80);
    list->ViewStyle = vsReport;
    list->Columns.Add()->Caption = "Namn";
    place(new TMemo(f, host(f)), f, 210, 160, 200, 80)->Lines.Add("  0");
    auto* rich = place(new TRichEdit(f, host(f)), f, 4, 246, 200, 80);
    rich->Lines.Add("Press Esc to hide");
    auto* shape = place(new TShape(f, host(f)), f, 210, 246, 40, 40);
    shape->Brush.Color = clRed;
    auto* image = place(new TImage(f, host(f)), f, 260, 246, 40, 40);
    image->Picture.Bitmap->SetSize(40, 40);
    image->Picture.Bitmap->Canvas->Brush.Color = clBlue;
    image->Picture.Bitmap->Canvas->FillRect(TRect{0, 0, 20, 20});
    auto* gone = place(new TPanel(f, host(f)), f, 310, 246, 100, 80);
    gone->Visible = false;
    // The order of this list is relied on below: entry 0 is the hidden panel, entry 1 the edit
    // hidden by its own Visible inside that panel.
    hidden.push_back(gone);
    auto* inside = place(new TEdit(f, host(gone)), gone, 4, 4, 80, 21);
    inside->Visible = false;
    hidden.push_back(inside);
    return hidden;
  };
  TForm* other = new TForm(nullptr);
  const std::vector<TControl*> hiddenA = build(form, inparent);
  const std::vector<TControl*> hiddenB = build(other, movedin);
  // Each is looked at while it is the one shown, so both have the keyboard focus alike.
  std::vector<QImage> looks;
  for (TForm* f : {form, other}) {
    f->Show();
    TestDriver::Settle();
    const TControl* gone = f == form ? hiddenA[0] : hiddenB[0];
    // The loop meets the form's direct children alone; the hidden edit is a child of the hidden
    // panel and is not among them. That leaves one control, the panel, expected to be invisible.
    for (int i = 0; i < f->ControlCount(); ++i) {
      SCOPED_TRACE(f->Controls(i)->ClassName());
      EXPECT_EQ(f->Controls(i)->Widget()->isVisible(), f->Controls(i) != gone);
    }
    looks.push_back(f->Widget()->grab().toImage());
    f->Hide();
  }
  // A difference in size stops the test here with both sizes printed; the comparison after it
  // could say no more than that the images differ.
  ASSERT_EQ(looks[0].size(), looks[1].size());
  EXPECT_TRUE(looks[0] == looks[1]);
  for (TForm* f : {form, other}) f->Show();
  // Shown later, a hidden panel shows its visible controls and keeps its hidden ones hidden.
  for (const auto* h : {&hiddenA, &hiddenB}) {
    (*h)[0]->Visible = true;
    EXPECT_TRUE((*h)[0]->Widget()->isVisible());
    EXPECT_FALSE((*h)[1]->Widget()->isVisible());
  }
  // A control made in a form already shown shows at once.
  auto* late = new TLabel(form, form);
  EXPECT_TRUE(late->Widget()->isVisible());
  delete other;
}

TEST_F(ControlsTest, OwnerFreesWhatItOwnsAndParentFreesItsChildren) {
  // The destructor sets a flag that belongs to the test, so a deletion can be seen without
  // touching the freed object. The flags are held by reference and must outlive the labels.
  struct Watched : TLabel {
    Watched(TComponent* o, TWinControl* p, bool& gone) : TLabel(o, p), gone_(gone) {}
    ~Watched() override { gone_ = true; }
    bool& gone_;
  };
  bool ownedGone = false;
  bool childGone = false;
  auto* owner = new TComponent(nullptr);
  auto* panel = new TPanel(form, form);
  // The two labels separate the two ties. The first is owned by owner but sits on the form, the
  // second is owned by the form but sits on the panel, so each deletion below tests one tie alone.
  new Watched(owner, form, ownedGone);
  new Watched(form, panel, childGone);
  EXPECT_EQ(panel->ControlCount(), 1);
  delete owner;
  EXPECT_TRUE(ownedGone);
  delete panel;
  EXPECT_TRUE(childGone);
  // The first label and the panel both sat on the form. Its count of 0 shows that a deleted
  // control also takes itself out of its parent's list.
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(ControlsTest, GridCellsAreCheckedAndFollowTyping) {
  auto* grid = new TStringGrid(form, form);
  grid->ColCount = 3;
  grid->RowCount = 4;
  grid->FixedCols = 0;
  grid->Options = goEditing | goAlwaysShowEditor;
  grid->Cells(0, 0) = "Thickness";
  grid->Cells(2, 3) = "1.5";
  // Cells(col, row) stands for the cell and can be assigned to; calling the result reads the text.
  // The column comes first, so (2, 3) is the last cell of 3 columns by 4 rows.
  EXPECT_EQ(grid->Cells(2, 3)(), "1.5");
  EXPECT_EQ(grid->GetCell(1, 1), "");
  // Column 3 and row 4 are each one past the last. A write and a read are both tried, since both
  // must raise and neither may make the grid grow.
  EXPECT_THROW(grid->Cells(3, 0) = "x", ERangeError);
  EXPECT_THROW((void)grid->GetCell(0, 4), ERangeError);
  grid->ColWidths[1] = 80;
  EXPECT_EQ(grid->ColWidths[1](), 80);
}

// With goColSizing the line at a column's right edge is dragged to size the column, in any row;
// the drag is no click of the grid. Without it the same drag is a click and sizes nothing.
TEST_F(ControlsTest, GridColumnIsSizedByDraggingItsRightEdge) {
  struct Case {
    const char* caption;
    TGridOptions options;
    int grabbed;  // pixels right of the edge where the press lands
    int moved;
    int width0, width1;  // the first two columns afterwards
    int clicks;
  };
  // The columns start 50 wide. A drag of 30 gives 80, and a drag of -200 would give -150 but stops
  // at 5. The second column keeps its 50 in each row, so sizing moves it and takes nothing from
  // it.
  const Case cases[] = {
      {"wider, pressed on the line", goColSizing, 0, 30, 80, 50, 0},
      {"wider, pressed just beside it", goColSizing | goEditing, 2, 30, 80, 50, 0},
      {"narrower, never below a few pixels", goColSizing, -1, -200, 5, 50, 0},
      {"no sizing option: a click", TGridOptions::None, 0, 30, 50, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    auto* grid = new TStringGrid(form, form);
    grid->SetBounds(8, 8, 280, 150);
    grid->ColCount = 3;
    grid->RowCount = 5;
    grid->FixedCols = 0;
    grid->FixedRows = 0;
    grid->DefaultColWidth = 50;
    grid->Options = c.options;
    int clicks = 0, downs = 0;
    grid->OnClick = [&](TObject*) { ++clicks; };
    grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    form->Show();
    TestDriver::Settle();
    auto* table = static_cast<QTableWidget*>(grid->Widget());
    // The line under column 0 in row 2, in the grid's own coordinates.
    const TRect cell = grid->CellRect(0, 2);
    // The cell's rectangle refers to the viewport, while the driver takes positions in the whole
    // grid, so the point is mapped from one to the other. Without this, the press would miss the
    // line by the width of the frame.
    const QPoint line = table->viewport()->mapTo(table, QPoint(cell.Right + c.grabbed, (cell.Top + cell.Bottom) / 2));
    TestDriver::MouseMove(grid, ssNone, line.x(), line.y());
    if (Contains(c.options, goColSizing)) {
      EXPECT_EQ(table->viewport()->cursor().shape(), Qt::SplitHCursor);
    }
    TestDriver::MouseDown(grid, mbLeft, ssNone, line.x(), line.y());
    // The drag is made in two steps, so the width must follow the pointer from where it was
    // pressed and not add up the moves: 15 and then 30 give 80, not 95.
    TestDriver::MouseMove(grid, ssLeft, line.x() + c.moved / 2, line.y());
    TestDriver::MouseMove(grid, ssLeft, line.x() + c.moved, line.y());
    TestDriver::MouseUp(grid, mbLeft, ssNone, line.x() + c.moved, line.y());
    EXPECT_EQ(grid->ColWidths[0](), c.width0);
    EXPECT_EQ(grid->ColWidths[1](), c.width1);
    EXPECT_EQ(clicks, c.clicks);
    // The press that starts a sizing is kept from OnMouseDown as well as from OnClick, so one
    // expected number serves for both.
    EXPECT_EQ(downs, c.clicks);
    // Away from every edge the pointer is the grid's own again.
    TestDriver::MouseMove(grid, ssNone, line.x() - 20, line.y());
    EXPECT_NE(table->viewport()->cursor().shape(), Qt::SplitHCursor);
    form->Hide();
    delete grid;
  }
}

// A grid shows the scroll bars its ScrollBars allow, each only while the cells do not fit.
TEST_F(ControlsTest, GridShowsOnlyTheScrollBarsItsStyleAllows) {
  struct Case {
    const char* caption;
    TScrollStyle style;
    bool horizontal, vertical;
  };
  for (const Case& c : {Case{"both", ssBoth, true, true}, Case{"vertical only", ssVertical, false, true},
                        Case{"horizontal only", ssHorizontal, true, false}, Case{"none", ssNoScroll, false, false}}) {
    SCOPED_TRACE(c.caption);
    auto* grid = new TStringGrid(form, form);
    grid->ScrollBars = c.style;  // before the table is made
    grid->SetBounds(8, 8, 200, 100);
    // Three columns of 120 need 360 in a grid 200 wide, and 40 rows of 15 need 600 in a height of
    // 100. The cells overflow both ways, which leaves the style to decide which bars appear.
    grid->ColCount = 3;
    grid->RowCount = 40;
    grid->DefaultColWidth = 120;
    grid->DefaultRowHeight = 15;
    EXPECT_EQ(grid->ScrollBars(), c.style);
    form->Show();
    TestDriver::Settle();
    auto* table = static_cast<QTableWidget*>(grid->Widget());
    EXPECT_EQ(table->horizontalScrollBar()->isVisible(), c.horizontal);
    EXPECT_EQ(table->verticalScrollBar()->isVisible(), c.vertical);
    // Cells that fit show no bar, whatever the style.
    grid->RowCount = 2;
    grid->DefaultColWidth = 40;
    TestDriver::Settle();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(table->verticalScrollBar()->isVisible());
    // The form is hidden again so that the next grid is set up on a form nobody sees, before its
    // table is made.
    form->Hide();
    delete grid;
  }
}

// A grid's table is made when the grid first shows or is first used. Whatever the program did
// before, the grid reads as, and the table then is and looks as, one made at once that took the
// same calls.
TEST_F(ControlsTest, GridMadeWhenFirstShownEqualsOneMadeAtOnce) {
  struct row {
    const char* caption;
    std::function<void(TStringGrid&)> act;
  };
  const row rows[] = {
      {"cells and sizes",
       [](TStringGrid& g) {
         g.ColCount = 3;
         g.FixedCols = 0;
         g.DefaultColWidth = 40;
         g.DefaultRowHeight = 18;
         g.RowCount = 4;
         g.Cells(0, 0) = "Part";
         g.ColWidths[0] = 90;
         g.RowHeights[0] = 22;
         g.Cells(2, 3) = "1.5";
         // Writing an empty text is not the same as writing nothing: tableState notes whether a
         // cell has an item at all, so the later table must agree with the reference on this cell
         // too.
         g.Cells(1, 2) = "";
       }},
      {"counts cut and grown again",
       [](TStringGrid& g) {
         g.Cells(4, 4) = "gone";
         g.Cells(1, 1) = "kept";
         g.ColWidths[4] = 30;
         g.RowHeights[4] = 50;
         g.ColWidths[1] = 70;
         // The cut to 2 columns and 3 rows drops cell (4, 4) and the sizes of column 4 and row 4,
         // while (1, 1) and column 1 stay. After growing to 6 by 6 the values kept for a later
         // table must have forgotten just what a real table forgets.
         g.ColCount = 2;
         g.RowCount = 3;
         g.ColCount = 6;
         g.RowCount = 6;
       }},
      {"default sizes after single ones",
       [](TStringGrid& g) {
         // Single sizes are set on both sides of the defaults, so the result depends on the order
         // of the calls. A grid that kept the values without regard to that order could end with
         // other widths than the table.
         g.ColWidths[1] = 90;
         g.RowHeights[2] = 40;
         g.DefaultColWidth = 12;
         g.DefaultRowHeight = 9;
         g.ColWidths[0] = 10;
         g.RowCount = 8;
       }},
      {"options, fixed rows, hint, cursor and colours",
       [](TStringGrid& g) {
         g.Options = goEditing | goAlwaysShowEditor | goRowSelect;
         g.FixedRows = 2;
         g.FixedCols = 0;
         g.Cells(0, 0) = "Thickness";
         g.Cells(1, 3) = "2";
         g.TabStop = false;
         g.Hint = "Lead table";
         g.ShowHint = true;
         g.Cursor = crHandPoint;
         g.Font.Name = "Tahoma";
         g.Font.Color = clRed;
         g.Color = clYellow;
       }},
      {"owner drawn and disabled",
       [](TStringGrid& g) {
         g.Options = TGridOptions::None;
         g.DefaultDrawing = false;
         // The handler holds a reference to the grid it is stored in, so the two live equally
         // long. Cells with an even sum of column and row are filled white, the others blue.
         g.OnDrawCell = [&g](TObject*, int col, int row, TRect r, TGridDrawState) {
           g.Canvas()->Brush.Color = (col + row) % 2 ? clBlue : clWhite;
           g.Canvas()->FillRect(r);
         };
         g.Enabled = false;
       }},
  };
  const auto tableState = [](TStringGrid& g) {
    auto* t = static_cast<QTableWidget*>(g.Widget());
    std::vector<std::string> state;
    // Each call of add writes one line, so a mismatch can be traced to one group of values. The
    // parts go through to_string, which is why the enumerations are cast to int first.
    const auto add = [&](const auto&... parts) {
      std::string line;
      ((line += std::to_string(parts) + " "), ...);
      state.push_back(line);
    };
    add(t->columnCount(), t->rowCount(), int(t->editTriggers()), int(t->selectionBehavior()),
        t->tabKeyNavigation(), int(t->focusPolicy()), t->isEnabled(), t->testAttribute(Qt::WA_SetCursor));
    add(t->horizontalHeader()->defaultSectionSize(), t->verticalHeader()->defaultSectionSize());
    for (int c = 0; c < t->columnCount(); ++c) add(t->columnWidth(c));
    for (int r = 0; r < t->rowCount(); ++r) add(t->rowHeight(r));
    for (int r = 0; r < t->rowCount(); ++r)
      for (int c = 0; c < t->columnCount(); ++c) {
        // A cell without an item is written as -1 and "-", which keeps it apart from a cell whose
        // item holds an empty text.
        const QTableWidgetItem* item = t->item(r, c);
        add(item != nullptr, item ? int(item->flags()) : -1, item ? item->data(Qt::DisplayRole).isValid() : false,
            item ? int(item->background().style()) : -1);
        state.push_back(item ? item->text().toStdString() : std::string("-"));
      }
    state.push_back(t->toolTip().toStdString());
    return state;
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    TForm* forms[] = {new TForm(nullptr), new TForm(nullptr)};
    TStringGrid* grids[2];
    for (int i = 0; i < 2; ++i) {
      forms[i]->ClientWidth = 300;
      forms[i]->ClientHeight = 200;
      grids[i] = new TStringGrid(forms[i], forms[i]);
      if (i == 0) grids[i]->Widget();  // made at once
      r.act(*grids[i]);
      grids[i]->SetBounds(8, 8, 280, 180);
    }
    // None of the calls in any row may need the table. This is asked before Show, which would make
    // it.
    EXPECT_FALSE(grids[1]->WidgetMade());
    // Read back before the later table is made, the two agree.
    EXPECT_EQ(grids[1]->ColCount(), grids[0]->ColCount());
    EXPECT_EQ(grids[1]->RowCount(), grids[0]->RowCount());
    EXPECT_EQ(grids[1]->TabStop(), grids[0]->TabStop());
    for (int c = 0; c < grids[0]->ColCount(); ++c) EXPECT_EQ(grids[1]->ColWidths[c](), grids[0]->ColWidths[c]()) << c;
    for (int w = 0; w < grids[0]->RowCount(); ++w) {
      EXPECT_EQ(grids[1]->RowHeights[w](), grids[0]->RowHeights[w]()) << w;
      for (int c = 0; c < grids[0]->ColCount(); ++c) EXPECT_EQ(grids[1]->GetCell(c, w), grids[0]->GetCell(c, w));
    }
    // The checks on ranges must hold while there is no table to ask. A count is one past the last
    // index, so both the read and the write are out of range.
    EXPECT_THROW((void)grids[1]->GetCell(grids[0]->ColCount(), 0), ERangeError);
    EXPECT_THROW(grids[1]->RowHeights[grids[0]->RowCount()] = 5, ERangeError);
    std::vector<QImage> looks;
    // Each form is hidden before the other is shown, so both are grabbed in the same situation.
    for (int i = 0; i < 2; ++i) {
      forms[i]->Show();
      TestDriver::Settle();
      looks.push_back(forms[i]->Widget()->grab().toImage());
      forms[i]->Hide();
    }
    // The forms are hidden again by now, so this also shows that a table, once made, is kept.
    EXPECT_TRUE(grids[1]->WidgetMade());
    EXPECT_EQ(tableState(*grids[1]), tableState(*grids[0]));
    EXPECT_TRUE(looks[0] == looks[1]);
    for (TForm* f : forms) delete f;
  }
}

// A control whose widget is made late takes the place its stand-in held among its siblings: on
// screen under the controls made after it and in the tab order between its neighbours.
TEST_F(ControlsTest, GridMadeLateKeepsItsStackingAndTabPlace) {
  // The positions in the returned list serve as names below: 0 is the panel, 1 the edit before the
  // grid, 2 the grid, 3 the edit over it and 4 the button.
  const auto build = [](TForm* f, bool late) {
    auto* panel = new TPanel(f, f);
    panel->SetBounds(0, 0, 300, 200);
    // The hidden panel keeps the grid from being seen when the form shows. The table is then made
    // with all its siblings in place, which is the case where it could end up in the wrong
    // position.
    panel->Visible = false;
    auto* before = new TEdit(f, panel);
    before->SetBounds(4, 4, 100, 21);
    auto* grid = new TStringGrid(f, panel);
    if (!late) grid->Widget();
    grid->SetBounds(4, 30, 200, 100);
    auto* after = new TEdit(f, panel);
    after->SetBounds(60, 60, 100, 21);  // lies over the grid
    auto* last = new TButton(f, panel);
    last->SetBounds(4, 150, 75, 25);
    return std::vector<TControl*>{panel, before, grid, after, last};
  };
  std::vector<std::vector<int>> tabs, stacks;
  std::vector<QImage> looks;
  for (bool late : {false, true}) {
    TForm* f = new TForm(nullptr);
    f->ClientWidth = 300;
    f->ClientHeight = 200;
    const std::vector<TControl*> c = build(f, late);
    f->Show();
    EXPECT_EQ(c[2]->WidgetMade(), !late);  // the panel is hidden
    c[0]->Visible = true;
    EXPECT_TRUE(c[2]->WidgetMade());
    TestDriver::Settle();
    // This turns a Qt widget back into its control's position, or -1 if it belongs to none of
    // them. It is used after the grid has its table, because Widget() on an unmade control would
    // make it.
    const auto index = [&](const QWidget* w) {
      for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i]->Widget() == w) return static_cast<int>(i);
      return -1;
    };
    std::vector<int> tab;
    // Qt's focus chain is a ring, so the walk ends when it is back at the form's widget. Widgets
    // of no listed control and those that Tab does not stop at are left out.
    for (QWidget* w = f->Widget()->nextInFocusChain(); w != f->Widget(); w = w->nextInFocusChain())
      if (const int i = index(w); i >= 0 && (w->focusPolicy() & Qt::TabFocus)) tab.push_back(i);
    tabs.push_back(tab);
    std::vector<int> stack;
    // Qt keeps sibling widgets in stacking order in the list of children, later ones on top. The
    // edit at 60,60 overlaps the grid and so must come after it; a widget belonging to no control
    // would appear as -1.
    for (QObject* o : c[0]->Widget()->children())
      if (o->isWidgetType()) stack.push_back(index(static_cast<QWidget*>(o)));
    stacks.push_back(stack);
    looks.push_back(f->Widget()->grab().toImage());
    delete f;
  }
  EXPECT_EQ(tabs[1], tabs[0]);
  // The reference is compared with a fixed order as well, so two equally wrong orders would not
  // pass. The panel, 0, is missing because Tab does not stop at it.
  EXPECT_EQ(tabs[0], (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(stacks[1], stacks[0]);
  EXPECT_TRUE(looks[0] == looks[1]);
}

// A memo, rich edit, list view or check box makes its widget when it first shows or is first used; what it
// was given before reads back alike, and the widget then is and looks as one made at once.
TEST_F(ControlsTest, TextBoxesListsAndCheckBoxesMadeWhenFirstShownEqualOnesMadeAtOnce) {
  struct row {
    const char* caption;
    // The control, its widget made at once or not, given what it is given before it shows.
    std::function<TWinControl*(TForm*, bool)> make;
    // The two readers differ in when they may run: reads works while no widget exists yet, so it
    // is used before and after showing, whereas state needs the widget and runs after showing
    // alone.
    std::function<std::vector<std::string>(TWinControl*)> reads;  // through the control
    std::function<std::vector<std::string>(QWidget*)> state;      // of the widget
  };
  const auto str = [](const auto& v) { return std::to_string(v); };
  const row rows[] = {
      {"memo",
       [](TForm* f, bool atOnce) {
         auto* m = new TMemo(f, f);
         if (atOnce) m->Widget();
         m->ReadOnly = true;
         m->WordWrap = false;
         m->ScrollBars = ssBoth;
         m->Lines.Add("  0");
         m->Lines.Add("SECTION with a line longer than the memo is wide");
         m->Modified = true;
         m->Color = clYellow;
         return m;
       },
       [&](TWinControl* c) {
         auto* m = static_cast<TMemo*>(c);
         return std::vector<std::string>{str(m->ReadOnly()), str(m->WordWrap()), str(int(m->ScrollBars())),
                                         str(m->Modified()), m->Text()};
       },
       [&](QWidget* w) {
         auto* e = static_cast<QPlainTextEdit*>(w);
         return std::vector<std::string>{str(e->isReadOnly()), str(int(e->lineWrapMode())),
                                         str(int(e->horizontalScrollBarPolicy())), str(e->document()->isModified()),
                                         e->toPlainText().toStdString()};
       }},
      {"memo left as it comes",
       [](TForm* f, bool atOnce) {
         auto* m = new TMemo(f, f);
         if (atOnce) m->Widget();
         m->Lines.Add("ENTITIES");
         return m;
       },
       [&](TWinControl* c) {
         auto* m = static_cast<TMemo*>(c);
         return std::vector<std::string>{str(m->ReadOnly()), str(m->WordWrap()), str(int(m->ScrollBars())),
                                         str(m->Modified()), str(m->TabStop())};
       },
       [&](QWidget* w) {
         auto* e = static_cast<QPlainTextEdit*>(w);
         return std::vector<std::string>{str(int(e->lineWrapMode())), str(int(e->verticalScrollBarPolicy())),
                                         str(int(e->focusPolicy()))};
       }},
      {"rich edit",
       [](TForm* f, bool atOnce) {
         auto* r = new TRichEdit(f, f);
         if (atOnce) r->Widget();
         r->ReadOnly = true;
         r->Color = clInfoBk;
         return r;
       },
       [&](TWinControl* c) { return std::vector<std::string>{str(static_cast<TRichEdit*>(c)->ReadOnly())}; },
       [&](QWidget* w) {
         auto* e = static_cast<QTextEdit*>(w);
         return std::vector<std::string>{str(e->isReadOnly()), str(e->acceptRichText()), str(int(e->focusPolicy()))};
       }},
      {"check box",
       [](TForm* f, bool atOnce) {
         auto* c = new TCheckBox(f, f);
         if (atOnce) c->Widget();
         c->Tag = 0;
         // The clicks are counted in the control's own Tag, so reads can fetch the number later.
         // Starting unchecked, true, true, false, true gives three changes and so a count of 3,
         // and the late box must reach it without a widget.
         c->OnClick = [c](TObject*) { c->Tag = c->Tag() + 1; };
         c->Caption = "Use Radius dependent speed";
         c->Checked = true;
         c->Checked = true;
         c->Checked = false;
         c->Checked = true;
         c->Font.Style = fsBold;
         return c;
       },
       [&](TWinControl* c) {
         auto* b = static_cast<TCheckBox*>(c);
         return std::vector<std::string>{b->Caption(), str(b->Checked()), str(b->Tag()), str(b->TabStop())};
       },
       [&](QWidget* w) {
         auto* b = static_cast<QCheckBox*>(w);
         return std::vector<std::string>{b->text().toStdString(), str(b->isChecked()), str(int(b->focusPolicy()))};
       }},
      {"list view",
       [](TForm* f, bool atOnce) {
         auto* l = new TListView(f, f);
         if (atOnce) l->Widget();
         l->ViewStyle = vsReport;
         l->ReadOnly = true;
         // Caption and width are given to the column before any tree widget exists. The second
         // column gets no width, so state also compares the width that a column has when left
         // alone.
         TListColumn* c = l->Columns.Add();
         c->Caption = "Namn";
         c->Width = 120;
         l->Columns.Add()->Caption = "Size";
         l->TabStop = false;
         return l;
       },
       [&](TWinControl* c) {
         auto* l = static_cast<TListView*>(c);
         return std::vector<std::string>{l->Columns[0]->Caption(), l->Columns[1]->Caption(), str(l->Columns.Count()),
                                         str(l->Items.Count()), str(l->Selected() == nullptr), str(l->TabStop())};
       },
       [&](QWidget* w) {
         auto* t = static_cast<QTreeWidget*>(w);
         return std::vector<std::string>{str(t->isHeaderHidden()), str(t->columnCount()),
                                         t->headerItem()->text(0).toStdString(), t->headerItem()->text(1).toStdString(),
                                         str(t->columnWidth(0)), str(t->columnWidth(1)), str(int(t->focusPolicy()))};
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    TForm* forms[] = {new TForm(nullptr), new TForm(nullptr)};
    TWinControl* made[2];
    for (int i = 0; i < 2; ++i) {
      forms[i]->ClientWidth = 260;
      forms[i]->ClientHeight = 120;
      made[i] = r.make(forms[i], i == 0);
      made[i]->SetBounds(4, 4, 240, 100);
    }
    // No property given in make may force the widget into being, and this is asked before reads so
    // that nothing else can have made it.
    EXPECT_FALSE(made[1]->WidgetMade());
    EXPECT_EQ(r.reads(made[1]), r.reads(made[0]));
    std::vector<QImage> looks;
    for (TForm* f : forms) {
      f->Show();
      TestDriver::Settle();
      looks.push_back(f->Widget()->grab().toImage());
    }
    EXPECT_TRUE(made[1]->WidgetMade());
    EXPECT_EQ(r.state(made[1]->Widget()), r.state(made[0]->Widget()));
    EXPECT_EQ(r.reads(made[1]), r.reads(made[0]));
    EXPECT_TRUE(looks[0] == looks[1]);
    for (TForm* f : forms) delete f;
  }
}

// A picture painted when first shown shows what it shows painted at once, plainly, with its
// bottom-left colour left out, and in a picture assigned from it before it was painted.
TEST_F(ControlsTest, PicturePaintedLaterShowsAsPaintedAtOnce) {
  // One painter serves all the pictures, so they differ in when it runs and not in what it draws.
  // The line starts at (0, 19), the bottom-left corner of the 30 by 20 bitmap, which is the pixel
  // whose colour transparency goes by.
  const auto paint = [](TBitmap& b) {
    b.SetSize(30, 20);
    b.Canvas->Brush.Color = clYellow;
    b.Canvas->Pen.Color = clNavy;
    b.Canvas->Ellipse(2, 2, 28, 18);
    b.Canvas->MoveTo(0, 19);
    b.Canvas->LineTo(30, 0);
  };
  std::vector<std::pair<TImage*, TImage*>> pairs;  // painted at once, painted later
  for (const bool transparent : {false, true}) {
    auto* early = new TImage(form, form);
    auto* late = new TImage(form, form);
    auto* copy = new TImage(form, form);
    early->SetBounds(0, transparent ? 30 : 0, 30, 20);
    late->SetBounds(40, transparent ? 30 : 0, 30, 20);
    copy->SetBounds(80, transparent ? 30 : 0, 30, 20);
    paint(*early->Picture.Bitmap);
    late->Picture.Bitmap->PaintLater(30, 20, paint);
    // Nothing has asked for the pixels of late yet, so the copy is taken from a bitmap that is
    // still unpainted and has to carry the painter along.
    copy->Picture.Assign(*late->Picture.Bitmap);
    for (TImage* i : {early, late, copy}) i->Transparent = transparent;
    pairs.push_back({early, late});
    pairs.push_back({early, copy});
  }
  form->Show();
  TestDriver::Settle();
  for (const auto& [early, late] : pairs) {
    // The position names the failing pair: 40 across is the picture painted later and 80 its copy,
    // while 30 down means the transparent set.
    SCOPED_TRACE(std::to_string(late->Left()) + "," + std::to_string(late->Top()));
    EXPECT_TRUE(early->Widget()->grab().toImage() == late->Widget()->grab().toImage());
  }
}

// A picture added to be painted later is painted once, when its pixels are first needed in the
// list or in a bitmap it was copied to, and a deletion takes its painter along with it.
TEST(ImageList, PicturePaintedLaterIsPaintedOnceWhenFirstAsked) {
  TImageList list(nullptr);
  list.Width = 4;
  list.Height = 2;
  std::vector<int> painted;
  // Each call gives a painter that notes its shade when it runs, so the list shows which pictures
  // were painted, in what order and how often. The shade is copied, because the parameter is gone
  // when the painter is used.
  const auto painter = [&painted](int shade) {
    return [&painted, shade](TBitmap& b) {
      painted.push_back(shade);
      b.SetSize(4, 2);
      b.Canvas->Brush.Color = RGB(shade, shade, shade);
      b.Canvas->FillRect(TRect{0, 0, 4, 2});
    };
  };
  TBitmap plain;
  painter(0)(plain);
  // The plain bitmap was painted by calling a painter directly. Clearing the record leaves just
  // the paintings that the list causes.
  painted.clear();
  EXPECT_EQ(list.AddPaintedLater(painter(10)), 0);
  EXPECT_EQ(list.Add(&plain), 1);
  EXPECT_EQ(list.AddPaintedLater(painter(30)), 2);
  EXPECT_EQ(list.AddPaintedLater(painter(40)), 3);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(painted.empty());
  // The pictures behind the deleted one move down: the plain one is now 0, shade 30 is 1 and shade
  // 40 is 2.
  list.Delete(0);  // its picture is never painted
  TBitmap got;
  list.GetBitmap(1, &got);
  // The copy knows its width while the painter has not run; reading a pixel is what sets it off.
  EXPECT_EQ(got.Width(), 4);
  EXPECT_TRUE(painted.empty());
  EXPECT_EQ(got.Canvas->GetPixel(1, 1), RGB(30, 30, 30));
  EXPECT_EQ(painted, std::vector<int>{30});
  // The pixels were first asked for through the copy. The list's own picture then has them without
  // painting again, as the record of one 30 and one 40 after the drawing confirms.
  EXPECT_EQ(list.Bitmap(1).Canvas->GetPixel(0, 0), RGB(30, 30, 30));
  TBitmap target;
  target.SetSize(8, 4);
  // Drawing needs the pixels as well, so this is where shade 40 is painted; picture 2 was not
  // asked for before.
  list.Draw(target.Canvas, 4, 2, 2);
  EXPECT_EQ(painted, (std::vector<int>{30, 40}));
  EXPECT_EQ(list.Bitmap(0).Canvas->GetPixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(painted, (std::vector<int>{30, 40}));
  // Three pictures are left after the deletion, so index 3, which was in range before it, now
  // raises.
  EXPECT_THROW((void)list.Bitmap(3), ERangeError);
}

TEST_F(ControlsTest, ListViewItemsCarryCaptionsAndSelection) {
  auto* list = new TListView(form, form);
  list->ViewStyle = vsReport;
  list->SetBounds(0, 0, 300, 200);
  TListColumn* name = list->Columns.Add();
  name->Caption = "Namn";
  name->Width = 120;
  list->Show();
  TestDriver::Settle();
  EXPECT_EQ(name->Width(), 120);  // narrower than the list: it does not stretch to the edge
  auto* up = list->Items.Add();
  up->Caption = "..";
  auto* sub = list->Items.Add();
  sub->Caption = "parts";
  EXPECT_EQ(list->Items.Count(), 2);
  // Adding items selects none of them, and the empty selection reads as a null pointer, which
  // callers have to expect.
  EXPECT_EQ(list->Selected(), nullptr);
  list->Selected = sub;
  EXPECT_EQ(list->Selected(), sub);
  // Selection by item and by index are two views of one state: sub was added second, so choosing
  // it makes the index 1.
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(list->Items[1]->Caption(), "parts");
  list->Items.Clear();
  EXPECT_EQ(list->Items.Count(), 0);
}

}  // namespace

namespace {

TEST_F(ControlsTest, FocusMovesFireExitThenEnterAndAClickTakesTheFocus) {
  auto* x = new TEdit(form, form);
  auto* y = new TEdit(form, form);
  // Moving the second edit down keeps the two from covering each other, so the later click lands
  // on x.
  y->Top = 40;
  std::vector<std::string> log;
  x->OnEnter = [&](TObject*) { log.push_back("enter x"); };
  x->OnExit = [&](TObject*) { log.push_back("exit x"); };
  y->OnEnter = [&](TObject*) { log.push_back("enter y"); };
  y->OnExit = [&](TObject*) { log.push_back("exit y"); };
  TestDriver::Focus(x);
  TestDriver::Focus(y);
  TestDriver::Click(x);
  // Three moves give five entries, since the first has no edit to leave. The click moves the focus
  // just as the direct calls do, with the exit before the enter.
  EXPECT_EQ(log, (std::vector<std::string>{"enter x", "exit x", "enter y", "exit y", "enter x"}));
  EXPECT_TRUE(x->Focused());
  EXPECT_EQ(form->ActiveControl(), x);
}

// The focus goes to the form's FocusHome when the control holding it hides, or a panel around
// it does, or it is disabled, and when the form comes back enabled with nothing focused; the
// windowing system would put it into the first field instead, or nowhere.
TEST_F(ControlsTest, FocusGoesHomeWhenItsControlGoes) {
  // This edit is never focused by the test. It stands ahead of home in the tab order, so finding
  // the focus on home cannot be explained by a fall back to the first field.
  new TEdit(form, form);  // first in tab order
  auto* home = new TEdit(form, form);
  auto* panel = new TPanel(form, form);
  auto* field = new TEdit(form, panel);
  home->Top = 30;
  panel->Top = 60;
  form->FocusHome = home;
  struct Case {
    const char* caption;
    // The function back undoes go, so that the field can take the focus again for the next case.
    // The last case restores the form within go and leaves back empty.
    std::function<void()> go, back;
  };
  const Case cases[] = {
      {"the field hides", [&] { field->Visible = false; }, [&] { field->Visible = true; }},
      {"its panel hides", [&] { panel->Visible = false; }, [&] { panel->Visible = true; }},
      {"the field is disabled", [&] { field->Enabled = false; }, [&] { field->Enabled = true; }},
      {"the form is disabled and enabled again",
       [&] {
         form->Enabled = false;
         form->Enabled = true;
       },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TestDriver::Focus(field);
    // The test stops if the field does not hold the focus, because home being focused afterwards
    // would then prove nothing.
    ASSERT_TRUE(field->Focused());
    c.go();
    TestDriver::Activate(form);
    EXPECT_TRUE(home->Focused());
    EXPECT_EQ(form->ActiveControl(), home);
    c.back();
  }
}

TEST_F(ControlsTest, WheelGoesUpToTheFirstHandlerThatTakesIt) {
  auto* panel = new TPanel(form, form);
  auto* image = new TImage(form, panel);
  std::vector<std::string> log;
  panel->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool&) {
    log.push_back("panel " + std::to_string(delta));  // not handled: goes on
  };
  form->OnMouseWheel = [&](TObject* sender, TShiftState shift, int delta, TPoint pos, bool& handled) {
    log.push_back("form " + std::to_string(delta) + " " + std::to_string(static_cast<unsigned>(shift)));
    // The sender is the control whose handler runs, not the one under the pointer, although the
    // wheel was turned over the image.
    EXPECT_EQ(sender, form);
    EXPECT_EQ(pos, image->ClientToScreen(TPoint{3, 4}));  // screen coordinates
    handled = true;
  };
  TestDriver::Wheel(image, -120, ssCtrl, 3, 4);
  // The image has no handler and the panel leaves handled false, so the form is asked last. The 4
  // is ssCtrl, passed on unchanged.
  EXPECT_EQ(log, (std::vector<std::string>{"panel -120", "form -120 4"}));
}

TEST_F(ControlsTest, ResizeFiresOnceForEveryNewSizeShownOrNot) {
  auto* panel = new TPanel(form, form);
  std::vector<std::string> sizes;
  panel->OnResize = [&](TObject*) { sizes.push_back(std::to_string(panel->Width()) + "x" + std::to_string(panel->Height())); };
  panel->Width = 300;
  panel->Width = 300;
  panel->SetBounds(1, 2, 300, 60);
  form->Show();  // the pending resize of the now-shown widget brings nothing new
  panel->Height = 70;
  // The panel starts 41 high, hence "300x41". The repeated width is silent, SetBounds adds an
  // entry for the new height and none for the move, and showing the form adds nothing.
  EXPECT_EQ(sizes, (std::vector<std::string>{"300x41", "300x60", "300x70"}));
}

TEST_F(ControlsTest, RightClickAsksOnContextPopupWithThePosition) {
  auto* label = new TLabel(form, form);
  label->SetBounds(0, 0, 80, 20);
  // The starting value cannot come from the click, so a handler that is not called would be
  // noticed.
  TPoint asked{-1, -1};
  std::vector<std::string> log;
  label->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
    log.push_back(b == mbRight ? "right down" : "other");
  };
  label->OnContextPopup = [&](TObject*, TPoint pos, bool& handled) {
    asked = pos;
    log.push_back("popup");
    handled = true;
  };
  label->OnClick = [&](TObject*) { log.push_back("click"); };
  TestDriver::RightClick(label, 7, 9);
  // The press is reported before the popup is asked for. A right click gives no OnClick, and the
  // position is in the label's own coordinates.
  EXPECT_EQ(log, (std::vector<std::string>{"right down", "popup"}));
  EXPECT_EQ(asked, (TPoint{7, 9}));
}

TEST_F(ControlsTest, UserTypingInAMemoReachesItsLines) {
  auto* memo = new TMemo(form, form);
  int changes = 0;
  memo->OnChange = [&](TObject*) { ++changes; };
  TestDriver::Focus(memo);
  TestDriver::Type(memo, "G00\rM30");
  EXPECT_EQ(memo->Lines.Count(), 2);
  EXPECT_EQ(memo->Lines.Get(1), "M30");
  // The carriage return is typed as Enter, so there are 3 + 1 + 3 = 7 keystrokes, and each one
  // fires OnChange once.
  EXPECT_EQ(changes, 7);
  // The typed lines must already be in Lines for this to append a third one; otherwise the added
  // line would replace or precede them.
  memo->Lines.Add("M02");
  EXPECT_EQ(memo->Text(), "G00\r\nM30\r\nM02");
}

TEST_F(ControlsTest, PopupMenuItemsRunTheirClicks) {
  auto* menu = new TPopupMenu(form);
  std::string chosen;
  menu->Add("Print", [&](TObject*) { chosen = "print"; });
  // The "-" entry counts as an item too and takes index 1, so the next one is found at 2.
  menu->Add("-");
  auto* pdf = menu->Add("Export PDF");
  // A handler may be given to Add or attached afterwards to the item it returns; this item uses
  // the second way and gets itself as sender.
  pdf->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, pdf);
    chosen = "pdf";
  };
  EXPECT_EQ(menu->Count(), 3);
  menu->Items(2)->Click();
  EXPECT_EQ(chosen, "pdf");
  EXPECT_THROW(menu->Items(3), ERangeError);
}

}  // namespace

// A shown window's store (what the screen shows) holds what the window paints, at its first
// size, maximised, smaller again, and once the window is made again.
TEST_F(ControlsTest, WindowStoreShowsWhatTheWindowPaintsAtEverySize) {
  const auto build = [](TForm* f) {
    f->SetBounds(0, 0, 640, 480);
    auto* panel = new TPanel(f, f);
    panel->SetBounds(400, 10, 200, 300);
    panel->Caption = "Plate";
    auto* label = new TLabel(f, panel);
    label->SetBounds(10, 10, 120, 20);
    label->Caption = "Steel 10";
    auto* image = new TImage(f, f);
    image->SetBounds(8, 8, 380, 400);
    TBitmap* b = image->Picture.Bitmap;
    b->SetSize(380, 400);
    b->Canvas->Brush.Color = clWhite;
    b->Canvas->Rectangle(0, 0, 380, 400);
    b->Canvas->Pen.Color = clRed;
    b->Canvas->MoveTo(0, 0);
    b->Canvas->LineTo(380, 400);
  };
  const auto shown = [](TForm* f) {
    QWidget* w = f->Widget();
    // This reads back the window's contents from the screen, while painted has the widget draw
    // itself afresh. Both are converted to one format because QImage treats images of different
    // formats as unequal.
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  const auto painted = [](TForm* f) { return f->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  build(form);
  struct row {
    const char* caption;
    std::function<void()> change;
  };
  // The steps run in this order on one form, each starting from what the step before left behind:
  // "normal again" needs the maximised window, and "smaller" shrinks the normal one.
  const row rows[] = {
      {"first shown", [&] { form->Show(); }},
      {"maximised", [&] { form->WindowState = wsMaximized; }},
      {"normal again", [&] { form->WindowState = wsNormal; }},
      {"smaller", [&] { form->SetBounds(0, 0, 500, 450); }},
      {"made again",
       [&] {
         delete form;
         // The pointer is a member of the fixture, so shown and painted, which are called after
         // this step, get the new form. Here the window is maximised before its first show, unlike
         // the earlier step that maximised a visible one.
         form = new TForm(nullptr);
         build(form);
         form->WindowState = wsMaximized;
         form->Show();
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.caption);
    r.change();
    TestDriver::Settle();
    const QImage screen = shown(form);
    // Without a screen image there is nothing to compare, so the test stops here and does not go
    // on to the size and the pixels.
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen.size(), form->Widget()->size());
    EXPECT_TRUE(screen == painted(form));
  }
}
