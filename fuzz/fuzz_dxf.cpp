// The DXF reader on arbitrary bytes: every element it adds is sound (finite, an arc's ends on its
// circle, tangent directions, no arc below the drawing precision), the count of elements added
// agrees with `entiticnt`, and a second reading of the same bytes gives the same elements. With
// "Remove duplicates" checked, the pass at the end of the reading leaves the ring, every node and
// the counters as filtering each element on its way in does, into an empty ring and on top of a
// first reading. With the box unchecked, the count of elements drawn twice is what the box,
// checked, drops. What the reading passed over is told in plain text.
#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "model/KestraneTool_Duplicates.h"
#include "model/KestraneTool_Index.h"
#include "model/KestraneTool_internal.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"

using namespace kestrane;

namespace {

void reset_model() {
  dispose_chain(chainhead);
  chaincnt = 0;
  entiticnt = 0;
  precision = 0.1;
  imperial = 1.0;
  const int colors[13] = {0,         16711680,  16776960,  11190271,  65280,   189,    mpbgcolor,
                          mpbgcolor, mpbgcolor, mpbgcolor, 16513,     3434496, 4548712};
  for (int i = 1; i <= 13; ++i) {
    processcolor[i] = colors[i - 1];
    processlayer[i] = "STANDARD";
  }
  for (auto& name : layername) name.clear();
  layername[0] = "Merge";
  FitPrecision = 0.1;
  MaxLineLen = 1.0;
  MinArcDist = 1.0;
  MinBulge = 0.5;
  pl.clear();
}

std::vector<chaindata> elements() {
  std::vector<chaindata> out;
  if (chainhead == nullptr) return out;
  chainptr c = chainhead;
  do {
    out.push_back(c->data);
    c = c->next;
  } while (c != chainhead);
  return out;
}

void check_sound(const chaindata& d) {
  for (double v : {d.xbeg, d.ybeg, d.xend, d.yend, d.xc, d.yc, d.radius, d.bang, d.eang})
    FUZZ_CHECK(std::isfinite(v));
  FUZZ_CHECK(d.bang >= 0.0 && d.bang < 360.0);
  FUZZ_CHECK(d.eang >= 0.0 && d.eang < 360.0);
  if (d.dir == NODIR) {
    FUZZ_CHECK(d.radius == 0.0);
    return;
  }
  FUZZ_CHECK(d.dir == CW || d.dir == CCW);
  FUZZ_CHECK(d.radius >= precision, std::to_string(d.radius));
  // Coordinates far from the origin carry fewer digits after the point.
  const double far = std::fmax(std::fmax(std::fabs(d.xc), std::fabs(d.yc)), std::fmax(std::fabs(d.xbeg), std::fabs(d.ybeg)));
  const double tol = 1e-6 * (1.0 + d.radius) + 1e-9 * far;
  FUZZ_CHECK(std::fabs(dist(d.xbeg, d.ybeg, d.xc, d.yc) - d.radius) <= tol);
  FUZZ_CHECK(std::fabs(dist(d.xend, d.yend, d.xc, d.yc) - d.radius) <= tol);
}

bool same(const chaindata& a, const chaindata& b) {
  return a.xbeg == b.xbeg && a.ybeg == b.ybeg && a.xend == b.xend && a.yend == b.yend && a.xc == b.xc &&
         a.yc == b.yc && a.radius == b.radius && a.bang == b.bang && a.eang == b.eang && a.dir == b.dir &&
         a.color == b.color && a.layernr == b.layernr;
}

// What was passed over is told in one line of plain text: at most the named kinds and the other
// entities, each named once and counted, and a binary drawing gives nothing.
void check_skipped(const DxfSkipped& s, std::size_t elements) {
  FUZZ_CHECK(s.unread.size() <= DxfSkipped::kMaxKinds + 1);
  for (std::size_t i = 0; i < s.unread.size(); ++i) {
    FUZZ_CHECK(s.unread[i].second > 0);
    for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(s.unread[i].first != s.unread[j].first);
  }
  for (const char ch : skipped_summary(s)) FUZZ_CHECK(static_cast<unsigned char>(ch) >= ' ' && ch != 127);
  if (s.binary) FUZZ_CHECK(elements == 0);
}

std::vector<chaindata> read(const std::string& path, bool collect_runs, int* drawn_twice = nullptr) {
  reset_model();
  DxfSkipped skipped;
  FUZZ_CHECK(read_drawing(path, collect_runs, &skipped));
  std::vector<chaindata> v = elements();
  check_skipped(skipped, v.size());
  FUZZ_CHECK(static_cast<int>(v.size()) == entiticnt);
  FUZZ_CHECK(pl.empty());
  for (const chaindata& d : v) check_sound(d);
  FUZZ_CHECK(skipped.drawn_twice >= 0 && skipped.drawn_twice <= entiticnt);
  if (drawn_twice != nullptr) *drawn_twice = skipped.drawn_twice;
  return v;
}

// The elements a reading keeps with "Remove duplicates" checked.
int kept_without_duplicates(const std::string& path) {
  reset_model();
  window().set_checked(WinCheck::RemoveDuplicates, true);
  DxfSkipped skipped;
  read_drawing(path, false, &skipped);
  window().set_checked(WinCheck::RemoveDuplicates, false);
  FUZZ_CHECK(skipped.drawn_twice == 0);
  return entiticnt;
}

// Every field of every node in ring order, and the counters.
std::vector<double> dump() {
  std::vector<double> out = {static_cast<double>(chaincnt), static_cast<double>(entiticnt)};
  if (chainhead == nullptr) return out;
  chainptr c = chainhead;
  do {
    const chaindata& d = c->data;
    out.insert(out.end(), {static_cast<double>(d.chaincnt), d.xbeg, d.ybeg, d.xend, d.yend, d.xmin, d.xmax, d.ymin,
                           d.ymax, d.xc, d.yc, d.bang, d.eang, d.radius, static_cast<double>(d.dir),
                           static_cast<double>(d.color), static_cast<double>(d.layernr)});
    c = c->next;
  } while (c != chainhead);
  return out;
}

// The ring left by reading path twice with "Remove duplicates" checked, in one pass at the end of
// each reading or element by element: the first reading goes into an empty ring, the second on
// top of it.
std::vector<double> read_without_duplicates(const std::string& path, bool batch) {
  reset_model();
  window().set_checked(WinCheck::RemoveDuplicates, true);
  internal::batch_duplicates = batch;
  read_drawing(path, false);
  read_drawing(path, false);
  internal::batch_duplicates = true;
  window().set_checked(WinCheck::RemoveDuplicates, false);
  FUZZ_CHECK(internal::index_consistent());
  return dump();
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzing::scratch() + "drawing.dxf";
  fuzzing::write_file(path, data, size);
  int drawn_twice = 0;
  const std::vector<chaindata> first = read(path, false, &drawn_twice);
  FUZZ_CHECK(static_cast<int>(first.size()) - drawn_twice == kept_without_duplicates(path));
  read(path, true);  // with point runs reduced to arcs and lines
  const std::vector<chaindata> again = read(path, false);
  FUZZ_CHECK(first.size() == again.size());
  for (std::size_t i = 0; i < first.size(); ++i) FUZZ_CHECK(same(first[i], again[i]));
  FUZZ_CHECK(same_bits(read_without_duplicates(path, true), read_without_duplicates(path, false)));
  reset_model();
  return 0;
}
