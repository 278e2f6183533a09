// The preparation pipeline and the cut order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_internal.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"

namespace kestrane {
namespace {

constexpr int randomorder = 8;  // `cutdirection` of random order

// The direction a search of the given process uses: marking in random mode goes by strips.
int direction_for(processtype process) {
  if (cutdirection == randomorder && (process == mark1 || process == mark2)) return rightup;
  return cutdirection;
}

// t is a candidate of the class (process, ctype, prepierce) below part, not looking at `used`.
// Asked for part outlines of the whole job, an open cut path outside every part counts as one:
// it is ordered like a part, but stays open.
bool fits(const texttype& t, processtype process, int ctype, bool prepierce, textptr part) {
  if (!t.active || t.process != process || t.lead->prepierce != prepierce) return false;
  if (part != nullptr && t.parent != part) return false;
  if (t.ctype == ctype) return true;
  return part == nullptr && process == cut && ctype == ptoutside && t.ctype == ptopen && t.parent == nullptr;
}

// Where a contour stands in the strip order of a direction: the strip it lies in (counted from
// the plate edge the strips start at) and its distance from the edge the strip is searched
// from. Strips that lie wholly beyond the plate are never reached.
struct StripPlace {
  bool reached = false;
  double strip = 0.0;
  double distance = 0.0;
};

StripPlace strip_place(const texttype& t, int direction) {
  StripPlace p;
  if (plateminx > platemaxx || plateminy > platemaxy) return p;  // no plate: no strips
  const bool xstrips = direction <= leftdown;
  const double extent = xstrips ? platemaxx - plateminx : platemaxy - plateminy;
  // A strip width of 0 or less would never move on: the plate is then one strip.
  double w = stripval;
  if (!(w > 0.0) || !std::isfinite(w)) w = extent > 0.0 ? extent : 1.0;
  double from = 0.0;  // how far the contour's edge lies from the edge the strips start at
  switch (direction) {
    case rightup:
    case rightdown:
      from = t.minx - plateminx;
      break;
    case leftup:
    case leftdown:
      from = platemaxx - t.maxx;
      break;
    case upright:
    case upleft:
      from = platemaxy - t.maxy;
      break;
    default:
      from = t.miny - plateminy;
      break;
  }
  // Only a contour that sticks off the plate lies before the first strip or beyond the last: a
  // pre-pierce shape at a pierce point on the plate's edge, which is cut with the contour it
  // serves whichever edge that is. It is taken in the nearest strip.
  from = std::clamp(from, 0.0, extent);
  double k = std::floor(from / w);
  if (k > 0.0 && from == k * w) k -= 1.0;  // an edge on a strip's border lies in the earlier strip
  // The strip lies wholly beyond the plate when its near edge has reached the plate's far edge.
  if (!(k * w < extent)) return p;
  p.reached = true;
  p.strip = k;
  switch (direction) {
    case rightup:
    case leftup:
      p.distance = diff(t.miny, plateminy);
      break;
    case rightdown:
    case leftdown:
      p.distance = diff(t.maxy, platemaxy);
      break;
    case upright:
    case downright:
      p.distance = diff(t.minx, plateminx);
      break;
    default:
      p.distance = diff(t.maxx, platemaxx);
      break;
  }
  return p;
}

// The candidates of one class in the order the strip search takes them: by strip, then by
// distance, then in list order. That order never changes while a numbering pass runs, so each
// search only skips what has been used since. In random order every pick is drawn afresh among
// the candidates left.
class Candidates {
 public:
  Candidates(const std::vector<textptr>& pool, processtype process, int ctype, bool prepierce, textptr part)
      : random_(direction_for(process) == randomorder) {
    const int direction = direction_for(process);
    struct Entry {
      textptr t;
      StripPlace place;
    };
    std::vector<Entry> entries;
    for (textptr t : pool) {
      if (!fits(*t, process, ctype, prepierce, part)) continue;
      if (random_) {
        order_.push_back(t);
        continue;
      }
      const StripPlace place = strip_place(*t, direction);
      if (place.reached) entries.push_back({t, place});
    }
    if (random_) return;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.place.strip != b.place.strip) return a.place.strip < b.place.strip;
      return a.place.distance < b.place.distance;
    });
    order_.reserve(entries.size());
    for (const Entry& e : entries) order_.push_back(e.t);
  }

  // The next candidate not yet used, or nil.
  textptr next() {
    if (random_) {
      while (!order_.empty()) {
        const std::size_t i = static_cast<std::size_t>(Random(static_cast<int>(order_.size())));
        textptr t = order_[i];
        if (!t->used) return t;
        order_[i] = order_.back();  // used meanwhile: no longer a candidate
        order_.pop_back();
      }
      return nullptr;
    }
    while (pos_ < order_.size() && order_[pos_]->used) ++pos_;
    return pos_ < order_.size() ? order_[pos_] : nullptr;
  }

 private:
  bool random_;
  std::vector<textptr> order_;
  std::size_t pos_ = 0;
};

// One numbering pass over the job: the contours in list order and each contour's children.
class Numbering {
 public:
  Numbering() {
    for (textptr t = texthead; t != nullptr; t = t->next) {
      all_.push_back(t);
      if (t->parent != nullptr) children_[t->parent].push_back(t);
    }
  }

  const std::vector<textptr>& all() const { return all_; }

  void number(textptr t, int& cnr) {
    t->cutnr = ++cnr;
    t->used = true;
  }

  // Children of part: marking, open paths, holes after what lies in them, parts after theirs.
  // A contour is taken (`used`) before its own children are numbered, so a broken nesting that
  // leads back to it (a chain cut makes its part the parent of the part it starts from) can
  // neither number it twice nor recurse without end.
  void inside(textptr part, int& cnr) {
    const auto found = children_.find(part);
    if (found == children_.end()) return;
    const std::vector<textptr>& kids = found->second;
    const struct {
      processtype process;
      int ctype;
      bool nested;
    } groups[] = {{mark1, ptopen, false}, {mark2, ptopen, false}, {cut, ptopen, false},
                  {cut, ptinside, true},  {cut, ptoutside, true}};
    for (const auto& g : groups) {
      Candidates c(kids, g.process, g.ctype, false, part);
      while (textptr t = c.next()) {
        t->used = true;
        if (t->nocuton) continue;  // cut with the part whose chain cut runs into it
        if (g.nested) inside(t, cnr);
        number(t, cnr);
      }
    }
  }

  // A contour taken at the top of the order: its inner contours, the parts its chain cut runs
  // into with theirs, then itself.
  void take(textptr t, int& cnr) {
    t->used = true;
    if (t->process == scrapcutline) {
      t->cutnr = 0;
      return;
    }
    if (t->nocuton) return;
    inside(t, cnr);
    std::unordered_set<textptr> followed{t};
    for (textptr p = t->leadoutchainto; p != nullptr && followed.insert(p).second; p = p->leadoutchainto) {
      p->cutnr = 0;
      p->used = true;
      inside(p, cnr);
    }
    number(t, cnr);
  }

 private:
  std::vector<textptr> all_;
  std::unordered_map<textptr, std::vector<textptr>> children_;
};

// Before the cut order is counted: each contour's on-plate state, its number cleared, and open
// cut paths without leads.
void reset_for_numbering() {
  for (textptr t = texthead; t != nullptr; t = t->next) {
    // A pre-pierce shape is cut when the contour it serves is: at a pierce point on the plate's
    // edge it sticks off the plate, and leaving it out would pierce that contour unprepared.
    const bool shape = internal::prepierce_shape(*t);
    const textptr box = shape ? t->parent : t;
    const bool onplate = t->process == plate || (box->minx >= plateminx && box->maxx <= platemaxx &&
                                                  box->miny >= plateminy && box->maxy <= platemaxy);
    t->active = onplate && !t->lead->ignore && !(shape && t->parent->lead->ignore);
    t->cutnr = 0;
    t->used = false;
    if (t->ctype == ptopen && t->process == cut) {
      leadtype& ld = t->lead.edit();
      ld.litype = leadnone;
      ld.lotype = leadnone;
      if (chainptr c = t->data.chain; c != nullptr) {
        t->leadinstartx = c->data.xbeg;
        t->leadinstarty = c->data.ybeg;
        t->leadoutendx = c->prev->data.xend;
        t->leadoutendy = c->prev->data.yend;
      }
    }
  }
}

void pump() { window().process_messages(); }

// A coordinate as the status line shows it: one decimal at most, "." whatever the locale.
std::string coordinate(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::round(v * 10.0) / 10.0 + 0.0, std::chars_format::general);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

// The part t belongs to: t itself for a part outline, else the first part outline up its
// parents (a pre-pierce shape's contour, a hole's part); nil when there is none.
const texttype* partof(const texttype& t) {
  const texttype* p = &t;
  for (int depth = 0; p != nullptr && depth < 8; ++depth, p = p->parent) {
    if (p->ctype == ptoutside && !internal::prepierce_shape(*p)) return p;
    if (p->parent == p) break;
  }
  return nullptr;
}

std::string partlabel(const texttype& part) {
  std::string name = "part " + std::to_string(part.idnr);
  if (!part.id.empty()) name += " (" + part.id + ")";
  return name;
}

// The contours the program leaves out for which the status line has no other word: cut and
// marked contours on the plate, not ignored, that got no turn in the cut order and are not cut
// as part of another's chain cut, the holes the kerf took to nothing apart.
bool leftoutoforder(const texttype& t) {
  if (!t.active || t.cutnr != 0 || t.nocuton || t.data.chain == nullptr) return false;
  if (t.process != cut && t.process != mark1 && t.process != mark2) return false;
  if (t.process == cut && t.ctype != ptinside && t.ctype != ptoutside && t.ctype != ptopen) return false;
  return !kerf_collapsed(&t);
}

}  // namespace

namespace internal {

std::string contourname(const texttype& t) {
  const bool shape = prepierce_shape(t);
  const texttype* part = partof(t);
  if (!shape && part == &t) return partlabel(t);
  std::string what = shape ? "the pre-pierce shape" : t.ctype == ptinside ? "a hole" : "a path";
  if (part != nullptr) return what + " of " + partlabel(*part);
  const double x = t.minx <= t.maxx ? (t.minx + t.maxx) / 2.0 : 0.0;
  const double y = t.miny <= t.maxy ? (t.miny + t.maxy) / 2.0 : 0.0;
  return what + " at (" + coordinate(x) + ", " + coordinate(y) + ")";
}

std::string namedlist(const std::string& caption, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  constexpr std::size_t named = 5;
  std::string text = caption + ": ";
  for (std::size_t i = 0; i < names.size() && i < named; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (names.size() > named) text += " and " + std::to_string(names.size() - named) + " more";
  return text;
}

}  // namespace internal

std::string notcuttext() {
  std::vector<std::string> narrow, unordered;
  for (textptr t = texthead; t != nullptr; t = t->next) {
    // The writer leaves out such a contour whatever its process: a marked one is named too.
    if (t->active && t->process != noprocess && kerf_collapsed(t)) {
      // Named by the part they belong to, each part once.
      const texttype* part = partof(*t);
      std::string name = part != nullptr ? partlabel(*part) : internal::contourname(*t);
      if (std::find(narrow.begin(), narrow.end(), name) == narrow.end()) narrow.push_back(std::move(name));
    } else if (leftoutoforder(*t)) {
      unordered.push_back(internal::contourname(*t));
    }
  }
  return joinnotes(internal::namedlist("Hole narrower than the kerf, not cut", narrow),
                   internal::namedlist("Not in the cut order, not cut", unordered));
}

std::string joinnotes(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "; " + b;
}

textptr nexttoprocess(processtype process, int ctype, bool prepierce, textptr part) {
  std::vector<textptr> pool;
  for (textptr t = texthead; t != nullptr; t = t->next) pool.push_back(t);
  return Candidates(pool, process, ctype, prepierce, part).next();
}

void SetCutNrOnInsideProcesses(textptr& part, int& cnr) {
  if (part == nullptr) return;
  Numbering pass;
  pass.inside(part, cnr);
}

void setcutnr() {
  getplateminmax();
  reset_for_numbering();
  Numbering pass;
  int cnr = 0;

  if (window().checked(WinCheck::DomarkingFirst)) {
    for (processtype m : {mark1, mark2}) {
      Candidates c(pass.all(), m, ptopen, false, nullptr);
      while (textptr t = c.next()) pass.number(t, cnr);
    }
  }

  {
    Candidates c(pass.all(), cut, ptoutside, true, nullptr);
    while (textptr t = c.next()) pass.number(t, cnr);
  }

  // Manual numbers first, smallest first (the first in list order among equals).
  std::vector<textptr> manual;
  for (textptr t : pass.all())
    if (t->mancutnr != 0 && t->active && t->process != plate && t->process != noprocess) manual.push_back(t);
  std::stable_sort(manual.begin(), manual.end(), [](textptr a, textptr b) { return a->mancutnr < b->mancutnr; });
  std::size_t m = 0;
  Candidates parts(pass.all(), cut, ptoutside, false, nullptr);
  Candidates scraps(pass.all(), scrapcut, ptopen, false, nullptr);
  for (;;) {
    while (m < manual.size() && manual[m]->used) ++m;
    textptr t = m < manual.size() ? manual[m] : nullptr;
    if (t == nullptr) t = parts.next();
    if (t == nullptr) t = scraps.next();
    if (t == nullptr) break;
    pass.take(t, cnr);
  }
}

void addcutpath() {
  getleadsminmax();
  getplateminmax();
  pump();
  makeborders();
  pump();
  pump();
  match_inside_outside();
  pump();
  set_cw_ccw();
  pump();
  makeprimepaths();
  calcarea();
  getminwidth();
  pump();
  setallleadsdata();
  pump();
  kerfall();
  pump();
  makeborders();
  pump();
  compborders();
  pump();
  snapallleadposition();
  pump();
  setallleadsdata();
  pump();
  checkleadcollision();
  const std::vector<textptr> stuck = fitleads();
  uppdateallprepierces();
  setcutnr();
  // What the program will not do as asked is named, not left out silently: a lead-in that no
  // place frees from its part or a neighbour, a hole the kerf leaves no path in, a contour with
  // no turn in the cut order.
  window().set_caption(WinLabel::Status, joinnotes(unfittedtext(stuck), notcuttext()));
  pump();
}

}  // namespace kestrane
