// DXF import: the reader of a drawing's entities and the point-run reduction with arc fitting.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrane {

// One point of a point run or one polyline vertex. b is the bulge of the segment that starts here
// (0 for a straight segment; tan of a quarter of the arc's sweep, positive counter-clockwise).
// color and layernr are those of the segment the point came with; used marks a point consumed by
// a fitted arc or line.
struct linepointtype {
  double x = 0.0;
  double y = 0.0;
  double b = 0.0;
  int color = 0;
  int layernr = 0;
  bool used = false;
};

// The pending point run: consecutive straight segments, each starting where the one before ends,
// all of one colour and layer. Empty before and after read_file.
extern std::vector<linepointtype> pl;
// The vertices of the polyline read last.
extern std::vector<linepointtype> polyline;

// Reduction settings, read from the reduce panel's edits at every processP_line.
extern double FitPrecision;  // largest distance of a point or segment midpoint from a fitted arc or line
extern double MaxLineLen;    // segments at least this long are never part of an arc
extern double MinArcDist;    // shortest chord of a fitted arc
extern double MinBulge;      // a fitted arc is made only when its sagitta is greater than this

// What a reading of a drawing passed over, by reason. Each entity passed over counts once, under
// the first reason that holds in this order: the file ended inside it, it lies in paper space,
// one of its numbers is unusable. Entities of kinds the reader does not read (ELLIPSE, SPLINE,
// TEXT, INSERT ...) are counted by kind.
struct DxfSkipped {
  // The most kinds counted by name; further kinds, and names that are no DXF name, are counted
  // together as the other entities (one more entry).
  static constexpr std::size_t kMaxKinds = 12;

  bool not_opened = false;  // the file is missing or unreadable: nothing was read
  bool binary = false;      // a binary DXF: nothing was read
  int cut_off = 0;          // entities cut off by the end of the file (the tail of a cut file)
  int paper_space = 0;      // entities in paper space (title blocks, frames)
  int malformed = 0;        // entities with a number that cannot be read (no number, NaN, too large)
  // Entities of kinds not read, by kind name (upper case) in the order of first appearance; an
  // empty name stands for the other entities.
  std::vector<std::pair<std::string, int>> unread;
  // Not passed over but told with it: the elements read that lie on another one (the test of
  // "Remove duplicates", which drops them when checked). Counted while the box is unchecked and
  // both copies stay; 0 when it is checked.
  int drawn_twice = 0;

  // Whether anything was passed over (drawn_twice is not).
  bool any() const {
    return not_opened || binary || cut_off > 0 || paper_space > 0 || malformed > 0 || !unread.empty();
  }
};
// One line for a status text: empty when nothing was skipped, else e.g.
// "Skipped: 2 entities with unusable numbers, 1 entity in paper space; 2 ELLIPSE and 4 SPLINE
// not read", "binary DXF is not read" or "The drawing could not be read".
std::string skipped_summary(const DxfSkipped& s);

// Reads the entities of an ASCII DXF drawing and appends them to chainhead through add_element;
// entiticnt counts what was added and the status label shows "Entities loaded: N". A missing or
// unreadable file loads nothing and changes nothing. Returns what was passed over, and how many
// elements read are drawn twice.
DxfSkipped read_file(const std::string& name);

// The layer slot of a name: slots 1 .. 100 are searched for the name (exact, case included) or
// the first empty slot, which receives it cut to 100 characters; with every slot taken by other
// names, slot 100 is shared. An empty name has no slot of its own and gives slot 0.
int getlayernr(std::string_view s);

// The colour of a DXF colour-index text: indexes 0 .. 255 through the colour table; any other
// index (256 is "by layer") or a text that is no integer leaves color unchanged.
void get_color(std::string_view s, int& color);
// The same as a function: 0 for an index that gives no colour.
int get_color(std::string_view s);

// A group value as a number, "." as the decimal point whatever the locale: get_value sets v only
// when s is a valid number; the function forms give 0 for anything else.
void get_value(std::string_view s, double& v);
int get_intvalue(std::string_view s);
double get_floatvalue(std::string_view s);

// Turns the point run pl into arcs and lines added to chainhead and empties it; the reduce
// panel's edits are read first. Nothing happens for an empty run.
void processP_line();
// Reduces the stretch of pl from point startp to point endp to as few lines as FitPrecision allows.
void make_lines(int startp, int endp);
// Adds a line from point a to point b of pl (colour and layer of a) and marks a .. b used.
void make_line(int a, int b);
// False if points pbeg and pend coincide; else whether point pmid lies within FitPrecision of the
// infinite line through them.
bool midpoint_fits(int pbeg, int pmid, int pend);
// The circle through three points; for collinear points r = 0 and the centre is the middle of the
// two points farthest apart.
void circumcircle(double x1, double y1, double x2, double y2, double x3, double y3, double& xc,
                  double& yc, double& r);
// Distance of a point from a circle: |distance from the centre - r|.
double DistancePointToCircle(double px, double py, double xc, double yc, double r);

}  // namespace kestrane
