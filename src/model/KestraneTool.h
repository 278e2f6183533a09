// The geometry kernel of the job model: angles and tolerance tests, the element rings and the
// contour list (their only allocators), and geometric queries on elements and rings.
//
// Angles are degrees counter-clockwise from +X, kept in [0, 360). Coordinates are equal when they
// differ by strictly less than `precision`, per coordinate (never by distance).
#pragma once
#include <cmath>
#include <string>

#include "model/KestraneVar.h"

namespace kestrane {

// ---------------------------------------------------------------------------------------------
// Angles, distances and tolerance tests

double sinus(double v);    // sine of v degrees
double cosinus(double v);  // cosine of v degrees
// sinus(v) and cosinus(v) in one call, the same values to the last bit.
void sincosinus(double v, double& s, double& c);
double diff(double a, double b);
// Inline, as tracing and the duplicate filter call it for every candidate.
inline double dist(double xa, double ya, double xb, double yb) {
  const double dx = xb - xa;
  const double dy = yb - ya;
  return std::sqrt(dx * dx + dy * dy);
}
// Direction of the vector (x, y) in [0, 360); the axes are compared with zero exactly.
double get_angle(double x, double y);
// v + k and v - k, each wrapped by one step of 360 at most.
double add_ang(double v, double k);
double sub_ang(double v, double k);
// Brings a into [0, 360] by whole steps of 360 (360 itself stays).
void fixangle(double& a);
// The tolerance tests, inline for the same reason.
inline bool equal(double a, double b) { return std::fabs(a - b) < precision; }
inline bool equal_precision(double a, double b, double p) { return std::fabs(a - b) < p; }
inline bool equal_point(double xa, double ya, double xb, double yb) {
  return std::fabs(xa - xb) < precision && std::fabs(ya - yb) < precision;
}
inline bool equal_point_precision(double xa, double ya, double xb, double yb, double p) {
  return std::fabs(xa - xb) < p && std::fabs(ya - yb) < p;
}
void swap_values(double& a, double& b);
// Lenient number reading for typed fields: keeps only digits and "+,-.", takes "," as the
// decimal point and reads the rest without regard to the locale; 0 when that is no number.
double strtodouble(const std::string& s);

// ---------------------------------------------------------------------------------------------
// Element rings and the contour list. New ring nodes go in before the head (at the tail).

// Appends d to the ring unless the filters drop it: duplicates of an element of `chainhead`
// (when "Remove duplicates" is checked), ignored colours and layers, zero-length lines outside
// the marking colours. Layer names "ZoV_CutLayer1", "ZoV_PressLayer" and "sheet" set process
// colours. The node gets a fresh box and, unless d.chaincnt is -1, the next sequence number.
void add_element(chainptr& head, chaindata d);
// add_element for readers that write each element straight into the node that is to hold it:
// node comes from internal::new_node() with its element filled in; it is linked in as
// add_element would link a copy, or freed when the filters drop it. An arc's caller that holds
// its radial directions at start and end (radial(d, xbeg, ybeg) and radial(d, xend, yend)) gives
// them as rb and re, and its box is made from them.
void add_element_node(chainptr& head, chainptr node);
void add_element_node(chainptr& head, chainptr node, double rb, double re);
// Appends d with a fresh box and always a fresh number; no filters.
void add_element2(chainptr& head, chaindata d);
// Copies c's element into data, frees the node as dispose_chain_element and counts it off
// `entiticnt`. Nothing happens when head or c is nil.
void remove_element(chainptr& head, chainptr& c, chaindata& data);
// Moves node c from the ring of `from` to the tail of the ring of `to` as remove_element followed
// by add_element of its element would, without freeing the node and making a copy: the element
// passes add_element's filters and takes a fresh box and number (c is freed and becomes nil when
// the filters drop it). `from` follows as in dispose_chain_element. Nothing happens when `from`
// or c is nil.
void move_element(chainptr& from, chainptr& c, chainptr& to);
// Unlinks and frees node c; c moves to its former successor (nil when the ring became empty) and
// head follows when c was the head.
void dispose_chain_element(chainptr& head, chainptr& c);
// Frees every node of the ring; head becomes nil.
void dispose_chain(chainptr& head);
// Makes the ring of head a copy of the ring `from` (not head's own), as dispose_chain(head)
// followed by add_element(head, e) for every element e of `from` would (filters, boxes, numbers,
// `entiticnt`), but lays the copy out in nodes that lie one after another in memory in ring
// order: head's own nodes when enough of them lie so, else new ones. Walking a ring in address
// order is what lets a large job run at memory speed. `from` nil leaves head empty.
void copy_ring(chainptr& head, chainptr from);
// Reverses element c in place: ends exchanged, directions turned, CW and CCW exchanged.
void swap_element(chainptr c);
// Sets d's box from its two end points only.
void getminmaxxy(chaindata& d);
// Sets d's box as the rings keep it: its end points, a full circle's square, or an arc's end
// points widened to the axis extremes its sweep passes.
void element_box(chaindata& d);
// node is one of the nodes of ring.
bool ring_holds(chainptr ring, chainptr node);
// Creates a contour holding a copy of data, with the empty box, active, at the front of the list.
void add_text_ptr(textptr& head, const textdata& data);
// Unlinks target from the list and frees it with its rings, border and chain cut; target becomes
// nil. Nothing happens when target is nil or not in the list. A contour owns its drawn ring
// (`orgchain`) as well as its working ring: whoever copies a contour copies both rings.
void erase_text_ptr(textptr& head, textptr& target);
// Frees every contour of `texthead`; `texthead` becomes nil.
void dispose_all();
// Grows t's box by d's box, refreshes its proximity circle and takes d as the last element.
void update_detail_data(textptr t, const chaindata& d);
// update_detail_data in its two steps: grow_detail_box grows t's box by d's box;
// finish_detail_data sets the rest (proximity circle, path ends) from the box and d as the last
// element. A run of elements can grow the box one by one and finish once.
void grow_detail_box(textptr t, const chaindata& d);
void finish_detail_data(textptr t, const chaindata& d);
// Box of all contours of `texthead`; an empty list gives (+kFarthest, +kFarthest, -kFarthest, -kFarthest).
void getminmaxcontour(double& xmin, double& ymin, double& xmax, double& ymax);

// The main window's "Remove duplicates" and "Ignore layer" check boxes, which the filters of
// add_element read.
bool remove_duplicates_checked();
bool ignore_layer_checked();
// While one lives, those two answer what the check boxes said when it was made, without asking
// the window again: for a run of calls during which nothing can change them (tracing a contour
// asks at every element). One made while another lives changes nothing.
class ScopedFilterBoxes {
 public:
  ScopedFilterBoxes();
  ~ScopedFilterBoxes();
  ScopedFilterBoxes(const ScopedFilterBoxes&) = delete;
  ScopedFilterBoxes& operator=(const ScopedFilterBoxes&) = delete;

 private:
  bool outer_;  // made while none lived: it gives the window back the answers
};

// ---------------------------------------------------------------------------------------------
// Element geometry queries (they never change the model)

// Length of an arc from its end points, centre and sense; a sweep below kFullCircleSweep (NODIR
// included) is a full circle.
double arc_length(double xbeg, double ybeg, double xend, double yend, double xc, double yc,
                  double radius, dirtype dir);
// arc_length from the radial directions of the arc's start and end, b and e (degrees).
double arc_length_of_radials(double b, double e, double radius, dirtype dir);
double entity_length(chainptr c);
double path_length(chainptr chead);
// A distance to walk round a ring of length `total` (> 0) with the whole laps beyond the first
// taken off exactly: what is left lies below 2 * total. Whole laps change nothing but the time a
// walk takes; a distance of no finite length gives -1 (nowhere to go).
double fold_laps(double distance, double total);
// Length along element c from the point (x, y) on it to c's end.
double dist_point_to_end(double x, double y, chainptr c);
// The point at distance l along c, in c's direction, from the point (xp, yp) on it.
void point_at_length_from_point_on_entity(chainptr c, double l, double xp, double yp, double& x, double& y);
// The point at distance `length` along t's working ring from (xstart, ystart) on its first
// element, and the element c that holds it. A ring of no length gives the start point.
void get_point_at_length_along_path(textptr t, double length, double xstart, double ystart, chainptr& c,
                                    double& xp, double& yp);

// Foot of the perpendicular from P on the infinite line through the two points; (x2, y2) when
// they coincide.
void ClosestPointOnLine(double x1, double y1, double x2, double y2, double Px, double Py, double& Nx, double& Ny);
// (x, y) lies in c's box widened by `precision`.
bool insidelimit(chainptr c, double x, double y);
// (x, y) lies inside the closed ring: a ray from it towards +x crosses the ring's elements, arcs
// taken exactly, an odd number of times. A point on the ring may count either way; an empty
// ring holds nothing.
bool point_in_ring(chainptr ring, double x, double y);
// The point of the ring nearest to (x, y) and its element; nil and kFarAway for an empty ring.
void closest_point_on_path(double x, double y, chainptr cstart, chainptr& cfound, double& xfound, double& yfound);
chainptr closest_entity(double x, double y, chainptr c);
// The end point of d nearer to (x, y); the start when both are as near.
void getept(double x, double y, const chaindata& d, double& xept, double& yept);
// Moves (x, y) to the midpoint or an end point of c within 10 * imperial; snapping to the end
// moves c on to its successor.
void snap(double& x, double& y, chainptr& c, bool snapept, bool snapmid);

// Direction a lies in the counter-clockwise span from amin to amax, `precision` degrees of
// margin; equal limits are a full circle. dir is not used.
bool onarc(double a, double amin, double amax, dirtype dir);
// The radial direction of (x, y) lies strictly inside the sweep of arc d; every direction lies
// on a full circle. Lines give False.
bool onarc(double x, double y, const chaindata& d);
// A point known to lie on the line through d lies within d.
bool online(double x, double y, const chaindata& d);

// Two crossing points of the circles; False for circles inside each other or about one centre
// (no points), too far apart or tangent (both points the nearest point of the centre line).
bool intersectcirclecircle(double xa, double ya, double ra, double xb, double yb, double rb, double& x1,
                           double& y1, double& x2, double& y2);
// Crossings (0, 1 or 2) of a circle with the infinite line through two points.
int intersectArcLine(double xc, double yc, double r, double xbeg, double ybeg, double xend, double yend,
                     double& x1, double& y1, double& x2, double& y2);
int intersectArcLine(const chaindata& da, const chaindata& db, double& x1, double& y1, double& x2, double& y2);
// Turns both end points about (x, y) by a degrees counter-clockwise.
void rotateline(double& xbeg, double& ybeg, double& xend, double& yend, double x, double y, double a);
// Segments 1-2 and 3-4 cross within `precision`; (x, y) is the crossing when True.
bool intersectlineline(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                       double& x, double& y);
bool intersectlineline(const chaindata& da, const chaindata& db, double& x, double& y);
// Elements da and db cross at a point that is not an end point of da.
bool intersectentities(const chaindata& da, const chaindata& db, double& x, double& y);

}  // namespace kestrane
#include "model/KestraneTool_Common.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneTool_Lead.h"
#include "model/KestraneTool_Select.h"
