// The CNC program writer: number forms of the controller dialects, post words as program lines,
// and the program of a prepared job.
//
// Every number the writer emits goes through `cncvalstr` and never follows the locale ("." is
// the decimal point). The program is built in one text, every line ending in CR LF, saved as it
// stands and handed to the window's `IOmemo` line buffer whole at the end.
#pragma once
#include <cmath>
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
// The divisor of every written number: `scale`, or 1 before start-up has set it.
double cncdivisor();

// Rounds half away from zero as std::round does, without the library call for values that fit
// whole 64-bit steps (the sign of a zero result is not kept: callers take the integer).
inline double roundhalfaway(double v) {
  if (!(std::fabs(v) < 4.0e15)) return std::round(v);
  const double t = static_cast<double>(static_cast<long long>(v));  // toward zero
  const double f = v - t;  // exact below 2^52
  if (f >= 0.5) return t + 1.0;
  if (f <= -0.5) return t - 1.0;
  return t;
}
// cncsteps for divisor d (cncdivisor()) and resolution step (cncresolution of the dialect), for
// a caller that keeps both while they stay: the same quotient cncround rounds, so that n steps
// are what cncround answers; a division by 1 changes nothing and is left out.
inline bool cncstepsof(double v, double d, double step, long long& n) {
  const double r = roundhalfaway((d == 1.0 ? v : v / d) / step);
  if (!(std::fabs(r) < maxcncsteps)) return false;
  n = static_cast<long long>(r);
  return true;
}

// d / `scale` in the current dialect's form: tenths with a sign ("+123", "-51", "+0", and "-0"
// for a negative that rounds to no tenth), four decimals trimmed with ".0" kept ("12.5", "12.0",
// "3.1416"), three decimals trimmed with ".0" kept (`techserv`) or without it (`steeltailor`,
// `steeltailorII`). The decimal forms never write "-0".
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

// The writer's state and its steps (`processchain`, `outputleadin`, `makerapid`, `outputline`
// ...) are members of `CncWriter` (KestraneCnc_Writer.cpp), which makecnc makes for each program
// and drops when it returns or throws: nothing of one program's writing is left for the next.

}  // namespace kestrane
