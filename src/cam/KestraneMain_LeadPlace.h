// Lead placement: the lead-in point on the path, snapped and dragged; lead-ins walked away from
// neighbouring parts; lead-in starts inside other parts flagged; the lead-position and
// plate-origin displays; and pre-pierce shapes, small contours from the template drawing
// "prepierce.dxf" in the program folder, cut at a contour's lead-in start before the contour.
#pragma once
#include <string>
#include <vector>

#include "model/KestraneVar.h"

namespace kestrane {

// The template drawing of the pre-pierce shapes, in the program folder.
inline const std::string prepiercefile = "prepierce.dxf";

// Places t's lead-in point towards the configured lead direction and snaps it (outlines to element
// ends and midpoints, holes as their lead asks), then its path data. A contour that is not cut or
// is open only gets its lead start on its path start.
void snapleadposition(textptr& t);
// snapleadposition for every contour with a working ring.
void snapallleadposition();
// Moves target's lead-in point to the path point nearest (x, y). With Ctrl alone held it is
// snapped to the element's midpoint (or, for outlines, an end) within 10 * `imperial`.
void moveleadin(textptr target, double x, double y);
// Walks the lead-in of every part outline forward, element by element and at most once around,
// while a square of side `partdist` about it crosses another part outline's border.
void checkleadcollision();
// The path of a contour's lead-in as the CNC writer cuts it, from the contour's lead data, its
// lead-in point, `leadang` and its ring's head: the pierce point (sx, sy); for `leadarcline` a
// line from there to the arc's start (px, py); for `leadarc` and `leadarcline` a
// counter-clockwise arc about (cx, cy) to the lead-in point; for `leadline` a line from the
// pierce point to the lead-in point; `leadnone` pierces at the lead-in point.
struct leadinpath {
  leadtypes kind = leadnone;
  double sx = 0.0, sy = 0.0;
  double px = 0.0, py = 0.0;
  double cx = 0.0, cy = 0.0;
};
leadinpath leadin_path(const texttype& t);

// Makes the lead-in of every closed cut contour clear: the whole lead, pierce point included,
// lies on its contour's scrap side at least half the kerf from the contour as drawn, and no
// nearer than half the kerf to any other closed cut contour. A lead that is not clear is placed
// as without snapping; a lead that then does not fit its own contour is shortened (to three
// quarters, a half, a quarter); one that still is not clear is moved along its path, at full
// length and then shortened. That search first takes only places whose pierce point lies a kerf
// and a half from every contour, then any clear one. A contour no place frees keeps its lead as
// placed before; those are answered, in list order.
std::vector<textptr> fitleads();
// The status text naming the contours fitleads could not free ("" for none).
std::string unfittedtext(const std::vector<textptr>& stuck);

// Sets `leadincollission` of every contour whose lead-in start lies inside a cut part outline of
// another nesting level.
void checkleadin();
// Presses the lead-position button of angle i (0, 45, ... 315) or the default one (999); other
// values change nothing.
void setleadposdisplay(int i);
// Shows the plate-origin picture of keypad digit i (1, 3, 5, 7, 9); other values change nothing.
void setorigindisplay(int i);

// Reads the template into `ppptr` (kept for the run). The job's contour list is never exposed
// while the template is built. A missing, unreadable or shapeless template leaves `ppptr` nil and
// says so once in a message.
void loadprepierce();
// Adds a pre-pierce shape for target at its lead-in start, turned by its lead start angle and
// moved half its kerf further along it; nothing without a template, for a pre-pierce shape or
// for a contour that is not cut.
void addprepiercetopath(textptr& target);
// Replaces target's pre-pierce shapes: removes them, then adds one when target is cut and its
// lead asks for it.
void updateprepierce(textptr& target);
// Repaints, then redraws the lead of and renews the pre-pierce shape of every contour that asks
// for one.
void uppdateallprepierces();
// Frees the template (at program end).
void disposeprepierce();

namespace internal {
// Whether the missing-template message was shown in this run; a test clears it.
extern bool prepiercereported;
}  // namespace internal

}  // namespace kestrane
