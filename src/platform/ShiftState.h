// The set of modifier keys and mouse buttons held during an input event (`TShiftState`), on its
// own so that code which only keeps such a set (the model's `functionkey`) needs no controls.
#pragma once

namespace platform {

// Modifier keys and mouse buttons held, as a set: `Shift == ssCtrl` is exactly Ctrl.
enum class TShiftState : unsigned {
  None = 0,
  Shift = 1,
  Alt = 2,
  Ctrl = 4,
  Left = 8,
  Right = 16,
  Middle = 32,
  Double = 64,
};
constexpr TShiftState operator|(TShiftState a, TShiftState b) {
  return static_cast<TShiftState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr TShiftState operator&(TShiftState a, TShiftState b) {
  return static_cast<TShiftState>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr TShiftState operator-(TShiftState a, TShiftState b) {
  return static_cast<TShiftState>(static_cast<unsigned>(a) & ~static_cast<unsigned>(b));
}
inline TShiftState& operator|=(TShiftState& a, TShiftState b) { return a = a | b; }
// True when every member of `flag` is in `set`.
constexpr bool Contains(TShiftState set, TShiftState flag) { return (set & flag) == flag; }
constexpr TShiftState ssNone = TShiftState::None;
constexpr TShiftState ssShift = TShiftState::Shift;
constexpr TShiftState ssAlt = TShiftState::Alt;
constexpr TShiftState ssCtrl = TShiftState::Ctrl;
constexpr TShiftState ssLeft = TShiftState::Left;
constexpr TShiftState ssRight = TShiftState::Right;
constexpr TShiftState ssMiddle = TShiftState::Middle;
constexpr TShiftState ssDouble = TShiftState::Double;
// Only the keyboard part of a state (Shift, Alt, Ctrl).
constexpr TShiftState KeyModifiers(TShiftState s) { return s & (ssShift | ssAlt | ssCtrl); }

}  // namespace platform
