// DXF export: the entity writers and the backup, border and remnant files.
#include "model/KestraneOut.h"

#include <charconv>
#include <string>

#include "model/KestraneOut_internal.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace kestrane {

namespace {

// The file being written; one at a time.
std::string out;

// Group codes and values each take one call, so calls must come in pairs; a lone one would shift
// every pair after it.
void put(const std::string& line) {
  out += line;
  out += "\r\n";
}

// Leaves the entity open: the caller appends its geometry codes before the next head or the
// trailer.
void entity_head(const char* name, int c, const std::string& l) {
  put(" 0");
  put(name);
  put("  8");
  put(l);
  put(" 62");
  put(std::to_string(c));
}

// The head of a circle or an arc: centre and radius.
void round_entity(const char* name, double xc, double yc, double radius, int c, const std::string& l) {
  entity_head(name, c, l);
  put(" 10");
  put(valtostr(xc));
  put(" 20");
  put(valtostr(yc));
  put(" 40");
  put(valtostr(radius));
}

}  // namespace

namespace internal {

void dxf_begin() {
  // Drops whatever an export that failed before dxf_finish left behind.
  out.clear();
  for (const std::string& line : window().lines(WinMemo::DXFout).Items()) put(line);
}

void dxf_element(const chaindata& d, int c, const std::string& l) {
  if (d.dir == NODIR) {
    process_line(d.xbeg, d.ybeg, d.xend, d.yend, c, l);
    return;
  }
  // The sweep counter-clockwise from the first radial direction to the second.
  const double b = get_angle(d.xbeg - d.xc, d.ybeg - d.yc);
  const double e = get_angle(d.xend - d.xc, d.yend - d.yc);
  // DXF arcs run counter-clockwise, so a clockwise one is written with its ends exchanged: CW from
  // 90 to 0 goes out as 0 to 90.
  const double from = d.dir == CCW ? b : e;
  const double to = d.dir == CCW ? e : b;
  // sub_ang wraps past zero, so 350 to 10 gives a sweep of 20, not -340. Ends in the same
  // direction give 0 and become a CIRCLE.
  if (sub_ang(to, from) < kFullCircleSweep) {
    process_circle(d.xc, d.yc, d.radius, c, l);
  } else {
    process_arc(d.xc, d.yc, d.radius, from, to, c, l);
  }
}

std::string dxf_finish() {
  put(" 0");
  put("ENDSEC");
  put(" 0");
  put("EOF");
  std::string data;
  // Takes the text without copying it and leaves the shared buffer empty.
  data.swap(out);
  return data;
}

void dxf_end(const std::string& fn) { platform::WriteAllBytes(fn, dxf_finish()); }

}  // namespace internal

std::string valtostr(double v) {
  // The longest finite double needs 317 characters here (sign, 309 digits, point, six decimals),
  // so to_chars cannot run out of room and its error code is not read.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

int colortodxfcolor(int color) {
  int index = 0;
  for (int i = 0; i <= 255; ++i) {
    const trgb& t = RGBValues[i];
    // The scan goes on after a match: a colour held by rows 3 and 9 gives 9. A result of 0 may
    // mean row 0 or no match.
    if (static_cast<int>(platform::RGB(t.red, t.green, t.blue)) == color) index = i;
  }
  return index;
}

void process_line(double xbeg, double ybeg, double xend, double yend, int c, const std::string& l) {
  entity_head("LINE", c, l);
  put(" 10");
  put(valtostr(xbeg));
  put(" 20");
  put(valtostr(ybeg));
  put(" 11");
  put(valtostr(xend));
  put(" 21");
  put(valtostr(yend));
  put(" 31");
  put("0.0");
}

void process_circle(double xc, double yc, double radius, int c, const std::string& l) {
  round_entity("CIRCLE", xc, yc, radius, c, l);
}

void process_arc(double xc, double yc, double radius, double startangle, double endangle, int c,
                 const std::string& l) {
  round_entity("ARC", xc, yc, radius, c, l);
  // Group codes 50 and 51 take degrees counter-clockwise from +X, as get_angle gives them, so no
  // conversion is needed.
  put(" 50");
  put(valtostr(startangle));
  put(" 51");
  put(valtostr(endangle));
}

void savedxf(const std::string& fn) {
  internal::dxf_begin();
  for (textptr t = texthead; t != nullptr; t = t->next) {
    const chainptr ring = t->data.orgchain != nullptr ? t->data.orgchain : t->data.chain;
    if (ring == nullptr) continue;
    // The colour is the working ring's first element's, or the drawn ring's when there is no other.
    const chainptr first = t->data.chain != nullptr ? t->data.chain : ring;
    const int c = colortodxfcolor(first->data.color);
    // add_element recognises the layer name "sheet" and sets a process colour by it when a drawing
    // is read.
    const std::string layer = t->process == plate ? "sheet" : "0";
    chainptr e = ring;
    do {
      internal::dxf_element(e->data, c, layer);
      e = e->next;
    } while (e != ring);
  }
  internal::dxf_end(fn);
  // Must follow dxf_end, as both files are built in the same buffer; if the first write raises,
  // the border file is not touched.
  writeborder();
}

void writeborder() {
  internal::dxf_begin();
  for (textptr t = texthead; t != nullptr; t = t->next) {
    const TPolygon2D& b = t->border;
    // Written as i + 1 < size because size() - 1 would wrap on an empty border. Five points give
    // four lines; the outline closes only if the last point repeats the first.
    for (std::size_t i = 0; i + 1 < b.size(); ++i) process_line(b[i].x, b[i].y, b[i + 1].x, b[i + 1].y, 1, "0");
  }
  // An installed program's folder is not the user's to write: the user's data folder takes it.
  platform::WriteUserFile(defaultpath + "border.dxf", internal::dxf_finish());
}

void WriteAndEraseRemanent(const std::string& name) {
  internal::dxf_begin();
  const int c = colortodxfcolor(processcolor[5]);
  const std::string layer = processlayer[5];
  if (remanent != nullptr) {
    chainptr e = remanent;
    do {
      // Only the end points are used, so every element becomes a straight line whatever its dir.
      process_line(e->data.xbeg, e->data.ybeg, e->data.xend, e->data.yend, c, layer);
      e = e->next;
    } while (e != remanent);
  }
  internal::dxf_end(name);
  // Reached only once the file is written: when dxf_end raises, the ring is still there.
  dispose_chain(remanent);
}

}  // namespace kestrane
