// The lead table file, its material and process lists and the lead row of a contour.
#include "cam/KestraneMain_Leads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "model/KestraneWindow.h"
#include "model/KestraneTool.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"

namespace kestrane {

namespace {

constexpr std::size_t shortstring = 255;  // longest short string (the thickness as typed)
constexpr double nodistance = 9999999.0;  // start of the nearest-thickness search
constexpr std::string_view norowprefix = "No lead data for ";  // status text of a choice without rows

std::string norowtext(const std::string& material, const std::string& process, const std::string& thickness) {
  return std::string(norowprefix) + material + ", " + process + " near thickness " + thickness;
}

// The record each table entry was read from, so a save keeps its padding and spare bytes. A
// record counts only for the row it was read into.
struct fileentry {
  const leadtype* row = nullptr;
  leadrecord bytes{};
};
platform::Array<fileentry, 1, maxleads>& filerecords() {
  static platform::Array<fileentry, 1, maxleads> records;
  return records;
}
// How many rows of `filerecords` a load may have written; the rows after them are as the
// program started, so clearing the table need not touch them (1.3 MB for the whole table).
int& filledrecords() {
  static int rows = 0;
  return rows;
}

std::string getname(const std::array<std::uint8_t, 101>& s) {
  const std::size_t len = std::min<std::size_t>(s[0], leadstringlen);
  return std::string(reinterpret_cast<const char*>(s.data() + 1), len);
}

void putname(std::array<std::uint8_t, 101>& s, const std::string& name) {
  if (getname(s) == name) return;
  const std::size_t len = std::min(name.size(), leadstringlen);
  s.fill(0);
  s[0] = static_cast<std::uint8_t>(len);
  std::memcpy(s.data() + 1, name.data(), len);
}

leadtypes getkind(std::uint8_t b) { return b <= leadnone ? static_cast<leadtypes>(b) : leadnone; }

void putkind(std::uint8_t& b, leadtypes k) {
  if (getkind(b) != k) b = static_cast<std::uint8_t>(k);
}

void putflag(std::uint8_t& b, bool on) {
  if ((b != 0) != on) b = on ? 1 : 0;
}

// The selected item of a combo box, or false when none is selected.
bool selecteditem(WinCombo c, std::string& text) {
  const int i = window().item_index(c);
  const platform::TStrings& items = window().items(c);
  if (i < 0 || i >= items.Count()) return false;
  text = items.Get(i);
  return true;
}

// Fills a list with the distinct texts (exact comparison) in order of first appearance and
// selects the first.
template <class Pick>
void filllist(WinCombo c, Pick pick) {
  platform::TStrings& items = window().items(c);
  // The box takes the new list once, not once for every entry added.
  items.BeginUpdate();
  items.Clear();
  for (int i = 1; i <= maxleads && leads[i] != nullptr; ++i) {
    std::string text;
    if (!pick(*leads[i], text)) continue;
    const auto& all = items.Items();
    if (std::find(all.begin(), all.end(), text) == all.end()) items.Add(text);
  }
  items.EndUpdate();
  if (items.Count() > 0) window().set_item_index(c, 0);
}

// The radius of a ring that is one circle: every element an arc about one centre with one
// radius. 0 for any other ring.
double roundradius(chainptr ring) {
  if (ring == nullptr || ring->data.dir == NODIR) return 0.0;
  const chaindata& first = ring->data;
  for (chainptr c = ring->next; c != ring; c = c->next) {
    const chaindata& d = c->data;
    if (d.dir == NODIR || !equal(d.radius, first.radius) || !equal_point(d.xc, d.yc, first.xc, first.yc)) return 0.0;
  }
  return first.radius;
}

// The size of a contour by which its hole class is chosen: the diameter of a round hole, else its
// smallest width. The whole ring decides, never the element that happens to be first: a corner
// arc at the head of a rectangular hole would class the hole by that corner, and the class would
// change when the lead-in point moves the head to another element.
double contoursize(const texttype& t) {
  const double r = roundradius(t.data.chain);
  return r != 0.0 ? 2.0 * r : t.minwidth;
}

// The lead-in point lies on the contour's working ring: the lead has been placed on it.
bool leadplaced(const texttype& t) {
  if (t.data.chain == nullptr) return false;
  chainptr e = nullptr;
  double x = 0.0, y = 0.0;
  closest_point_on_path(t.data.xli, t.data.yli, t.data.chain, e, x, y);
  return e != nullptr && equal_point(x, y, t.data.xli, t.data.yli);
}

// The hole's radius limit applied to an arc radius of a lead: no more than R - 2, and when the
// hole is too small for that, the first of R - 1, R - 0.5 and R that is not negative.
void limitarcradius(double& radius, double R) {
  if (radius > R - 2.0 * imperial) radius = R - 2.0 * imperial;
  if (radius < 0.0) radius = R - 1.0 * imperial;
  if (radius < 0.0) radius = R - 0.5 * imperial;
  if (radius < 0.0) radius = R;
}

}  // namespace

leadtype decodelead(const leadrecord& r) {
  leadtype l;
  l.id = r.id;
  l.path = r.path;
  l.material = getname(r.material);
  l.process = getname(r.process);
  l.thickness = r.thickness;
  l.rad = r.rad;
  l.defaultspeed = r.defaultspeed;
  l.kerf = r.kerf;
  l.litype = getkind(r.litype);
  l.lotype = getkind(r.lotype);
  l.lilinelen = r.lilinelen;
  l.lilineang = r.lilineang;
  l.liarcang = r.liarcang;
  l.liarcradius = r.liarcradius;
  l.lolinelen = r.lolinelen;
  l.lolineang = r.lolineang;
  l.loarcang = r.loarcang;
  l.loarcradius = r.loarcradius;
  l.speedpct = r.speedpct;
  l.thclock = r.thclock != 0;
  l.noretract = r.noretract != 0;
  l.snapept = r.snapept != 0;
  l.snapmid = r.snapmid != 0;
  l.snapcenter = r.snapcenter != 0;
  l.speed85radius = r.speed85radius;
  l.speed65radius = r.speed65radius;
  l.speed50radius = r.speed50radius;
  l.piercetime = r.piercetime;
  l.overcut = r.overcut;
  l.td2 = r.td2;
  l.td3 = r.td3;
  l.td4 = r.td4;
  l.td5 = r.td5;
  l.ti1 = r.ti1;
  l.ti2 = r.ti2;
  l.ti3 = r.ti3;
  l.ti4 = r.ti4;
  l.ti5 = r.ti5;
  l.ignore = r.ignore != 0;
  l.prepierce = r.prepierce != 0;
  l.centrummark = r.centrummark != 0;
  l.addprepierce = r.addprepierce != 0;
  l.tb5 = r.tb5 != 0;
  return l;
}

leadrecord encodelead(const leadtype& l, const leadrecord& base) {
  leadrecord r = base;
  r.id = l.id;
  r.path = l.path;
  putname(r.material, l.material);
  putname(r.process, l.process);
  r.thickness = l.thickness;
  r.rad = l.rad;
  r.defaultspeed = l.defaultspeed;
  r.kerf = l.kerf;
  putkind(r.litype, l.litype);
  putkind(r.lotype, l.lotype);
  r.lilinelen = l.lilinelen;
  r.lilineang = l.lilineang;
  r.liarcang = l.liarcang;
  r.liarcradius = l.liarcradius;
  r.lolinelen = l.lolinelen;
  r.lolineang = l.lolineang;
  r.loarcang = l.loarcang;
  r.loarcradius = l.loarcradius;
  r.speedpct = l.speedpct;
  putflag(r.thclock, l.thclock);
  putflag(r.noretract, l.noretract);
  putflag(r.snapept, l.snapept);
  putflag(r.snapmid, l.snapmid);
  putflag(r.snapcenter, l.snapcenter);
  r.speed85radius = l.speed85radius;
  r.speed65radius = l.speed65radius;
  r.speed50radius = l.speed50radius;
  r.piercetime = l.piercetime;
  r.overcut = l.overcut;
  r.td2 = l.td2;
  r.td3 = l.td3;
  r.td4 = l.td4;
  r.td5 = l.td5;
  r.ti1 = l.ti1;
  r.ti2 = l.ti2;
  r.ti3 = l.ti3;
  r.ti4 = l.ti4;
  r.ti5 = l.ti5;
  putflag(r.ignore, l.ignore);
  putflag(r.prepierce, l.prepierce);
  putflag(r.centrummark, l.centrummark);
  putflag(r.addprepierce, l.addprepierce);
  putflag(r.tb5, l.tb5);
  return r;
}

void clearleaddata() {
  for (int i = 1; i <= maxleads; ++i) leads[i] = nullptr;
  for (int i = 1; i <= filledrecords(); ++i) filerecords()[i] = fileentry{};
  filledrecords() = 0;
}

int loadleaddata() {
  clearleaddata();
  // The user's own copy first: an installed program keeps the user's edits apart (saveleaddata).
  const std::string path = platform::UserFileToRead(defaultpath + leadfilename);
  if (!platform::FileExists(path)) {
    platform::Application->Terminate();
    return 0;
  }
  const std::string bytes = platform::ReadAllBytes(path);
  const std::size_t count = bytes.size() / leadrecordsize;
  if (count > static_cast<std::size_t>(maxleads))
    throw ELeadTableError("The lead table " + path + " holds more than " + std::to_string(maxleads) + " rows");
  filledrecords() = static_cast<int>(count);
  for (std::size_t k = 0; k < count; ++k) {
    const int i = static_cast<int>(k) + 1;
    fileentry& entry = filerecords()[i];
    std::memcpy(&entry.bytes, bytes.data() + k * leadrecordsize, leadrecordsize);
    leads[i] = new leadtype(decodelead(entry.bytes));
    entry.row = leads[i].get();
  }
  return static_cast<int>(count);
}

bool saveleaddata() {
  std::string bytes;
  for (int i = 1; i <= maxleads && leads[i] != nullptr; ++i) {
    const fileentry& entry = filerecords()[i];
    const leadrecord r = entry.row == leads[i].get() ? encodelead(*leads[i], entry.bytes) : encodelead(*leads[i]);
    bytes.append(reinterpret_cast<const char*>(&r), leadrecordsize);
  }
  if (bytes.empty()) return false;
  platform::WriteUserFile(defaultpath + leadfilename, bytes);
  return true;
}

void getallmaterialtypes() {
  filllist(WinCombo::Material, [](const leadtype& l, std::string& text) {
    text = l.material;
    return true;
  });
}

void getallprocesstypes(const std::string& material) {
  filllist(WinCombo::Process, [&material](const leadtype& l, std::string& text) {
    text = l.process;
    return l.material == material;
  });
}

void getleadsminmax() {
  std::string material, process;
  const bool chosen = selecteditem(WinCombo::Material, material) && selecteditem(WinCombo::Process, process);
  const auto ofchoice = [&](const leadtype& l) { return chosen && l.material == material && l.process == process; };

  int pmin = 0, pmax = 0;
  for (int i = 1; i <= maxleads && leads[i] != nullptr; ++i) {
    if (!ofchoice(*leads[i])) continue;
    if (pmin == 0) pmin = i;
    pmax = i;
  }

  const std::string typed = window().text(WinEdit::Thickness).substr(0, shortstring);
  const double t = strtodouble(typed);
  bool valid = pmin != 0 && leads[pmin]->thickness - 0.5 * imperial <= t &&
               t <= leads[pmax]->thickness + 0.5 * imperial;

  if (valid) {
    // The first row of the nearest thickness is the group's outline row. Rows of another
    // material or process between pmin and pmax belong to no group of this choice.
    int nearest = 0;
    double best = nodistance;
    for (int i = pmin; i <= pmax; ++i) {
      if (!ofchoice(*leads[i])) continue;
      const double d = std::fabs(leads[i]->thickness - t);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    if (nearest == 0) {
      // Within the range but no row within the search distance: no group at all, rather than
      // row 0 or the group of an earlier choice.
      valid = false;
      minlead = maxlead = 0;
      window().set_caption(WinLabel::Status, norowtext(material, process, typed));
    } else {
      minlead = nearest;
      // The group ends where thickness, process or material changes.
      const leadtype& first = *leads[minlead];
      maxlead = minlead;
      while (maxlead < maxleads && leads[maxlead + 1] != nullptr &&
             leads[maxlead + 1]->thickness == first.thickness && leads[maxlead + 1]->process == first.process &&
             leads[maxlead + 1]->material == first.material)
        ++maxlead;
      if (window().caption(WinLabel::Status).starts_with(norowprefix)) window().set_caption(WinLabel::Status, "");
    }
  }
  thickness_process_valid = valid;
  window().set_look(WinCombo::Process, valid ? platform::clBlack : platform::clRed,
                    valid ? platform::TFontStyles::None : platform::fsBold);
  currentlead = minlead;
}

void setleadsdata(textptr t) {
  if (t == nullptr || minlead == 0 || maxlead < minlead || leads[maxlead] == nullptr) return;
  const double D = contoursize(*t);
  int k = minlead;
  if (t->ctype == ptopen) {
    k = maxlead;
  } else if (t->ctype == ptoutside || t->ctype == ptclosed) {
    k = minlead;
  } else if (t->ctype == ptinside) {
    if (D == 0.0) {
      k = maxlead;
    } else {
      int found = 0;
      for (int j = minlead + 1; j <= maxlead; ++j)
        if (leads[j] != nullptr && (leads[j]->rad <= D || equal(leads[j]->rad, D))) found = j;
      k = found == 0 ? minlead + 1 : (found == maxlead ? maxlead : found + 1);
      // A group without hole classes gives its holes the outline row.
      k = std::min(k, maxlead);
    }
  } else {
    k = 0;  // a kind not yet decided takes no row
  }
  const double overcut = t->lead->overcut;
  if (k != 0 && leads[k] != nullptr) t->lead = *leads[k];

  if (t->ctype == ptopen) {
    leadtype& ld = t->lead.edit();
    ld.kerf = 0.0;
    if (t->parent == nullptr) {
      ld.path = 4;
      ld.defaultspeed = leads[minlead]->defaultspeed;
    } else {
      ld.path = 3;
      ld.speedpct = 100.0;
    }
  }
  verifyleadin(t);

  // The lead-out point lies one overcut past the lead-in point: when a new row brings another
  // overcut, it follows. Left where it was, the writer would stop at the old point (a hole cut
  // over the old overcut only) or go round again to reach it.
  if (t->lead->overcut != overcut && (t->ctype == ptinside || t->ctype == ptoutside) && leadplaced(*t))
    get_leadout_position(t);
}

void setallleadsdata() {
  for (textptr t = texthead; t != nullptr; t = t->next)
    if (t->process != plate && t->data.chain != nullptr) setleadsdata(t);
}

void verifyleadin(textptr t) {
  if (t == nullptr || minlead == 0 || t->ctype != ptinside) return;
  const chainptr first = t->data.chain;
  // Half the size the hole is classed by: its radius when round, else half its smallest width.
  // The radius of whichever element is first (a corner arc) would shrink every lead to nothing.
  const double R = contoursize(*t) / 2.0;
  if (R == 0.0) return;

  leadtype& l = t->lead.edit();
  limitarcradius(l.liarcradius, R);
  limitarcradius(l.loarcradius, R);
  if (l.lilinelen > R) l.lilinelen = R;
  if (l.lolinelen > R) l.lolinelen = R;
  if (l.lolinelen < 0.0) l.lolinelen = 0.0;

  // A round hole entered from its centre: the lead-in arc starts there.
  if (first != nullptr && first->data.dir != NODIR && l.litype == leadarc && l.snapcenter) {
    const double r = first->data.radius;
    const double d = dist(t->data.centroidx, t->data.centroidy, t->data.xli, t->data.yli);
    l.liarcradius = d < r ? d / 2.0 : r / 2.0;
    l.liarcang = 180.0;
  }
}

}  // namespace kestrane
