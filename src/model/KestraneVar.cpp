// The job model's globals, the DXF colour table and the model's start-up step.
#include "model/KestraneVar.h"

#include <array>
#include <chrono>
#include <ostream>
#include <unordered_set>

namespace kestrane {

namespace {

// Base colour (shade 0) of each of the 24 hues, 15 degrees apart on the colour wheel.
constexpr std::array<std::array<int, 3>, 24> kHueBase = {{
    {255, 0, 0},   {255, 63, 0},  {255, 127, 0}, {255, 191, 0}, {255, 255, 0}, {191, 255, 0},
    {127, 255, 0}, {63, 255, 0},  {0, 255, 0},   {0, 255, 63},  {0, 255, 127}, {0, 255, 191},
    {0, 255, 255}, {0, 191, 255}, {0, 127, 255}, {0, 63, 255},  {0, 0, 255},   {63, 0, 255},
    {127, 0, 255}, {191, 0, 255}, {255, 0, 255}, {255, 0, 191}, {255, 0, 127}, {255, 0, 63},
}};

// A component of shade k, by the base component it derives from (0, 63, 127, 191, 255).
constexpr std::array<std::array<int, 10>, 5> kShade = {{
    {0, 170, 0, 126, 0, 86, 0, 69, 0, 53},
    {63, 191, 46, 141, 31, 96, 25, 78, 19, 59},
    {127, 212, 94, 157, 64, 107, 52, 86, 39, 66},
    {191, 234, 141, 173, 96, 118, 78, 95, 59, 73},
    {255, 255, 189, 189, 129, 129, 104, 104, 79, 79},
}};

// Picks the row by base component and the column by k, which must be 0 to 9. For example,
// shade(127, 3) reads row 2, column 3 and gives 157.
int shade(int base, int k) {
  int row = 0;
  switch (base) {
    case 0: row = 0; break;
    case 63: row = 1; break;
    case 127: row = 2; break;
    case 191: row = 3; break;
    // Takes 255, the one base component without a case of its own.
    default: row = 4; break;
  }
  return kShade[row][k];
}

platform::Array<trgb, 0, 255> build_rgb_values() {
  platform::Array<trgb, 0, 255> t;  // rows 0, 7 and 255 stay black
  t[1] = {255, 0, 0};
  t[2] = {255, 255, 0};
  t[3] = {0, 255, 0};
  t[4] = {0, 255, 255};
  t[5] = {0, 0, 255};
  t[6] = {255, 0, 255};
  t[8] = {65, 65, 65};
  t[9] = {128, 128, 128};
  for (int h = 0; h < 24; ++h) {
    for (int k = 0; k < 10; ++k) {
      const auto& b = kHueBase[h];
      // Hue h fills ten rows starting at 10 + 10 * h, so the loops cover 10 to 249 exactly. Row 34
      // is hue 2, shade 4: base (255, 127, 0) becomes (129, 64, 0).
      t[10 + 10 * h + k] = {shade(b[0], k), shade(b[1], k), shade(b[2], k)};
    }
  }
  t[250] = {51, 51, 51};
  t[251] = {80, 80, 80};
  t[252] = {105, 105, 105};
  t[253] = {130, 130, 130};
  t[254] = {190, 190, 190};
  return t;
}

}  // namespace

// Filled at run time during static initialization, so initializers of globals in other source
// files must not count on it being ready.
const platform::Array<trgb, 0, 255> RGBValues = build_rgb_values();

int rgbvalue_color(int index) {
  const trgb& c = RGBValues[index];
  // Red goes in the low byte. Row 30 is (255, 127, 0), which gives 127 * 256 + 255 = 32767.
  return c.blue * 65536 + c.green * 256 + c.red;
}

seltypeptr selhead = nullptr;
int entiticnt = 0;
strarray tecdata;
strarray teclabel;
platform::TShiftState functionkey = platform::ssNone;
std::string leadfilename;
std::string tecfilename;
platform::Array<leadptr, 1, maxleads> leads;
leadedittypes leadedittype = defnone;
int chaincnt = 0;
double precision = 0.001;
chainptr chainhead = nullptr;
chainptr cselect = nullptr;
chainptr cselect1 = nullptr;
chainptr cselect2 = nullptr;
textptr texthead = nullptr;
// Holds plain pointers, so a contour about to be freed must be taken out first.
std::vector<textptr> tselected;
bool endoffile = false;
chainptr remanent = nullptr;
std::vector<linetype> lines;
std::string remanentarea;
std::string defaultpath;
std::string lastusedpath;
std::string filename;
std::string openedfile;
nctype machinetype = burnywadrinc;
double scale = 0.0;
double imperial = 1.0;
int deci = 1;
leadtype dlead;
int plateorigin = 0;
int ileadpos = 0;
int oleadpos = 0;
bool partready = false;
bool editleadflag = false, moveleadflag = false, erasepartflag = false, dragflag = false,
     repairflag = false, eraseflag = false, renumberflag = false, panflag = false, insertflag = false,
     copyflag = false, drawlineflag = false;
bool li1flag = false, li2flag = false, li3flag = false, lo1flag = false, lo2flag = false;
bool outsideflag = false, insideflag = false;
int minlead = 0, maxlead = 0, currentlead = 0;
// Until a size is set the plate is 0 by 0, and pointoutsideplate already counts (1, 0) as off it.
platedatatype platedata;
bool platedefined = false;
int editpathtype = 0;
bool thickness_process_valid = false;
posttype post;
double maxtraverselen = 0.0;
platform::Array<int, 1, processslots> processcolor;
platform::Array<str100, 1, processslots> processlayer;
platform::Array<str100, 0, maxlayers> layername;
int selectedprocesscolor = 0;
bool selectcolorflag = false, makeremanentflag = false;
int cutdirection = 0;
// While this is 0, closetoleadin and closetoleadout return false, because no distance is below 0.
double partdist = 0.0;
double stripval = 0.0;
bool copypartactive = false, bouncebackenabled = false;
bool onlinespeed = false;
bool mvcm18 = false;
int tempcnt = 0;
zoomtype zoomstate = zall;
std::string weightsuffix = " kg", lengthsuffix = " mm", areasuffix = " cm2";
std::string postname;
bool numberofpartsexceeded = false;
textptr ppptr = nullptr;
double ppleadlen = 0.0, ppovercut = 0.0;

// Starts from the library's fixed default seed, so numbers drawn before KestraneVar_initialization
// repeat from run to run.
std::mt19937 randomgenerator;

int Random(int range) {
  // The distribution needs its lower bound not to exceed its upper one, and a range of 0 would ask
  // for 0 to -1. The generator does not advance in this case.
  if (range <= 0) return 0;
  // Both bounds are inclusive, hence range - 1: Random(6) yields 0 to 5.
  return std::uniform_int_distribution<int>(0, range - 1)(randomgenerator);
}

// Sets only the globals named here. It frees no lists and clears no selection, so it is no way to
// reset a job in progress.
void KestraneVar_initialization() {
  zoomstate = zall;
  randomgenerator.seed(static_cast<std::mt19937::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  imperial = 1.0;
  deci = 1;
  weightsuffix = " kg";
  lengthsuffix = " mm";
  areasuffix = " cm2";
  machinetype = burnywadrinc;
  entiticnt = 0;
}

// str() returns a reference, so the empty name needs a lasting string to refer to.
const std::string partname::kNoText;
// Every contourlead without a row reads this one object; edit() copies it before handing out
// anything writable.
const leadtype contourlead::kDefaultRow{};

// Equal texts must yield the same address, because comparing two partname objects compares only
// their pointers.
const std::string* partname::stored(const std::string& text) {
  // Empty text is never stored, so a name made from "" equals a default-constructed one and
  // empty() needs only a null test.
  if (text.empty()) return nullptr;
  // Never destroyed: contours still listed at exit point into it. Its nodes do not move when it
  // grows, so the pointers handed out stay valid.
  static auto* texts = new std::unordered_set<std::string>;
  // insert returns the element already present when the text is known, so new and repeated names
  // take the same path.
  return &*texts->insert(text).first;
}

// Defined here because the header includes only iosfwd, which declares the stream type without its
// body.
std::ostream& operator<<(std::ostream& out, const partname& name) { return out << name.str(); }

}  // namespace kestrane
