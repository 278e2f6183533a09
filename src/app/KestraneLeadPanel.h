// The lead panel and the window's small displays: one lead-table row moved into the lead
// panel's controls and back, the lead-kind states of the panel, the titles of the entries of a
// lead group, the process-colour swatches and the numbered blocks of the hint file.
#pragma once
#include <string>

#include "model/KestraneVar.h"

namespace kestrane {

// Lead-kind states of the panel: the chosen kind's button red, the others blue, its sketch in
// the frame (none: the frame emptied) and the edits the kind uses, with their labels, shown.
// They set no kind flag; the kind buttons set `li1flag` ... `lo2flag` themselves.
void SetLiNone();
void SetLiLine();
void SetLiArc();
void SetLiArcLine();
void SetLoNone();
void SetLoLine();
void SetLoArc();

// A lead-kind button pressed: lead-in kind 1 line, 2 arc, 3 arc and line; lead-out kind 1
// line, 2 arc. The kind already chosen is cleared (no lead), another one is chosen; at most one
// flag of each group is set afterwards.
void chooseleadin(int kind);
void chooseleadout(int kind);

// The text a lead value shows in the panel: at least `deci` decimals and as many more as the
// value needs to read back unchanged, at least 3 characters wide ("0.25", " 10.0" is "10.0").
std::string leadpanelnumber(double v);

// Shows a lead row in the panel: its id, kinds (setting the kind flags), values, flags, the
// labels of its material, process and thickness, the lead-out group only for an overcut of 0
// or more, and the speed edits of an outline row (full speed) or a hole row (percentage).
void setleadinfo(const leadtype& l);
// True while setleadinfo sets the panel's flag check boxes (their click handlers stand aside).
extern bool showingleadrow;
// Reads the panel back into a row: kinds from the kind flags, values leniently (0 when
// unreadable), the flags from the check boxes. id, path, material, process, thickness and rad
// stay as they were.
void getleadinfo(leadtype& l);

// The title of entry `id` of the current lead group (`minlead` .. `maxlead`): "Outside lead",
// then the hole classes by their diameter range ("Inside D < 10 mm", "Inside  10 mm <= D <
// 20 mm", "Inside D >= 20 mm"); the one hole class of a group serves every hole: "Inside lead".
std::string getleadpaneltitle(int id);

// Paints swatch Cb1 .. Cb13 in processcolor[1 .. 13] as a rounded rectangle.
void setprocesscolors();

// Shows block n of the hint file in the hint panel (title bold blue, entry labels bold red,
// their texts plain), or hides the panel when it is showing. A block the file does not hold
// shows nothing.
void Displayhint(int n);

}  // namespace kestrane
