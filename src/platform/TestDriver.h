// Simulated user input for headless tests, and the seams for Halt, modal forms and beeps.
// The input arrives as real Qt events through the widgets, so a test of a form needs no Qt.
#pragma once
#include <functional>
#include <string>

#include "platform/Controls.h"

namespace platform {

class TForm;

// Mouse positions are pixels relative to the control (outside it too); Centre means the
// control's centre. Buttons pressed with MouseDown stay held (for MouseMove) until MouseUp.
class TestDriver {
 public:
  static constexpr int Centre = -2147483647 - 1;

  // Left press and release: OnMouseDown, OnClick, OnMouseUp.
  static void Click(TControl* c, int x = Centre, int y = Centre, TShiftState shift = ssNone);
  // What a double click sends: press, release, double-click press, release.
  static void DoubleClick(TControl* c, int x = Centre, int y = Centre, TShiftState shift = ssNone);
  // Right press and release (a context menu request follows the press).
  static void RightClick(TControl* c, int x = Centre, int y = Centre, TShiftState shift = ssNone);
  static void MouseDown(TControl* c, TMouseButton button, TShiftState shift, int x, int y);
  static void MouseMove(TControl* c, TShiftState shift, int x, int y);
  static void MouseUp(TControl* c, TMouseButton button, TShiftState shift, int x, int y);
  // One wheel step is 120; positive turns away from the user.
  static void Wheel(TControl* c, int delta, TShiftState shift = ssNone, int x = Centre, int y = Centre);

  // Keys go to the control as if it had the focus (its form's key preview included), to the part
  // of it that has the focus when there is one (the cell editor a grid opened).
  static void KeyDown(TControl* c, Word key, TShiftState shift = ssNone);
  static void KeyUp(TControl* c, Word key, TShiftState shift = ssNone);
  // Down and up of a key; a key that types a character types it.
  static void Key(TControl* c, Word key, TShiftState shift = ssNone);
  // Types one character (down, character, up), e.g. '.', 'a', '\r'.
  static void Char(TControl* c, char ch);
  static void Type(TControl* c, const std::string& text);

  // Shows the control's form if need be, activates it and gives the control the focus (the
  // control that had it gets OnExit).
  static void Focus(TWinControl* c);
  // The close box of the form's window frame.
  static void CloseBox(TForm* form);
  // What the window system does when it gives a shown form the keys again (another window went
  // away): the form becomes the active window, its focus where the windowing system puts it.
  static void Activate(TForm* form);
  // Handles pending events (queued repaints, deferred deletions, posted calls).
  static void Settle();
};

// While one exists, TForm::ShowModal calls the handler (the form is shown, ModalResult unset)
// instead of waiting for a user; a modal form still without a result then ends with mrCancel.
class ModalHandler {
 public:
  explicit ModalHandler(std::function<void(TForm*)> handler);
  ~ModalHandler();
  ModalHandler(const ModalHandler&) = delete;
  ModalHandler& operator=(const ModalHandler&) = delete;

 private:
  std::function<void(TForm*)> previous_;
};

struct HaltTrapState;

// While one exists, Halt records its exit code, terminates the application and throws EHalt
// (which the event dispatch ends quietly) instead of ending the process.
class HaltTrap {
 public:
  HaltTrap();
  ~HaltTrap();
  HaltTrap(const HaltTrap&) = delete;
  HaltTrap& operator=(const HaltTrap&) = delete;
  bool Called() const;
  int ExitCode() const;

 private:
  HaltTrapState* previous_;
  HaltTrapState* state_;
};

// How many times Beep has sounded in this process.
int BeepCount();

}  // namespace platform
