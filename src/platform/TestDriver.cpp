// Simulated user input: real Qt mouse, wheel and key events sent through the widgets.
#include "platform/TestDriver.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/Forms.h"
#include "platform/QtBridge_internal.h"

namespace platform {

namespace {

// Turns calls on a control into Qt events and sends them straight to its widget, so handlers have
// run by the time sendEvent returns. Mouse calls go through SendMouse, which finds the point and
// receiver and keeps the pressed buttons here in gHeld, shared by all controls, so that moves and
// wheel turns between a press and its release report them. Key calls go through SendKey, which
// picks the focused part of the control. Focus and Activate prepare the window, and Settle lets
// queued work run.
Qt::MouseButtons gHeld = Qt::NoButton;

// The widget that receives the mouse at a point of the control: a scroll area's viewport, or the
// deepest child widget of the control under the point.
QWidget* MouseTarget(TControl* c, QPoint& pos) {
  QWidget* w = c->Widget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    QWidget* vp = area->viewport();
    // pos comes in relative to the control and leaves relative to the viewport, which may be
    // offset by a frame or headers.
    pos = vp->mapFrom(w, pos);
    return vp;
  }
  // Any other control receives the event on its own widget, with pos unchanged.
  return w;
}

QPoint PointIn(TControl* c, int x, int y) {
  QWidget* w = c->Widget();
  // Each axis is centred on its own: in a widget 200 wide, Centre for x and 5 for y gives (100,
  // 5).
  return QPoint(x == TestDriver::Centre ? w->width() / 2 : x, y == TestDriver::Centre ? w->height() / 2 : y);
}

void SendMouse(TControl* c, QEvent::Type type, Qt::MouseButton button, TShiftState shift, int x, int y) {
  QPoint local = PointIn(c, x, y);
  // Taken before MouseTarget rewrites local, because the mapping starts from the control's own
  // widget.
  const QPoint global = c->Widget()->mapToGlobal(local);
  QWidget* target = MouseTarget(c, local);
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    // Qt counts the pressed button among the held ones during its own press, so it is added before
    // the event is built.
    gHeld |= button;
    // A press on a shown window gives the focus to the widget under it that takes it by click,
    // as the windowing system does before the press arrives.
    QWidget* f = target;
    while (f && !(f->focusPolicy() & Qt::ClickFocus)) f = f->isWindow() ? nullptr : f->parentWidget();
    // f is null when no widget up to the window takes focus by click; the focus then stays where
    // it is.
    if (f && f->isEnabled() && f->window()->isVisible()) {
      QApplication::setActiveWindow(f->window());
      f->setFocus(Qt::MouseFocusReason);
    }
  }
  // Removed before the event is built, since a release reports only the buttons still down.
  if (type == QEvent::MouseButtonRelease) gHeld &= ~Qt::MouseButtons(button);
  // Buttons named in shift count for this event only and are not remembered in gHeld.
  const Qt::MouseButtons buttons = gHeld | bridge::ButtonsOf(shift);
  QMouseEvent e(type, QPointF(local), QPointF(target->window()->mapFromGlobal(global)), QPointF(global), button,
                buttons, bridge::ModifiersOf(shift));
  QCoreApplication::sendEvent(target, &e);
  // The press goes directly to the widget, past the window handling that would add a context menu
  // request, so the request is sent here.
  if (type == QEvent::MouseButtonPress && button == Qt::RightButton) {
    QContextMenuEvent ce(QContextMenuEvent::Mouse, local, global, bridge::ModifiersOf(shift));
    QCoreApplication::sendEvent(target, &ce);
  }
}

QString TextFor(Word key, TShiftState shift) {
  const bool ctrl = Contains(shift, ssCtrl);
  const bool upper = Contains(shift, ssShift);
  if (key >= 'A' && key <= 'Z') {
    // Ctrl with a letter gives its control code: 'C' is 67 - 65 + 1 = 3. This is tested before
    // Alt, so Ctrl+Alt with a letter gives it too.
    if (ctrl) return QString(QChar(char16_t(key - 'A' + 1)));
    // Key codes of letters are capitals; adding 32 gives the small letter when Shift is not held.
    return QString(QChar(char16_t(upper ? key : key + 32)));
  }
  // Apart from letters, keys held with Ctrl or Alt carry no text.
  if (ctrl || Contains(shift, ssAlt)) return QString();
  if (key >= '0' && key <= '9') return QString(QChar(char16_t(key)));
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return QString(QChar(char16_t('0' + key - VK_NUMPAD0)));
  switch (key) {
    case VK_SPACE: return QStringLiteral(" ");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_BACK: return QStringLiteral("\b");
    case VK_ESCAPE: return QString(QChar(char16_t(27)));
    case VK_TAB: return QStringLiteral("\t");
    case VK_OEM_COMMA: return upper ? QStringLiteral("<") : QStringLiteral(",");
    case VK_OEM_PERIOD: return upper ? QStringLiteral(">") : QStringLiteral(".");
    case VK_OEM_MINUS: return upper ? QStringLiteral("_") : QStringLiteral("-");
    case VK_OEM_PLUS: return upper ? QStringLiteral("+") : QStringLiteral("=");
    case VK_DECIMAL: return QStringLiteral(".");
    case VK_ADD: return QStringLiteral("+");
    case VK_SUBTRACT: return QStringLiteral("-");
    case VK_MULTIPLY: return QStringLiteral("*");
    case VK_DIVIDE: return QStringLiteral("/");
    // Keys without a character, such as arrows, send an event with empty text.
    default: return QString();
  }
}

// A key goes where the keyboard would send it: to the control, or to the part of it that has
// the focus (the cell editor a grid opened).
void SendKey(TControl* c, QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
  QKeyEvent e(type, qtKey, mods, text);
  QWidget* target = c->Widget();
  // Looked up for every event: when a press opens an editor that takes the focus, the release goes
  // to that editor.
  QWidget* focus = QApplication::focusWidget();
  // Focus outside the control is ignored, so the key reaches the control even when it is not
  // focused.
  if (focus != nullptr && focus != target && target->isAncestorOf(focus)) target = focus;
  QCoreApplication::sendEvent(target, &e);
}

Qt::KeyboardModifiers KeypadFor(Word key) {
  // The virtual key codes from numpad 0 to divide are contiguous, so one range covers the keypad's
  // digits and operators.
  return (key >= VK_NUMPAD0 && key <= VK_DIVIDE) ? Qt::KeypadModifier : Qt::NoModifier;
}

}  // namespace

void TestDriver::Click(TControl* c, int x, int y, TShiftState shift) {
  SendMouse(c, QEvent::MouseButtonPress, Qt::LeftButton, shift, x, y);
  SendMouse(c, QEvent::MouseButtonRelease, Qt::LeftButton, shift, x, y);
}

void TestDriver::DoubleClick(TControl* c, int x, int y, TShiftState shift) {
  SendMouse(c, QEvent::MouseButtonPress, Qt::LeftButton, shift, x, y);
  SendMouse(c, QEvent::MouseButtonRelease, Qt::LeftButton, shift, x, y);
  // Qt reports the second press of a double click as this event in place of a plain press, so a
  // full click has to come first.
  SendMouse(c, QEvent::MouseButtonDblClick, Qt::LeftButton, shift, x, y);
  SendMouse(c, QEvent::MouseButtonRelease, Qt::LeftButton, shift, x, y);
}

void TestDriver::RightClick(TControl* c, int x, int y, TShiftState shift) {
  SendMouse(c, QEvent::MouseButtonPress, Qt::RightButton, shift, x, y);
  SendMouse(c, QEvent::MouseButtonRelease, Qt::RightButton, shift, x, y);
}

// The button stays in gHeld until the matching MouseUp, so MouseMove calls in between act as a
// drag.
void TestDriver::MouseDown(TControl* c, TMouseButton button, TShiftState shift, int x, int y) {
  SendMouse(c, QEvent::MouseButtonPress, bridge::QtButton(button), shift, x, y);
}

void TestDriver::MouseMove(TControl* c, TShiftState shift, int x, int y) {
  // A move is caused by no button; the held ones travel in the event's button set.
  SendMouse(c, QEvent::MouseMove, Qt::NoButton, shift, x, y);
}

void TestDriver::MouseUp(TControl* c, TMouseButton button, TShiftState shift, int x, int y) {
  SendMouse(c, QEvent::MouseButtonRelease, bridge::QtButton(button), shift, x, y);
}

void TestDriver::Wheel(TControl* c, int delta, TShiftState shift, int x, int y) {
  QPoint local = PointIn(c, x, y);
  const QPoint global = c->Widget()->mapToGlobal(local);
  QWidget* target = MouseTarget(c, local);
  // The delta is a vertical angle in eighths of a degree, so 120 is one notch of a common wheel.
  // The pixel distance is left empty.
  QWheelEvent e(QPointF(local), QPointF(global), QPoint(), QPoint(0, delta), gHeld | bridge::ButtonsOf(shift),
                bridge::ModifiersOf(shift), Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &e);
}

void TestDriver::KeyDown(TControl* c, Word key, TShiftState shift) {
  SendKey(c, QEvent::KeyPress, bridge::QtKey(key), bridge::ModifiersOf(shift) | KeypadFor(key), TextFor(key, shift));
}

void TestDriver::KeyUp(TControl* c, Word key, TShiftState shift) {
  SendKey(c, QEvent::KeyRelease, bridge::QtKey(key), bridge::ModifiersOf(shift) | KeypadFor(key),
          TextFor(key, shift));
}

void TestDriver::Key(TControl* c, Word key, TShiftState shift) {
  KeyDown(c, key, shift);
  KeyUp(c, key, shift);
}

void TestDriver::Char(TControl* c, char ch) {
  // Made unsigned first, so that bytes from 128 on do not turn negative where char is signed.
  const auto u = static_cast<unsigned char>(ch);
  int qtKey = 0;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
  QString text(QChar(static_cast<char16_t>(u)));
  // Control codes become Ctrl with a letter: 3 gives Key_A + 2, which is Ctrl+C. Backspace, tab
  // and return lie in the same range but have keys of their own.
  if (u >= 1 && u <= 26 && u != '\b' && u != '\t' && u != '\r') {
    qtKey = Qt::Key_A + (u - 1);
    mods = Qt::ControlModifier;
  } else if (u == '\r') {
    qtKey = Qt::Key_Return;
  } else if (u == '\b') {
    qtKey = Qt::Key_Backspace;
  } else if (u == '\t') {
    qtKey = Qt::Key_Tab;
  } else if (u == 27) {
    qtKey = Qt::Key_Escape;
  } else if (u >= 'a' && u <= 'z') {
    qtKey = Qt::Key_A + (u - 'a');
  } else if (u >= 'A' && u <= 'Z') {
    qtKey = Qt::Key_A + (u - 'A');
    mods = Qt::ShiftModifier;
  } else if (u >= 0x20 && u < 0x7F) {
    // Qt's key codes for printable ASCII equal the characters. Letters are handled earlier because
    // Qt has only the capital's code for both cases.
    qtKey = u;
  } else {
    // Zero, 127 and bytes from 128 on have no key here; the character travels in the text alone.
    qtKey = Qt::Key_unknown;
  }
  SendKey(c, QEvent::KeyPress, qtKey, mods, text);
  SendKey(c, QEvent::KeyRelease, qtKey, mods, text);
}

void TestDriver::Type(TControl* c, const std::string& text) {
  // Each byte is a full press and release. A line feed arrives as Ctrl+J, so the Return key is
  // written "\r".
  for (char ch : text) Char(c, ch);
}

void TestDriver::Focus(TWinControl* c) {
  QWidget* window = c->Widget()->window();
  // A hidden window cannot take the keyboard focus, so it is shown first, through its form where
  // there is one.
  if (!window->isVisible()) {
    if (TForm* form = c->GetParentForm())
      form->Show();
    else
      window->show();
  }
  QApplication::setActiveWindow(window);
  c->SetFocus();
}

// close() sends a close event, which the form can refuse, just as with the window's own close box.
void TestDriver::CloseBox(TForm* form) { form->Widget()->close(); }

void TestDriver::Activate(TForm* form) {
  QApplication::setActiveWindow(form->Widget());
  // Lets handlers queued by the activation run before the caller goes on.
  Settle();
}

void TestDriver::Settle() {
  // Delivers the events already posted before the application's own message loop gets its turn.
  QCoreApplication::sendPostedEvents();
  Application->ProcessMessages();
}

}  // namespace platform
