// The CNC program writer: number forms of the controller dialects, post words as program lines,
// and the program of a prepared job.
//
// Every number the writer emits goes through `cncvalstr` and never follows the locale ("." is
// the decimal point). The program is built in one text, every line ending in CR LF, saved as it
// stands and handed to the window's `IOmemo` line buffer whole at the end.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "model/KestraneVar.h"

namespace kestrane {

// ---------------------------------------------------------------------------------------------
// Number forms and post words

// The controller dialect writes coordinates as differences from the current position.
inline bool incremental_dialect(nctype t) { return t != mvc && t != techserv && t != wadrabs; }
// Smallest step the dialect's number form can show: 0.1, 0.001 or 0.0001 drawing units.
double cncresolution(nctype t);
// v / `scale` rounded to the current dialect's resolution (what the controller will read).
double cncround(double v);
// Most resolution steps a position may count for the writer to work in whole steps: 2^40, 110 km
// in the finest resolution, far below where a count of steps stops being exact in a double.
constexpr double maxcncsteps = 1099511627776.0;
// cncround(v) as a whole number n of resolution steps (cncround(v) == n * cncresolution); false
// beyond `maxcncsteps` steps or for a value that is not a number.
bool cncsteps(double v, long long& n);

// d / `scale` in the current dialect's form: tenths with a sign ("+123", "-51", "+0"), four
// decimals trimmed with ".0" kept ("12.5", "12.0", "3.1416"), three decimals trimmed with ".0"
// kept (`techserv`) or without it (`steeltailor`, `steeltailorII`). Never "-0".
std::string cncvalstr(double d);
// Appends cncvalstr(d) to out.
void appendcncval(std::string& out, double d);
// Room the writers below need at p: the longest number of any form, a double in full.
constexpr std::size_t cncvalroom = 400;
// Writes cncvalstr(d) at p and answers its end.
char* writecncval(char* p, double d);
// Writes v, already in controller units (divided by `scale`), in the current dialect's form.
char* writecncunits(char* p, double v);
// Writes n resolution steps in the current dialect's form: what writecncunits writes for
// n * cncresolution, without rounding again.
char* writecncsteps(char* p, long long n);
// Trims a fixed-point text in place: trailing zeros after the point, then a bare point, go;
// "-0" and "+0" become "0" and an empty text "0". A text without a point keeps its digits.
void fix_zeros(std::string& s);

// Calls add(line) for each line of post word s, a std::string_view into s: every "|" ends a
// line, the piece after the last "|" is a line unless it is empty.
template <class F>
void eachpostline(std::string_view s, F add) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = s.find('|', from);
    if (bar == std::string_view::npos) {
      if (from < s.size()) add(s.substr(from));
      return;
    }
    add(s.substr(from, bar - from));
    from = bar + 1;
  }
}

// Appends the lines of post word s (cut as eachpostline cuts it) to the window's `IOmemo` line
// buffer; an empty word writes nothing.
void codeout(const std::string& s);
// Inserts the lines of s at line index i, i + 1 ... of `IOmemo`.
void codeout(const std::string& s, int i);

// ---------------------------------------------------------------------------------------------
// The program writer

// The line that stands where the retract decision of the next traverse goes; the writer always
// resolves or removes it, so no written program holds it.
inline constexpr const char* thcraise = "(THC raise)";
// Cut numbers the writer visits.
constexpr int maxcutnr = 99999;

// Writer state: lives for one program and is reset at its start.
extern double currentx, currenty;  // tool position, absolute drawing coordinates
// Reference point of the next traverse's retract test: the lead-out point of the last closed
// contour written. `lastset` false means there is none yet (the origin is a real point).
extern bool lastset;
extern double lastx, lasty;
extern double defaultspeed;  // full speed of the contour being written
extern double currentspeed;  // speed last written
extern bool cuton, mark1on, mark2on;
extern bool retractstatus;  // the torch is retracted
extern bool speed100on, speed50on, speed65on, speed85on;
extern bool thcon;
extern processtype process;  // active tool: noprocess, cut (torch), mark1 or mark2
extern std::string onlinespeedstr;  // speed word waiting for the next move line

// Writes the program of the prepared job to fn: with prepierce true only the contours whose lead
// has `prepierce` set, else the others with the scrap cuts and the home move. Sets `partdist` to 0
// and rebuilds every border with zero spacing; they stay so. The file is replaced whole or not at
// all: a path that cannot be written raises EFCreateError naming it and leaves no partial file.
// A technology marker whose number is not a whole number raises EConvertError and nothing is
// saved; one beyond the technology row stays in the program and is named in the status label.
void makecnc(const std::string& fn, bool prepierce);
// The program pair base + "-1.cnc" (pre-pierce shapes) and base + "-2.cnc" when an active
// contour's lead is pre-pierced, otherwise the one program base + ".cnc".
void makecncfiles(const std::string& base);

// The steps of the writer: each appends its lines to the program being written, which makecnc
// starts empty and saves at its end.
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
// positions, so the moves of a program add up to the rounded end point exactly.
void outputline(double xend, double yend);
void outputarc(double xend, double yend, double xc, double yc, dirtype dir);
// Replaces each "<#n>" of the program by field n of `tecdata` (its first "," made ".").
void applytecdata();

}  // namespace kestrane
