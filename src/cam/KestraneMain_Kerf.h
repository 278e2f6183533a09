// Kerf compensation: the working ring of every cut contour shifted by half the kerf to the scrap
// side, which is the left of the direction of travel (outwards for clockwise part outlines,
// inwards for counter-clockwise holes). Elements inserted at corners carry the sequence number
// -1 and the colour value 1. Compensation is never undone: a ring compensated twice is shifted
// twice, so it is rebuilt from its prime path first (restoreprimepath).
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// How far a crossing of two shifted elements may lie from the first one's end, in kerfs, for the
// corner to be taken sharp; farther ones are rounded with an arc (outlines).
constexpr double kerfcornerreach = 1.5;

// Compensates every part outline and hole of `texthead` and numbers the part outlines 1, 2 ...
// in list order (`idnr`); the status caption shows "Kompenserar nr: " and the number, and
// pending window messages run after every part. Holes the kerf takes to nothing (see
// kerf_collapsed) are not cut; the preparation names them afterwards (notcuttext).
void kerfall();
// Compensates one contour by its own `lead.kerf`; an open contour is left alone.
void kerf_chain(textptr t);
// Rebuilds the corner between the shifted element ca and its successor cb. Two arcs whose circles
// do not meet are joined by trimwitharc, so that the path never has a gap.
void trimcomp(chainptr ca, chainptr cb, double k, int ctype);
// Ends ca and starts cb at the crossing (x, y) when it is near enough (or the contour is a hole)
// and lies ahead of both, else joins them with trimwitharc.
void trimtocrossing(chainptr ca, chainptr cb, double x, double y, double k, int ctype);
// Inserts an element from ca's end to cb's start: a line for a hole, else a clockwise arc of
// radius k/2 about the unshifted corner.
void trimwitharc(chainptr ca, chainptr cb, double k, int ctype);
// With "Kerf Cleanup" checked: cuts the ring at its first self-crossing into two rings, keeps
// the one of larger area and starts again, until it no longer crosses itself. chead becomes the
// kept ring. cutdircw does not change the result.
void cleanup_after_kerf(chainptr& chead, bool cutdircw);

// The contour's compensated ring has collapsed: a circle (one closed arc or the pieces of one)
// whose radius the kerf took to nothing, every piece left as a circle of no size at its centre,
// flagged `warning`. Such a contour cannot be cut: the CNC writer leaves it out, and the status
// line after the preparation names it (notcuttext).
bool kerf_collapsed(const texttype* t);
// The number of contours of `texthead` that kerf_collapsed finds.
int count_kerf_collapsed();

namespace internal {
// kerfall with or without the message pump: the pre-pierce template is compensated while the job's
// list is put aside, and no window event may run then.
void kerfall(bool pump);
}  // namespace internal

}  // namespace kestrane
