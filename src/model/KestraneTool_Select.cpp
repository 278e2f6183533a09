// The selection, the selection-circle list and the proximity questions.
#include "model/KestraneTool_Select.h"

#include <algorithm>

#include "model/FastGEO.h"
#include "model/KestraneTool.h"

namespace kestrane {

namespace {

// Keeps the selected contours and the circle list, and answers which contour, element or part lies
// at or near a point. The searches walk the whole list from texthead and keep the best candidate
// so far, so on a tie the contour listed first wins. tselected only points to its contours, and
// clearing it deletes none, whereas selhead owns its entries and has to be emptied through
// DisposeSelPtrs.
constexpr double kPickMargin = 10.0;  // box margin, times `imperial`, when looking under the cursor
constexpr double kMoveOnto = 10.0;    // a point this close (drawing units) to the path moves onto it

// A contour without lead settings of its own reads the shared default row, where prepierce is
// false.
bool is_prepierce(textptr t) { return t->lead->prepierce; }

// t's box widened by the pick margin holds (x, y), edges included.
bool near_box(textptr t, double x, double y) {
  const double m = kPickMargin * imperial;
  return PointInRectangle(x, y, t->minx - m, t->miny - m, t->maxx + m, t->maxy + m);
}

// The cut contour whose end point (as read by `end`) is nearest to (x, y).
template <typename End>
bool close_to_end(double x, double y, textptr& tfound, End end) {
  double best = kFarthest;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process != cut) continue;
    double ex = 0.0, ey = 0.0;
    end(t, ex, ey);
    const double l = Distance(x, y, ex, ey);
    if (l < best) {
      best = l;
      tfound = t;
    }
  }
  // tfound may already be set when this is false, so callers must go by the result. With partdist
  // 10, an end 4.9 away passes and one exactly 5 away does not.
  return best < partdist / 2.0;
}

}  // namespace

void select(textptr target) {
  if (target == nullptr || is_prepierce(target)) return;
  // Keeps each contour in the list once; selection order is preserved because new ones go to the
  // back.
  if (std::find(tselected.begin(), tselected.end(), target) != tselected.end()) return;
  tselected.push_back(target);
}

void unselect(textptr target) { std::erase(tselected, target); }

bool selected(textptr target) {
  // The pre-pierce test is repeated here because a contour's lead settings can change after it was
  // selected; it then reads as unselected although tselected still holds it.
  if (target == nullptr || is_prepierce(target)) return false;
  return std::find(tselected.begin(), tselected.end(), target) != tselected.end();
}

void unselectall() { tselected.clear(); }

void AddSelPtr(double cx, double cy, double cr, const TPolygon2D& b) {
  selhead = new seltype{cx, cy, cr, b, selhead};
}

void DisposeSelPtrs() {
  while (selhead != nullptr) {
    seltypeptr s = selhead;
    // The link must be read before the entry is deleted.
    selhead = s->next;
    delete s;
  }
}

bool pointoutsideplate(double x, double y) { return x < 0 || y < 0 || x > platedata.dx || y > platedata.dy; }

bool closetoleadin(double x, double y, textptr& tfound) {
  return close_to_end(x, y, tfound, [](textptr t, double& ex, double& ey) {
    ex = t->leadinstartx;
    ey = t->leadinstarty;
  });
}

bool closetoleadout(double x, double y, textptr& tfound) {
  return close_to_end(x, y, tfound, [](textptr t, double& ex, double& ey) {
    ex = t->leadoutendx;
    ey = t->leadoutendy;
  });
}

bool closeto(textptr ta, textptr tb) {
  return Intersect(TCircle{ta->cirx, ta->ciry, ta->bounceradius}, TCircle{tb->cirx, tb->ciry, tb->bounceradius});
}

bool closeto(double x1, double y1, double r1, double x2, double y2, double r2) {
  return Intersect(TCircle{x1, y1, r1}, TCircle{x2, y2, r2});
}

bool find_detail(double x, double y, chainptr& cfound) {
  cfound = nullptr;
  bool found = false;
  double best = kFarAway;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    // The box test spares the walk along the path, but it does not limit the distance: a point in
    // the middle of a 1000 by 1000 square passes and finds an element 500 away.
    if (!near_box(t, x, y)) continue;
    chainptr c = nullptr;
    double xf = 0.0, yf = 0.0;
    closest_point_on_path(x, y, t->data.chain, c, xf, yf);
    if (c == nullptr) continue;  // a contour without elements has nothing to pick
    const double l = Distance(x, y, xf, yf);
    if (l < best) {
      best = l;
      cfound = c;
      found = true;
    }
  }
  return found;
}

bool find_detail(double& x, double& y, textptr& tfound, chainptr& cfound, bool outonly, double rmin) {
  cfound = nullptr;
  textptr hit = nullptr;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate || !near_box(t, x, y)) continue;
    // Contours without a parent stay in whatever their kind; only those that have one must be part
    // outlines.
    if (outonly && t->ctype != ptoutside && t->parent != nullptr) continue;
    chainptr c = nullptr;
    double xf = 0.0, yf = 0.0;
    closest_point_on_path(x, y, t->data.chain, c, xf, yf);
    if (c == nullptr) continue;
    const double l = Distance(x, y, xf, yf);
    if (l < rmin) {
      // rmin is a by-value copy that shrinks with each hit, so it serves as both the limit and the
      // best distance.
      rmin = l;
      hit = t;
      cfound = c;
    }
  }
  if (hit == nullptr) return false;
  tfound = hit;
  chainptr c = nullptr;
  double xf = 0.0, yf = 0.0;
  // The foot point is worked out again for the winner alone. Moving x and y inside the loop would
  // measure the remaining contours from a shifted point.
  closest_point_on_path(x, y, hit->data.chain, c, xf, yf);
  if (Distance(x, y, xf, yf) < kMoveOnto) {
    x = xf;
    y = yf;
  }
  return true;
}

void find_part(textptr& fptr, double x, double y) {
  fptr = nullptr;
  double best = maxfloat;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == plate || t->ctype != ptoutside) continue;
    if (!PointInPolygon(x, y, t->border)) continue;
    // Where outlines nest, as with a small part lying inside a larger one, the smaller area wins:
    // of 5000 and 200, the 200 is taken.
    if (t->area < best) {
      best = t->area;
      fptr = t;
    }
  }
}

int GetTextWidth(const std::string& AText, const platform::TFont& AFont) {
  platform::TBitmap scratch;
  // The font has to be set before measuring, since the width depends on it.
  scratch.Canvas->Font = AFont;
  return scratch.Canvas->TextWidth(AText);
}

}  // namespace kestrane
