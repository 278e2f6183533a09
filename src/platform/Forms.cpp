// The application object, its event filter and dispatch, forms, the screen, Beep and Halt.
#include "platform/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/ControlAccess_internal.h"
#include "platform/Cursors_internal.h"
#include "platform/Dialogs.h"
#include "platform/QtBridge_internal.h"
#include "platform/TestDriver.h"

namespace platform {

using bridge::Q;
using bridge::S;

// Puts the program's controls and handlers on top of Qt. KesApplication::notify offers a widget's
// event to the control behind it, and Qt's own handling follows only if the control does not take
// it. Handlers run through RunHandler, which shows an escaping error through
// TApplication::HandleException and ends quietly on EHalt. DeliveryScope keeps the two stacks
// behind this, Contexts and Delivering, in step. These three globals are built before any
// QApplication exists, so Initialize must run before the first form makes its widget.
TApplication* Application = new TApplication();
TScreen* Screen = new TScreen();
TMouse* Mouse = new TMouse();

namespace {

// One entry per event being delivered: whether a handler of that event is running. A handler
// that fires another one directly (a Click, a program-set Checked) lets the inner one's error go
// to the outer handler, as a direct call would; an event delivered meanwhile starts afresh.
std::vector<bool>& Contexts() {
  static std::vector<bool> stack;
  return stack;
}

// Events whose delivery is under way, so a widget that hands an event on to another widget of
// the same control does not run the control's handlers twice.
std::vector<const QEvent*>& Delivering() {
  static std::vector<const QEvent*> list;
  return list;
}

// Compares addresses, not contents: the same event object met again is a hand-over, while an equal
// event sent separately counts as new.
bool IsDelivering(const QEvent* e) {
  const auto& list = Delivering();
  return std::find(list.begin(), list.end(), e) != list.end();
}

// Pushes and pops both stacks together, in the destructor so that the early returns in notify and
// exceptions leave them balanced. The false entry gives handlers of this event their own catch,
// even while an outer handler is still running further down the stack.
struct DeliveryScope {
  explicit DeliveryScope(const QEvent* e) {
    Delivering().push_back(e);
    Contexts().push_back(false);
  }
  ~DeliveryScope() {
    Delivering().pop_back();
    Contexts().pop_back();
  }
};

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

// The platform's application: every event passes here first, so the controls see mouse, keys,
// focus and size changes before the widgets do.
class KesApplication : public QApplication {
 public:
  KesApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* e) override {
    // Timers, queued calls and other non-widget receivers get no DeliveryScope; a handler they
    // start with Contexts empty has RunHandler push an entry for it.
    if (!receiver->isWidgetType() || IsDelivering(e)) return QApplication::notify(receiver, e);
    DeliveryScope scope(e);
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        TControl* c = bridge::ControlOf(receiver);
        if (!c) break;
        auto* ke = static_cast<QKeyEvent*>(e);
        char typed = 0;
        bool replaced = false;
        // True means the key is used up and the widget never sees it. Otherwise typed and replaced
        // tell whether another character has to take its place.
        if (DeliverKey(c, ke, typed, replaced)) return true;
        if (replaced) {
          // Going through unsigned char keeps characters above 127 intact: 0xE9 becomes U+00E9,
          // where a signed char would be sign-extended to 0xFFE9.
          const QString text(QChar(static_cast<char16_t>(static_cast<unsigned char>(typed))));
          QKeyEvent copy(ke->type(), KeyForChar(typed, ke->key()), ke->modifiers(), text, ke->isAutoRepeat(),
                         static_cast<quint16>(ke->count()));
          // Calls the base class, not this override, so the controls are not offered the replaced
          // key a second time.
          return QApplication::notify(receiver, &copy);
        }
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        // During a drag the button and move events go to the drag alone. Wheel, focus and the
        // other cases below still reach the controls.
        if (DragActive()) return DragMouseEvent(static_cast<QMouseEvent*>(e));
        [[fallthrough]];
      case QEvent::Wheel:
      case QEvent::FocusIn:
      case QEvent::FocusOut:
      case QEvent::Resize:
      case QEvent::ContextMenu:
      case QEvent::Close:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::WindowActivate: {
        TControl* c = bridge::ControlOf(receiver);
        if (c && ControlAccess::Event(c, receiver, e)) return true;
        break;
      }
      default:
        break;
    }
    return QApplication::notify(receiver, e);
  }

 private:
  // Finds the Qt key for a replaced character, so that key and text agree. Both letter cases give
  // one key: 'c' and 'C' are each Key_A + 2, which is Key_C. Printable ASCII codes equal Qt's key
  // codes, and a character outside the cases here keeps the key that was pressed.
  static int KeyForChar(char c, int original) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return Qt::Key_A + (u - 'a');
    if (u >= 'A' && u <= 'Z') return Qt::Key_A + (u - 'A');
    if (u >= 0x20 && u < 0x7F) return u;
    if (u == '\r') return Qt::Key_Return;
    if (u == '\b') return Qt::Key_Backspace;
    return original;
  }
};

std::function<void(TForm*)> gModalHook;

}  // namespace

struct HaltTrapState {
  bool called = false;
  int code = 0;
};

namespace {
// Points to the state of the innermost living HaltTrap; null means Halt is not intercepted.
HaltTrapState* gHaltTrap = nullptr;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Dispatch

bool RunHandler(const std::function<void()>& handler) {
  // Answers false when the handler was cut short by an error or by Halt, which CloseRequested
  // takes as a refusal to close. A handler fired directly by another one gets no catch here, so
  // its error also stops the outer handler.
  auto& contexts = Contexts();
  if (!contexts.empty() && contexts.back()) {
    handler();
    return true;
  }
  // Outside any event delivery the stack is empty, so an entry is added for this call and taken
  // away again below.
  const bool pushed = contexts.empty();
  if (pushed) contexts.push_back(false);
  contexts.back() = true;
  bool ok = true;
  try {
    handler();
  } catch (const EHalt&) {
    ok = false;
  } catch (...) {
    ok = false;
    // Cleared before the error is shown, so that a handler fired by OnException has its own errors
    // caught instead of throwing out of this catch block.
    contexts.back() = false;
    Application->HandleException(std::current_exception());
  }
  contexts.back() = false;
  if (pushed) contexts.pop_back();
  // The stack is empty only after an outermost handler that ran outside event delivery; during
  // delivery the entry of DeliveryScope is still there.
  if (contexts.empty()) bridge::RepaintPictures();
  return ok;
}

void Dispatch(const std::function<void()>& handler) { RunHandler(handler); }

// ---------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication() : TComponent(nullptr) {
  Title.Bind(
      [this] {
        // Setting an empty title brings back the application name, which is read afresh each time
        // and is empty until the QApplication exists.
        if (!title_.empty()) return title_;
        return QCoreApplication::instance() ? S(QCoreApplication::applicationName()) : std::string();
      },
      [this](const std::string& t) { title_ = t; });
}

TApplication::~TApplication() = default;

void TApplication::Initialize(int& argc, char** argv) {
  // Qt takes its own options (-platform, -style ...) out of the command line first, so the
  // program's arguments are what is left.
  if (!QCoreApplication::instance()) {
    // QApplication keeps references to argc and argv, so the caller's variables must live as long
    // as the application does.
    auto* app = new KesApplication(argc, argv);
    // Hiding the last window must not end the loop; ending it is left to Terminate.
    app->setQuitOnLastWindowClosed(false);
  }
  auto& args = Arguments();
  args.clear();
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
}

void TApplication::Initialize() {
  // Static because QApplication goes on referring to them after this call returns.
  static int argc = 1;
  static char name[] = "kestrane";
  static char* argv[] = {name, nullptr};
  // With an application already there nothing happens, so arguments stored by an earlier
  // Initialize stay.
  if (!QCoreApplication::instance()) Initialize(argc, argv);
}

void TApplication::Run() {
  if (terminated_) return;
  if (MainForm) MainForm->Show();
  // Handlers run by Show may have called Terminate. That only set the flag, as the loop was not
  // running yet, so starting the loop now would leave it with nothing to end it.
  if (terminated_) return;
  running_ = true;
  QApplication::exec();
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (running_) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
  bridge::RepaintPictures();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ShowException(const std::string& message) {
  std::string text = message;
  // The error display ends the text with a full stop unless it ends in punctuation already.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  MessageBox(text, Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::ShowException(const std::exception& e) { ShowException(std::string(e.what())); }

void TApplication::HandleException(std::exception_ptr e) {
  try {
    // Rethrowing is the way to get the type back from an exception_ptr. Anything not derived from
    // std::exception is reported as "Unknown error", so OnException receives a std::exception in
    // both cases.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    if (OnException)
      OnException(this, ex);
    else
      ShowException(ex);
  } catch (...) {
    const std::runtime_error unknown("Unknown error");
    if (OnException)
      OnException(this, unknown);
    else
      ShowException(unknown);
  }
}

// The program's own name is not counted: three stored entries give 2. Before Initialize the list
// is empty, and the lower bound turns -1 into 0.
int ParamCount() { return std::max(0, static_cast<int>(Arguments().size()) - 1); }

std::string ParamStr(int i) {
  const auto& args = Arguments();
  // Once the application exists, entry 0 is the full path from Qt, not the name typed on the
  // command line. An index out of range answers an empty string.
  if (i == 0 && QCoreApplication::instance()) return S(QCoreApplication::applicationFilePath());
  if (i < 0 || i >= static_cast<int>(args.size())) return std::string();
  return args[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------------------------------------
// TForm

namespace {

// A top-level window for a form.
class FormWidget : public QWidget {
 public:
  FormWidget() : QWidget(nullptr, Qt::Window) {}
};

}  // namespace

struct FormAccess {
  static void SetActive(TForm* f, TWinControl* c) { f->activeControl_ = c; }
};

// Records the control without going through the ActiveControl property, whose setter would try to
// move the focus on a visible form.
void NoteActiveControl(TForm* form, TWinControl* control) { FormAccess::SetActive(form, control); }

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, nullptr, new FormWidget()) {
  Visible = false;
  widget_->resize(640, 480);
  Font = TFont{};
  Color = clBtnFace;
  Caption.Bind([this] { return S(widget_->windowTitle()); },
               [this](const std::string& s) { widget_->setWindowTitle(Q(s)); });
  WindowState.Bind(
      [this] {
        // Read from the widget, since the user can change the state from the window frame.
        // Minimised is tested first because a window minimised while maximised carries both flags.
        const auto st = widget_->windowState();
        if (st & Qt::WindowMinimized) return wsMinimized;
        if (st & Qt::WindowMaximized) return wsMaximized;
        return wsNormal;
      },
      [this](const TWindowState& s) {
        windowState_ = s;
        widget_->setWindowState(s == wsMaximized ? Qt::WindowMaximized
                                : s == wsMinimized ? Qt::WindowMinimized
                                                   : Qt::WindowNoState);
      });
  KeyPreview.Bind([this] { return keyPreview_; }, [this](const bool& v) { keyPreview_ = v; });
  DoubleBuffered.Bind([this] { return doubleBuffered_; }, [this](const bool& v) { doubleBuffered_ = v; });
  FormStyle.Bind([this] { return formStyle_; },
                 [this](const TFormStyle& s) {
                   formStyle_ = s;
                   widget_->setWindowFlag(Qt::WindowStaysOnTopHint, s == fsStayOnTop);
                 });
  BorderIcons.Bind([this] { return borderIcons_; },
                   [this](const TBorderIcons& b) {
                     borderIcons_ = b;
                     // CustomizeWindowHint switches off Qt's default frame buttons, so each one
                     // appears only through its flag below. The close box goes with biSystemMenu.
                     Qt::WindowFlags f = widget_->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
                     f.setFlag(Qt::WindowSystemMenuHint, Contains(b, biSystemMenu));
                     f.setFlag(Qt::WindowCloseButtonHint, Contains(b, biSystemMenu));
                     f.setFlag(Qt::WindowMinimizeButtonHint, Contains(b, biMinimize));
                     f.setFlag(Qt::WindowMaximizeButtonHint, Contains(b, biMaximize));
                     // setWindowFlags hides a visible window, so its state is noted first and the
                     // window shown again afterwards.
                     const bool shown = widget_->isVisible();
                     widget_->setWindowFlags(f);
                     if (shown) widget_->show();
                   });
  ModalResult.Bind([this] { return modalResult_; },
                   [this](const int& v) {
                     modalResult_ = v;
                     // Under a modal hook there is no loop to quit; the value is only stored, and
                     // ShowModal reads it when the hook returns.
                     if (inModal_ && v != mrNone && modalLoop_) static_cast<QEventLoop*>(modalLoop_)->quit();
                   });
  ActiveControl.Bind([this] { return activeControl_; },
                     [this](TWinControl* const& c) {
                       // On a visible form this only asks Qt for the focus and does not write
                       // activeControl_. On a hidden form the control is remembered, and Show
                       // focuses it.
                       if (c && widget_->isVisible())
                         c->Widget()->setFocus(Qt::OtherFocusReason);
                       else
                         activeControl_ = c;
                     });
  FocusHome.Bind([this] { return focusHome_; }, [this](TWinControl* const& c) { focusHome_ = c; });
  Constraints.MinWidth.Bind([this] { return widget_->minimumWidth(); },
                            [this](const int& v) { widget_->setMinimumWidth(std::max(0, v)); });
  Constraints.MinHeight.Bind([this] { return widget_->minimumHeight(); },
                             [this](const int& v) { widget_->setMinimumHeight(std::max(0, v)); });
  // Qt has no "no limit" value, so 0 is translated both ways: setting 0 stores QWIDGETSIZE_MAX,
  // which reads back as 0.
  Constraints.MaxWidth.Bind([this] { return widget_->maximumWidth() >= QWIDGETSIZE_MAX ? 0 : widget_->maximumWidth(); },
                            [this](const int& v) { widget_->setMaximumWidth(v > 0 ? v : QWIDGETSIZE_MAX); });
  Constraints.MaxHeight.Bind(
      [this] { return widget_->maximumHeight() >= QWIDGETSIZE_MAX ? 0 : widget_->maximumHeight(); },
      [this](const int& v) { widget_->setMaximumHeight(v > 0 ? v : QWIDGETSIZE_MAX); });
}

TForm::~TForm() {
  Fire(OnDestroy);
  // Leaves no dangling pointer for Run or CloseRequested, and lets the next CreateForm choose a
  // new main form.
  if (Application && Application->MainForm == this) Application->MainForm = nullptr;
}

void TForm::DoCreate() {
  if (created_) return;
  // Set before the handler runs, so a call to DoCreate from within OnCreate does nothing.
  created_ = true;
  Fire(OnCreate);
}

void TForm::Show() {
  Visible = true;
  // The headless platform cannot raise windows and says so on every call.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget_->raise();
  widget_->activateWindow();
  if (activeControl_ && activeControl_->CanFocus()) activeControl_->Widget()->setFocus(Qt::OtherFocusReason);
}

int TForm::ShowModal() {
  // A result left from an earlier showing would end this one at once. inModal_ is set before Show,
  // so that a Close called from OnShow already counts as a modal cancel.
  modalResult_ = mrNone;
  inModal_ = true;
  Show();
  if (gModalHook) {
    // A copy, because a ModalHandler created inside the hook moves gModalHook away while the hook
    // is still running.
    const auto hook = gModalHook;
    RunHandler([&] { hook(this); });
  } else if (DialogScript::Active() || DialogScript::Headless()) {
    DialogScript::Fail("Modal form \"" + Caption() + "\" shown without a modal handler");
  } else {
    QEventLoop loop;
    modalLoop_ = &loop;
    widget_->setWindowModality(Qt::ApplicationModal);
    // OnShow may have set the result already; quitting a loop before exec has no effect, so the
    // loop must not be entered then.
    if (modalResult_ == mrNone) loop.exec();
    modalLoop_ = nullptr;
    widget_->setWindowModality(Qt::NonModal);
  }
  // Whatever ended the wait without a result counts as cancel, so ShowModal never answers mrNone.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  inModal_ = false;
  Visible = false;
  return modalResult_;
}

// Answers whether the caller should hide the window; Close and the frame's close box both ask
// here. A modal form answers false, because setting ModalResult ends the wait and ShowModal then
// hides the form itself.
bool TForm::CloseRequested() {
  if (inModal_) {
    ModalResult = mrCancel;
    return false;
  }
  bool canClose = true;
  if (OnCloseQuery) {
    // Called through a copy, so the handler may assign OnCloseQuery anew without destroying the
    // function being run. If it fails, the form stays open.
    const TCloseQueryEvent h = OnCloseQuery;
    if (!RunHandler([&] { h(this, canClose); })) return false;
  }
  if (!canClose) return false;
  TCloseAction action = caHide;
  if (OnClose) {
    const TCloseEvent h = OnClose;
    if (!RunHandler([&] { h(this, action); })) return false;
  }
  if (action == caNone) return false;
  // Tested before minimise and free, so for the main form every action but caNone ends the
  // application, caMinimize included.
  if (Application && Application->MainForm == this) {
    Application->Terminate();
    return true;
  }
  if (action == caMinimize) {
    widget_->showMinimized();
    return false;
  }
  // Release only queues the deletion, so the caller can still hide the form after this returns.
  if (action == caFree) Release();
  return true;
}

void TForm::Close() {
  if (inModal_) {
    ModalResult = mrCancel;
    return;
  }
  if (CloseRequested()) Visible = false;
}

void TForm::Release() {
  // The widget goes with the form: a form freed meanwhile is not freed twice.
  QPointer<QWidget> alive(widget_);
  // Queued on the application object, so the deletion runs from an event loop and not inside this
  // call; a handler may release its own form and still finish. Of two queued requests, the second
  // finds the widget gone and does nothing.
  QMetaObject::invokeMethod(
      qApp,
      [this, alive] {
        if (alive) delete this;
      },
      Qt::QueuedConnection);
}

bool TForm::WidgetEvent(QObject* receiver, QEvent* event) {
  // Events of other widgets that lead to this form, such as an inner one, skip the form's handlers
  // and go on to TWinControl.
  if (receiver == widget_) {
    switch (event->type()) {
      case QEvent::Close:
        // The window frame's close box.
        if (CloseRequested()) {
          // Written directly because Qt hides the widget itself once the event is accepted.
          visible_ = false;
          event->accept();
        } else {
          event->ignore();
        }
        return true;
      case QEvent::Show:
        Fire(OnShow);
        break;
      case QEvent::Hide:
        Fire(OnHide);
        break;
      case QEvent::WindowActivate:
        Fire(OnActivate);
        break;
      default:
        break;
    }
  }
  return TWinControl::WidgetEvent(receiver, event);
}

// ---------------------------------------------------------------------------------------------
// Screen, cursors, mouse, beep, halt

TScreen::TScreen() {
  Cursor.Bind([this] { return cursor_; },
              [this](const TCursor& c) {
                cursor_ = c;
                bridge::ApplyScreenCursor(c);
              });
  Width.Bind([] {
    // The screen object is older than the QApplication, so the size reads as 0 until there is one.
    const QScreen* s = QCoreApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().width() : 0;
  }, nullptr);
  Height.Bind([] {
    const QScreen* s = QCoreApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().height() : 0;
  }, nullptr);
}

TScreen::CursorSlot& TScreen::CursorSlot::operator=(void* handle) {
  cursors::SetSlot(index_, handle);
  // A cursor already on screen is applied again at once; otherwise the new handle waits in its
  // slot until that cursor is chosen.
  if (screen_.cursor_ == index_) bridge::ApplyScreenCursor(index_);
  return *this;
}

TScreen::CursorSlot::operator void*() const { return cursors::Slot(index_); }

TForm* TScreen::ActiveForm() const {
  QWidget* w = QApplication::activeWindow();
  // Null also when the active window is not a form, as with a message box.
  return w ? dynamic_cast<TForm*>(bridge::ControlOf(w)) : nullptr;
}

int TScreen::FormCount() const {
  int n = 0;
  // Qt lists hidden top-level windows too, so forms that are not showing count as well.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<TForm*>(bridge::ControlOf(w))) ++n;
  return n;
}

TPoint TMouse::CursorPos() const {
  // The position recorded by the bridge comes first; the system's pointer is asked only while none
  // is known.
  if (bridge::PointerKnown()) return TPoint{bridge::PointerX(), bridge::PointerY()};
  const QPoint p = QCursor::pos();
  return TPoint{p.x(), p.y()};
}

void Beep() {
  // Counted before the headless test, so BeepCount also covers beeps that make no sound.
  ++bridge::BeepCounter();
  if (!DialogScript::Headless()) QApplication::beep();
}

void Halt(int ExitCode) {
  if (gHaltTrap) {
    gHaltTrap->called = true;
    gHaltTrap->code = ExitCode;
    Application->Terminate();
    // Leaves the calling handler at once, as a real exit would; RunHandler catches it and shows no
    // error.
    throw EHalt{ExitCode};
  }
  if (DialogScript::Headless()) {
    // A test that ends the run without a trap would end the whole test program as a success.
    DialogScript::Fail("Halt(" + std::to_string(ExitCode) + ") without a HaltTrap");
    if (Application) Application->Terminate();
    throw EHalt{ExitCode};
  }
  std::fflush(nullptr);
  // exit does not unwind the stack, so destructors of local objects in the calling functions do
  // not run.
  std::exit(ExitCode);
}

// ---------------------------------------------------------------------------------------------
// Test seams

ModalHandler::ModalHandler(std::function<void(TForm*)> handler) : previous_(std::move(gModalHook)) {
  gModalHook = std::move(handler);
}
// Handlers nest like a stack: each restores the one it replaced, so they must be destroyed in
// reverse order of creation. The same holds for HaltTrap.
ModalHandler::~ModalHandler() { gModalHook = std::move(previous_); }

HaltTrap::HaltTrap() : previous_(gHaltTrap), state_(new HaltTrapState) { gHaltTrap = state_; }
HaltTrap::~HaltTrap() {
  gHaltTrap = previous_;
  delete state_;
}
// Reads this trap's own state, so a Halt caught by a trap nested inside it does not show here.
bool HaltTrap::Called() const { return state_->called; }
int HaltTrap::ExitCode() const { return state_->code; }

int BeepCount() { return bridge::BeepCounter(); }

}  // namespace platform
