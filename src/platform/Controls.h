// Components and controls: the window class library's object model over Qt widgets.
//
// Every control owns one real Qt widget, placed absolutely (Left/Top/Width/Height in pixels,
// relative to its Parent's top-left corner; no layouts) and is made with an owner and a parent:
// `new TCheckBox(owner, parent)`. Grids, list views, memos, rich edits, edits and check boxes,
// whose widgets are dear to build, hold a plain stand-in until they first show or their widget
// is first needed (see TControl::MakeWidget). The owner frees what it owns; a windowed control also frees the
// controls it parents. Properties read and write like fields (see Property.h); events are plain
// function objects, empty when unassigned, and every handler runs inside the application's event
// dispatch (Forms.h): an exception escaping a handler is shown by the error display and the run
// goes on.
//
// Semantics kept from the class library because the program relies on them:
// - OnChange of an edit, memo or rich edit also fires when the program changes the text.
// - Setting Checked of a check box fires OnClick when the state changes; setting Checked of a radio
//   button to true fires OnClick when it was off and turns its sibling radio buttons off.
// - A double click delivers OnClick (first press) and then OnDblClick (second press) and never a
//   second OnClick; a TButton, which has no double click, clicks twice.
// - OnClick of a non-button control fires on the release of a left press inside it, before
//   OnMouseUp. Mouse positions are pixels relative to the control, y downwards.
// - Keys go to the focused control; when its form has KeyPreview, the form's OnKeyDown, OnKeyPress
//   and OnKeyUp see them first. Setting the key to 0 consumes it.
// - A control with DragMode dmAutomatic starts a drag on a left press (no OnMouseDown then); the
//   control under the pointer gets OnDragOver (Accept starts true when the handler is assigned)
//   and, on release over an accepting target, OnDragDrop.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Property.h"
#include "platform/ShiftState.h"
#include "platform/Strings.h"

class QWidget;
class QEvent;
class QObject;
class QLineEdit;
class QComboBox;
class QPlainTextEdit;
class QTextEdit;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class QAction;
class QCheckBox;
class QRadioButton;
class QPushButton;
class QGroupBox;
class QLabel;

namespace platform {

using Word = std::uint16_t;

// The root of every object of the class library.
class TObject {
 public:
  virtual ~TObject() = default;
  // The class's name without namespace, e.g. "TCheckBox".
  std::string ClassName() const;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual-key codes of OnKeyDown / OnKeyUp (the Windows values; letters and digits are their
// upper-case ASCII codes, 'A' = 65, '0' = 48).
constexpr Word VK_BACK = 8;
constexpr Word VK_TAB = 9;
constexpr Word VK_RETURN = 13;
constexpr Word VK_SHIFT = 16;
constexpr Word VK_CONTROL = 17;
constexpr Word VK_MENU = 18;  // Alt
constexpr Word VK_PAUSE = 19;
constexpr Word VK_CAPITAL = 20;
constexpr Word VK_ESCAPE = 27;
constexpr Word VK_SPACE = 32;
constexpr Word VK_PRIOR = 33;  // Page Up
constexpr Word VK_NEXT = 34;   // Page Down
constexpr Word VK_END = 35;
constexpr Word VK_HOME = 36;
constexpr Word VK_LEFT = 37;
constexpr Word VK_UP = 38;
constexpr Word VK_RIGHT = 39;
constexpr Word VK_DOWN = 40;
constexpr Word VK_INSERT = 45;
constexpr Word VK_DELETE = 46;
constexpr Word VK_NUMPAD0 = 96;
constexpr Word VK_MULTIPLY = 106;
constexpr Word VK_ADD = 107;
constexpr Word VK_SUBTRACT = 109;
constexpr Word VK_DECIMAL = 110;
constexpr Word VK_DIVIDE = 111;
constexpr Word VK_F1 = 112;
constexpr Word VK_F2 = 113;
constexpr Word VK_F3 = 114;
constexpr Word VK_F4 = 115;
constexpr Word VK_F5 = 116;
constexpr Word VK_F6 = 117;
constexpr Word VK_F7 = 118;
constexpr Word VK_F8 = 119;
constexpr Word VK_F9 = 120;
constexpr Word VK_F10 = 121;
constexpr Word VK_F11 = 122;
constexpr Word VK_F12 = 123;
constexpr Word VK_OEM_PLUS = 187;
constexpr Word VK_OEM_COMMA = 188;
constexpr Word VK_OEM_MINUS = 189;
constexpr Word VK_OEM_PERIOD = 190;

// Cursor numbers; the negative ones are the built-in shapes, positive ones are free for
// cursors the program loads into Screen->Cursors.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TObject;
class TComponent;
class TControl;
class TWinControl;
class TForm;
class TPopupMenu;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// MousePos is in screen coordinates; set Handled to stop the wheel going on to the parent.
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
// Key is the typed character (Latin-1; Ctrl+letter gives 1..26, Enter 13, Esc 27, Backspace 8).
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
// MousePos is relative to the control; Handled stops the control's popup menu.
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// An object with an owner, a name and a tag; it frees the components it owns when it goes.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  Property<std::string> Name;
  Property<long> Tag;
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int i) const;
  // The owned component of that name (letter case ignored), or null.
  TComponent* FindComponent(const std::string& name) const;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

// A control's font as an object of its own: `lbl->Font.Color = clRed; lbl->Font.Style = fsBold;`
// or all at once: `lbl->Font = someFont;`. A control follows its parent's font until it is given
// one of its own.
class TControlFont {
 public:
  Property<std::string> Name;
  Property<int> Size;
  Property<TColor> Color;
  Property<TFontStyles> Style;
  operator TFont() const { return get_(); }
  TFont operator()() const { return get_(); }
  TControlFont& operator=(const TFont& f) {
    set_(f);
    return *this;
  }
  TControlFont& operator=(const TControlFont& other) { return *this = other.get_(); }

 private:
  friend class TControl;
  TControlFont() = default;
  std::function<TFont()> get_;
  std::function<void(const TFont&)> set_;
};

// A visible element of a form.
class TControl : public TComponent {
 public:
  ~TControl() override;

  Property<int> Left;
  Property<int> Top;
  Property<int> Width;
  Property<int> Height;
  Property<int> ClientWidth;
  Property<int> ClientHeight;
  // The control's own visibility; it shows on screen only when its parents show too.
  Property<bool> Visible;
  Property<bool> Enabled;
  // Background colour.
  Property<TColor> Color;
  TControlFont Font;
  // Tool-tip text, shown when ShowHint is on.
  Property<std::string> Hint;
  Property<bool> ShowHint;
  Property<TWinControl*> Parent;
  Property<TCursor> Cursor;
  Property<TDragMode> DragMode;
  Property<TPopupMenu*> PopupMenu;

  void Show() { Visible = true; }
  void Hide() { Visible = false; }
  void SetBounds(int left, int top, int width, int height);
  void BringToFront();
  void SendToBack();
  // Repaints later (Invalidate) or at once (Repaint, Refresh, Update).
  void Invalidate();
  void Repaint();
  void Refresh() { Repaint(); }
  void Update();
  // True when the control and all its parents are visible.
  bool Showing() const;
  TRect ClientRect() const;
  TRect BoundsRect() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  // The form the control lies on (itself for a form), or null.
  TForm* GetParentForm() const;
  // Runs the click as a user's click would (OnClick; a button also sets its form's ModalResult).
  virtual void Click();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnChange;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TNotifyEvent OnResize;
  TContextPopupEvent OnContextPopup;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

  // The Qt widget behind the control (for the platform layer's own use); a control whose widget
  // is still owed makes it first.
  QWidget* Widget() const {
    if (widgetOwed_) const_cast<TControl*>(this)->MakeOwedWidget();
    return widget_;
  }
  // Whether the control's real widget is made yet (it is, at the latest, when the control shows).
  bool WidgetMade() const { return !widgetOwed_; }

 protected:
  TControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget);
  // For a control whose widget is made when it first shows or is first needed: the constructor
  // passes a plain stand-in widget from StandIn, and MakeWidget builds the real one in the same
  // host. The stand-in carries everything the control itself keeps on its widget (place, size,
  // visibility, enabled state, font, colour, hint, cursor, focus policy, stacking and tab order),
  // which goes over to the real widget when it is made; the constructor gives it the real
  // widget's focus policy and calls OweWidget.
  static QWidget* StandIn(TWinControl* parent);
  void OweWidget();
  virtual QWidget* MakeWidget(QWidget* host);
  // Makes the owed widget now; afterwards every property reaches the real widget.
  void MakeOwedWidget();
  // Makes the owed widgets of this control and of the controls it holds that show with it.
  void MakeShownWidgets();
  // The widget's events, before Qt handles them; true when the event is used up.
  virtual bool WidgetEvent(QObject* receiver, QEvent* event);
  // Whether OnClick comes from the widget itself (buttons) instead of the generic mouse rule.
  virtual bool NativeClick() const { return false; }
  // Whether a double click is kept from the widget (it would click a second time).
  virtual bool SwallowDoubleClick() const { return NativeClick(); }
  // Whether the control knows double clicks at all; one that does not takes the second press of
  // a double click as a plain press.
  virtual bool HasDoubleClick() const { return true; }
  // Applies Color to the widget's palette.
  virtual void ApplyColor(TColor c);
  // Brings the widget's size up to date with what the control still owes it, before the size is
  // read or set (a label fits a caption given while it was hidden).
  virtual void SettleSize() const {}
  // Whether the keyboard focus of the control's window lies on the control or inside it.
  bool HoldsFocus() const;
  // Gives the focus to the form's FocusHome, when there is one that can take it.
  void FocusGoesHome();
  // Fires OnChange inside the dispatch.
  void Changed();
  // Fires an event handler inside the dispatch.
  void Fire(const TNotifyEvent& handler);
  void ApplyFont();
  TFont EffectiveFont() const;
  void SetParentControl(TWinControl* parent);
  void FireResizeIfChanged();

  QWidget* widget_;
  bool visible_ = true;
  bool widgetOwed_ = false;

 private:
  friend struct ControlAccess;
  TWinControl* parent_ = nullptr;
  bool enabled_ = true;
  TColor color_ = clBtnFace;
  bool parentColor_ = true;
  TFont font_;
  bool parentFont_ = true;
  TCursor cursor_ = crDefault;
  TDragMode dragMode_ = dmManual;
  TPopupMenu* popupMenu_ = nullptr;
  bool clicked_ = false;
  int reportedWidth_ = -1;
  int reportedHeight_ = -1;
};

// A control without a window of its own (labels, pictures, shapes, speed buttons): it never
// takes the keyboard focus.
class TGraphicControl : public TControl {
 protected:
  TGraphicControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget);
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int i) const;
  void SetFocus();
  bool Focused() const;
  bool CanFocus() const;
  Property<bool> TabStop;

 protected:
  TWinControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget);

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A raised box holding other controls, with an optional centred caption.
class TPanel : public TWinControl {
 public:
  TPanel(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Caption;
  Property<TBevelCut> BevelOuter;
  Property<TBevelCut> BevelInner;

 private:
  std::string caption_;
  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvNone;
};

// A framed box with a title holding other controls.
class TGroupBox : public TWinControl {
 public:
  TGroupBox(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Caption;
};

// Modal results of forms and buttons, and the answers of MessageDlg.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

// A push button. A non-zero ModalResult closes its modal form with that result when clicked.
class TButton : public TWinControl {
 public:
  TButton(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Caption;
  Property<int> ModalResult;
  // Enter (Default) or Esc (Cancel) anywhere on the form clicks the button.
  Property<bool> Default;
  Property<bool> Cancel;
  void Click() override;

 protected:
  bool NativeClick() const override { return true; }
  bool SwallowDoubleClick() const override { return false; }
  bool HasDoubleClick() const override { return false; }

 private:
  QPushButton* button_;
};

// A flat tool button with a picture. With a GroupIndex other than 0 it belongs to the radio
// group of the speed buttons with the same GroupIndex and parent: pressing it keeps it Down and
// raises the others; with AllowAllUp a second press raises it.
class TSpeedButton : public TGraphicControl {
 public:
  TSpeedButton(TComponent* AOwner, TWinControl* AParent);
  ~TSpeedButton() override;
  Property<std::string> Caption;
  Property<bool> Down;
  Property<int> GroupIndex;
  Property<bool> AllowAllUp;
  Property<bool> Flat;
  // The picture; its bottom-left pixel's colour is drawn transparent.
  TBitmap* const Glyph;
  void Click() override;

 protected:
  bool WidgetEvent(QObject* receiver, QEvent* event) override;
  bool SwallowDoubleClick() const override { return true; }

 private:
  friend struct SpeedButtonPainter;
  void SetDown(bool down);
  std::string caption_;
  bool down_ = false;
  bool pressed_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool flat_ = false;
};

// A check box; setting Checked to a new state fires OnClick like a user's click.
class TCheckBox : public TWinControl {
 public:
  TCheckBox(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Caption;
  Property<bool> Checked;

 protected:
  bool NativeClick() const override { return true; }
  QWidget* MakeWidget(QWidget* host) override;

 private:
  QCheckBox* box_ = nullptr;
  // While the box is not made: its caption (as the widget would give it back) and state.
  std::string caption_;
  bool checked_ = false;
};

// A radio button; the radio buttons of one parent form a group. Setting Checked to true turns
// the others off and fires OnClick when it was off.
class TRadioButton : public TWinControl {
 public:
  TRadioButton(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Caption;
  Property<bool> Checked;

 protected:
  bool NativeClick() const override { return true; }

 private:
  friend struct RadioAccess;
  void SetChecked(bool on, bool fromUser);
  QRadioButton* radio_;
};

// A one-line edit. Modified is set by the user's typing and cleared when the program sets Text.
class TEdit : public TWinControl {
 public:
  TEdit(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Text;
  Property<bool> ReadOnly;
  Property<bool> Modified;
  Property<int> MaxLength;
  // Caret position and selection length, in characters.
  Property<int> SelStart;
  Property<int> SelLength;
  Property<std::string> SelText;
  void SelectAll();
  void Clear() { Text = ""; }

 protected:
  void ApplyColor(TColor c) override;
  QWidget* MakeWidget(QWidget* host) override;

 private:
  // Hands the widget the text it is still owed.
  void CatchUp();

  QLineEdit* edit_ = nullptr;
  // The program's text for an edit that is not shown, not yet given to the widget.
  std::optional<std::string> owedText_;
  // While the line edit is not made: what it would hold (its text, as the widget would give it
  // back, and its flags), handed to it when it is made.
  struct Line {
    std::string text;
    int maxLength = 32767;
    bool readOnly = false;
    bool modified = false;
  } line_;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A combo box over its Items. ItemIndex is -1 when the text is no item. OnChange fires for the
// user's choice or typing, not when the program sets ItemIndex or Text.
class TComboBox : public TWinControl {
 public:
  TComboBox(TComponent* AOwner, TWinControl* AParent);
  ~TComboBox() override;
  Property<std::string> Text;
  TStringList Items;
  Property<int> ItemIndex;
  Property<TComboBoxStyle> Style;
  Property<int> DropDownCount;
  // Length of the selected part of the edit text, from the caret on; 0 clears the selection.
  Property<int> SelLength;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  void Clear();
  // Opens or closes the list (the class library's DroppedDown).
  void SetDroppedDown(bool down);

 protected:
  void ApplyColor(TColor c) override;

 private:
  friend struct ComboAccess;
  void SyncItems();
  QComboBox* combo_;
  bool syncing_ = false;
};

// A text label; with AutoSize (the default) it takes the size of its caption.
class TLabel : public TGraphicControl {
 public:
  TLabel(TComponent* AOwner, TWinControl* AParent);
  Property<std::string> Caption;
  Property<bool> AutoSize;
  Property<bool> Transparent;
  Property<bool> WordWrap;
  Property<TAlignment> Alignment;

 protected:
  // Reading the size of a label owed its caption is what it would be with the caption given.
  void SettleSize() const override { const_cast<TLabel*>(this)->CatchUp(); }

 private:
  void Fit();
  // Gives the widget the caption it is still owed and fits the label to it.
  void CatchUp();
  QLabel* label_;
  // The caption of a label that is not shown, not yet given to the widget nor measured.
  std::optional<std::string> owedCaption_;
  bool autoSize_ = true;
  bool transparent_ = false;
  TAlignment alignment_ = taLeftJustify;
};

enum TScrollStyle { ssNoScroll, ssHorizontal, ssVertical, ssBoth };

// A multi-line edit over its Lines. A memo that is never shown serves as a plain line buffer:
// its widget catches up with Lines only when it is shown.
class TMemo : public TWinControl {
 public:
  TMemo(TComponent* AOwner, TWinControl* AParent);
  ~TMemo() override;
  TStrings Lines;
  Property<std::string> Text;
  Property<bool> ReadOnly;
  Property<TScrollStyle> ScrollBars;
  Property<bool> WordWrap;
  Property<bool> Modified;
  void Clear() { Lines.Clear(); }

 protected:
  bool WidgetEvent(QObject* receiver, QEvent* event) override;
  void ApplyColor(TColor c) override;
  QWidget* MakeWidget(QWidget* host) override;

 private:
  void LinesChanged();
  void SyncWidget();
  QPlainTextEdit* edit_ = nullptr;
  // What the program set before the widget was made; unset ones stay the widget's own.
  struct Owed {
    std::optional<bool> readOnly, wordWrap, modified;
    std::optional<TScrollStyle> scrollBars;
  } owed_;
  bool dirty_ = false;
  bool syncing_ = false;
};

// Character attributes of a rich edit's selection (or of text typed next, without a selection).
class TTextAttributes {
 public:
  Property<TColor> Color;
  Property<TFontStyles> Style;
  Property<int> Size;
  Property<std::string> Name;

 private:
  friend class TRichEdit;
  TTextAttributes() = default;
};

// A read-write rich text box: lines with coloured and bold runs, caret and scrolling.
// Positions (SelStart) count every line break as one character.
class TRichEdit : public TWinControl {
 public:
  TRichEdit(TComponent* AOwner, TWinControl* AParent);
  ~TRichEdit() override;
  TStrings Lines;
  Property<std::string> Text;
  Property<bool> ReadOnly;
  Property<TScrollStyle> ScrollBars;
  Property<int> SelStart;
  Property<int> SelLength;
  Property<std::string> SelText;
  TTextAttributes SelAttributes;
  void Clear() { Lines.Clear(); }
  // Scrolls the caret into view.
  void ScrollCaret();
  // Blank space left and right of the text, in pixels.
  void SetMargins(int left, int right);

 protected:
  void ApplyColor(TColor c) override;
  QWidget* MakeWidget(QWidget* host) override;

 private:
  void LinesChanged();
  // The text box, made first if it is still owed.
  QTextEdit* Box();
  QTextEdit* edit_ = nullptr;
  std::optional<bool> owedReadOnly_;
  std::vector<std::string> shown_;
  bool syncing_ = false;
};

// Options of a string grid, as a set.
enum class TGridOptions : unsigned {
  None = 0,
  Editing = 1,
  AlwaysShowEditor = 2,
  RowSelect = 4,
  Tabs = 8,
  ColSizing = 16,
};
constexpr TGridOptions operator|(TGridOptions a, TGridOptions b) {
  return static_cast<TGridOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr TGridOptions operator&(TGridOptions a, TGridOptions b) {
  return static_cast<TGridOptions>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Contains(TGridOptions set, TGridOptions flag) { return (set & flag) == flag; }
constexpr TGridOptions goEditing = TGridOptions::Editing;
constexpr TGridOptions goAlwaysShowEditor = TGridOptions::AlwaysShowEditor;
constexpr TGridOptions goRowSelect = TGridOptions::RowSelect;
constexpr TGridOptions goTabs = TGridOptions::Tabs;
// The user sizes a column by dragging the line at its right edge (in any row).
constexpr TGridOptions goColSizing = TGridOptions::ColSizing;

// How a cell stands when it is drawn, as a set.
enum class TGridDrawState : unsigned { None = 0, Selected = 1, Focused = 2, Fixed = 4 };
constexpr TGridDrawState operator|(TGridDrawState a, TGridDrawState b) {
  return static_cast<TGridDrawState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Contains(TGridDrawState set, TGridDrawState flag) {
  return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) == static_cast<unsigned>(flag);
}
constexpr TGridDrawState gdSelected = TGridDrawState::Selected;
constexpr TGridDrawState gdFocused = TGridDrawState::Focused;
constexpr TGridDrawState gdFixed = TGridDrawState::Fixed;

// Paints one cell of an owner-drawn grid on the grid's Canvas; Rect is the cell's box there.
using TDrawCellEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;

// A grid of text cells. The first FixedRows rows and FixedCols columns are grey headings that
// cannot be selected or edited. Cells reflect the cell editor while the user types.
class TStringGrid : public TWinControl {
 public:
  TStringGrid(TComponent* AOwner, TWinControl* AParent);
  ~TStringGrid() override;
  Property<int> ColCount;
  Property<int> RowCount;
  Property<int> FixedCols;
  Property<int> FixedRows;
  Property<int> Col;
  Property<int> Row;
  Property<int> DefaultColWidth;
  Property<int> DefaultRowHeight;
  Property<TGridOptions> Options;
  // The scroll bars the grid may show, each only while its cells do not fit (ssBoth at first).
  Property<TScrollStyle> ScrollBars;
  // A cell outside ColCount x RowCount raises ERangeError.
  IndexedRef<std::string> Cells(int col, int row);
  std::string GetCell(int col, int row) const;
  void SetCell(int col, int row, const std::string& text);
  class WidthsRef {
   public:
    explicit WidthsRef(TStringGrid& g, bool rows) : grid_(g), rows_(rows) {}
    IndexedRef<int> operator[](int i);

   private:
    TStringGrid& grid_;
    bool rows_;
  };
  WidthsRef ColWidths{*this, false};
  WidthsRef RowHeights{*this, true};

  std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
  std::function<void(TObject* Sender, int ACol, int ARow, const std::string& Value)> OnSetEditText;

  // With DefaultDrawing off and OnDrawCell set, every cell is painted by OnDrawCell on Canvas
  // (a picture of the grid's visible area, in its pixel coordinates) instead of by the grid.
  Property<bool> DefaultDrawing;
  TDrawCellEvent OnDrawCell;
  TCanvas* Canvas();
  // The box of a cell in the grid's visible area (empty when the cell is scrolled away).
  TRect CellRect(int col, int row) const;
  // Width of the lines between cells.
  int GridLineWidth() const { return 1; }

 protected:
  QWidget* MakeWidget(QWidget* host) override;
  bool WidgetEvent(QObject* receiver, QEvent* event) override;

 private:
  friend struct GridAccess;
  // What the grid holds before its table is made (a grid that is not shown yet): the cells,
  // unset ones apart from empty ones, row by row, and the sizes given to single columns and rows
  // (0 for the default size).
  struct Owed {
    int cols = 5;
    int rows = 5;
    std::vector<std::optional<std::string>> cells = std::vector<std::optional<std::string>>(25);
    std::vector<int> colWidths = std::vector<int>(5);
    std::vector<int> rowHeights = std::vector<int>(5);
    void Resize(int cols, int rows);
  };
  std::unique_ptr<Owed> owed_;
  std::unique_ptr<QImage> cellImage_;
  std::unique_ptr<TCanvas> cellCanvas_;
  bool defaultDrawing_ = true;
  void Rebuild();
  void StyleCell(int col, int row);
  void ApplyOptions();
  void ApplyScrollBars();
  // The column whose right edge lies under x of the viewport (within a few pixels), or -1.
  int ColumnEdgeAt(int x) const;
  QTableWidget* table_ = nullptr;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  TGridOptions options_ = TGridOptions::None;
  TScrollStyle scrollBars_ = ssBoth;
  // The column being sized by the user, with the pointer's x and the width at the press.
  int sizingCol_ = -1;
  int sizingFromX_ = 0;
  int sizingFromWidth_ = 0;
  // Whether Options was ever set: a table keeps its own tab-key navigation until then.
  bool optionsGiven_ = false;
  bool syncing_ = false;
};

class TImageList;
class TListView;

// One column of a list view.
class TListColumn {
 public:
  Property<std::string> Caption;
  Property<int> Width;

 private:
  friend class TListView;
  TListColumn() = default;
  // What the column is given before its list view has its widget.
  std::optional<std::string> owedCaption_;
  std::optional<int> owedWidth_;
};

// One item of a list view: its caption, picture and the texts of the further columns.
class TListItem {
 public:
  Property<std::string> Caption;
  Property<int> ImageIndex;
  Property<bool> Selected;
  TStrings SubItems;
  void* Data = nullptr;
  int Index() const;
  // Where the item is shown, in pixels of its list view (header included); empty while hidden.
  TRect DisplayRect() const;

 private:
  friend class TListView;
  explicit TListItem(TListView* owner);
  TListView* owner_;
  QTreeWidgetItem* item_ = nullptr;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

// A list of items with pictures, shown as a report with columns.
class TListView : public TWinControl {
 public:
  TListView(TComponent* AOwner, TWinControl* AParent);
  ~TListView() override;

  class TListItems {
   public:
    TListItem* Add();
    void Clear();
    void Delete(int i);
    int Count() const;
    TListItem* operator[](int i) const;
    void BeginUpdate() {}
    void EndUpdate() {}

   private:
    friend class TListView;
    explicit TListItems(TListView& v) : view_(v) {}
    TListView& view_;
  };
  class TListColumns {
   public:
    TListColumn* Add();
    void Clear();
    int Count() const;
    TListColumn* operator[](int i) const;

   private:
    friend class TListView;
    explicit TListColumns(TListView& v) : view_(v) {}
    TListView& view_;
  };
  TListItems Items{*this};
  TListColumns Columns{*this};
  Property<TViewStyle> ViewStyle;
  Property<bool> ReadOnly;
  Property<TImageList*> SmallImages;
  // The first selected item, or null; setting it selects that item alone.
  Property<TListItem*> Selected;
  Property<int> ItemIndex;
  std::function<void(TObject* Sender, TListItem* Item, bool Selected)> OnSelectItem;

 protected:
  QWidget* MakeWidget(QWidget* host) override;

 private:
  friend class TListItem;
  friend struct ListViewAccess;
  void RefreshIcons();
  void RefreshItem(TListItem* item);
  // The tree, made first if it is still owed.
  QTreeWidget* Tree();
  QTreeWidget* tree_ = nullptr;
  std::vector<std::unique_ptr<TListItem>> items_;
  std::vector<std::unique_ptr<TListColumn>> columns_;
  TImageList* smallImages_ = nullptr;
  TViewStyle viewStyle_ = vsIcon;
  bool readOnly_ = false;
};

// A picture with its bitmap (Picture.Bitmap); Canvas draws on that bitmap.
class TPicture {
 public:
  TPicture();
  ~TPicture();
  TBitmap* const Bitmap;
  // Reads a BMP or PNG file into the bitmap (errors as TBitmap::LoadFromFile).
  void LoadFromFile(const std::string& path);
  void Assign(const TBitmap& bitmap);
  int Width() const;
  int Height() const;
  // Called after the picture changed, so its control repaints.
  std::function<void()> OnChange;
};

// Shows a picture; the program draws on it through Canvas. Drawing repaints the control.
class TImage : public TGraphicControl {
 public:
  TImage(TComponent* AOwner, TWinControl* AParent);
  ~TImage() override;
  TPicture Picture;
  // The picture's canvas; a picture without pixels first takes the control's size.
  TCanvas* Canvas();
  Property<bool> Stretch;
  Property<bool> Center;
  Property<bool> Transparent;
  Property<bool> AutoSize;
  // Called each time before the picture is shown, so that its owner can first paint what it
  // still owes on it.
  std::function<void()> BeforePaint;

 private:
  friend struct ImagePainter;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool autoSize_ = false;
};

// A list of same-size pictures used by buttons and list views.
class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner);
  ~TImageList() override;
  Property<int> Width;
  Property<int> Height;
  // Adds a copy of the picture (the mask is ignored: the bottom-left pixel marks transparency).
  int Add(const TBitmap* image, const TBitmap* mask = nullptr);
  // Adds one picture of the list's size that `paint` paints on an empty bitmap when its pixels
  // are first needed, here or in a bitmap it was copied to (TBitmap::PaintLater); answers its
  // index.
  int AddPaintedLater(std::function<void(TBitmap&)> paint);
  int Count() const { return static_cast<int>(images_.size()); }
  // Copies picture i into `bitmap`; an index out of range raises ERangeError.
  void GetBitmap(int index, TBitmap* bitmap) const;
  // Draws picture i on the canvas with its top-left at (x, y), transparent pixels left out.
  void Draw(TCanvas* canvas, int x, int y, int index) const;
  void Delete(int index);
  void Clear();
  const TBitmap& Bitmap(int index) const;
  // Called after every change, so the controls that show the list repaint.
  std::function<void()> OnChange;

 private:
  std::vector<std::unique_ptr<TBitmap>> images_;
  int width_ = 16;
  int height_ = 16;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// Pen or brush of a shape: `shape->Brush.Color = clRed;`.
class TShapeBrush {
 public:
  Property<TColor> Color;
  Property<TBrushStyle> Style;

 private:
  friend class TShape;
  TShapeBrush() = default;
};
class TShapePen {
 public:
  Property<TColor> Color;
  Property<int> Width;
  Property<TPenStyle> Style;

 private:
  friend class TShape;
  TShapePen() = default;
};

// A painted geometric shape (rectangle, rounded rectangle, ellipse ...).
class TShape : public TGraphicControl {
 public:
  TShape(TComponent* AOwner, TWinControl* AParent);
  Property<TShapeType> Shape;
  TShapeBrush Brush;
  TShapePen Pen;

 private:
  friend struct ShapePainter;
  TShapeType shape_ = stRectangle;
  TBrush brush_;
  TPen pen_;
};

// One entry of a popup menu.
class TMenuItem : public TObject {
 public:
  Property<std::string> Caption;
  Property<bool> Enabled;
  Property<bool> Visible;
  Property<bool> Checked;
  TNotifyEvent OnClick;
  // Runs OnClick as the user's choice would.
  void Click();
  int Tag = 0;

 private:
  friend class TPopupMenu;
  explicit TMenuItem(QAction* action);
  QAction* action_;
};

// A menu shown at the pointer by a right click on its control, or by Popup. Items with the
// caption "-" are separators.
class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  TMenuItem* Add(const std::string& caption, TNotifyEvent onClick = {});
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int i) const;
  void Clear();
  // Shows the menu with its top-left at the screen point; returns at once, the chosen item's
  // OnClick runs when the user picks it.
  void Popup(int x, int y);
  TNotifyEvent OnPopup;
  QMenu* Menu() const { return menu_; }

 private:
  QMenu* menu_;
  std::vector<std::unique_ptr<TMenuItem>> items_;
};

}  // namespace platform
