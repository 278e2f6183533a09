// The CNC program writer: contours in cut order with their traverses, leads, speeds and process
// words, the scrap cuts, the home moves and the technology values.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "cam/KestraneCnc.h"
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Kerf.h"
#include "cam/KestraneMain_internal.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Plate.h"
#include "cam/KestraneMain_Tec.h"
#include "cam/KestraneMain_Transform.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"
#include "platform/Files.h"

namespace kestrane {

namespace {

constexpr std::size_t maxline = 255;  // longest move line, without its speed word
constexpr std::string_view lineend = "\r\n";  // ends every line of a program
constexpr std::size_t none = std::string::npos;

// The lines of post word s in one text, each ending in `lineend`.
std::string wordlines(const std::string& s) {
  std::string text;
  eachpostline(s, [&](std::string_view line) {
    text.append(line);
    text.append(lineend);
  });
  return text;
}

// The cut contours already written, by the square cells their proximity circles cover, so that
// the crossing test of a traverse looks only at contours near it (a job of thousands of parts
// would otherwise test every written part at every traverse). The cells form one grid over the
// circles of the job's cut contours; a cell index outside it is taken to its nearest edge cell,
// which keeps every contour near a segment among those asked.
class writtenparts {
 public:
  // Starts empty with cells about `cell` wide over the box (x0, y0)-(x1, y1), made wider when the
  // grid would hold more than `most` cells.
  void clear(double cell, double x0, double y0, double x1, double y1, std::size_t most) {
    entries_.clear();
    circles_.clear();
    asked_.clear();
    query_ = 0;
    cell_ = cell > 0.0 ? cell : 1.0;
    // No circles, or a box no grid can span: one cell holds every contour.
    if (!(x1 >= x0 && y1 >= y0 && std::isfinite(x1 - x0) && std::isfinite(y1 - y0))) x0 = y0 = x1 = y1 = 0.0;
    const double area = (x1 - x0 + cell_) * (y1 - y0 + cell_);
    if (area / (cell_ * cell_) > static_cast<double>(most)) cell_ = std::sqrt(area / static_cast<double>(most));
    x0_ = x0;
    y0_ = y0;
    columns_ = static_cast<long>((x1 - x0) / cell_) + 1;
    rows_ = static_cast<long>((y1 - y0) / cell_) + 1;
    heads_.assign(static_cast<std::size_t>(columns_ * rows_), none);
  }
  // Room for the entries of contours whose circles have the given diameters, so that a large
  // job's entries are not copied as they grow: a span of d touches at most d / cell + 2 cells
  // of an axis.
  void reserve(const std::vector<double>& diameters) {
    std::size_t n = 0;
    for (const double d : diameters) n += static_cast<std::size_t>(span(d, columns_) * span(d, rows_));
    entries_.reserve(n);
    circles_.reserve(diameters.size());
    asked_.reserve(diameters.size());
  }
  void add(textptr t) {
    const std::size_t k = circles_.size();
    circles_.push_back({t->cirx, t->ciry, t->bounceradius, t});
    asked_.push_back(0);
    const long x0 = column(t->cirx - t->bounceradius), x1 = column(t->cirx + t->bounceradius);
    const long y0 = row(t->ciry - t->bounceradius), y1 = row(t->ciry + t->bounceradius);
    for (long x = x0; x <= x1; ++x) {
      for (long y = y0; y <= y1; ++y) {
        std::size_t& first = heads_[at(x, y)];
        entries_.push_back({k, first});
        first = entries_.size() - 1;
      }
    }
  }
  // Calls test(t, cirx, ciry, bounceradius) for each written contour whose cells lie near the
  // segment, each once, with its circle as it was written, until test answers true; answers
  // whether one did.
  template <class F>
  bool any_near(double xa, double ya, double xb, double yb, F test) {
    ++query_;
    const double length = dist(xa, ya, xb, yb);
    // Samples a quarter cell apart: every point of the segment lies in a cell next to a sample's.
    const long steps = static_cast<long>(std::ceil(length / (cell_ / 4))) + 1;
    long lastx = 0, lasty = 0;
    for (long i = 0; i <= steps; ++i) {
      const double f = steps > 0 ? static_cast<double>(i) / static_cast<double>(steps) : 0.0;
      const long cx = column(xa + (xb - xa) * f), cy = row(ya + (yb - ya) * f);
      if (i > 0 && cx == lastx && cy == lasty) continue;
      lastx = cx;
      lasty = cy;
      for (long x = std::max(cx - 1, 0L); x <= std::min(cx + 1, columns_ - 1); ++x) {
        for (long y = std::max(cy - 1, 0L); y <= std::min(cy + 1, rows_ - 1); ++y) {
          for (std::size_t e = heads_[at(x, y)]; e != none; e = entries_[e].next) {
            const std::size_t k = entries_[e].circle;
            if (asked_[k] == query_) continue;
            asked_[k] = query_;
            const circle& c = circles_[k];
            if (test(c.t, c.x, c.y, c.r)) return true;
          }
        }
      }
    }
    return false;
  }

 private:
  // Grid column and row of a coordinate, taken into the grid.
  long column(double v) const { return clamp((v - x0_) / cell_, columns_); }
  long row(double v) const { return clamp((v - y0_) / cell_, rows_); }
  static long clamp(double k, long count) {
    if (!(k >= 0.0)) return 0;  // below the grid, or not a number
    if (k >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<long>(k);
  }
  std::size_t at(long x, long y) const { return static_cast<std::size_t>(y * columns_ + x); }
  // Cells of an axis of `count` cells that a span of d may touch; add() takes a span that is not
  // a number to one cell.
  long span(double d, long count) const {
    const double k = d / cell_ + 2.0;
    if (std::isnan(k)) return 1;
    return k < static_cast<double>(count) ? static_cast<long>(k) : count;
  }
  // The written contours' circles in the order written, so that the contours a traverse passes
  // far from are told apart without reading them.
  struct circle {
    double x, y, r;  // cirx, ciry, bounceradius
    textptr t;
  };
  // The contours of a cell are a chain through entries_, newest first: one array for all the
  // cells instead of a list of its own in each.
  struct entry {
    std::size_t circle;  // index into circles_
    std::size_t next;    // the cell's next entry, or none
  };
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> heads_;  // cell -> its newest entry
  std::vector<entry> entries_;
  std::vector<circle> circles_;
  std::vector<unsigned long long> asked_;  // per circle: the last query that asked it
  unsigned long long query_ = 0;           // queries so far
  double cell_ = 1.0, x0_ = 0.0, y0_ = 0.0;
  long columns_ = 1, rows_ = 1;
};

bool closed(const texttype& t) { return t.ctype == ptinside || t.ctype == ptoutside; }

// A job of thousands of parts lies far beyond the caches, and the writer's walk over it in cut
// order would wait on each contour's fields, and then on each node of its ring, one miss after
// another. The contours ahead are asked for a step a turn: a contour's fields `depth` + 1 turns
// ahead; `depth` turns ahead what they point to (its ring's head, its own lead row and its parent's,
// its border's storage); and on each later turn the next node of its ring, whose address the node asked for a
// turn before gives. A ring of up to `depth` nodes is then at hand, node by node, when its turn
// comes, and the walk itself never waits on one of these asks. Only rings not yet readied are
// followed (readying one may free nodes): the contour of turn i is forgotten as its turn starts,
// and a contour written out of turn (along a chain cut) must be forgotten before it is.
class ringsahead {
 public:
  static constexpr std::size_t depth = 8;
  explicit ringsahead(const std::vector<textptr>& order) : order_(order) {}
  // Called at the start of turn i.
  void turn(std::size_t i) {
    forget(order_[i]);
    for (cursor& c : cursors_) {
      if (c.at == nullptr) continue;
      c.at = c.at->next;
      if (c.at == c.head) {
        c.at = nullptr;
        continue;
      }
      node(c.at);
    }
    if (i + 1 < order_.size()) {
      const texttype* t = order_[i + 1];
      if (t->parent != nullptr) __builtin_prefetch(&t->parent->lead->defaultspeed);
    }
    if (i + depth + 1 < order_.size()) fields(order_[i + depth + 1]);
    if (i + depth < order_.size()) {
      const texttype* t = order_[i + depth];
      cursor& c = cursors_[(i + depth) % depth];
      c.contour = t;
      c.head = c.at = t->data.chain;
      if (c.at != nullptr) node(c.at);
      row(*t->lead);
      // The parent's record is not at hand yet: its lead row is asked for on the last turn.
      if (t->parent != nullptr) __builtin_prefetch(&t->parent->lead);
      if (!t->border.empty()) __builtin_prefetch(t->border.data());
    }
  }
  // The ring of t is about to change: its nodes are followed no further.
  void forget(const texttype* t) {
    for (cursor& c : cursors_)
      if (c.contour == t) c.at = nullptr;
  }

 private:
  static void fields(const texttype* t) {
    const char* p = reinterpret_cast<const char*>(t);
    for (std::size_t k = 0; k < sizeof(texttype); k += 64) __builtin_prefetch(p + k);
  }
  static void row(const leadtype& l) {
    const char* p = reinterpret_cast<const char*>(&l);
    for (std::size_t k = 0; k < sizeof(leadtype); k += 64) __builtin_prefetch(p + k);
    __builtin_prefetch(p + sizeof(leadtype) - 1);  // a row need not start on a line
  }
  static void node(const chaintype* c) {
    const char* p = reinterpret_cast<const char*>(c);
    for (std::size_t k = 0; k < sizeof(chaintype); k += 64) __builtin_prefetch(p + k);
  }
  struct cursor {
    const texttype* contour = nullptr;
    const chaintype* head = nullptr;
    const chaintype* at = nullptr;  // the node asked for last; none once round
  };
  const std::vector<textptr>& order_;
  cursor cursors_[depth];
};

// cosinus and sinus of an angle in degrees.
struct angleof {
  double cosine, sine;
};

// cosinus and sinus of the angles asked last, taken again for the same angle bit for bit: the
// lead-outs of a job's parts leave at a few angles.
class trigmemo {
 public:
  angleof operator()(double a) {
    const std::uint64_t key = std::bit_cast<std::uint64_t>(a);
    for (const entry& e : entries_)
      if (e.filled && e.key == key) return e.value;
    entry& e = entries_[next_];
    next_ = (next_ + 1) % std::size(entries_);
    e = {true, key, {cosinus(a), sinus(a)}};
    return e.value;
  }

 private:
  struct entry {
    bool filled = false;
    std::uint64_t key = 0;
    angleof value{};
  };
  entry entries_[4];
  std::size_t next_ = 0;
};

// cncsteps of the last two positions asked on one axis: a move starts where the one before it
// ended, and an arc's centre is taken from the same start, so most asks are answered here.
class heldsteps {
 public:
  bool operator()(double v, long long& n) {
    if (!known_ || form_ != machinetype || scale_ != scale) {
      known_ = true;
      // Another number form forgets every slot: the next ask fills slot 0, the only one looked at.
      held_ = next_ = 0;
      form_ = machinetype;
      scale_ = scale;
      divisor_ = cncdivisor();
      step_ = cncresolution(machinetype);
    }
    for (int i = 0; i < held_; ++i) {
      if (in_[i] == v) {
        n = out_[i];
        return whole_[i];
      }
    }
    const bool whole = cncstepsof(v, divisor_, step_, n);
    in_[next_] = v;
    out_[next_] = whole ? n : 0;
    whole_[next_] = whole;
    next_ ^= 1;
    if (held_ < 2) ++held_;
    return whole;
  }

 private:
  double in_[2] = {0.0, 0.0};
  long long out_[2] = {0, 0};
  bool whole_[2] = {false, false};
  int held_ = 0, next_ = 0;
  nctype form_ = burnywadrinc;
  double scale_ = 0.0;
  double divisor_ = 1.0, step_ = 0.0001;  // of form_ and scale_
  bool known_ = false;                    // form_ and scale_ have been taken
};

// The move line being built: its pieces and numbers are written by pointer into a buffer of its
// own, and the line reaches the program in one piece. A piece that does not fit sends what is
// there to the program first.
class linebuffer {
 public:
  // Builds lines for `program`, which is the caller's and must outlive the buffer.
  explicit linebuffer(std::string& program) : program_(program) {}
  // Starts a line at the end of the program.
  void begin() {
    p_ = buf_;
    start_ = program_.size();
  }
  void put(std::string_view s) {
    if (s.size() > room()) {
      flush();
      if (s.size() > room()) {
        program_ += s;
        return;
      }
    }
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  // A number written by write(p), which answers its end and needs no more than `cncvalroom`.
  template <class W>
  void number(W write) {
    if (room() < cncvalroom) flush();
    p_ = write(p_);
  }
  // The line so far in the program; answers where it starts.
  std::size_t flush() {
    program_.append(buf_, static_cast<std::size_t>(p_ - buf_));
    p_ = buf_;
    return start_;
  }
  // The line is all in the buffer, and how long it is.
  bool whole() const { return program_.size() == start_; }
  std::size_t length() const { return static_cast<std::size_t>(p_ - buf_); }

 private:
  std::size_t room() const { return static_cast<std::size_t>(buf_ + sizeof buf_ - p_); }
  std::string& program_;
  char buf_[2048];
  char* p_ = buf_;
  std::size_t start_ = 0;
};

// One program being written: the writer's state and its steps. makecnc makes a writer for each
// program and drops it once the program is saved, so every value below lives for that one
// program and starts as given here. The writer owns its text and working lists. The contours
// belong to the job (the list at `texthead`); the writer reads them and changes them only here:
// `preparering` readies a closed contour's ring before its cut; `outputleadin`, `processchain`
// (an open contour) and `makeprogram` (a centre mark) set the lead start (`xleadstart`,
// `yleadstart`); `outputleadout` moves `loptr` past an element that ends at the lead-out point,
// and `processchain` moves the lead-out point (and `loptr`) to where a walk ended short of it;
// `markused` marks a contour written; `makeprogram` sets `partdist` to 0 and rebuilds every
// border.
class CncWriter {
 public:
  // Writes the program of the prepared job to fn, as makecnc says.
  void makeprogram(const std::string& fn, bool prepierce);

 private:
  // The steps: each appends its lines to `programtext`.
  // One contour: a closed one's ring readied (`preparering`) and its lead-in, or an open one's
  // traverse; then its path, its lead-out and the process-off words.
  void processchain(textptr t);
  void outputleadin(textptr t);
  void outputleadout(textptr t);
  void makerapid(textptr t);
  void doprocesson(textptr t);
  void doprocessoff(textptr t);
  void setspeed(textptr t);
  void setspeed100();
  void setspeed85();
  void setspeed65();
  void setspeed50();
  void dokerfleft();
  void dokerfoff();
  void dooffsetoff();
  void domark1on();
  void domark1off();
  void domark2on();
  void domark2off();
  void dothcon();
  void dothcoff();
  void doinsidecuton();
  void dooutsidecuton();
  void doscrapcuton();
  void doinsidecutoff();
  void dooutsidecutoff();
  void doscrapcutoff();
  // One move line to (xend, yend); incremental dialects write the difference of the rounded
  // positions, so the moves of a program add up to the rounded end point exactly. No program
  // holds a cutting or marking move that goes nowhere: a line whose end shows, in the program's
  // numbers, where the tool already is, is left out (the tool is taken there all the same). A
  // traverse is always written (the home moves of a job that cuts nothing go nowhere).
  void outputline(double xend, double yend);
  // One arc line. An arc whose centre shows where the tool is (no radius: a controller refuses
  // it) is written as a line to its end; one whose end shows where it starts is a full circle
  // when `whole`, else it goes nowhere and is left out like a line.
  void outputarc(double xend, double yend, double xc, double yc, dirtype dir, bool whole = false);
  void writearc(const chaindata& e);
  // Replaces each "<#n>" of the program by field n of `tecdata` (its first "," made ".").
  void applytecdata();

  // The pieces of the steps.
  void addline(std::string_view line) {
    // A line of a post word is short: it goes in with its line end in one piece.
    char buf[128];
    if (line.size() + lineend.size() <= sizeof buf) {
      std::memcpy(buf, line.data(), line.size());
      std::memcpy(buf + line.size(), lineend.data(), lineend.size());
      programtext.append(buf, line.size() + lineend.size());
      return;
    }
    programtext.append(line);
    programtext.append(lineend);
  }
  // The lines of post word s at the end of the program; an empty word writes nothing. A word of
  // `post` itself, which stays as it is while a program is written, is cut into its lines once.
  void wordout(const std::string& s) {
    const auto base = reinterpret_cast<std::uintptr_t>(&post);
    const auto at = reinterpret_cast<std::uintptr_t>(&s);
    if (at >= base && at - base < sizeof(posttype)) {
      // Words of `post` lie a std::string or more apart: their places are told apart by it.
      const std::size_t k = (at - base) / sizeof(std::string);
      if (!postmade[k]) {
        eachpostline(s, [&](std::string_view line) {
          postlines[k].append(line);
          postlines[k].append(lineend);
        });
        postmade[k] = true;
      }
      programtext.append(postlines[k]);
      return;
    }
    eachpostline(s, [this](std::string_view line) { addline(line); });
  }
  // Rebuilds the border of a contour not written yet, whose ring is still as the job gave it:
  // called before each contour's turn.
  static void rebuildborder(textptr t) {
    if (!t->used) makeborder(t);
  }
  // Marks a contour written; a cut one joins the contours that traverses must not cross.
  void markused(textptr t) {
    t->used = true;
    if (t->process == cut) written.add(t);
  }
  bool marking() const { return process == mark1 || process == mark2; }
  // (x, y) shows in the program's numbers as the current position.
  bool athere(double x, double y);
  void putdifference(double x, bool holdx, double c, heldsteps& held);
  void putvalue(double d);
  void putcoordinate(double x, double c, heldsteps& held);
  void startmove(const std::string& word, double xend, double yend);
  void endmove();
  void removeplaceholder();
  void resolveplaceholder(const std::string& s);
  void writespeed(double s);
  void fixedspeed(bool& flag, double factor, bool reduced);
  void cutonwith(const std::string& word);
  bool colourspeed(const chaindata& d);

  // The program being written: its lines one after another, each ending in `lineend`, saved as
  // it stands.
  std::string programtext;
  // Byte offset of the retract placeholder line still waiting for the next traverse, or none.
  std::size_t placeholder = none;
  writtenparts written;  // the cut contours written so far (pointers into the job)
  heldsteps stepsx, stepsy;
  trigmemo trig;
  linebuffer moveline{programtext};
  // A post word of the move lines holds "|": their lines are cut as post words are.
  bool movebars = false;
  std::vector<chainptr> walk;  // elements of the contour being cut; kept from contour to contour
  TPolygon2D traverse;  // the retract test's traverse, there and back; kept likewise

  double currentx = 0.0, currenty = 0.0;  // tool position, absolute drawing coordinates
  // Reference point of the next traverse's retract test: the lead-out point of the last closed
  // contour written. `lastset` false means there is none yet (the origin is a real point).
  bool lastset = false;
  double lastx = 0.0, lasty = 0.0;
  double defaultspeed = 0.0;  // full speed of the contour being written
  double currentspeed = 0.0;  // speed last written
  bool cuton = false, mark1on = false, mark2on = false;
  bool retractstatus = true;  // the torch is retracted
  bool speed100on = false, speed50on = false, speed65on = false, speed85on = false;
  bool thcon = false;
  processtype process = noprocess;  // active tool: noprocess, cut (torch), mark1 or mark2
  std::string onlinespeedstr;  // speed word waiting for the next move line
  // The lines of the words of `post` written so far, each line with its line end, by the word's
  // place in `post` (see wordout).
  static constexpr std::size_t postplaces = sizeof(posttype) / sizeof(std::string) + 1;
  std::array<std::string, postplaces> postlines;
  std::array<bool, postplaces> postmade{};
  // The speed words made last, for their speeds (a word is never empty once made).
  struct speedword {
    double speed = 0.0;
    std::string word;
  };
  speedword speedwords[8];
  std::size_t nextspeedword = 0;
};

// Writes x - c in controller units, both rounded to the dialect's resolution first, so that the
// differences a program writes add up to its rounded positions; c's steps come from `held`, and
// x's too when `holdx`. Positions beyond whole steps are written as the difference of cncround.
void CncWriter::putdifference(double x, bool holdx, double c, heldsteps& held) {
  long long nx = 0, nc = 0;
  if ((holdx ? held(x, nx) : cncsteps(x, nx)) && held(c, nc)) {
    const long long n = nx - nc;
    moveline.number([n](char* p) { return writecncsteps(p, n); });
  } else {
    const double v = cncround(x) - cncround(c);
    moveline.number([v](char* p) { return writecncunits(p, v); });
  }
}

bool CncWriter::athere(double x, double y) {
  long long a = 0, b = 0;
  if (!stepsx(x, a) || !stepsx(currentx, b) || a != b) return false;
  return stepsy(y, a) && stepsy(currenty, b) && a == b;
}

// Writes a value as cncvalstr does.
void CncWriter::putvalue(double d) {
  moveline.number([d](char* p) { return writecncval(p, d); });
}

// Writes the coordinate of a move to x from the current position c, on the axis whose steps
// `held` keeps.
void CncWriter::putcoordinate(double x, double c, heldsteps& held) {
  if (!incremental_dialect(machinetype))
    putvalue(x);
  else
    putdifference(x, true, c, held);
}

// A move line to (xend, yend) begun at the end of the program: its move word and both
// coordinates.
void CncWriter::startmove(const std::string& word, double xend, double yend) {
  moveline.begin();
  moveline.put(word);
  moveline.put(post.xprefix);
  putcoordinate(xend, currentx, stepsx);
  moveline.put(post.yprefix);
  putcoordinate(yend, currenty, stepsy);
}

// Ends the move line: cut to the longest line, the waiting speed word after it, the line end.
// Post words may hold "|": such a line is cut into lines as any post word is.
void CncWriter::endmove() {
  if (!movebars && onlinespeedstr.empty() && moveline.whole() && moveline.length() <= maxline) {
    moveline.put(lineend);  // the common line: in the program in one piece
    moveline.flush();
    return;
  }
  const std::size_t start = moveline.flush();
  std::string& text = programtext;
  if (text.size() - start > maxline) text.resize(start + maxline);
  bool bar = movebars;
  if (!onlinespeedstr.empty()) {
    bar = bar || onlinespeedstr.find('|') != std::string::npos;
    text += onlinespeedstr;
    onlinespeedstr.clear();
  }
  if (!bar) {
    text += lineend;
    return;
  }
  const std::string word = text.substr(start);
  text.resize(start);
  wordout(word);
}

void CncWriter::removeplaceholder() {
  if (placeholder != none) programtext.erase(placeholder, std::string_view(thcraise).size() + lineend.size());
  placeholder = none;
}

// The retract placeholder replaced by the lines of post word s.
void CncWriter::resolveplaceholder(const std::string& s) {
  programtext.replace(placeholder, std::string_view(thcraise).size() + lineend.size(), wordlines(s));
  placeholder = none;
}

// The speed word for s; a post without speed words writes nothing (a bare number would be read
// as a move by a word-address controller).
// A speed of 0 (a lead row without a speed) writes nothing either: the speed in force stays.
void CncWriter::writespeed(double s) {
  if (post.speedprefix.empty() && post.speedvalprefix.empty()) return;
  if (!(s > 0.0)) return;
  // A program uses a few speeds over and over: their words are made once.
  std::string* word = nullptr;
  for (speedword& w : speedwords)
    if (w.speed == s && !w.word.empty()) word = &w.word;
  if (word == nullptr) {
    speedword& w = speedwords[nextspeedword];
    nextspeedword = (nextspeedword + 1) % std::size(speedwords);
    w.speed = s;
    w.word = post.speedprefix;
    w.word += post.speedvalprefix;
    appendcncval(w.word, s);
    word = &w.word;
  }
  if (onlinespeed)
    onlinespeedstr = *word;
  else
    wordout(*word);
}

void CncWriter::fixedspeed(bool& flag, double factor, bool reduced) {
  if (marking() || flag) return;
  if (reduced && machinetype == techserv) return;
  speed100on = speed85on = speed65on = speed50on = false;
  flag = true;
  currentspeed = defaultspeed * factor;
  writespeed(currentspeed);
}

void CncWriter::cutonwith(const std::string& word) {
  if (process != cut) wordout(post.cutinit);
  dothcon();
  wordout(word);
  process = cut;
  cuton = true;
}

// The element's colour is one of the reduced-speed process colours: writes that speed.
bool CncWriter::colourspeed(const chaindata& d) {
  if (d.color == processcolor[11]) {
    setspeed85();
  } else if (d.color == processcolor[12]) {
    setspeed65();
  } else if (d.color == processcolor[13]) {
    setspeed50();
  } else {
    return false;
  }
  dothcoff();
  return true;
}


// The home point of the plate by `plateorigin`.
void homepoint(double& x, double& y) {
  x = y = 0.0;
  switch (plateorigin) {
    case 3: x = platedata.dx; break;
    case 5: x = platedata.dx / 2; y = platedata.dy / 2; break;
    case 7: y = platedata.dy; break;
    case 9: x = platedata.dx; y = platedata.dy; break;
    default: break;
  }
}

// A pre-pierce shape carries no speed of its own: it is cut at the speed of the contour it
// pre-pierces (a feed of 0 would stop the machine, and LinuxCNC refuses it).
double contourspeed(const texttype& t) {
  const texttype* c = &t;
  for (int depth = 0; internal::prepierce_shape(*c) && depth < 8; ++depth) c = c->parent;
  double s = c->ctype == ptinside && c->parent != nullptr ? c->parent->lead->defaultspeed : c->lead->defaultspeed;
  if (machinetype == mvc) s /= 10.0;
  return s;
}

// The elements a contour is cut along, from its ring's head. An open contour: the ring once. A
// closed one: the ring to the lead-out point, and with a positive overcut once round to the
// lead-in point first. Positions along the path count, not points: a ring that passes through
// its lead-out point more than once (parts drawn as touching cells) is still cut whole, up to
// the last time it reaches that point on the lap (or the first time on the lap after it).
// Lengths bound the walk: a closed contour is cut once round plus its overcut, never more (a
// lead-out point left at the lead-in point would take a second lap to reach), and never less
// than once round less a negative overcut (a lead-out point left one old overcut past the
// lead-in point would end the cut there).
void walkof(textptr t, bool isclosed, std::vector<chainptr>& lap) {
  lap.clear();
  chainptr head = t->data.chain;
  chainptr c = head;
  do {
    lap.push_back(c);
    c = c->next;
  } while (c != head);
  if (!isclosed) return;
  const double overcut = t->lead->overcut;
  const double slack = 10.0 * precision;
  auto endsatlo = [&](chainptr e) { return equal_point(e->data.xend, e->data.yend, t->data.xlo, t->data.ylo); };
  if (overcut <= 0.0) {
    // Only the stretch left uncut is measured: it may be no longer than the overcut takes back.
    std::size_t k = lap.size();
    double uncut = 0.0;
    while (k > 0 && !endsatlo(lap[k - 1])) uncut += entity_length(lap[--k]);
    // No element ends there, or the cut would stop short of its overcut: the whole ring.
    if (k > 0 && uncut <= slack - overcut) lap.resize(k);
    return;
  }
  const std::size_t n = lap.size();
  double beyond = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    beyond += entity_length(lap[i]);
    if (beyond > overcut + slack) break;
    lap.push_back(lap[i]);
    if (endsatlo(lap[i])) return;
  }
  lap.resize(n);  // the lead-out point lies no overcut past the lead-in point: once round
}

// Readies a closed contour's ring for its cut, and changes the job to do so: arcs split at the
// ring's head by an earlier program are joined again; the lead-in and lead-out points move onto
// the ring and it is split at them (a split element keeps its second half), `loptr` being the
// element nearest the lead-out point; the head moves to the element that starts at the lead-in
// point. The writing steps after it read the ring and do not change it.
void preparering(texttype& t) {
  chainptr& chain = t.data.chain;
  while (chain->data.radius != 0.0 && chain->next != chain && equal(chain->next->data.radius, chain->data.radius) &&
         equal_point(chain->next->data.xc, chain->next->data.yc, chain->data.xc, chain->data.yc)) {
    chainptr s = chain->next;
    chain->data.xend = s->data.xend;
    chain->data.yend = s->data.yend;
    chain->data.eang = s->data.eang;
    dispose_chain_element(chain, s);
  }
  split_at_position(chain, t.data.xli, t.data.yli);
  // The element nearest the lead-out point is where the ring is split for it: one search for both.
  chainptr lo = nullptr;
  double xp = 0.0, yp = 0.0;
  closest_point_on_path(t.data.xlo, t.data.ylo, chain, lo, xp, yp);
  t.loptr = lo;
  split_at_point(lo, xp, yp, t.data.xlo, t.data.ylo);
  for (chainptr c = chain->next;; c = c->next) {
    if (equal_point(c->data.xbeg, c->data.ybeg, t.data.xli, t.data.yli)) {
      chain = c;
      break;
    }
    if (c == chain) break;
  }
}

// One arc element of a path. An arc of more than three quarters of a circle whose ends lie close
// together for its radius is written as its two halves: a controller that reads coordinates
// rounded to its resolution takes the centre from the ends (LinuxCNC moves it onto the line
// halfway between them), which shifts the circle by about the rounding times the radius over the
// distance between the ends. A circle split at its lead-in and lead-out points, one overcut apart,
// is such an arc in a dialect of tenths. Where the shift stays below a hundredth the arc stays
// whole, so programs of fine dialects keep their lines; so does an arc of a few steps of the
// resolution, as the rounded point between its halves would lie off its circle.
void CncWriter::writearc(const chaindata& e) {
  const double step = cncresolution(machinetype);
  const double chord = dist(e.xbeg, e.ybeg, e.xend, e.yend);
  const double shift = step * e.radius / std::max(chord, 1e-12);  // the ratio has no unit
  const double radius = scale > 0.0 ? e.radius / scale : e.radius;   // in the program's units
  const bool whole = equal_point(e.xbeg, e.ybeg, e.xend, e.yend);
  if (!whole && shift > 0.01 && radius >= 20.0 * step) {
    const double a0 = get_angle(e.xbeg - e.xc, e.ybeg - e.yc);
    const double a1 = get_angle(e.xend - e.xc, e.yend - e.yc);
    const double sweep = e.dir == CW ? sub_ang(a0, a1) : sub_ang(a1, a0);
    if (sweep > 270.0) {
      const double mid = e.dir == CW ? sub_ang(a0, sweep / 2) : add_ang(a0, sweep / 2);
      outputarc(e.xc + e.radius * cosinus(mid), e.yc + e.radius * sinus(mid), e.xc, e.yc, e.dir);
    }
  }
  outputarc(e.xend, e.yend, e.xc, e.yc, e.dir, whole);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Move lines

void CncWriter::outputline(double xend, double yend) {
  const bool working = cuton || mark1on || mark2on;
  if (working && athere(xend, yend)) {
    currentx = xend;
    currenty = yend;
    return;  // a waiting speed word rides on the next move line
  }
  const std::string& prefix = working ? post.lineprefix : post.rapidprefix;
  startmove(prefix, xend, yend);
  moveline.put(post.linesuffix);
  endmove();
  currentx = xend;
  currenty = yend;
}

void CncWriter::outputarc(double xend, double yend, double xc, double yc, dirtype dir, bool whole) {
  if (athere(xc, yc) || (!whole && athere(xend, yend))) {
    outputline(xend, yend);
    return;
  }
  const bool cw = dir == CW;
  const bool centre_absolute = machinetype == mvc;
  const std::string& suffix = cw ? post.cwsuffix : post.ccwsuffix;
  startmove(cw ? post.cwprefix : post.ccwprefix, xend, yend);
  moveline.put(post.iprefix);
  if (centre_absolute)
    putvalue(xc);
  else
    putdifference(xc, false, currentx, stepsx);
  moveline.put(post.jprefix);
  if (centre_absolute)
    putvalue(yc);
  else
    putdifference(yc, false, currenty, stepsy);
  moveline.put(suffix);
  endmove();
  currentx = xend;
  currenty = yend;
}

// ---------------------------------------------------------------------------------------------
// Speeds

void CncWriter::setspeed100() { fixedspeed(speed100on, 1.0, false); }
void CncWriter::setspeed85() { fixedspeed(speed85on, 0.85, true); }
void CncWriter::setspeed65() { fixedspeed(speed65on, 0.65, true); }
void CncWriter::setspeed50() { fixedspeed(speed50on, 0.5, true); }

void CncWriter::setspeed(textptr t) {
  if (marking()) return;
  double s = defaultspeed * t->lead->speedpct / 100.0;
  if (s == 0.0 || machinetype == techserv) s = defaultspeed;
  if (equal(s, defaultspeed))
    dothcon();
  else
    dothcoff();
  if (!equal(s, currentspeed)) {
    currentspeed = s;
    writespeed(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Word steps

void CncWriter::dokerfleft() {
  if (post.kerfleft.empty()) return;
  std::string line = post.kerfleft;
  if (!post.kerfvalprefix.empty()) line += post.kerfvalprefix + cncvalstr(kerfval);
  wordout(line);
}
void CncWriter::dokerfoff() { wordout(post.kerfoff); }
void CncWriter::dooffsetoff() {
  if (process == mark1) wordout(post.offset1off);
  if (process == mark2) wordout(post.offset2off);
}
void CncWriter::domark1on() {
  if (process != mark1) {
    dooffsetoff();
    wordout(post.mark1init);
    wordout(post.offset1on);
  }
  wordout(post.mark1on);
  process = mark1;
  mark1on = true;
}
void CncWriter::domark2on() {
  if (process != mark2) {
    dooffsetoff();
    wordout(post.mark2init);
    wordout(post.offset2on);
  }
  wordout(post.mark2on);
  process = mark2;
  mark2on = true;
}
void CncWriter::domark1off() {
  wordout(post.mark1off);
  mark1on = false;
}
void CncWriter::domark2off() {
  wordout(post.mark2off);
  mark2on = false;
}
void CncWriter::dothcon() {
  if (!thcon) wordout(post.thcenable);
  thcon = true;
}
void CncWriter::dothcoff() {
  if (thcon) wordout(post.thcdisable);
  thcon = false;
}
void CncWriter::doinsidecuton() { cutonwith(post.insidecuton); }
void CncWriter::dooutsidecuton() { cutonwith(post.outsidecuton); }
void CncWriter::doscrapcuton() { cutonwith(post.scrapcuton); }
void CncWriter::doinsidecutoff() {
  wordout(post.insidecutoff);
  cuton = false;
}
void CncWriter::dooutsidecutoff() {
  wordout(post.outsidecutoff);
  cuton = false;
}
void CncWriter::doscrapcutoff() {
  wordout(post.scrapcutoff);
  cuton = false;
}

// ---------------------------------------------------------------------------------------------
// Process words, traverse and retract

void CncWriter::doprocesson(textptr t) {
  if (!post.retracton.empty()) {
    removeplaceholder();  // never resolved: no decision belongs there any more
    placeholder = programtext.size();
    addline(thcraise);
  }
  switch (t->process) {
    case cut:
      dooffsetoff();
      dokerfleft();
      setspeed100();
      if (t->lead->path == ptinside)
        doinsidecuton();
      else if (!t->nocuton)
        dooutsidecuton();
      if (mvcm18 && !t->lead->thclock) addline("M18");
      break;
    case scrapcut: doscrapcuton(); break;
    case mark1: domark1on(); break;
    case mark2: domark2on(); break;
    default: break;
  }
}

void CncWriter::doprocessoff(textptr t) {
  switch (t->process) {
    case cut:
      if (t->lead->path == ptinside) {
        doinsidecutoff();
      } else if (!t->nocutoff) {
        dooutsidecutoff();
      } else {
        for (const linetype& l : t->leadoutchain) outputline(l.xend, l.yend);  // the torch stays on
      }
      dokerfoff();
      break;
    case scrapcut: doscrapcutoff(); break;
    case mark1: domark1off(); break;
    case mark2: domark2off(); break;
    default: break;
  }
}

void CncWriter::makerapid(textptr t) {
  const double xs = t->data.xleadstart, ys = t->data.yleadstart;
  if (lastset && placeholder != none) {
    if (dist(currentx, currenty, xs, ys) > maxtraverselen) {
      if (!retractstatus) {
        retractstatus = true;
        resolveplaceholder(post.retracton);
      }
    } else {
      double mx = 0.0, my = 0.0;
      SegmentMidPoint(lastx, lasty, xs, ys, mx, my);
      const double length = dist(lastx, lasty, xs, ys);
      const double r = length / 2;
      // The reference point lies on the border of the contour just cut: the traverse leaving it
      // touches that border without crossing it, so the touch at its start does not count.
      const double skip = length > 0.0 ? std::min(10.0 * precision, r) / length : 0.0;
      const double fx = lastx + (xs - lastx) * skip, fy = lasty + (ys - lasty) * skip;
      traverse = {{fx, fy}, {xs, ys}, {fx, fy}};
      const bool crosses = written.any_near(fx, fy, xs, ys, [&](textptr o, double ox, double oy, double orad) {
        const double dx = ox - mx, dy = oy - my;
        const double rr = orad + r;
        return dx * dx + dy * dy <= rr * rr && Intersect(traverse, o->border);
      });
      if (crosses && !retractstatus) {
        retractstatus = true;
        resolveplaceholder(post.retracton);
      } else if (!crosses && retractstatus) {
        retractstatus = false;
        resolveplaceholder(post.retractoff);
      }
    }
    removeplaceholder();  // no decision to write: the line goes
  }
  outputline(xs, ys);
}

// ---------------------------------------------------------------------------------------------
// Leads

void CncWriter::outputleadin(textptr t) {
  textdata& d = t->data;
  const leadtype& l = t->lead;
  const double lix = d.xli, liy = d.yli;
  const leadinpath g = leadin_path(*t);
  const double sx = g.sx, sy = g.sy, cx = g.cx, cy = g.cy, px = g.px, py = g.py;
  d.xleadstart = sx;
  d.yleadstart = sy;
  makerapid(t);
  doprocesson(t);
  if (mvcm18) setspeed(t);
  wordout(post.beforeleadin);
  switch (l.litype) {
    case leadline: outputline(lix, liy); break;
    case leadarc: outputarc(lix, liy, cx, cy, CCW); break;
    case leadarcline:
      outputline(px, py);
      outputarc(lix, liy, cx, cy, CCW);
      break;
    case leadnone: break;
  }
  wordout(post.afterleadin);
  if (!mvcm18) setspeed(t);
}

void CncWriter::outputleadout(textptr t) {
  const leadtype& l = t->lead;
  const double lox = t->data.xlo, loy = t->data.ylo;
  if (t->process == cut && l.lotype != leadnone && t->loptr != nullptr) {
    wordout(post.beforeleadout);
    if (equal_point(t->loptr->data.xend, t->loptr->data.yend, lox, loy)) t->loptr = t->loptr->next;
    const chaindata& e = t->loptr->data;
    if (l.lotype == leadline) {
      double L = 0.0;
      const chaindata& before = t->loptr->prev->data;
      if (t->ctype == ptoutside && l.overcut == 0.0 && !equal_precision(e.bang, before.eang, 45.0)) {
        L = before.eang;
      } else {
        double base = add_ang(e.eang, 90.0);
        if (e.dir == CW) base = get_angle(lox - e.xc, loy - e.yc);
        if (e.dir == CCW) base = get_angle(e.xc - lox, e.yc - loy);
        L = sub_ang(base, l.lolineang);
      }
      if (l.overcut >= 0.0) {
        const angleof a = trig(L);
        outputline(lox + l.lolinelen * a.cosine, loy + l.lolinelen * a.sine);
      }
    } else if (l.lotype == leadarc) {
      const double r = l.loarcradius;
      double S = sub_ang(e.bang, 90.0);
      if (e.dir == CW) S = get_angle(e.xc - lox, e.yc - loy);
      if (e.dir == CCW) S = get_angle(lox - e.xc, loy - e.yc);
      const angleof s = trig(S);
      const double cx = currentx - r * s.cosine, cy = currenty - r * s.sine;
      const double E = add_ang(S, l.loarcang);
      if (l.overcut >= 0.0) {
        const angleof e2 = trig(E);
        outputarc(cx + r * e2.cosine, cy + r * e2.sine, cx, cy, CCW);
      }
    }
    wordout(post.afterleadout);
  }
  doprocessoff(t);
  lastset = true;
  if (t->ctype == ptinside || t->ctype == ptoutside) {
    lastx = lox;
    lasty = loy;
  } else {
    lastx = currentx;
    lasty = currenty;
  }
}

// ---------------------------------------------------------------------------------------------
// One contour

void CncWriter::processchain(textptr t) {
  chainptr& chain = t->data.chain;
  if (chain == nullptr) return;
  speed100on = speed85on = speed65on = speed50on = false;
  const bool isclosed = closed(*t);
  if (isclosed) {
    preparering(*t);
    outputleadin(t);
  } else {
    // Every open contour is cut from the start of its path: it gets its traverse and process-on
    // words whatever its lead-in kind.
    t->data.xleadstart = chain->data.xbeg;
    t->data.yleadstart = chain->data.ybeg;
    makerapid(t);
    doprocesson(t);
  }

  const leadtype& l = t->lead;
  const bool dynamic = window().checked(WinCheck::UseDynSpeed);
  walkof(t, isclosed, walk);
  for (chainptr c : walk) {
    const chaindata& e = c->data;
    if (e.dir == NODIR) {
      if (!colourspeed(e) && l.speedpct == 100.0) {
        setspeed100();
        if (!l.thclock) dothcon();
      }
      outputline(e.xend, e.yend);
    } else {
      if (!colourspeed(e) && l.speedpct == 100.0 && dynamic) {
        if (l.speed50radius != 0.0 && e.radius <= l.speed50radius)
          setspeed50();
        else if (l.speed65radius != 0.0 && e.radius <= l.speed65radius)
          setspeed65();
        else if (l.speed85radius != 0.0 && e.radius <= l.speed85radius)
          setspeed85();
        if (speed50on || speed65on || speed85on) dothcoff();
      }
      writearc(e);
    }
  }
  if (isclosed) {
    // A walk that did not end at the lead-out point (it lay no overcut from the lead-in point)
    // leaves the torch where it ended: the lead-out starts there.
    if (!walk.empty() && !equal_point(currentx, currenty, t->data.xlo, t->data.ylo)) {
      t->data.xlo = currentx;
      t->data.ylo = currenty;
      t->loptr = walk.back();
    }
    outputleadout(t);
  } else {
    doprocessoff(t);
  }
}

// ---------------------------------------------------------------------------------------------
// Technology values

namespace {

// Replaces the markers of one program line; markers without a field are added to `missing`.
// Answers whether the line changed.
bool applytecline(std::string& line, std::string& missing) {
  bool changed = false;
  std::size_t from = 0;
  for (std::size_t at = line.find("<#", from); at != std::string::npos; at = line.find("<#", from)) {
    const std::size_t close = line.find('>', at + 2);
    if (close == std::string::npos) throw EConvertError("'" + line.substr(at + 2) + "' is not a valid integer value");
    const std::string text = line.substr(at + 2, close - at - 2);
    int n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
      throw EConvertError("'" + text + "' is not a valid integer value");
    if (n < 0 || static_cast<std::size_t>(n) >= tecdata.size()) {
      // No such field: the marker stays as written and is reported.
      if (missing.find("<#" + text + ">") == std::string::npos)
        missing += (missing.empty() ? "" : " ") + line.substr(at, close - at + 1);
      from = close + 1;
      continue;
    }
    std::string value = tecdata[static_cast<std::size_t>(n)];
    const std::size_t comma = value.find(',');
    if (comma != std::string::npos) value[comma] = '.';
    line.replace(at, close - at + 1, value);
    from = at + value.size();
    changed = true;
  }
  return changed;
}

}  // namespace

void CncWriter::applytecdata() {
  if (tecdata.empty()) return;
  const std::string& text = programtext;
  std::size_t at = text.find("<#");
  if (at == std::string::npos) return;  // most programs hold no marker
  std::string result;  // the program with its marker lines replaced, built in one pass
  result.reserve(text.size());
  std::size_t copied = 0;  // text before this offset is in result
  std::string missing;
  while (at != std::string::npos) {
    const std::size_t newline = text.rfind('\n', at);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    std::size_t end = text.find(lineend, at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    result.append(text, copied, begin - copied);
    if (applytecline(line, missing)) line.resize(std::min(line.size(), maxline));
    result += line;
    copied = end;
    at = text.find("<#", end);
  }
  result.append(text, copied, std::string::npos);
  programtext = std::move(result);
  if (!missing.empty())
    window().set_caption(WinLabel::Status, "No technology value for " + missing + ": left in the program");
}

// ---------------------------------------------------------------------------------------------
// One program

void CncWriter::makeprogram(const std::string& fn, bool prepierce) {
  getplateminmax();
  readtecfile();
  double homex = 0.0, homey = 0.0;
  homepoint(homex, homey);
  currentx = homex;
  currenty = homey;

  platform::TStrings& lines = window().lines(WinMemo::IOmemo);
  // The line buffer is emptied; the program is built in the storage of the one it held before.
  programtext = lines.ExtractText();
  programtext.clear();
  for (const std::string* w : {&post.rapidprefix, &post.lineprefix, &post.cwprefix, &post.ccwprefix, &post.xprefix,
                               &post.yprefix, &post.iprefix, &post.jprefix, &post.linesuffix, &post.cwsuffix,
                               &post.ccwsuffix})
    movebars = movebars || w->find('|') != std::string::npos;
  wordout(post.beginoffile);
  wordout(post.metric);
  wordout(incremental_dialect(machinetype) ? post.incremental : post.absolut);

  partdist = 0.0;
  double diameters = 0.0, widest = 0.0;
  double x0 = maxfloat, y0 = maxfloat, x1 = -maxfloat, y1 = -maxfloat;  // box of the cut contours' circles
  std::size_t cutcontours = 0, contours = 0;
  // The first contour of each cut number in list order, gathered in the same pass: a stable sort
  // below keeps list order among equal numbers, and the later ones are passed over.
  std::vector<std::pair<int, textptr>> bynumber;
  std::vector<double> cutdiameters;  // of the cut contours' circles, for the room of `written`
  std::vector<textptr> all, scraps;  // every contour, and the scrap cuts, in list order
  // Every border is rebuilt from its ring as the job stands now, but each when its contour is
  // first written (`rebuildborder`) and the rest once the cut order is done: a large job's rings
  // are then read once, while the contour's turn has them at hand, and not in a pass of their own
  // ahead of it. No border of a contour not yet written is read in between.
  for (textptr t = texthead; t != nullptr; t = t->next) {
    t->used = false;
    ++contours;
    all.push_back(t);
    if (t->process == scrapcut) scraps.push_back(t);
    if (t->process == cut) {
      cutdiameters.push_back(2 * t->bounceradius);
      diameters += 2 * t->bounceradius;
      widest = std::max(widest, 2 * t->bounceradius);
      x0 = std::min(x0, t->cirx - t->bounceradius);
      y0 = std::min(y0, t->ciry - t->bounceradius);
      x1 = std::max(x1, t->cirx + t->bounceradius);
      y1 = std::max(y1, t->ciry + t->bounceradius);
      ++cutcontours;
    }
    if (t->cutnr >= 1 && t->cutnr <= maxcutnr && t->lead->prepierce == prepierce && !t->nocuton)
      bynumber.emplace_back(t->cutnr, t);
  }
  // Cells of the average part's size, but never so small that the widest covers more than 64 x 64,
  // and no more cells than a few for each contour.
  // Room for the program of a job of small parts at once, so that it is not copied as it grows:
  // some 200 bytes a contour (a longer program still grows).
  programtext.reserve(programtext.size() + 200 * contours);
  written.clear(cutcontours > 0 ? std::max(diameters / static_cast<double>(cutcontours), widest / 64) : 1.0, x0, y0,
                x1, y1, 4 * cutcontours + 1024);
  written.reserve(cutdiameters);

  std::stable_sort(bynumber.begin(), bynumber.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<textptr> order;  // the contours in cut order
  order.reserve(bynumber.size());
  for (std::size_t i = 0; i < bynumber.size(); ++i)
    if (i == 0 || bynumber[i].first != bynumber[i - 1].first) order.push_back(bynumber[i].second);
  ringsahead ahead(order);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const textptr t = order[i];
    ahead.turn(i);
    rebuildborder(t);
    defaultspeed = contourspeed(*t);
    if (t->ctype == ptinside && t->lead->centrummark) {
      t->data.xleadstart = t->cirx;
      t->data.yleadstart = t->ciry;
      makerapid(t);
      domark1on();
      domark1off();
    } else if (t->process != noprocess && !kerf_collapsed(t)) {
      processchain(t);  // a hole the kerf took to nothing has no path: it is named, not cut
    }
    markused(t);
    std::size_t guard = 0;  // a chain that loops back is followed once round
    for (textptr c = t->leadoutchainto; c != nullptr && guard < contours; c = c->leadoutchainto, ++guard) {
      if (c->process == noprocess || kerf_collapsed(c)) continue;
      ahead.forget(c);
      rebuildborder(c);
      processchain(c);
      markused(c);
    }
  }

  if (!prepierce) {
    outputline(homex, homey);
    for (;;) {
      textptr best = nullptr;
      double bestdist = 0.0;
      for (const textptr t : scraps) {
        if (t->used) continue;
        const double d = dist(currentx, currenty, t->leadinstartx, t->leadinstarty);
        if (best == nullptr || d <= bestdist) {
          best = t;
          bestdist = d;
        }
      }
      if (best == nullptr) break;
      defaultspeed = contourspeed(*best);
      rebuildborder(best);
      processchain(best);
      markused(best);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i + 16 < all.size()) __builtin_prefetch(&all[i + 16]->used);
    rebuildborder(all[i]);
  }
  if (prepierce || window().checked(WinCheck::Returntoref)) outputline(homex, homey);

  wordout(post.endoffile);
  removeplaceholder();
  applytecdata();
  // The memo takes the program over whole, saved or not; it cuts it into lines only when
  // somebody reads them.
  try {
    platform::WriteAllBytes(fn, programtext);
  } catch (...) {
    lines.SetText(std::move(programtext));
    throw;
  }
  lines.SetText(std::move(programtext));
}

void makecnc(const std::string& fn, bool prepierce) {
  CncWriter writer;
  writer.makeprogram(fn, prepierce);
}

void makecncfiles(const std::string& base) {
  bool pre = false;
  // Only a contour that is cut asks for the pre-pierce program: one pushed off the plate or whose
  // lead is ignored gives the job no "-1" / "-2" pair.
  for (textptr t = texthead; t != nullptr && !pre; t = t->next) pre = t->active && t->lead->prepierce;
  if (pre) {
    makecnc(base + "-1.cnc", true);
    makecnc(base + "-2.cnc", false);
  } else {
    makecnc(base + ".cnc", false);
  }
}

}  // namespace kestrane
