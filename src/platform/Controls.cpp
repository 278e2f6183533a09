// The object model: components and their ownership, controls over widgets, mouse, keys, drag.
#include "platform/Controls.h"

#include <cxxabi.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/ControlAccess_internal.h"
#include "platform/Forms.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

// Controls whose real widgets are still owed: none, and showing a control looks no further.
int gOwedWidgets = 0;

}  // namespace

// The name comes from typeid and is demangled, then cut after its last "::", so platform::TForm
// gives TForm. When demangling fails, the mangled name goes through the same cut.
std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle returns a buffer taken with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// ---------------------------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  Name.BindStored(std::string());
  Tag.BindStored(0);
  if (owner_) owner_->components_.push_back(this);
}

// Deletion runs from the back and reads the list afresh on each turn, because deleting one
// component can remove several: a windowed control deletes its child controls, and those may have
// the same owner. A saved index or iterator would not survive that.
TComponent::~TComponent() {
  // Each owned component takes itself off this list as it goes.
  while (!components_.empty()) delete components_.back();
  if (owner_) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

TComponent* TComponent::Components(int i) const {
  if (i < 0 || i >= ComponentCount()) throw ERangeError();
  return components_[static_cast<std::size_t>(i)];
}

// Looks through directly owned components, in the order they were added, ignoring case. The first
// match wins, and nullptr means there is none.
TComponent* TComponent::FindComponent(const std::string& name) const {
  const QString wanted = Q(name);
  for (TComponent* c : components_)
    if (QString::compare(Q(c->Name()), wanted, Qt::CaseInsensitive) == 0) return c;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget)
    : TComponent(AOwner), widget_(widget) {
  bridge::Register(widget_, this);
  // Without tracking, Qt reports mouse moves only while a button is held, and OnMouseMove would
  // miss the rest.
  widget_->setMouseTracking(true);
  widget_->setAttribute(Qt::WA_Hover, false);

  // These lambdas read widget_ at each call instead of keeping the pointer. That lets
  // MakeOwedWidget exchange the widget without binding the properties again.
  const auto isWindow = [this] { return widget_->isWindow(); };
  // What the window frame adds around the client area: a frame 816 wide around a widget 800 wide
  // gives 16.
  const auto frameExtra = [this] {
    const QRect f = widget_->frameGeometry();
    return QSize(f.width() - widget_->width(), f.height() - widget_->height());
  };
  // For a window, both the reading and QWidget::move refer to the frame's corner, so a value read
  // can be written back without shifting the window. Each setter passes the other coordinate
  // through unchanged.
  Left.Bind([=, this] { return isWindow() ? widget_->frameGeometry().x() : widget_->x(); },
            [this](const int& v) { widget_->move(v, Top()); });
  Top.Bind([=, this] { return isWindow() ? widget_->frameGeometry().y() : widget_->y(); },
           [this](const int& v) { widget_->move(Left(), v); });
  // Width and Height include the frame of a window, while ClientWidth and ClientHeight leave it
  // out. With 16 pixels of frame, Width = 816 resizes the widget to 800. A size that would come
  // out negative becomes 0.
  Width.Bind(
      [=, this] {
        SettleSize();
        return widget_->width() + (isWindow() ? frameExtra().width() : 0);
      },
      [=, this](const int& v) {
        SettleSize();
        widget_->resize(std::max(0, v - (isWindow() ? frameExtra().width() : 0)), widget_->height());
        FireResizeIfChanged();
      });
  Height.Bind(
      [=, this] {
        SettleSize();
        return widget_->height() + (isWindow() ? frameExtra().height() : 0);
      },
      [=, this](const int& v) {
        SettleSize();
        widget_->resize(widget_->width(), std::max(0, v - (isWindow() ? frameExtra().height() : 0)));
        FireResizeIfChanged();
      });
  ClientWidth.Bind(
      [this] {
        SettleSize();
        return widget_->width();
      },
      [this](const int& v) {
        SettleSize();
        widget_->resize(std::max(0, v), widget_->height());
        FireResizeIfChanged();
      });
  ClientHeight.Bind(
      [this] {
        SettleSize();
        return widget_->height();
      },
      [this](const int& v) {
        SettleSize();
        widget_->resize(widget_->width(), std::max(0, v));
        FireResizeIfChanged();
      });
  // Holds the control's own setting, not whether it is on screen; Showing answers that. Owed
  // widgets are made before setVisible, so the real widget is the one shown.
  Visible.Bind([this] { return visible_; },
               [this](const bool& v) {
                 // Has to be read before the widget is hidden, because hiding it makes Qt move the
                 // focus elsewhere. The same goes for disabling in Enabled.
                 const bool focused = !v && HoldsFocus();
                 visible_ = v;
                 if (v) MakeShownWidgets();
                 // A control without a parent has no window to show in (a form is its own).
                 if (parent_ || dynamic_cast<TForm*>(this)) widget_->setVisible(v);
                 if (focused) FocusGoesHome();
               });
  Enabled.Bind([this] { return enabled_; },
               [this](const bool& v) {
                 const bool focused = !v && HoldsFocus();
                 enabled_ = v;
                 widget_->setEnabled(v);
                 if (focused) FocusGoesHome();
                 // A form enabled again with nothing focused (disabling it took the focus away).
                 if (v && dynamic_cast<TForm*>(this) && widget_->focusWidget() == nullptr) FocusGoesHome();
               });
  // A control follows its parent's colour until one is assigned; the assignment clears
  // parentColor_ and so ends the inheritance, even when the colour is the same as the parent's.
  Color.Bind(
      [this] {
        if (parentColor_ && parent_) return parent_->Color();
        return color_;
      },
      [this](const TColor& c) {
        color_ = c;
        parentColor_ = false;
        ApplyColor(c);
      });
  Font.get_ = [this] { return EffectiveFont(); };
  Font.set_ = [this](const TFont& f) {
    font_ = f;
    parentFont_ = false;
    ApplyFont();
  };
  // Each part of the font is changed by taking the effective font, replacing one field and
  // assigning the whole. Setting Size to 12 under a bold parent therefore keeps the bold, but the
  // control then has its own font and stops following the parent.
  Font.Name.Bind([this] { return EffectiveFont().Name; },
                 [this](const std::string& v) {
                   TFont f = EffectiveFont();
                   f.Name = v;
                   Font = f;
                 });
  Font.Size.Bind([this] { return EffectiveFont().Size; },
                 [this](const int& v) {
                   TFont f = EffectiveFont();
                   f.Size = v;
                   Font = f;
                 });
  Font.Color.Bind([this] { return EffectiveFont().Color; },
                  [this](const TColor& v) {
                    TFont f = EffectiveFont();
                    f.Color = v;
                    Font = f;
                  });
  Font.Style.Bind([this] { return EffectiveFont().Style; },
                  [this](const TFontStyles& v) {
                    TFont f = EffectiveFont();
                    f.Style = v;
                    Font = f;
                  });
  // The text is stored whether or not hints are shown, and both setters work out the tooltip from
  // the two properties, so Hint and ShowHint can be set in either order. Since they live on the
  // widget, MakeOwedWidget has to copy them over.
  Hint.Bind([this] { return S(widget_->property("kesHint").toString()); },
            [this](const std::string& v) {
              widget_->setProperty("kesHint", Q(v));
              widget_->setToolTip(widget_->property("kesShowHint").toBool() ? Q(v) : QString());
            });
  ShowHint.Bind([this] { return widget_->property("kesShowHint").toBool(); },
                [this](const bool& v) {
                  widget_->setProperty("kesShowHint", v);
                  widget_->setToolTip(v ? widget_->property("kesHint").toString() : QString());
                });
  Parent.Bind([this] { return parent_; }, [this](TWinControl* const& p) { SetParentControl(p); });
  Cursor.Bind([this] { return cursor_; },
              [this](const TCursor& c) {
                cursor_ = c;
                bridge::ApplyCursor(widget_, c);
              });
  DragMode.Bind([this] { return dragMode_; }, [this](const TDragMode& m) { dragMode_ = m; });
  PopupMenu.Bind([this] { return popupMenu_; }, [this](TPopupMenu* const& m) { popupMenu_ = m; });

  // Comes after the registration and the bindings, so the first parent is set by the same path as
  // a later change of Parent.
  SetParentControl(AParent);
}

// Focus in an inner widget counts as the control's own. The window's focusWidget is asked, which
// also answers while the window is inactive. A form answers false, so hiding or disabling it does
// not send the focus anywhere.
bool TControl::HoldsFocus() const {
  if (dynamic_cast<const TForm*>(this) != nullptr) return false;
  const QWidget* focused = widget_->window()->focusWidget();
  return focused != nullptr && (focused == widget_ || widget_->isAncestorOf(focused));
}

// Moves the focus to the form's FocusHome control. Nothing happens without a form or a home, when
// the home is this very control, or when it cannot take the focus at present.
void TControl::FocusGoesHome() {
  TForm* form = GetParentForm();
  if (form == nullptr) return;
  TWinControl* home = form->FocusHome();
  if (home != nullptr && home != this && home->CanFocus()) home->SetFocus();
}

// The form's references are cleared first, while parent_ still leads to the form. For children
// deleted by a form's own ~TWinControl, the object is no longer a TForm, so GetParentForm gives
// null and the form's already destroyed fields stay untouched.
TControl::~TControl() {
  if (widgetOwed_) --gOwedWidgets;
  if (TForm* form = GetParentForm(); form && form != this) {
    if (form->ActiveControl() == this) NoteActiveControl(form, nullptr);
    if (form->FocusHome() == this) form->FocusHome = nullptr;
  }
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent_ = nullptr;
  }
  // The registration is dropped before the widget is deleted, so no lookup can reach this control
  // through a dead widget.
  bridge::Unregister(widget_);
  delete widget_;
  widget_ = nullptr;
}

// Keeps the parent's control list and the Qt parent in step. A control that moves is appended, so
// it becomes the last in its new parent's Controls order. With no old and no new parent it returns
// at once and leaves the widget as it is.
void TControl::SetParentControl(TWinControl* parent) {
  if (parent == parent_ && (parent == nullptr || widget_->parentWidget() == parent->widget_)) return;
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = parent;
  if (parent_) {
    parent_->controls_.push_back(this);
    // A control's widget is mostly made in its parent's already; moving it in again would hand
    // the parent's font and palette down to all its inner widgets once more.
    if (widget_->parentWidget() != parent_->widget_) widget_->setParent(parent_->widget_);
    // A widget that is not hidden in a parent that is not shown yet shows with the parent, as the
    // control does: it is polished and sized then. Showing it now would polish it and size it to
    // its content only to have the control's own size replace that.
    if (!visible_ || widget_->isHidden()) widget_->setVisible(visible_);
    // Moved into a parent that shows, the control shows at once.
    if (widgetOwed_ && visible_) MakeShownWidgets();
  } else if (!widget_->isWindow()) {
    // A widget without a parent is a window to Qt, so it is hidden to keep it off the desktop.
    // visible_ keeps its value, and the control shows again once it gets a parent.
    widget_->setParent(nullptr);
    widget_->hide();
  }
}

// A plain placeholder that a control keeps in widget_ until MakeOwedWidget puts the real widget in
// its place.
QWidget* TControl::StandIn(TWinControl* parent) { return new QWidget(bridge::HostOf(parent)); }

// The early return counts a control once however often this is called. The count goes down again
// in MakeOwedWidget or, if the widget was never made, in the destructor.
void TControl::OweWidget() {
  if (widgetOwed_) return;
  widgetOwed_ = true;
  ++gOwedWidgets;
  // One made in a parent that already shows makes its widget at once.
  if (visible_) MakeShownWidgets();
}

QWidget* TControl::MakeWidget(QWidget* host) { return new QWidget(host); }

void TControl::MakeOwedWidget() {
  if (!widgetOwed_) return;
  widgetOwed_ = false;
  --gOwedWidgets;
  QWidget* standIn = widget_;
  QWidget* host = standIn->parentWidget();
  // Made in the host at once, as an eager control's widget is, so it builds its inner widgets
  // with the host's font and palette.
  QWidget* w = MakeWidget(host);
  bridge::Unregister(standIn);
  bridge::Register(w, this);
  widget_ = w;
  w->setMouseTracking(true);
  w->setAttribute(Qt::WA_Hover, false);
  w->setGeometry(standIn->geometry());
  w->setFocusPolicy(standIn->focusPolicy());
  // Only settings that belong to the control itself are applied. A font, colour or disabled state
  // that comes from the parent is left out, so the new widget goes on inheriting it through Qt.
  if (!enabled_) w->setEnabled(false);
  if (!parentFont_) ApplyFont();
  if (!parentColor_) ApplyColor(color_);
  for (const char* key : {"kesHint", "kesShowHint"})
    if (const QVariant v = standIn->property(key); v.isValid()) w->setProperty(key, v);
  if (!standIn->toolTip().isEmpty()) w->setToolTip(standIn->toolTip());
  // The attribute tells a cursor that was set from one that is inherited; copying an inherited one
  // would fix it on the widget.
  if (standIn->testAttribute(Qt::WA_SetCursor)) w->setCursor(standIn->cursor());
  // The stand-in's place among its siblings, on screen and in the tab order, becomes the widget's.
  if (host) {
    w->stackUnder(standIn);
    QWidget::setTabOrder(standIn, w);
    if (parent_) w->setVisible(visible_);
  } else {
    w->hide();
  }
  delete standIn;
}

// Makes the owed widgets of this control and of its visible descendants, provided the control is
// about to be on screen. It climbs to the window first and gives up at the first hidden control on
// the way.
void TControl::MakeShownWidgets() {
  if (gOwedWidgets == 0) return;
  // Only a control that shows with its window (or is the window) shows now.
  for (const TControl* c = this;; c = c->parent_) {
    if (!c->visible_) return;
    if (c->widget_->isWindow()) {
      // A window that is itself being shown is not visible yet, since the Visible setter calls
      // this before setVisible, so it is exempt from the test.
      if (c != this && !c->widget_->isVisible()) return;
      break;
    }
    if (!c->parent_) return;
  }
  // The size is read on each turn, because making a widget may add controls to the list. Hidden
  // children are skipped with everything inside them; their widgets are made when they become
  // visible.
  const std::function<void(TControl*)> make = [&make](TControl* c) {
    c->MakeOwedWidget();
    if (auto* wc = dynamic_cast<TWinControl*>(c))
      for (std::size_t i = 0; i < wc->controls_.size() && gOwedWidgets > 0; ++i)
        if (wc->controls_[i]->visible_) make(wc->controls_[i]);
  };
  make(this);
}

// Climbs until it meets a control with its own font, or the topmost one, and takes the font stored
// there.
TFont TControl::EffectiveFont() const {
  if (parentFont_ && parent_) return parent_->EffectiveFont();
  return font_;
}

// The text colour goes into three palette roles because Qt widgets differ in the one they draw
// with: labels use WindowText, edits Text and buttons ButtonText.
void TControl::ApplyFont() {
  const TFont f = EffectiveFont();
  widget_->setFont(bridge::ToQFont(f));
  QPalette pal = widget_->palette();
  const QColor text = bridge::ToQColor(f.Color);
  // The disabled colours stay the style's, so a disabled control looks disabled.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::WindowText, text);
    pal.setColor(group, QPalette::Text, text);
    pal.setColor(group, QPalette::ButtonText, text);
  }
  widget_->setPalette(pal);
}

void TControl::ApplyColor(TColor c) {
  QPalette pal = widget_->palette();
  pal.setColor(QPalette::Window, bridge::ToQColor(c));
  pal.setColor(QPalette::Button, bridge::ToQColor(c));
  widget_->setPalette(pal);
  // Qt leaves the background of a plain child widget unpainted unless this is on, so the palette
  // colour alone would not show.
  widget_->setAutoFillBackground(true);
}

// Width and height are set one after the other, so OnResize can run twice: going from 100 x 50 to
// 200 x 80, the first call sees 200 x 50.
void TControl::SetBounds(int left, int top, int width, int height) {
  Left = left;
  Top = top;
  Width = width;
  Height = height;
}

void TControl::BringToFront() { widget_->raise(); }
void TControl::SendToBack() { widget_->lower(); }
void TControl::Invalidate() { widget_->update(); }
void TControl::Repaint() { widget_->repaint(); }
// Paints at once like Repaint, unlike QWidget::update, which merely schedules the painting as
// Invalidate does.
void TControl::Update() { widget_->repaint(); }

// True when this control and its ancestors up to the window are set visible and the window itself
// is on screen. A chain that ends without a window gives false.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
    if (c->widget_->isWindow()) return c->widget_->isVisible();
  }
  return false;
}

TRect TControl::ClientRect() const {
  SettleSize();
  return TRect{0, 0, widget_->width(), widget_->height()};
}
// Right and bottom lie just outside the control: Left 10 with Width 100 gives a right edge of 110.
TRect TControl::BoundsRect() const { return TRect{Left(), Top(), Left() + Width(), Top() + Height()}; }

TPoint TControl::ClientToScreen(TPoint p) const {
  const QPoint g = widget_->mapToGlobal(QPoint(p.X, p.Y));
  return TPoint{g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  const QPoint l = widget_->mapFromGlobal(QPoint(p.X, p.Y));
  return TPoint{l.x(), l.y()};
}

// The topmost control of the parent chain if it is a form, otherwise null, as for a control
// without a parent. A form gets itself back, which is why callers compare the result with this.
TForm* TControl::GetParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::Fire(const TNotifyEvent& handler) {
  if (!handler) return;
  const TNotifyEvent h = handler;  // the handler may reassign the event
  RunHandler([&] { h(this); });
}

void TControl::Click() { Fire(OnClick); }

void TControl::Changed() { Fire(OnChange); }

// Reached both from the size setters and from Qt's resize event; comparing with the last reported
// size keeps one change from firing twice. The new size is stored before the handler runs, so a
// handler that sets the same size again does not start a loop.
void TControl::FireResizeIfChanged() {
  const int w = widget_->width();
  const int h = widget_->height();
  if (w == reportedWidth_ && h == reportedHeight_) return;
  reportedWidth_ = w;
  reportedHeight_ = h;
  Fire(OnResize);
}

namespace {

// The event may have arrived at an inner widget, whose coordinates are shifted to the control's:
// (5, 5) in an inner widget placed at (2, 2) becomes (7, 7). The receiver must be the target or
// lie inside it.
QPoint LocalPos(QWidget* target, QObject* receiver, const QPointF& pos) {
  QWidget* from = static_cast<QWidget*>(receiver);
  const QPoint p = pos.toPoint();
  return from == target ? p : from->mapTo(target, p);
}

// The drag of a control with automatic drag mode.
struct DragState {
  // A source that is not null means a drag is running. The target is the control last asked, and
  // accepted is its latest answer.
  TControl* source = nullptr;
  TControl* target = nullptr;
  bool accepted = false;
};
DragState gDrag;

// The control under a screen point within the source's window: the deepest one, or the form.
TControl* ControlAt(QWidget* window, const QPoint& global) {
  const QPoint local = window->mapFromGlobal(global);
  // childAt finds nothing on bare form area or outside the window, and the window's own control is
  // then the target.
  QWidget* w = window->childAt(local);
  TControl* c = bridge::ControlOf(w ? w : window);
  return c ? c : bridge::ControlOf(window);
}

// A control without OnDragOver refuses. With one, the answer starts as true, so a handler that
// leaves accept alone accepts, while one that ends with an exception refuses.
bool AskDragOver(TControl* target, TControl* source, const QPoint& global, TDragState state) {
  if (!target->OnDragOver) return false;
  bool accept = true;
  const QPoint p = target->Widget()->mapFromGlobal(global);
  const TDragOverEvent h = target->OnDragOver;
  if (!RunHandler([&] { h(target, source, p.x(), p.y(), state, accept); })) return false;
  return accept;
}

void BeginDrag(TControl* source, const QPoint& global) {
  gDrag = DragState{source, nullptr, false};
  TControl* target = ControlAt(source->Widget()->window(), global);
  gDrag.target = target;
  gDrag.accepted = AskDragOver(target, source, global, dsDragEnter);
  bridge::ApplyScreenCursor(gDrag.accepted ? crDrag : crNoDrop);
}

}  // namespace

bool DragActive() { return gDrag.source != nullptr; }

// Call this only while DragActive is true, since the source is used without a test. Mouse events
// other than moves and the left release are used up without effect, so the controls do not react
// to them during the drag.
bool DragMouseEvent(QMouseEvent* e) {
  TControl* source = gDrag.source;
  const QPoint global = e->globalPosition().toPoint();
  bridge::NotePointer(global.x(), global.y());
  if (e->type() == QEvent::MouseMove) {
    TControl* target = ControlAt(source->Widget()->window(), global);
    if (target != gDrag.target) {
      if (gDrag.target) AskDragOver(gDrag.target, source, global, dsDragLeave);
      gDrag.target = target;
      gDrag.accepted = AskDragOver(target, source, global, dsDragEnter);
    } else {
      gDrag.accepted = AskDragOver(target, source, global, dsDragMove);
    }
    bridge::ApplyScreenCursor(gDrag.accepted ? crDrag : crNoDrop);
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
    TControl* target = ControlAt(source->Widget()->window(), global);
    // If the pointer is over another control than at the last move, that control has not been
    // asked yet, so it is asked now; otherwise its last answer stands.
    const bool accepted = target == gDrag.target ? gDrag.accepted : AskDragOver(target, source, global, dsDragMove);
    // The drag is over before OnDragDrop runs, so a handler that opens a window gets ordinary
    // mouse events there.
    gDrag = DragState{};
    bridge::ApplyScreenCursor(Screen ? Screen->Cursor() : crDefault);
    if (accepted && target->OnDragDrop) {
      const QPoint p = target->Widget()->mapFromGlobal(global);
      const TDragDropEvent h = target->OnDragDrop;
      RunHandler([&] { h(target, source, p.x(), p.y()); });
    }
    return true;
  }
  return true;
}

// Runs the control's handlers for a Qt event that reached its widget or an inner one. True means
// the event is used up; false lets the widget go on with its own behaviour.
bool TControl::WidgetEvent(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      SettleSize();
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint global = me->globalPosition().toPoint();
      bridge::NotePointer(global.x(), global.y());
      const QPoint p = LocalPos(widget_, receiver, me->position());
      TShiftState shift = bridge::ShiftOf(me->modifiers(), me->buttons());
      const TMouseButton button = bridge::ButtonOf(me->button());
      const bool left = me->button() == Qt::LeftButton;
      if (event->type() == QEvent::MouseMove) {
        if (OnMouseMove) {
          const TMouseMoveEvent h = OnMouseMove;
          RunHandler([&] { h(this, shift, p.x(), p.y()); });
        }
        return false;
      }
      if (event->type() == QEvent::MouseButtonRelease) {
        // A click needs a left press noted earlier and a release inside the widget, so pressing,
        // sliding out to x = -3 and letting go does nothing. Controls with a native click are left
        // out here. Click runs before OnMouseUp.
        const bool click = left && clicked_ && !NativeClick() && widget_->rect().contains(p);
        if (left) clicked_ = false;
        if (click) Click();
        if (OnMouseUp) {
          const TMouseEvent h = OnMouseUp;
          RunHandler([&] { h(this, button, shift, p.x(), p.y()); });
        }
        return false;
      }
      // The press becomes the start of a drag and goes no further: OnMouseDown does not run, and
      // clicked_ stays unset, so this press yields no click.
      if (left && dragMode_ == dmAutomatic && enabled_) {
        BeginDrag(this, global);
        return true;
      }
      // The second press runs OnDblClick and then OnMouseDown with ssDouble added. It does not set
      // clicked_, so the release after it fires no further Click. For controls without double
      // clicks it falls through and counts as an ordinary press.
      if (event->type() == QEvent::MouseButtonDblClick && HasDoubleClick()) {
        if (left) Fire(OnDblClick);
        shift |= ssDouble;
        if (OnMouseDown) {
          const TMouseEvent h = OnMouseDown;
          RunHandler([&] { h(this, button, shift, p.x(), p.y()); });
        }
        return left && SwallowDoubleClick();
      }
      if (left) clicked_ = true;
      if (OnMouseDown) {
        const TMouseEvent h = OnMouseDown;
        RunHandler([&] { h(this, button, shift, p.x(), p.y()); });
      }
      return false;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(event);
      const QPoint global = we->globalPosition().toPoint();
      bridge::NotePointer(global.x(), global.y());
      const TShiftState shift = bridge::ShiftOf(we->modifiers(), we->buttons());
      const int delta = we->angleDelta().y();
      // The wheel is offered to this control and then to its parents in turn until a handler sets
      // handled. If none does, the widget scrolls as usual.
      for (TControl* c = this; c; c = c->parent_) {
        if (!c->OnMouseWheel) continue;
        bool handled = false;
        const TMouseWheelEvent h = c->OnMouseWheel;
        RunHandler([&] { h(c, shift, delta, TPoint{global.x(), global.y()}, handled); });
        if (handled) {
          event->accept();
          return true;
        }
      }
      return false;
    }
    case QEvent::FocusIn: {
      // The form remembers its focused control: entering another one of the same form exits the
      // old one first. Focus that only comes back with the window, or goes to another window or
      // a popup, changes nothing.
      if (receiver != widget_) return false;
      auto* wc = dynamic_cast<TWinControl*>(this);
      TForm* form = GetParentForm();
      if (!wc || !form || form == this) return false;
      TWinControl* previous = form->ActiveControl();
      if (previous == wc) return false;
      // Noted before the handlers run, so OnExit and OnEnter already see the new active control,
      // and a handler that moves the focus again starts from the right one.
      NoteActiveControl(form, wc);
      if (previous) {
        const TNotifyEvent h = previous->OnExit;
        if (h) RunHandler([&] { h(previous); });
      }
      Fire(OnEnter);
      return false;
    }
    case QEvent::Resize:
      if (receiver == widget_) FireResizeIfChanged();
      return false;
    case QEvent::ContextMenu: {
      auto* ce = static_cast<QContextMenuEvent*>(event);
      const QPoint p = LocalPos(widget_, receiver, ce->pos());
      bool handled = false;
      if (OnContextPopup) {
        const TContextPopupEvent h = OnContextPopup;
        RunHandler([&] { h(this, TPoint{p.x(), p.y()}, handled); });
      }
      // The popup menu opens unless OnContextPopup has set handled. Answering true also keeps the
      // widget's own context menu, such as an edit's, from appearing.
      if (!handled && popupMenu_) {
        popupMenu_->Popup(ce->globalPos().x(), ce->globalPos().y());
        handled = true;
      }
      return handled;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Keys

bool DeliverKey(TControl* control, QKeyEvent* e, char& typed, bool& replaced) {
  replaced = false;
  TForm* form = control->GetParentForm();
  // When the form itself is the control, preview is off; otherwise its handlers would run twice
  // for one key.
  const bool preview = form && form != control && form->KeyPreview();
  const TShiftState shift = bridge::ShiftOf(e->modifiers(), Qt::NoButton);
  Word vk = bridge::VirtualKey(e->key(), e->modifiers());

  // The form's handler runs before the control's, and both share vk. Setting it to 0 uses the key
  // up, as does a handler that fails; another value is what the control's handler and the Enter
  // and Esc test below then see.
  const auto keyHandlers = [&](bool down) {
    if (vk == 0) return false;
    if (preview) {
      const TKeyEvent h = down ? form->OnKeyDown : form->OnKeyUp;
      if (h && (!RunHandler([&] { h(form, vk, shift); }) || vk == 0)) return true;
    }
    const TKeyEvent h = down ? control->OnKeyDown : control->OnKeyUp;
    if (h && (!RunHandler([&] { h(control, vk, shift); }) || vk == 0)) return true;
    return false;
  };

  if (e->type() == QEvent::KeyRelease) return keyHandlers(false);
  if (keyHandlers(true)) return true;

  char ch = bridge::KeyChar(*e);
  if (ch != 0) {
    // Kept to compare after both handlers have run: if 'a' has become 'A', typed gets 'A' and
    // replaced is set. Without a change, typed is left as the caller had it.
    const char typedFirst = ch;
    if (preview && form->OnKeyPress) {
      const TKeyPressEvent h = form->OnKeyPress;
      if (!RunHandler([&] { h(form, ch); }) || ch == 0) return true;
    }
    if (control->OnKeyPress) {
      const TKeyPressEvent h = control->OnKeyPress;
      if (!RunHandler([&] { h(control, ch); }) || ch == 0) return true;
    }
    if (ch != typedFirst) {
      typed = ch;
      replaced = true;
    }
  }

  // Enter and Esc click the form's default and cancel buttons.
  if (form && (vk == VK_RETURN || vk == VK_ESCAPE) && KeyModifiers(shift) == ssNone &&
      !dynamic_cast<TMemo*>(control) && !dynamic_cast<TRichEdit*>(control)) {
    // Searches depth first in Controls order and returns the first visible, enabled button that is
    // Default for Enter or Cancel for Esc. Hidden containers are skipped with their contents.
    std::function<TButton*(TWinControl*)> find = [&](TWinControl* w) -> TButton* {
      for (int i = 0; i < w->ControlCount(); ++i) {
        TControl* c = w->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c); b && b->Visible() && b->Enabled() &&
                                                 (vk == VK_RETURN ? b->Default() : b->Cancel()))
          return b;
        if (auto* sub = dynamic_cast<TWinControl*>(c); sub && sub->Visible())
          if (TButton* b = find(sub)) return b;
      }
      return nullptr;
    };
    // Enter on a focused button is left to that button, so the default button does not take it
    // over. Esc clicks the cancel button even then.
    if (TButton* b = find(form); b && !(vk == VK_RETURN && dynamic_cast<TButton*>(control))) {
      b->Click();
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TGraphicControl, TWinControl

TGraphicControl::TGraphicControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget)
    : TControl(AOwner, AParent, widget) {
  // Clicking such a control leaves the focus where it was.
  widget->setFocusPolicy(Qt::NoFocus);
}

TWinControl::TWinControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget)
    : TControl(AOwner, AParent, widget) {
  TabStop.Bind([this] { return widget_->focusPolicy() != Qt::NoFocus; },
               [this](const bool& v) { widget_->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus); });
}

// The children must go before ~TControl deletes this widget: Qt deletes child widgets along with
// it, and the child controls would be left with dangling widget pointers.
TWinControl::~TWinControl() {
  // Children go first, each taking itself off the list.
  while (!controls_.empty()) delete controls_.back();
}

TControl* TWinControl::Controls(int i) const {
  if (i < 0 || i >= ControlCount()) throw ERangeError();
  return controls_[static_cast<std::size_t>(i)];
}

void TWinControl::SetFocus() {
  MakeOwedWidget();
  // On a hidden form the control gets the focus when the form shows; on a shown one the focus
  // change itself runs OnExit and OnEnter.
  TForm* form = GetParentForm();
  if (form && form != this && !form->Widget()->isVisible()) NoteActiveControl(form, this);
  widget_->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const { return widget_->hasFocus(); }

// Qt's isEnabled also turns false when a parent widget is disabled, so a control in a disabled
// container cannot take the focus.
bool TWinControl::CanFocus() const { return Showing() && widget_->isEnabled(); }

}  // namespace platform
