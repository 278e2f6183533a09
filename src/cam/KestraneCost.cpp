// Time, weight and cost of the job and of one part.
#include "cam/KestraneCost.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

constexpr double fullcircle = 0.1;  // degrees: a shorter sweep counts as a whole circle

double editnumber(WinEdit e) { return strtodouble(window().text(e)); }

// Seconds for `length` at `speed` units per minute; nothing when there is no speed.
double seconds(double length, double speed) { return speed > 0.0 ? 60.0 * length / speed : 0.0; }

// A number with a fixed count of decimals, "." as the decimal point whatever the locale.
std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0.0;
  if (std::abs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;  // no "-0.0"
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

double density() {
  return window().item_index(WinCombo::Material) == aluminiumindex ? aluminiumdensity : steeldensity;
}

// Kilograms of plate of `area` mm2 in the typed thickness.
double weight(double area) { return area * strtodouble(window().text(WinEdit::Thickness)) / 1000.0 * density() / 1000.0; }

// A gas (oxy-fuel) cut: its row's process name holds "oxy" in any letter case.
bool isgas(const texttype& t) {
  std::string name = t.lead->process;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name.find("oxy") != std::string::npos;
}

bool counted(const texttype& t) { return t.data.chain != nullptr && !t.lead->ignore; }

// A box of whole units as "width*height mm"; an empty box (nothing numbered) shows 0*0.
std::string boxtext(double minx, double maxx, double miny, double maxy) {
  const auto whole = [](double lo, double hi) {
    const double d = hi - lo;
    return std::isfinite(d) && d >= 0.0 && d < 1e15 ? fixed(std::round(d), 0) : std::string("0");
  };
  return whole(minx, maxx) + "*" + whole(miny, maxy) + lengthsuffix;
}

struct totals {
  double grossarea = 0.0, netarea = 0.0;
  double cuttime = 0.0, marktime = 0.0, totaltime = 0.0;
  int starts = 0;
};

void show(const totals& s, const std::string& box, int weightdecimals) {
  JobWindow& w = window();
  w.set_caption(WinLabel::MinPlate, box);
  w.set_caption(WinLabel::WeightBrutto, fixed(weight(s.grossarea), weightdecimals) + weightsuffix);
  w.set_caption(WinLabel::WeightNetto, fixed(weight(s.netarea), weightdecimals) + weightsuffix);
  w.set_caption(WinLabel::AreaBrutto, fixed(s.grossarea / 100.0, 0) + areasuffix);
  w.set_caption(WinLabel::AreaNetto, fixed(s.netarea / 100.0, 0) + areasuffix);
  w.set_caption(WinLabel::CutTime, fixed(s.cuttime / 60.0, 1) + " min");
  w.set_caption(WinLabel::MarkTime, fixed(s.marktime / 60.0, 1) + " min");
  w.set_caption(WinLabel::TotalTime, fixed(s.totaltime / 60.0, 1) + " min");
  w.set_caption(WinLabel::NrOfCut, std::to_string(s.starts));
}

}  // namespace

double pathlength(const texttype& t) {
  const chainptr head = t.data.chain;
  if (head == nullptr) return 0.0;
  double length = 0.0;
  chainptr c = head;
  do {
    const chaindata& d = c->data;
    if (d.dir == NODIR) {
      length += dist(d.xbeg, d.ybeg, d.xend, d.yend);
    } else {
      double sweep = d.dir == CW ? sub_ang(d.bang, d.eang) : sub_ang(d.eang, d.bang);
      if (sweep < fullcircle) sweep = 360.0;
      length += 2.0 * std::numbers::pi * d.radius * sweep / 360.0;
    }
    c = c->next;
  } while (c != head);
  return length;
}

double leadlength(const leadtype& l) {
  const auto arclength = [](double radius, double angle) { return 2.0 * std::numbers::pi * radius * angle / 360.0; };
  double length = 0.0;
  if (l.litype == leadline || l.litype == leadarcline) length += l.lilinelen;
  if (l.litype == leadarc || l.litype == leadarcline) length += arclength(l.liarcradius, l.liarcang);
  if (l.lotype == leadline || l.lotype == leadarcline) length += l.lolinelen;
  if (l.lotype == leadarc || l.lotype == leadarcline) length += arclength(l.loarcradius, l.loarcang);
  return length;
}

double cuttingspeed(const texttype& t) {
  // The CNC writer cuts a hole at its part's speed, scaled by the hole's own percentage.
  const double full = t.ctype == ptinside && t.parent != nullptr ? t.parent->lead->defaultspeed : t.lead->defaultspeed;
  const double speed = full * t.lead->speedpct / 100.0;
  return speed == 0.0 ? full : speed;
}

void calccost() {
  totals s;
  double minx = maxfloat, miny = maxfloat, maxx = -maxfloat, maxy = -maxfloat;

  // Lengths, areas and the times of the paths themselves.
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (!t->used) continue;
    t->cuttime = 0.0;
    t->marktime = 0.0;
    if (t->process != plate) {
      minx = std::min(minx, t->minx);
      maxx = std::max(maxx, t->maxx);
      miny = std::min(miny, t->miny);
      maxy = std::max(maxy, t->maxy);
    }
    if (t->process == cut && !t->lead->ignore) {
      if (t->ctype == ptoutside) {
        s.grossarea += std::abs(t->area);
        s.netarea += std::abs(t->area);
      } else if (t->ctype == ptinside) {
        s.netarea -= std::abs(t->area);
      }
    }
    if (t->process == cut && counted(*t)) {
      ++s.starts;
      const double length = leadlength(t->lead) + pathlength(*t);
      if (!t->lead->prepierce) {
        t->cuttime = seconds(length, cuttingspeed(*t));
        s.cuttime += t->cuttime;
      }
    } else if ((t->process == mark1 || t->process == mark2) && counted(*t)) {
      t->marktime = seconds(pathlength(*t), marktravelspeed);
      s.marktime += t->marktime;
    }
  }

  // In cut order: traverses, start-up of each process and the up/down of every start.
  const double plasmainit = editnumber(WinEdit::PlasmaInitTime), gasinit = editnumber(WinEdit::GasInitTime);
  const double mark1init = editnumber(WinEdit::Mark1InitTime), mark2init = editnumber(WinEdit::Mark2InitTime);
  const double plasmaud = editnumber(WinEdit::PlasmaUD), gasud = editnumber(WinEdit::GasUD);
  const double mark1ud = editnumber(WinEdit::Mark1UD), mark2ud = editnumber(WinEdit::Mark2UD);
  double traverse = 0.0, x = 0.0, y = 0.0;
  bool started = false;
  processtype last = noprocess;
  // The contours by cut number, the first in the list for each number: the walk ends at the first
  // number no contour has, so none beyond the count of contours is ever reached.
  std::size_t contours = 0;
  for (textptr t = texthead; t != nullptr; t = t->next) ++contours;
  std::vector<textptr> bynumber(contours + 1, nullptr);
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->cutnr >= 1 && static_cast<std::size_t>(t->cutnr) < bynumber.size() && bynumber[t->cutnr] == nullptr)
      bynumber[t->cutnr] = t;
  }
  for (std::size_t n = 1; n < bynumber.size(); ++n) {
    const textptr t = bynumber[n];
    if (t == nullptr) break;
    if (t->process == plate || !counted(*t)) continue;
    traverse += dist(x, y, t->leadinstartx, t->leadinstarty);
    x = t->leadoutendx;
    y = t->leadoutendy;
    if (t->process != cut && t->process != mark1 && t->process != mark2) continue;
    const bool change = !started || t->process != last;
    started = true;
    last = t->process;
    if (t->process == cut) {
      if (change) s.cuttime += isgas(*t) ? gasinit : plasmainit;
      const double ud = isgas(*t) ? gasud : plasmaud;
      s.cuttime += ud;
      t->cuttime += ud;
    } else {
      if (change) s.marktime += t->process == mark1 ? mark1init : mark2init;
      const double ud = t->process == mark1 ? mark1ud : mark2ud;
      s.marktime += ud;
      t->marktime += ud;
    }
  }
  s.totaltime = s.cuttime + s.marktime + seconds(traverse, editnumber(WinEdit::Maxspeed));
  show(s, boxtext(minx, maxx, miny, maxy), 1);
}

void calccostpart(textptr part) {
  if (part == nullptr) return;
  const textptr p = part->ctype == ptoutside || part->parent == nullptr ? part : part->parent;
  totals s;
  s.cuttime = p->cuttime;
  s.starts = 1;
  s.grossarea = std::abs(p->area);
  s.netarea = s.grossarea;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    if (t->parent != p) continue;
    if (t->process == mark1 || t->process == mark2) {
      s.marktime += t->marktime;
    } else if (t->process == cut && !t->lead->ignore) {
      s.netarea -= std::abs(t->area);
      ++s.starts;
      s.cuttime += t->cuttime;
    }
  }
  s.totaltime = s.cuttime + s.marktime;
  show(s, boxtext(p->minx, p->maxx, p->miny, p->maxy), 2);
}

}  // namespace kestrane
