// Number forms of the controller dialects and post words as program lines.
#include "cam/KestraneCnc.h"

#include <charconv>
#include <cmath>

#include "model/KestraneWindow.h"

namespace kestrane {

namespace {

enum class numberform { tenths, four_point_zero, three_point_zero, three_bare };

numberform form_of(nctype t) {
  switch (t) {
    case burnyessiinc:
    case nc500inc:
    case koikeinc:
    case Komatsu: return numberform::tenths;
    case steeltailor:
    case steeltailorII: return numberform::three_bare;
    case techserv: return numberform::three_point_zero;
    case burnywadrinc:
    case zinser920:
    case wadrmark:
    case mvc:
    case wadrabs: break;
  }
  return numberform::four_point_zero;
}

// v in fixed notation with `decimals` places, locale-free.
std::string fixed(double v, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// The divisor of every written number; a run that has not started up yet writes units as they are.
double divisor() { return scale != 0.0 ? scale : 1.0; }

}  // namespace

bool incremental_dialect(nctype t) { return t != mvc && t != techserv && t != wadrabs; }

double cncresolution(nctype t) {
  switch (form_of(t)) {
    case numberform::tenths: return 0.1;
    case numberform::three_point_zero:
    case numberform::three_bare: return 0.001;
    case numberform::four_point_zero: break;
  }
  return 0.0001;
}

double cncround(double v) {
  const double step = cncresolution(machinetype);
  const double r = std::round(v / divisor() / step) * step;
  return r == 0.0 ? 0.0 : r;  // no negative zero
}

void fix_zeros(std::string& s) {
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.empty()) s = "0";
  if (s == "-0" || s == "+0") s = "0";
}

std::string cncvalstr(double d) {
  const double v = d / divisor();
  switch (form_of(machinetype)) {
    case numberform::tenths: {
      double r = std::round(v * 10.0);
      if (r == 0.0) r = 0.0;  // -0.04 is written +0
      std::string s = fixed(r, 0);
      return r >= 0.0 ? "+" + s : s;
    }
    case numberform::three_bare: {
      std::string s = fixed(v, 3);
      fix_zeros(s);
      return s;
    }
    case numberform::three_point_zero:
    case numberform::four_point_zero: {
      std::string s = fixed(v, form_of(machinetype) == numberform::three_point_zero ? 3 : 4);
      fix_zeros(s);
      if (s.find('.') == std::string::npos) s += ".0";
      return s;
    }
  }
  return "0";
}

namespace {

// Calls add(piece) for each line of post word s.
template <class F>
void eachline(const std::string& s, F add) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = s.find('|', from);
    if (bar == std::string::npos) {
      if (from < s.size()) add(s.substr(from));
      return;
    }
    add(s.substr(from, bar - from));
    from = bar + 1;
  }
}

}  // namespace

void codeout(const std::string& s) {
  platform::TStrings& program = window().lines(WinMemo::IOmemo);
  eachline(s, [&](const std::string& line) { program.Add(line); });
}

void codeout(const std::string& s, int i) {
  platform::TStrings& program = window().lines(WinMemo::IOmemo);
  eachline(s, [&](const std::string& line) { program.Insert(i++, line); });
}

}  // namespace kestrane
