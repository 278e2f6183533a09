// The in-memory model of the one job a run works on: element rings, contours, lead table,
// selection, plate, layer and colour tables, settings and tool-mode flags.
//
// Lengths are drawing units (millimetres while `imperial` is 1.0); y grows upwards in drawing
// units. Angles are degrees counter-clockwise from +X. Colours are Windows RGB values, red in the
// low byte (0x00BBGGRR).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/FastGEO.h"
#include "platform/CheckedArray.h"
#include "platform/ShiftState.h"

namespace kestrane {

// ---------------------------------------------------------------------------------------------
// Enumerations (the declared order gives the ordinals 0, 1, 2 ...)

// NODIR is a line or a point; CW and CCW give an arc's sense from start to end.
enum dirtype : std::uint8_t { NODIR, CW, CCW };
enum processtype : std::uint8_t { noprocess, cut, mark1, mark2, scrapcut, plate, scrapcutline, opencut };
enum leadtypes : std::uint8_t { leadline, leadarc, leadarcline, leadnone };
enum leadedittypes : std::uint8_t { defnone, definside, defoutside, defall, defedit };
// The controller dialects of the CNC writer.
enum nctype : std::uint8_t {
  burnyessiinc,
  nc500inc,
  koikeinc,
  burnywadrinc,
  steeltailor,
  zinser920,
  Komatsu,
  wadrmark,
  steeltailorII,
  mvc,
  techserv,
  wadrabs
};
enum zoomtype : std::uint8_t { zall, zplate };
enum keytype : std::uint8_t { keynone, keyshift, keyctrl, keyalt };
// Strip directions of the cut order; `cutdirection` 8 means random order.
enum renumdirtype : std::uint8_t { rightup, rightdown, leftup, leftdown, upright, upleft, downright, downleft };
enum typeofline : std::uint8_t { chainline, bridgeline, scrapline };

// ---------------------------------------------------------------------------------------------
// Contour kinds, stored in texttype::ctype

constexpr int ptdefault = 0;         // not yet decided
constexpr int ptdefaultinside = 1;   // provisionally inside
constexpr int ptdefaultoutside = 2;  // provisionally outside
constexpr int ptinside = 3;          // hole
constexpr int ptoutside = 4;         // part outline
constexpr int ptopen = 5;            // open path
constexpr int ptclosed = 6;          // closed, not yet classified

// ---------------------------------------------------------------------------------------------
// Other constants

constexpr int mpbgcolor = 16315633;  // panel background (0xF8F4F1); a process slot holding it is empty
constexpr int snapdist = 10;         // snap distance in drawing units
constexpr int mindiameter = 6;       // minimum diameter
constexpr int crbounce = -2;         // cursor number of the bounce-back cursor
constexpr bool cwdir = true;         // direction flag: clockwise
constexpr bool ccwdir = false;       // direction flag: counter-clockwise
constexpr bool useinside = true;     // take inside contours too
constexpr bool dontuseinside = false;  // leave inside contours out

// Text placement codes.
constexpr int toptext = 1;
constexpr int centertext = 2;
constexpr int bottomtext = 3;
constexpr int lefttext = 4;
constexpr int righttext = 5;

// Indexes of the tool-button pictures.
constexpr int editleadblue = 0;
constexpr int editleadred = 1;
constexpr int moveleadblue = 2;
constexpr int moveleadred = 3;
constexpr int makeleadblue = 4;
constexpr int makeleadred = 5;
constexpr int eraseblue = 6;
constexpr int erasered = 7;
constexpr int eraseallblue = 8;
constexpr int eraseallred = 9;
constexpr int setupimg = 10;
constexpr int openfileimg = 11;
constexpr int repairblue = 12;
constexpr int repairred = 13;
constexpr int nextimg = 14;
constexpr int previmg = 15;
constexpr int importimg = 16;
constexpr int dragblue = 17;
constexpr int dragred = 18;
constexpr int makeremanentblue = 19;
constexpr int makeremanentred = 20;
constexpr int erasepartblue = 23;
constexpr int erasepartred = 24;
constexpr int insertpartblue = 25;
constexpr int insertpartred = 26;
constexpr int drawlinered = 27;
constexpr int drawlineblue = 28;
constexpr int renumberblue = 29;
constexpr int renumberred = 30;

// ---------------------------------------------------------------------------------------------
// Records

// One colour of the DXF colour table, each component 0 .. 255.
struct trgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const trgb&) const = default;
};

// A short string of at most 100 characters (bytes) in files; a plain string in memory.
using str100 = std::string;
using strarray = std::vector<std::string>;

// One drawing element. A line has radius 0 and dir NODIR; a point is a line whose start equals
// its end. bang/eang are the directions of travel at the start and at the end, in [0, 360).
struct chaindata {
  int chaincnt = 0;  // sequence number; -1 marks an element that takes no number
  double xbeg = 0.0, ybeg = 0.0, xend = 0.0, yend = 0.0;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  double xc = 0.0, yc = 0.0;  // centre of an arc
  double bang = 0.0, eang = 0.0;
  double radius = 0.0;  // 0 for a line or a point
  dirtype dir = NODIR;
  int color = 0;        // Windows RGB value
  int layernr = 0;      // index into layername (0 .. 100)
  bool warning = false; // set and cleared by kerf compensation
};

// Node of an element ring. A ring is circular and doubly linked and is addressed by a pointer to
// one of its nodes (its head); a one-node ring points to itself; an empty ring is nullptr. New
// nodes go in before the head, so the head's predecessor is the ring's tail. Nodes are created
// and freed only by the ring routines of KestraneTool.
struct chaintype;
using chainptr = chaintype*;
struct chaintype {
  chaindata data;
  chainptr next = nullptr;
  chainptr prev = nullptr;
  bool used = false;
  bool selected = false;
  // Set while the node lies in `chainhead` with the box that the filters made from its arc's
  // sweep (the trigonometric rule) and the geometry it still has, up to being turned round, which
  // keeps that box; the tracing step's move then keeps the box instead of making it again.
  // Written by the ring routines alone (KestraneTool_Rings.cpp); code that writes an element's
  // points, centre, radius or direction in a loose node must go through them.
  bool sweep_box = false;
  // The node's place in the end-point index of `chainhead` while it is filed there; read and
  // written by the index alone (KestraneTool_Index.cpp), which checks it before trusting it.
  std::uint32_t index_slot = ~std::uint32_t{0};
};

// A straight segment.
struct linetype {
  double xbeg = 0.0, ybeg = 0.0, xend = 0.0, yend = 0.0;
};

// Path data of one contour.
struct textdata {
  double chxbeg = 0.0, chybeg = 0.0, chxend = 0.0, chyend = 0.0;  // start of the first, end of the last element
  double xli = 0.0, yli = 0.0;                // lead-in point on the contour
  double xlo = 0.0, ylo = 0.0;                // lead-out end point on the contour
  double xleadstart = 0.0, yleadstart = 0.0;  // lead-in start, on the scrap side
  double eang = 0.0;                          // travel direction at the end of the last element
  double leadang = 0.0;                       // from the lead-in point towards the material side
  double leadstartang = 0.0;                  // direction of the lead start
  double xinside = 0.0, yinside = 0.0;        // test point in the material next to the path
  double centroidx = 0.0, centroidy = 0.0;    // label point
  // Both rings belong to the contour and are freed with it. `orgchain` is a ring of its own or
  // nullptr: it never shares a node with `chain` (copies of a contour copy both).
  chainptr chain = nullptr;                   // working ring (after kerf compensation and splitting)
  chainptr orgchain = nullptr;                // ring with the geometry as drawn, or nullptr
};

// One lead-table row, and every contour's own lead settings. The 440-byte file record is laid
// out by the lead-table reader; this is the in-memory form.
struct leadtype {
  int id = 0;
  int path = 0;  // contour kind the row is for: 3 inside, 4 outside
  str100 material;
  str100 process;
  double thickness = 0.0;
  double rad = 0.0;  // upper limit of the hole-diameter class
  double defaultspeed = 0.0;
  double kerf = 0.0;
  double lilinelen = 0.0, lilineang = 0.0, liarcang = 0.0, liarcradius = 0.0;
  double lolinelen = 0.0, lolineang = 0.0, loarcang = 0.0, loarcradius = 0.0;
  double speedpct = 0.0;
  double speed85radius = 0.0, speed65radius = 0.0, speed50radius = 0.0;
  double piercetime = 0.0;
  double overcut = 0.0;  // overcut length past the lead-in point
  double td2 = 0.0, td3 = 0.0, td4 = 0.0, td5 = 0.0;
  int ti1 = 0, ti2 = 0, ti3 = 0, ti4 = 0, ti5 = 0;
  // The one-byte fields last, where they pack without gaps: every contour carries a row.
  leadtypes litype = leadline;
  leadtypes lotype = leadline;
  bool thclock = false;
  bool noretract = false;
  bool snapept = false;
  bool snapmid = false;
  bool snapcenter = false;
  bool ignore = false;
  bool prepierce = false;
  bool centrummark = false;
  bool addprepierce = false;
  bool tb5 = false;
  bool operator==(const leadtype&) const = default;
};
// A lead-table entry that owns its row: nil, or a row freed with the entry or when another row
// (or nil) takes its place. Used as a pointer: `leads[i] != nullptr`, `leads[i]->kerf`,
// `leads[i] = new leadtype(...)`.
struct leadptr : std::unique_ptr<leadtype> {
  using std::unique_ptr<leadtype>::unique_ptr;
  leadptr& operator=(leadtype* row) {
    reset(row);
    return *this;
  }
  leadptr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
};

// A contour's own lead settings: a row held apart from the contour record, which carries only
// this handle. Until Finish assigns lead-table rows nothing is written to it, and a contour
// without a row of its own reads one shared default row (`leadtype{}`) and holds no memory.
// It has the value semantics of a leadtype: copies of a contour read equal rows and editing one
// never changes another. Copies share one row until one of them is edited (the row is copied
// then), so the many copies of a nested part hold one row between them.
// Reads go through `*` and `->`, which give the row as const; writes are whole rows
// (`t->lead = row;`) or fields through edit() (`t->lead.edit().kerf = v;`). A reference that
// edit() returns stays the contour's own only until the contour is copied.
// Rows come from slabs of their own, as the records do; the program is single-threaded, so the
// count of a row's holders is a plain number.
class contourlead {
 public:
  contourlead() noexcept = default;
  contourlead(const leadtype& row) { *this = row; }  // NOLINT: a row makes a contour's lead
  contourlead(const contourlead& other) noexcept : row_(other.row_) {
    if (row_ != nullptr) ++row_->holders;
  }
  contourlead(contourlead&& other) noexcept : row_(other.row_) { other.row_ = nullptr; }
  contourlead& operator=(const contourlead& other) noexcept {
    if (other.row_ != nullptr) ++other.row_->holders;
    release();
    row_ = other.row_;
    return *this;
  }
  contourlead& operator=(contourlead&& other) noexcept {
    if (this != &other) {
      release();
      row_ = other.row_;
      other.row_ = nullptr;
    }
    return *this;
  }
  ~contourlead() { release(); }

  const leadtype& operator*() const noexcept { return row_ != nullptr ? row_->row : kDefaultRow; }
  const leadtype* operator->() const noexcept { return &**this; }
  operator const leadtype&() const noexcept { return **this; }  // NOLINT: reads as its row

  // The whole row replaced by a copy of row; a row not shared with a copy is written in place.
  contourlead& operator=(const leadtype& row) {
    if (row_ != nullptr && row_->holders == 1) {
      row_->row = row;
    } else {
      held* fresh = make(row);
      release();
      row_ = fresh;
    }
    return *this;
  }
  // The contour's own row for writing: made now from the row it reads when it has none or
  // shares it with a copy.
  leadtype& edit() {
    if (row_ == nullptr || row_->holders != 1) {
      held* fresh = make(**this);
      release();
      row_ = fresh;
    }
    return row_->row;
  }

  // Rows compare by their contents.
  friend bool operator==(const contourlead& a, const contourlead& b) {
    return a.row_ == b.row_ || *a == *b;
  }
  friend bool operator==(const contourlead& a, const leadtype& b) { return *a == b; }

 private:
  struct held {
    leadtype row;
    std::size_t holders = 1;  // handles that read this row
  };
  static held* make(const leadtype& row);  // a row of one holder, a copy of row
  static void free(held* h) noexcept;
  void release() noexcept {
    if (row_ != nullptr && --row_->holders == 0) free(row_);
    row_ = nullptr;
  }

  static const leadtype kDefaultRow;
  held* row_ = nullptr;  // nullptr: the default row
};

// A part's name as contours carry it (`texttype::id`). Each text is stored once for the run and
// every contour named so points to it: a drawing's hundred thousand contours all carry its job
// name, and naming one is the copy of a pointer, whatever the name's length, rather than a text
// of its own on the heap. Names are few (one a drawing opened or imported), so they are not
// freed. Reads as the text it holds (a const std::string&); compares with texts by content.
class partname {
 public:
  partname() noexcept = default;  // the empty name
  partname(const std::string& text) : text_(stored(text)) {}  // NOLINT: named from a text
  partname(const char* text) : partname(std::string(text)) {}  // NOLINT

  const std::string& str() const noexcept { return text_ != nullptr ? *text_ : kNoText; }
  operator const std::string&() const noexcept { return str(); }  // NOLINT
  bool empty() const noexcept { return text_ == nullptr; }
  std::size_t size() const noexcept { return str().size(); }

  // Equal texts are stored once: two names are equal when they point to the same text.
  friend bool operator==(const partname& a, const partname& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const partname& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const partname& a, const char* b) noexcept { return a.str() == b; }
  friend std::string operator+(const std::string& a, const partname& b) { return a + b.str(); }
  friend std::string operator+(const partname& a, const std::string& b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const partname& name);

 private:
  static const std::string kNoText;
  // The stored text equal to text, stored now if it is new; nullptr for the empty text.
  static const std::string* stored(const std::string& text);

  const std::string* text_ = nullptr;  // the stored text, never freed; nullptr: empty
};

// One contour: part outline, hole, plate, marking or open path. Contours form the singly linked
// list `texthead`; they are created and freed only by the list routines of KestraneTool and by
// the copy and pre-pierce routines.
struct texttype;
using textptr = texttype*;
struct texttype {
  // The fields a walk of the list reads (box, link, kind, process, plate state) share the first
  // cache line; the proximity circle, the path data with the ring pointers and the border's
  // bounds follow in the next three, so that a move of the whole job touches four lines of a
  // record and a proximity test two. One-byte fields are kept together so that the record has
  // no gaps. The lead settings are held apart (`lead` is a handle of one pointer): the areas,
  // times, cut numbers, the handle, the part name and the lead-end points fill the fifth and
  // sixth lines (but the lead-out end's y), the lead-out chain the seventh. Records come one
  // after another in slabs that start on a cache line (below): 448 bytes, seven cache lines,
  // so that each starts on a line.
  // Bounding box; the empty box is (+kFarAway, -kFarAway) in each axis.
  double minx = 0.0, maxx = 0.0, miny = 0.0, maxy = 0.0;
  textptr next = nullptr;
  textptr parent = nullptr;
  int ctype = ptdefault;
  int idnr = 0;
  processtype process = noprocess;
  bool active = false;
  bool cw = false;    // the shoelace sum says clockwise
  bool used = false;  // taken by the cut order or already written
  dirtype pathdir = NODIR;
  bool nocuton = false;
  bool nocutoff = false;
  bool leadincollission = false;
  // Proximity circle: centre of the box, half its diagonal plus 5.
  double cirx = 0.0, ciry = 0.0, bounceradius = 0.0;
  textdata data;
  TPolygon2D border;
  double area = 0.0;
  double areamin = 0.0, areamax = 0.0, areaminangle = 0.0, areaminx = 0.0, areaminy = 0.0;
  double cuttime = 0.0, marktime = 0.0;
  double minwidth = 0.0;
  int cutnr = 0, mancutnr = 0;
  contourlead lead;  // its lead settings, held apart from the record
  partname id;  // part name, at most 255 characters
  double leadinstartx = 0.0, leadinstarty = 0.0, leadoutendx = 0.0, leadoutendy = 0.0;
  chainptr loptr = nullptr;  // element that holds the lead-out end point
  std::vector<linetype> leadoutchain;
  textptr leadoutchainto = nullptr;
  std::byte unused_[16]{};  // up to a whole number of cache lines

  // Records made with new come from a pool of slabs of their own (new_contour_storage in
  // KestraneTool_Pool.h): a large drawing makes some hundred thousand of them at once.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* p) noexcept;
};
static_assert(sizeof(texttype) % 64 == 0, "a whole number of cache lines: see the layout above");

// The CNC post definition: 50 text fields named as the keys of the post file.
struct posttype {
  std::string lineprefix;
  std::string rapidprefix;
  std::string linesuffix;
  std::string cwprefix;
  std::string ccwprefix;
  std::string cwsuffix;
  std::string ccwsuffix;
  std::string xprefix;
  std::string yprefix;
  std::string iprefix;
  std::string jprefix;
  std::string speedprefix;
  std::string speedvalprefix;
  std::string insidecuton;
  std::string outsidecuton;
  std::string scrapcuton;
  std::string insidecutoff;
  std::string outsidecutoff;
  std::string scrapcutoff;
  std::string beforeleadin;
  std::string afterleadin;
  std::string beforeleadout;
  std::string afterleadout;
  std::string kerfright;
  std::string kerfleft;
  std::string kerfoff;
  std::string kerfvalprefix;
  std::string speednormal;
  std::string speedlow;
  std::string incremental;
  std::string absolut;
  std::string inch;
  std::string metric;
  std::string thcenable;
  std::string thcdisable;
  std::string offset1on;
  std::string offset1off;
  std::string offset2on;
  std::string offset2off;
  std::string mark1on;
  std::string mark1off;
  std::string mark2on;
  std::string mark2off;
  std::string beginoffile;
  std::string endoffile;
  std::string retracton;
  std::string retractoff;
  std::string cutinit;
  std::string mark1init;
  std::string mark2init;
};

// Plate width and height.
struct platedatatype {
  double dx = 0.0;
  double dy = 0.0;
};

// A contour and one of its ring nodes.
struct selectedtype {
  textptr t = nullptr;
  chainptr c = nullptr;
};

// An entry of the selection-circle list.
struct seltype;
using seltypeptr = seltype*;
struct seltype {
  double cx = 0.0, cy = 0.0, cr = 0.0;
  TPolygon2D b;
  seltypeptr next = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Global state

// DXF colour index to colour: rows 0, 7 and 255 are black; 1 .. 9 the basic colours and greys;
// 10 .. 249 are 24 hues of 10 shades; 250 .. 254 greys.
extern const platform::Array<trgb, 0, 255> RGBValues;
// A DXF colour index as a Windows RGB value (blue·65536 + green·256 + red).
int rgbvalue_color(int index);

constexpr int maxleads = 3000;  // rows of the lead table
constexpr int maxlayers = 100;  // layer slots after slot 0 ("Merge")
constexpr int processslots = 13;  // process colour and layer slots

// "Nothing found yet" for the nearest-point and nearest-element searches; a new contour's box
// runs from +this to -this in each axis (the empty box).
inline constexpr double kFarAway = 2147483647.0;
// "Nothing found yet" for the searches that must beat any coordinate: the box of the contour
// list, the smallest enclosing rectangle, the lead-end searches.
inline constexpr double kFarthest = 1.7e308;
// Start value of the minimum searches over distances, widths and plate extents.
inline constexpr double maxfloat = 1e100;
// The number written after the post's `kerfvalprefix`: always 0.
inline constexpr double kerfval = 0.0;

extern seltypeptr selhead;
extern int entiticnt;
extern strarray tecdata;
extern strarray teclabel;
extern platform::TShiftState functionkey;  // modifier keys held, kept by the key handlers
extern std::string leadfilename;
extern std::string tecfilename;
extern platform::Array<leadptr, 1, maxleads> leads;
extern leadedittypes leadedittype;
extern int chaincnt;
extern double precision;
extern chainptr chainhead;
extern chainptr cselect;
extern chainptr cselect1;
extern chainptr cselect2;
extern textptr texthead;
extern std::vector<textptr> tselected;
extern bool endoffile;
extern chainptr remanent;
extern std::vector<linetype> lines;
extern std::string remanentarea;
extern std::string defaultpath;
extern std::string lastusedpath;
extern std::string filename;
// The file the job's drawing was read from (by Open or at start), its letter case kept; empty
// while none was read. `filename` is its name lower-cased, which may name no file.
extern std::string openedfile;
extern nctype machinetype;
extern double scale;
extern double imperial;
extern int deci;
extern leadtype dlead;
extern int plateorigin;
extern int ileadpos;
extern int oleadpos;
extern bool partready;
extern bool editleadflag, moveleadflag, erasepartflag, dragflag, repairflag, eraseflag, renumberflag,
    panflag, insertflag, copyflag, drawlineflag;
extern bool li1flag, li2flag, li3flag, lo1flag, lo2flag;
extern bool outsideflag, insideflag;
extern int minlead, maxlead, currentlead;
extern platedatatype platedata;
extern bool platedefined;
extern int editpathtype;
extern bool thickness_process_valid;
extern posttype post;
extern double maxtraverselen;
extern platform::Array<int, 1, processslots> processcolor;
extern platform::Array<str100, 1, processslots> processlayer;
extern platform::Array<str100, 0, maxlayers> layername;
extern int selectedprocesscolor;
extern bool selectcolorflag, makeremanentflag;
extern int cutdirection;
extern double partdist;
extern double stripval;
extern bool copypartactive, bouncebackenabled;
extern bool onlinespeed;
extern bool mvcm18;
extern int tempcnt;
extern zoomtype zoomstate;
extern std::string weightsuffix, lengthsuffix, areasuffix;
extern std::string postname;
extern bool numberofpartsexceeded;
extern textptr ppptr;
extern double ppleadlen, ppovercut;

// The program's random-number generator, seeded from the clock at start-up.
extern std::mt19937 randomgenerator;
// A whole number in 0 .. range - 1 (0 when range <= 0).
int Random(int range);

// The model's start-up step: runs once at program start, before any window exists.
void KestraneVar_initialization();

}  // namespace kestrane
