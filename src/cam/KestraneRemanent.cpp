// Chain cuts and scrap cuts made when the draw-line tool ends.
#include "cam/KestraneRemanent.h"

#include <cstddef>

#include "cam/KestraneMain_Chains.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Common.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

constexpr double kCircleMargin = 5.0;  // drawing units added to a scrap line's proximity radius

// The kerf of the current lead group, or false when no group is chosen.
bool groupkerf(double& kerf) {
  if (minlead < decltype(leads)::Low || minlead > decltype(leads)::High || leads[minlead] == nullptr) return false;
  kerf = leads[minlead]->kerf;
  return true;
}

// A cut part outline: the only contours a chain cut may link.
bool cutpart(textptr t) { return t != nullptr && t->process == cut && t->ctype == ptoutside; }

// Following the chain-cut links from `from` reaches `to` (a loop would leave both uncut).
bool reaches(textptr from, textptr to) {
  std::size_t contours = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) ++contours;
  std::size_t steps = 0;
  for (textptr t = from; t != nullptr && steps <= contours; t = t->leadoutchainto, ++steps) {
    if (t == to) return true;
  }
  return false;
}

// The contour whose chain cut enters t, or nil.
textptr linkinto(textptr t) {
  for (textptr p = texthead; p != nullptr; p = p->next) {
    if (p->leadoutchainto == t) return p;
  }
  return nullptr;
}

// A part outline or the plate standing on its own: a part whose parent is only the part its chain
// cut runs into still stands on its own (the scrap cut must keep clear of it too).
bool scrapobstacle(textptr t) {
  if (t->ctype != ptoutside && t->process != plate) return false;
  return t->parent == nullptr || (t->nocutoff && t->parent == t->leadoutchainto);
}

// The point (x, y) moved by k towards the left of line e's direction, or along arc e's radius
// (outwards for a clockwise arc, inwards for a counter-clockwise one).
void clearofpart(const chaindata& e, double k, double& x, double& y) {
  if (e.dir == NODIR) {
    const double a = add_ang(e.bang, 90.0);
    x += k * cosinus(a);
    y += k * sinus(a);
    return;
  }
  const double a = radial(e, x, y);
  const double s = e.dir == CW ? k : -k;
  x += s * cosinus(a);
  y += s * sinus(a);
}

// The collector of one scrap-cut path: its opening and closing points.
struct PathPoints {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  bool startset = false;
  bool endset = false;

  // Records p as the opening point, or as the closing point; a complete path becomes a contour.
  void usedata(double x, double y) {
    if (!startset) {
      x1 = x;
      y1 = y;
      startset = true;
    } else {
      x2 = x;
      y2 = y;
      endset = true;
    }
    if (startset && endset) {
      textdata data;
      data.chxbeg = data.chxend = x1;
      data.chybeg = data.chyend = y1;
      add_text_ptr(texthead, data);
      textptr t = texthead;
      t->ctype = ptopen;
      t->process = scrapcut;
      add_element2(t->data.chain, line_element(x1, y1, x2, y2, processcolor[1]));
      update_detail_data(t, t->data.chain->data);
      startset = endset = false;
    }
  }
};

// The crossing of the infinite line through s with element e, if there is one worth taking.
bool crossing(const chaindata& s, const chaindata& e, bool startset, double& x, double& y) {
  if (e.dir == NODIR) {
    double cx = 0.0, cy = 0.0;
    // The crossing of the two lines (not only of the segments): s is a guide, e a part edge.
    const double dxs = s.xend - s.xbeg, dys = s.yend - s.ybeg;
    const double dxe = e.xend - e.xbeg, dye = e.yend - e.ybeg;
    const double den = dxs * dye - dys * dxe;
    if (den == 0.0) return false;
    const double u = ((e.xbeg - s.xbeg) * dye - (e.ybeg - s.ybeg) * dxe) / den;
    cx = s.xbeg + u * dxs;
    cy = s.ybeg + u * dys;
    if (!online(cx, cy, e)) return false;
    x = cx;
    y = cy;
    return true;
  }
  double xa = 0.0, ya = 0.0, xb = 0.0, yb = 0.0;
  const int n = intersectArcLine(e.xc, e.yc, e.radius, s.xbeg, s.ybeg, s.xend, s.yend, xa, ya, xb, yb);
  if (n == 1) {
    if (!onarc(xa, ya, e)) return false;
    x = xa;
    y = ya;
    return true;
  }
  if (n != 2) return false;
  const bool ona = onarc(xa, ya, e), onb = onarc(xb, yb, e);
  if (ona && onb) {
    const bool second = equal_point(xa, ya, s.xbeg, s.ybeg) ||
                        (startset && dist(xb, yb, s.xbeg, s.ybeg) < dist(xa, ya, s.xbeg, s.ybeg));
    x = second ? xb : xa;
    y = second ? yb : ya;
    return true;
  }
  if (ona || onb) {
    x = ona ? xa : xb;
    y = ona ? ya : yb;
    return true;
  }
  return false;
}

// Moves the start of the guide element to (x, y).
void movestart(chaindata& s, double x, double y) {
  s.xbeg = x;
  s.ybeg = y;
  getminmaxxy(s);
}

}  // namespace

void dolinedrawend() {
  double kerf = 0.0;
  if (!lines.empty() && !groupkerf(kerf)) {
    window().set_caption(WinLabel::Status, kNoLeadGroup);
    lines.clear();
  }
  textptr tbeg = nullptr, tend = nullptr;
  if (!lines.empty() && closetoleadout(lines.front().xbeg, lines.front().ybeg, tbeg) &&
      closetoleadin(lines.back().xend, lines.back().yend, tend)) {
    makechaincut(tbeg, tend);
  } else if (!lines.empty() && pointoutsideplate(lines.front().xbeg, lines.front().ybeg) &&
             pointoutsideplate(lines.back().xend, lines.back().yend)) {
    makescrapcut();
  }
  lines.clear();
  window().draw();
}

void makechaincut(textptr tbeg, textptr tend) {
  // A link must leave every part cut: from a part outline to another part outline, not closing a
  // loop of links, into a part no other link enters yet.
  const textptr entered = tend != nullptr ? linkinto(tend) : nullptr;
  if (lines.empty() || !cutpart(tbeg) || !cutpart(tend) || tbeg == tend || reaches(tend, tbeg) ||
      (entered != nullptr && entered != tbeg)) {
    window().set_caption(WinLabel::Status, kChainRefused);
    lines.clear();
    return;
  }
  // A part linked onwards before gives its former target back its own pierce.
  if (tbeg->leadoutchainto != nullptr && tbeg->leadoutchainto != tend) tbeg->leadoutchainto->nocuton = false;
  lines.front().xbeg = tbeg->leadoutendx;
  lines.front().ybeg = tbeg->leadoutendy;
  lines.back().xend = tend->leadinstartx;
  lines.back().yend = tend->leadinstarty;
  tbeg->leadoutchain = lines;
  tbeg->parent = tend;
  tbeg->leadoutchainto = tend;
  tbeg->nocutoff = true;
  tend->nocuton = true;
  lines.clear();
}

void makescrapcut() {
  if (!lines.empty()) {
    for (const linetype& l : lines) add_element(chainhead, line_element(l.xbeg, l.ybeg, l.xend, l.yend, processcolor[4]));
    textdata data;
    data.chxbeg = data.chxend = lines.front().xbeg;
    data.chybeg = data.chyend = lines.front().ybeg;
    add_text_ptr(texthead, data);
    textptr t = texthead;
    make_chain(t);
    t->bounceradius = dist(t->minx, t->miny, t->maxx, t->maxy) / 2.0 + kCircleMargin;
    t->cirx = (t->minx + t->maxx) / 2.0;
    t->ciry = (t->miny + t->maxy) / 2.0;
    t->process = scrapcutline;
    t->active = true;
  }
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->process == scrapcutline) doscrapcut(t);
  }
  for (textptr t = texthead; t != nullptr;) {
    textptr victim = t;
    t = t->next;
    if (victim->process == scrapcutline) erase_text_ptr(texthead, victim);
  }
  lines.clear();
}

void doscrapcut(textptr tscrap) {
  double kerf = 0.0;
  if (tscrap == nullptr || tscrap->data.chain == nullptr) return;
  if (!groupkerf(kerf)) {
    window().set_caption(WinLabel::Status, kNoLeadGroup);
    return;
  }
  const double k = kerf / 2.0;
  const chainptr first = tscrap->data.chain;
  chainptr s = first;
  PathPoints path;
  for (;;) {
    bool found = false;
    double bx = maxfloat, by = maxfloat, bestdist = 0.0;
    double px = 0.0, py = 0.0;
    for (textptr t = texthead; t != nullptr; t = t->next) {
      if (!scrapobstacle(t) || !closeto(t, tscrap)) continue;
      chainptr e = t->data.chain;
      if (e == nullptr) continue;
      do {
        double cx = 0.0, cy = 0.0;
        if (crossing(s->data, e->data, path.startset, cx, cy) && !equal_point(cx, cy, s->data.xbeg, s->data.ybeg) &&
            online(cx, cy, s->data)) {
          const double d = dist(cx, cy, s->data.xbeg, s->data.ybeg);
          if (!found || d < bestdist) {
            found = true;
            bestdist = d;
            bx = cx;
            by = cy;
            px = cx;
            py = cy;
            if (t->process != plate) clearofpart(e->data, k, px, py);
          }
        }
        e = e->next;
      } while (e != t->data.chain);
    }
    if (found) {
      path.usedata(px, py);
      movestart(s->data, bx, by);
    } else if (!path.startset) {
      s = s->next;
      if (s == first) break;
    } else {
      path.usedata(s->data.xend, s->data.yend);
      movestart(s->data, s->data.xend, s->data.yend);
      if (s->next != first) {
        s = s->next;
        path.usedata(s->data.xbeg, s->data.ybeg);
      }
    }
  }
}

}  // namespace kestrane
