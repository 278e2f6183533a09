// Conversions between the class library's values and Qt's: colours, fonts, keys, buttons.
#include "platform/QtBridge_internal.h"

#include <QHash>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <unordered_set>

namespace platform::bridge {

// ColorToRGB runs first, so the bytes are taken from its result. A TColor keeps red in its low
// byte and blue in the third: 0xFF8000 gives QColor(0, 128, 255). Bits above the third byte are
// masked away.
QColor ToQColor(TColor c) {
  const TColor v = ColorToRGB(c);
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void RegisterFontSubstitutes() {
  // The initializer of a local static runs on the first call only, so ToQFont can call this for
  // each font at no real cost.
  static const bool registered = [] {
    const char* sans[] = {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Tahoma", "Verdana",
                          "Segoe UI", "Helvetica", "MS Shell Dlg", "MS Shell Dlg 2"};
    for (const char* n : sans) QFont::insertSubstitutions(n, {"Liberation Sans", "DejaVu Sans"});
    const char* serif[] = {"Times New Roman", "Times", "MS Serif"};
    for (const char* n : serif) QFont::insertSubstitutions(n, {"Liberation Serif", "DejaVu Serif"});
    const char* mono[] = {"Courier New", "Courier", "Consolas", "Lucida Console"};
    for (const char* n : mono) QFont::insertSubstitutions(n, {"Liberation Mono", "DejaVu Sans Mono"});
    return true;
  }();
  (void)registered;
}

QFont ToQFont(const TFont& f, FontRendering rendering) {
  RegisterFontSubstitutes();
  QFont q(Q(f.Name));
  // Windows face names without a local twin fall back to a plain sans face.
  q.setStyleHint(QFont::SansSerif);
  // Qt refuses a pixel size of 0 or less and leaves the font's size as it was, so such a height
  // becomes 1.
  q.setPixelSize(std::max(1, f.PixelHeight()));
  q.setBold(Contains(f.Style, fsBold));
  q.setItalic(Contains(f.Style, fsItalic));
  q.setUnderline(Contains(f.Style, fsUnderline));
  q.setStrikeOut(Contains(f.Style, fsStrikeOut));
  // Canvas text has to come out the same pixel for pixel, so smoothing is off here; widget fonts
  // keep Qt's defaults.
  if (rendering == FontRendering::Canvas) {
    q.setStyleStrategy(QFont::NoAntialias);
    q.setHintingPreference(QFont::PreferFullHinting);
  }
  return q;
}

// Merges Qt's two separate flag sets into one set. Meta, the keypad flag and extra mouse buttons
// have no counterpart here and are dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s = ssNone;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// Takes only the keyboard half of the set; ButtonsOf takes the mouse half. Feeding both results to
// ShiftOf gives the same six flags back.
Qt::KeyboardModifiers ModifiersOf(TShiftState s) {
  Qt::KeyboardModifiers m = Qt::NoModifier;
  if (Contains(s, ssShift)) m |= Qt::ShiftModifier;
  if (Contains(s, ssAlt)) m |= Qt::AltModifier;
  if (Contains(s, ssCtrl)) m |= Qt::ControlModifier;
  return m;
}

Qt::MouseButtons ButtonsOf(TShiftState s) {
  Qt::MouseButtons b = Qt::NoButton;
  if (Contains(s, ssLeft)) b |= Qt::LeftButton;
  if (Contains(s, ssRight)) b |= Qt::RightButton;
  if (Contains(s, ssMiddle)) b |= Qt::MiddleButton;
  return b;
}

// Any button other than right and middle counts as left, Qt::NoButton included, so callers must
// rule out "no button" themselves.
TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

Qt::MouseButton QtButton(TMouseButton b) {
  switch (b) {
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
  }
}

namespace {

// A row is read both ways: VirtualKey searches by `qt`, QtKey by `vk`, and the first match wins.
// Where Qt keys share a code, the row order decides what QtKey returns: VK_RETURN gives Key_Return
// because that row stands before Key_Enter, and 186 gives Key_Semicolon, not Key_Colon.
struct KeyPair {
  int qt;
  Word vk;
};

// Keys whose virtual-key code is not their character code.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},    {Qt::Key_Enter, VK_RETURN},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},  {Qt::Key_Alt, VK_MENU},         {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},     {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},        {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},      {Qt::Key_Down, VK_DOWN},        {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},    {Qt::Key_Print, 44},            {Qt::Key_Meta, 91},
    {Qt::Key_Menu, 93},             {Qt::Key_NumLock, 144},         {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186},       {Qt::Key_Colon, 186},           {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},    {Qt::Key_Comma, VK_OEM_COMMA},  {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},  {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, 191},         {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},       {Qt::Key_AsciiTilde, 192},      {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},       {Qt::Key_Backslash, 220},       {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},    {Qt::Key_BraceRight, 221},      {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

}  // namespace

Word VirtualKey(int qtKey, Qt::KeyboardModifiers mods) {
  // Qt gives keypad and main keys the same key code and tells them apart by this modifier alone,
  // so the keypad must be tested first: Key_5 with it gives VK_NUMPAD0 + 5, without it '5'. Keypad
  // keys not listed here, such as Enter, go on to the general rules below.
  if (mods & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<Word>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
    switch (qtKey) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Slash: return VK_DIVIDE;
      default: break;
    }
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<Word>('A' + (qtKey - Qt::Key_A));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<Word>('0' + (qtKey - Qt::Key_0));
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (qtKey - Qt::Key_F1));
  for (const auto& k : kKeys)
    if (k.qt == qtKey) return k.vk;
  return 0;
}

// The way back loses the keypad: VK_NUMPAD0 + 5 gives plain Key_5, which VirtualKey turns into '5'
// unless the caller adds Qt::KeypadModifier. VK_DECIMAL gives Key_Period, though a keypad comma
// leads to that code too.
int QtKey(Word vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    default: break;
  }
  for (const auto& k : kKeys)
    if (k.vk == vk) return k.qt;
  return 0;
}

char KeyChar(const QKeyEvent& e) {
  const int key = e.key();
  const bool ctrl = e.modifiers() & Qt::ControlModifier;
  // Ctrl with a letter types the control character 1..26 whatever the platform reports.
  if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>(1 + (key - Qt::Key_A));
  // These keys are answered before the Ctrl and Alt test below, so Ctrl+Enter still types '\r'.
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: return '\t';
    default: break;
  }
  if (ctrl || (e.modifiers() & Qt::AltModifier)) return 0;
  const QString text = e.text();
  // Text of several UTF-16 units, a surrogate pair for instance, cannot be one char and types
  // nothing.
  if (text.size() != 1) return 0;
  const char16_t u = text.at(0).unicode();
  // The result is a Latin-1 byte: U+00E9 gives 0xE9, which is negative where char is signed, while
  // the euro sign U+20AC gives 0.
  if (u == 0 || u > 0xFF || u == 0x7F) return 0;
  return static_cast<char>(static_cast<unsigned char>(u));
}

namespace {

// Holds plain pointers and owns neither side. An entry must be removed before its widget or
// control dies; otherwise ControlOf could return a dead control for a new widget at the same
// address.
QHash<const QWidget*, TControl*>& Registry() {
  static QHash<const QWidget*, TControl*> map;
  return map;
}

std::unordered_set<TImage*>& Pictures() {
  static std::unordered_set<TImage*> set;
  return set;
}

int gPointerX = 0;
int gPointerY = 0;
bool gPointerKnown = false;

}  // namespace

// Registering a widget again replaces its control.
void Register(QWidget* w, TControl* c) { Registry().insert(w, c); }
void Unregister(QWidget* w) { Registry().remove(w); }

QWidget* HostOf(TWinControl* parent) { return parent ? parent->Widget() : nullptr; }

TControl* ControlOf(QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QWidget* w = static_cast<QWidget*>(object);
  const QWidget* window = w->window();
  auto& map = Registry();
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    auto it = map.constFind(p);
    if (it != map.constEnd()) return it.value();
    // The window itself has been looked up by now. Going on would lead from a dialog to the form
    // that is its parent, and its events would be taken for that form's.
    if (p == window) break;
  }
  return nullptr;
}

void AddPicture(TImage* image) { Pictures().insert(image); }
void RemovePicture(TImage* image) { Pictures().erase(image); }
// Invalidate must not add or remove pictures, since that would change the set while the loop walks
// it.
void RepaintPictures() {
  for (TImage* image : Pictures()) image->Invalidate();
}

// Until the first call PointerKnown is false and both coordinates read 0, which could also be a
// real position; ask PointerKnown before using them.
void NotePointer(int x, int y) {
  gPointerX = x;
  gPointerY = y;
  gPointerKnown = true;
}
bool PointerKnown() { return gPointerKnown; }
int PointerX() { return gPointerX; }
int PointerY() { return gPointerY; }

// Returned by reference so that callers can both count up and reset it.
int& BeepCounter() {
  static int count = 0;
  return count;
}

}  // namespace platform::bridge
