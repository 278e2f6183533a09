// Inside the platform layer only: the application's event filter reaches the controls here.
#pragma once
#include <functional>

#include "platform/Controls.h"

class QKeyEvent;
class QMouseEvent;

namespace platform {

struct ControlAccess {
  static bool Event(TControl* c, QObject* receiver, QEvent* e) { return c->WidgetEvent(receiver, e); }
  static TWinControl* ParentOf(const TControl* c) { return c->parent_; }
};

// Keys for a control: the form's preview, then the control's own handlers. Answers true when the
// key is used up; `typed` may be changed to the character the control should see instead.
bool DeliverKey(TControl* control, QKeyEvent* e, char& typed, bool& replaced);

// A drag started by a control with DragMode dmAutomatic, while the mouse button is held.
bool DragActive();
// Moves or ends the drag for a mouse event anywhere; answers true (the event is used up).
bool DragMouseEvent(QMouseEvent* e);

// Remembers the control that has (or gets, when the form shows) the focus.
void NoteActiveControl(TForm* form, TWinControl* control);

// Runs a handler inside the dispatch; false when it ended with an exception (already shown) or
// a halt.
bool RunHandler(const std::function<void()>& handler);

}  // namespace platform
