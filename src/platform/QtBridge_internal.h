// Inside the platform layer only: conversions between the class library's values and Qt's, and
// the link from a Qt widget back to its control.
#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>
#include <string>

#include "platform/Controls.h"

class QKeyEvent;

namespace platform::bridge {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QColor ToQColor(TColor c);
// Windows face names resolve to the installed metric-compatible faces (Arial -> Liberation Sans),
// the same for controls and canvases; runs once, before the first font is made.
void RegisterFontSubstitutes();
// Widgets draw text smoothed; canvases draw it aliased with full hinting, pixel for pixel.
enum class FontRendering { Widget, Canvas };
QFont ToQFont(const TFont& f, FontRendering rendering = FontRendering::Widget);
TFont FromQFont(const QFont& q, TColor color);

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
Qt::KeyboardModifiers ModifiersOf(TShiftState s);
Qt::MouseButtons ButtonsOf(TShiftState s);
TMouseButton ButtonOf(Qt::MouseButton b);
Qt::MouseButton QtButton(TMouseButton b);

// The virtual-key code of a Qt key (0 when it has none), and back.
Word VirtualKey(int qtKey, Qt::KeyboardModifiers mods);
int QtKey(Word vk);
// The character a key event types, as OnKeyPress sees it; 0 when it types none.
char KeyChar(const QKeyEvent& e);

// The control a widget belongs to: the nearest widget up its parent chain (inside the same
// window) that a control owns; null when there is none.
TControl* ControlOf(QObject* object);
// The widget a control's own widget is made in: its parent's, or none. A widget made in its
// parent's at once takes the parent's font and palette as it builds its inner widgets, instead
// of having them handed down to all of those when it is moved in afterwards.
QWidget* HostOf(TWinControl* parent);
void Register(QWidget* w, TControl* c);
void Unregister(QWidget* w);

// Controls whose widgets have to catch up with their pictures after a handler.
void RepaintPictures();
void AddPicture(TImage* image);
void RemovePicture(TImage* image);


// The Qt cursor for a cursor number (through Screen->Cursors).
void ApplyCursor(QWidget* w, TCursor c);
void ApplyScreenCursor(TCursor c);

// The last pointer position seen in a mouse event, in screen coordinates.
void NotePointer(int x, int y);
bool PointerKnown();
int PointerX();
int PointerY();

// Counts beeps (a test seam).
int& BeepCounter();

}  // namespace platform::bridge
