// Forms, the application object with its message loop and error display, the screen and Halt.
#pragma once
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"

namespace platform {

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsStayOnTop };
// The buttons of a window's frame, as a set: the system menu (with the close box), minimise and
// maximise.
enum class TBorderIcons : unsigned { None = 0, SystemMenu = 1, Minimize = 2, Maximize = 4 };
constexpr TBorderIcons operator|(TBorderIcons a, TBorderIcons b) {
  return static_cast<TBorderIcons>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Contains(TBorderIcons set, TBorderIcons flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) == static_cast<unsigned>(flag);
}
constexpr TBorderIcons biSystemMenu = TBorderIcons::SystemMenu;
constexpr TBorderIcons biMinimize = TBorderIcons::Minimize;
constexpr TBorderIcons biMaximize = TBorderIcons::Maximize;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Size limits of a form in pixels; 0 means no limit.
class TSizeConstraints {
 public:
  Property<int> MinWidth;
  Property<int> MinHeight;
  Property<int> MaxWidth;
  Property<int> MaxHeight;

 private:
  friend class TForm;
  TSizeConstraints() = default;
};

// A top-level window. Left/Top/Width/Height are the outer frame; ClientWidth/ClientHeight the
// inside, where child controls lie. OnCreate runs once the form exists and its global reference
// is set (Application->CreateForm), so handlers may use the form through that reference.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  Property<std::string> Caption;
  Property<TWindowState> WindowState;
  // The form's own key handlers see every key before the focused control does.
  Property<bool> KeyPreview;
  Property<bool> DoubleBuffered;
  Property<TFormStyle> FormStyle;
  Property<TBorderIcons> BorderIcons;
  // Set while shown modally: a non-zero value ends ShowModal with it.
  Property<int> ModalResult;
  TSizeConstraints Constraints;
  // The control that has (or gets, when the form is activated) the keyboard focus.
  Property<TWinControl*> ActiveControl;
  // Where the keyboard focus goes back to when the control holding it (or a panel around it) is
  // hidden or disabled, and when the form is enabled again with no control focused; null leaves
  // that to the windowing system, which takes the next control in tab order.
  Property<TWinControl*> FocusHome;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDestroy;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Shows the form (maximised when WindowState says so) and brings it to the front.
  void Show();
  void Hide() { Visible = false; }
  // Shows the form and waits until ModalResult is set or the form is closed; answers the result.
  int ShowModal();
  // Asks OnCloseQuery, then OnClose decides: hide (the default), free, minimise or nothing.
  // Closing the main form ends the application.
  void Close();
  // Frees the form once the current event is done.
  void Release();
  // Runs OnCreate inside the dispatch; CreateForm calls it once.
  void DoCreate();

 protected:
  bool WidgetEvent(QObject* receiver, QEvent* event) override;

 private:
  friend struct FormAccess;
  bool CloseRequested();
  bool keyPreview_ = false;
  bool doubleBuffered_ = false;
  int modalResult_ = mrNone;
  bool inModal_ = false;
  void* modalLoop_ = nullptr;
  TWindowState windowState_ = wsNormal;
  TFormStyle formStyle_ = fsNormal;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TWinControl* activeControl_ = nullptr;
  TWinControl* focusHome_ = nullptr;
  bool created_ = false;
};

// The program's application object, `Application`. It owns the forms made by CreateForm.
class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the windowing system (once per process); keeps argc/argv for ParamStr.
  void Initialize(int& argc, char** argv);
  void Initialize();
  // The name shown as the caption of the error display.
  Property<std::string> Title;
  TForm* MainForm = nullptr;
  // True once Terminate has been called.
  bool Terminated() const { return terminated_; }

  // Creates a form owned by the application, sets `ref` to it before its OnCreate runs, and
  // makes the first form created the main form.
  template <class F>
  void CreateForm(F*& ref) {
    ref = new F(this);
    if (!MainForm) MainForm = ref;
    ref->DoCreate();
  }

  // Shows the main form and runs the message loop until Terminate. When Terminate came before
  // (e.g. during start-up), it returns at once.
  void Run();
  // Ends the message loop once the current event is done (or prevents it from starting).
  void Terminate();
  // Handles every pending event, then returns.
  void ProcessMessages();
  // The default error display: a message box with the error's text, captioned with Title.
  void ShowException(const std::exception& e);
  void ShowException(const std::string& message);
  // Replaces the default error display when set.
  std::function<void(TObject* Sender, const std::exception& e)> OnException;
  // Handles the exception in flight (called by the dispatch).
  void HandleException(std::exception_ptr e);

  // A test seam: puts the application back to its state before Run and Terminate.
  void ResetTermination() { terminated_ = false; }

 private:
  bool terminated_ = false;
  bool running_ = false;
  std::string title_;
};

extern TApplication* Application;

// Command-line arguments given to Initialize, without the options Qt takes for itself: ParamStr(0) is
// the program, 1.. the arguments.
int ParamCount();
std::string ParamStr(int i);

// The screen: its size, the shared cursor and the table of cursors.
class TScreen {
 public:
  TScreen();
  // The cursor shown over every window; crDefault lets each control show its own.
  Property<TCursor> Cursor;
  Property<int> Width;
  Property<int> Height;

  // `Screen->Cursors[crArrow] = LoadCursorFromFile(path);` A null handle puts the built-in shape
  // back; reading a slot never set answers the built-in shape's handle.
  class CursorSlot {
   public:
    CursorSlot(TScreen& s, TCursor i) : screen_(s), index_(i) {}
    CursorSlot& operator=(void* handle);
    operator void*() const;

   private:
    TScreen& screen_;
    TCursor index_;
  };
  class CursorTable {
   public:
    explicit CursorTable(TScreen& s) : screen_(s) {}
    CursorSlot operator[](TCursor i) { return CursorSlot(screen_, i); }

   private:
    TScreen& screen_;
  };
  CursorTable Cursors{*this};

  TForm* ActiveForm() const;
  int FormCount() const;

 private:
  TCursor cursor_ = crDefault;
};

extern TScreen* Screen;

using HCURSOR = void*;
// Loads a Windows cursor file (.cur, hot spot included); a missing or malformed file answers null.
HCURSOR LoadCursorFromFile(const std::string& path);

// The mouse pointer.
class TMouse {
 public:
  // The pointer's last known position in screen coordinates.
  TPoint CursorPos() const;
};
extern TMouse* Mouse;

// Sounds the system's warning beep.
void Beep();

// Runs one event handler: an exception escaping it is shown by the application's error display
// and the handler stops there; the run goes on. Every control event runs through here.
void Dispatch(const std::function<void()>& handler);

// What Halt throws while a test intercepts it (HaltTrap, TestDriver.h); no std::exception, so no
// handler catches it by accident; the dispatch ends the handler quietly.
struct EHalt {
  int ExitCode;
};

// Ends the process at once with the exit code. Under a HaltTrap it records the code, asks the
// application to terminate and throws EHalt instead; in a headless test without a trap it fails
// the test the same way instead of ending the test program.
[[noreturn]] void Halt(int ExitCode = 0);

}  // namespace platform
