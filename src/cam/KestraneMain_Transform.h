// Moving, rotating and mirroring whole parts, window selection, erasing and splitting elements.
//
// A part is an outline together with the contours that travel with it: its holes and inner
// paths (contours whose `parent` is it and whose kind is not `ptoutside`) and its pre-pierce
// shapes, recursively. Parts lying in one of its holes have the hole as parent and are outlines,
// so they stay where they are.
#pragma once
#include <algorithm>
#include <vector>

#include "cam/KestraneMain.h"
#include "model/KestraneTool_Pool.h"
#include "model/KestraneVar.h"

namespace kestrane {

// Adds (dx, dy) to every point, centre and box of every element of the ring.
void offset_chain(chainptr& head, double dx, double dy);
// Adds (dx, dy) to every point of the polygon.
void offset_border(TPolygon2D& b, double dx, double dy);
// Moves target with its holes, inner paths and pre-pierce shapes by (dx, dy), and keeps each
// contour's `active` and the part list in step with whether it lies on the plate (its box
// within the plate extents, edges included; a contour whose lead is ignored never does).
// Nothing happens for nil or while a copy is being built (`copypartactive`).
void offset_textptr(textptr& target, double dx, double dy);
// offset_textptr on each of targets in turn (nil entries skipped), in one walk of the list: the
// same moves, `active` flags and part-list calls, for the whole job or many contours at once.
void offset_textptrs(const std::vector<textptr>& targets, double dx, double dy);
// Every contour of `texthead` moves by (dx, dy) exactly once, whoever its parent (the whole job
// moves), with `active` and the part list kept as offset_textptr on each contour in list order
// with no child carried along would keep them. Returns the moved job's extents as getplatedata
// takes them (nothing known when nothing moved: an empty job, or while a copy is being built).
jobextents offset_every_textptr(double dx, double dy);
// The contours of a list in list order, the places of its plate contours among them and the
// corner of their boxes: what a pass over the whole job needs before it starts, from one walk
// of the list.
struct joblist {
  // Mapped straight from the system when large: a large job's list is megabytes, whose pages a
  // fresh process would otherwise fault in one small page at a time.
  internal::HugeVector<textptr> contours;
  std::vector<std::size_t> plates;  // places in `contours`, in list order
  double minx = kFarAway, miny = kFarAway;  // the smallest minx and miny over the contours

  void add(textptr t) {
    if (t->process == plate) plates.push_back(contours.size());
    contours.push_back(t);
    minx = std::min(minx, t->minx);
    miny = std::min(miny, t->miny);
  }
};
// The joblist of the list from head.
joblist list_of(textptr head);
// offset_every_textptr with the list already walked: job is list_of(texthead), and the job has
// not changed since.
jobextents offset_every_textptr(const joblist& job, double dx, double dy);
// offset_every_textptr(0, 0) on a job whose contours from `moved` on (to the end of the list)
// were last moved by offset_every_textptr with a (dx, dy) that is not -0: moving those by
// nothing would leave them as they are (adding +0 changes only a -0, and adding a (dx, dy) that
// is not -0 leaves none), so they are only told whether they lie on the plate; the contours in
// front of `moved` (made since, such as a new plate) are moved by nothing too.
void settle_every_textptr(textptr moved);

// Rotates every element of the ring by angle degrees counter-clockwise about (dx, dy); each
// element's box is taken again, an arc's widened to the axis extremes its sweep passes.
void rotate_chain(chainptr& head, double dx, double dy, double angle);
// Rotates part with its holes, inner paths and pre-pierce shapes about (dx, dy); its box and
// proximity circle are taken again from its elements and its border. Nothing happens for nil,
// for an angle that is no finite number, or while a copy is being built.
void rotate_textptr(textptr& part, double dx, double dy, double angle);
// Mirrors part and its holes and inner paths about the vertical line x = mpnt. The contours keep
// their sense of travel (they are reversed after mirroring) and get new borders, bump borders,
// lead positions and lead rows; a pre-pierce shape is built again at the new lead.
void mirror_textptr(textptr& part, double mpnt);

// Toggles the selection of every outline or scrap cut lying strictly inside the window (two
// opposite corners in any order); a contour touching its edge is left alone.
void select_part_window(double xbeg, double ybeg, double xend, double yend);
// Toggles the selection of the contours strictly inside the window whose lead entry is of the
// kind being edited (`editpathtype`: 3 holes, 4 outlines), or of any contour while the inside /
// outside choice is shown with neither chosen; then a selected hole chooses "Inside" and a
// selected outline "Outside".
void select_path_window(double xbeg, double ybeg, double xend, double yend);

// Deletes every element of a working ring that starts or ends inside the window (edges
// included); a contour left without elements is deleted.
void erase_details(double xbeg, double ybeg, double xend, double yend);
// Deletes the element nearest to (x, y) if it lies closer than 10 (drawing units); its contour
// becomes open, and is deleted when it has no element left.
void erase_detail(double x, double y);
// Deletes every open contour.
void erase_all_open_chains();
// Frees t with its rings and border, unlinks it from `texthead` and sets t to its successor.
// Nothing in the job keeps pointing at it: it leaves the selection, contours whose parent it
// was get none, and chain-cut links to and from it are broken. A contour not in `texthead`
// (the pre-pierce template) is only freed, and t becomes nil.
void erase_textptr(textptr& t);
// Deletes the part that target belongs to (target itself, or its parent when target is a hole
// or inner path) with its holes, inner paths and pre-pierce shapes; the part list counts one
// placed copy less when the part was on the plate. target becomes nil.
void erase_part(textptr& target);

// Finds the point of the ring nearest to (xa, ya) and returns it in (xa, ya). Inside an element
// the element is split there: the node keeps the second half (its number grows by 2000) and a
// new node holding the first half goes in just before it. At an element's end point nothing is
// split and (xa, ya) become exactly that end point.
void split_at_position(chainptr& chead, double& xa, double& ya);
// The same, with the nearest point (xp, yp) and its element c already found by
// closest_point_on_path on the ring; c nil splits nothing. The ring's head stays.
void split_at_point(chainptr c, double xp, double yp, double& xa, double& ya);

}  // namespace kestrane
