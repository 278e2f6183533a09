// The selection: the set of selected contours kept in `tselected`, the selection-circle list
// `selhead`, and the proximity questions of the mouse tools and the collision tests.
#pragma once
#include <string>

#include "model/KestraneVar.h"
#include "platform/Graphics.h"

namespace kestrane {

// Appends target to the selection unless it is nil, a pre-pierce shape or already selected.
void select(textptr target);
// Removes every occurrence of target, keeping the order of the others.
void unselect(textptr target);
// target is selected and is not a pre-pierce shape.
bool selected(textptr target);
// Clears the selection.
void unselectall();

// Pushes a circle and a copy of polygon b at the front of `selhead`.
void AddSelPtr(double cx, double cy, double cr, const TPolygon2D& b);
// Frees every entry of `selhead`; `selhead` becomes nil.
void DisposeSelPtrs();

// (x, y) lies off the plate (0, 0) .. (`platedata.dx`, `platedata.dy`); the edges are on it.
bool pointoutsideplate(double x, double y);
// The cut contour whose lead-in start is nearest to (x, y) goes to tfound (left alone when there
// is none); True if it lies strictly within `partdist` / 2.
bool closetoleadin(double x, double y, textptr& tfound);
// The same with the lead-out ends.
bool closetoleadout(double x, double y, textptr& tfound);
// The proximity circles of the two contours overlap or touch.
bool closeto(textptr ta, textptr tb);
bool closeto(double x1, double y1, double r1, double x2, double y2, double r2);

// The element nearest to (x, y) among the contours whose box, widened by 10 * `imperial`,
// holds the point; False when there is none.
bool find_detail(double x, double y, chainptr& cfound);
// The contour and element whose path comes closest to (x, y), closer than rmin; plates are left
// out, and with outonly so are holes that have a parent. A point closer than 10 to the found
// path is moved onto it. tfound is changed only when something is found.
bool find_detail(double& x, double& y, textptr& tfound, chainptr& cfound, bool outonly, double rmin);
// The smallest part outline whose border holds (x, y), or nil. The point is tested exactly, so
// parts smaller than one unit are found too.
void find_part(textptr& fptr, double x, double y);

// Width in pixels of AText drawn in AFont, measured on a scratch bitmap's canvas.
int GetTextWidth(const std::string& AText, const platform::TFont& AFont);

}  // namespace kestrane
