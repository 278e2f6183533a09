// The plate contour, its size, its extents and the first strip of the cut order.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

namespace kestrane {

double plateminx = 0.0, plateminy = 0.0, platemaxx = 0.0, platemaxy = 0.0;
double stripminx = 0.0, stripmaxx = 0.0, stripminy = 0.0, stripmaxy = 0.0;

namespace {

constexpr double defaultplatex = 2500.0;  // plate of an empty job, times `imperial`
constexpr double defaultplatey = 1500.0;
constexpr double proximitymargin = 5.0;       // added to half the box diagonal, times `imperial`

// A side of the plate's outline, drawn in the plate's colour.
chaindata plateline(double x1, double y1, double x2, double y2) { return line_element(x1, y1, x2, y2, processcolor[5]); }

// A size as the plate edits show it: a whole number, no decimals, whatever the locale.
std::string wholenumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

}  // namespace

void makeplate() {
  const double dx = platedata.dx;
  const double dy = platedata.dy;
  // The plate is traced out of a ring of its own, so loose elements waiting in `chainhead`
  // neither join it nor get lost.
  chainptr waiting = chainhead;
  chainhead = nullptr;
  add_element(chainhead, plateline(0, 0, dx, 0));
  add_element(chainhead, plateline(dx, 0, dx, dy));
  add_element(chainhead, plateline(dx, dy, 0, dy));
  add_element(chainhead, plateline(0, dy, 0, 0));

  textdata start;  // the path starts and ends at the first line's start
  add_text_ptr(texthead, start);
  textptr t = texthead;
  make_chain(t);
  dispose_chain(chainhead);  // lines the tracing left (a plate without area)
  chainhead = waiting;

  if (t->data.chain != nullptr) {
    t->bounceradius = dist(t->minx, t->miny, t->maxx, t->maxy) / 2.0 + proximitymargin * imperial;
    t->cirx = (t->minx + t->maxx) / 2.0;
    t->ciry = (t->miny + t->maxy) / 2.0;
  }
  t->process = plate;
  t->active = true;
  makeborder(t);
  compborder(t);
}

void newplate() {
  if (platedata.dx != 0.0 && platedata.dy != 0.0) platedefined = true;
  // Each old plate goes as any deleted contour does: out of the selection, with whatever points
  // into it, so nothing is left pointing at freed memory.
  for (bool found = true; found;) {
    found = false;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (t->process == plate) {
        erase_textptr(t);
        found = true;
        break;
      }
    }
  }
  makeplate();
}

void getplatedata() { getplatedata(jobextents{}); }

void getplatedata(const jobextents& known) {
  if (texthead == nullptr) {
    platedata.dx = defaultplatex * imperial;
    platedata.dy = defaultplatey * imperial;
    makeplate();
    platedefined = true;
  } else {
    jobextents job = known;
    if (!job.known) {
      for (textptr t = texthead; t != nullptr; t = t->next) {
        job.take(t->minx, t->miny, t->maxx, t->maxy, t->process == plate);
      }
    }
    if (job.plates) {
      platedefined = true;
      platedata.dx = job.platew;
      platedata.dy = job.plateh;
    } else {
      // The parts are not moved onto the new plate here.
      platedata.dx = job.maxx - job.minx + 2.0 * partdist;
      platedata.dy = job.maxy - job.miny + 2.0 * partdist;
      makeplate();
      platedefined = true;
    }
  }
  window().set_text(WinEdit::PlateX, wholenumber(platedata.dx));
  window().set_text(WinEdit::PlateY, wholenumber(platedata.dy));
}

namespace internal {

void empty_plate_extents() {
  platemaxx = platemaxy = -maxfloat;
  plateminx = plateminy = maxfloat;
}

void take_plate_extent(double minx, double miny, double maxx, double maxy) {
  plateminx = std::min(plateminx, minx);
  plateminy = std::min(plateminy, miny);
  platemaxx = std::max(platemaxx, maxx);
  platemaxy = std::max(platemaxy, maxy);
}

void take_plate_extent(textptr t) { take_plate_extent(t->minx, t->miny, t->maxx, t->maxy); }

void plate_extents_of(const std::vector<textptr>& plates) {
  empty_plate_extents();
  for (textptr t : plates) take_plate_extent(t);
}

void strip_from_plate_extents() {
  switch (cutdirection) {
    case rightup:
    case rightdown:
      stripminx = plateminx;
      stripmaxx = plateminx + stripval;
      break;
    case leftup:
    case leftdown:
      stripmaxx = platemaxx;
      stripminx = platemaxx - stripval;
      break;
    case upright:
    case upleft:
      stripmaxy = platemaxy;
      stripminy = platemaxy - stripval;
      break;
    case downright:
    case downleft:
      stripminy = plateminy;
      stripmaxy = plateminy + stripval;
      break;
    default:
      break;  // random order keeps the strip
  }
}

std::vector<textptr> plate_contours() {
  std::vector<textptr> plates;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate) plates.push_back(t);
  }
  return plates;
}

}  // namespace internal

void getplateminmax() {
  // One walk of the list, no copy of the plates: single moves call this every time.
  internal::empty_plate_extents();
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate) internal::take_plate_extent(t);
  }
  internal::strip_from_plate_extents();
}

}  // namespace kestrane
