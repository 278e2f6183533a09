// Lead positions on a contour and the tracing step that finds the next loose element.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Puts t's lead-in point where the ray from outside its box, in the lead direction (`ileadpos`
// for a hole, `oleadpos` for any other contour), towards the box centre first meets the ring;
// a part outline takes a corner instead when one lies nearer to the ray's start. The element at
// the lead-in point becomes the ring head; `leadang` (head's start direction turned by 180), the
// lead-out point one overcut along the path and `loptr` follow.
void findleadinpos(textptr& t);

// From the current lead-in point: the label point, `leadang` (to the right of travel, the
// material side of a clockwise outline or a counter-clockwise hole), the inside test point and
// the lead start 10 units on the scrap side; then the lead-out point. xp and yp are not used.
void setpathdata(textptr& t, double xp, double yp);

// Makes the element at the lead-in point the ring head and puts the lead-out point one overcut
// past the lead-in point along the ring. `loptr` is not changed. A ring without length (or an
// overcut that is no number) leaves the lead-out point on the lead-in point.
void get_leadout_position(textptr& t);

// The loose element of `chainhead` that starts or ends at (x, y) (per coordinate within
// `precision`), nearest first, the first in ring order among equals; an element found by its end
// is reversed on the spot, and stays so even when a later one wins. With "Ignore layer" checked
// elements of the given colour are tried first, then any colour; unchecked, only elements on
// the given layer. False and c = nullptr when none touches the point.
bool get_next_element(double x, double y, int layernr, int color, chainptr& c);
// The same when (x, y) is where node `from` starts or ends (tracing asks about the ends of the
// elements it has taken out of `chainhead`): the end-point index answers from that end's list
// of neighbours. The result is the one above.
bool get_next_element(chainptr from, double x, double y, int layernr, int color, chainptr& c);

}  // namespace kestrane
