// Number forms of the controller dialects and post words as program lines.
#include "cam/KestraneCnc.h"

#include <charconv>
#include <cmath>
#include <utility>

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

// Appends v rounded to `decimals` places, trailing zeros and a bare point trimmed ("12.5", "100",
// "0"), locale-free; "-" for negatives that do not round to zero. Answers whether a point was
// written.
bool appendtrimmedfixed(std::string& out, double v, int decimals) {
  static constexpr double powers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  const double scaled = std::round(v * powers[decimals]);
  if (!(std::fabs(scaled) < 9.0e15)) {  // beyond whole 64-bit steps (or not a number): the general form
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
    fix_zeros(s);
    out += s;
    return s.find('.') != std::string::npos;
  }
  const long long signedn = static_cast<long long>(scaled);
  const bool negative = signedn < 0;
  const unsigned long long n = negative ? 0ULL - static_cast<unsigned long long>(signedn)
                                        : static_cast<unsigned long long>(signedn);
  // Whole part and fraction digits apart, by constant divisors.
  unsigned long long whole = n;
  unsigned frac = 0;
  switch (decimals) {
    case 1: whole = n / 10; frac = static_cast<unsigned>(n % 10); break;
    case 2: whole = n / 100; frac = static_cast<unsigned>(n % 100); break;
    case 3: whole = n / 1000; frac = static_cast<unsigned>(n % 1000); break;
    case 4: whole = n / 10000; frac = static_cast<unsigned>(n % 10000); break;
    default: break;
  }
  int places = frac == 0 ? 0 : decimals;  // fraction digits left once trailing zeros go
  while (places > 0 && frac % 10 == 0) {
    frac /= 10;
    --places;
  }
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; i < places; ++i) {
    *--p = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  if (places > 0) *--p = '.';
  if (whole <= 0xFFFFFFFFULL) {
    auto w = static_cast<unsigned>(whole);
    do {
      *--p = static_cast<char>('0' + w % 10);
      w /= 10;
    } while (w != 0);
  } else {
    do {
      *--p = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
  }
  if (negative) *--p = '-';  // a negative n is at least 1: never "-0"
  out.append(p, static_cast<std::size_t>(end - p));
  return places > 0;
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

void appendcncval(std::string& out, double d) {
  const double v = d / divisor();
  switch (form_of(machinetype)) {
    case numberform::tenths: {
      const std::size_t at = out.size();
      appendtrimmedfixed(out, v * 10.0, 0);
      if (out[at] != '-') out.insert(at, 1, '+');  // -0.04 is written +0
      return;
    }
    case numberform::three_bare: appendtrimmedfixed(out, v, 3); return;
    case numberform::three_point_zero:
    case numberform::four_point_zero:
      if (!appendtrimmedfixed(out, v, form_of(machinetype) == numberform::three_point_zero ? 3 : 4)) out += ".0";
      return;
  }
  out += '0';
}

std::string cncvalstr(double d) {
  std::string s;
  appendcncval(s, d);
  return s;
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
  if (s.empty()) return;
  platform::TStrings& program = window().lines(WinMemo::IOmemo);
  if (s.find('|') == std::string::npos) {
    program.Add(s);  // one line, the common case: no pieces to cut
    return;
  }
  eachline(s, [&](std::string&& line) { program.Add(std::move(line)); });
}

void codeout(std::string&& s) {
  if (s.empty()) return;
  if (s.find('|') != std::string::npos) {
    codeout(static_cast<const std::string&>(s));
    return;
  }
  window().lines(WinMemo::IOmemo).Add(std::move(s));
}

void codeout(const std::string& s, int i) {
  platform::TStrings& program = window().lines(WinMemo::IOmemo);
  eachline(s, [&](const std::string& line) { program.Insert(i++, line); });
}

}  // namespace kestrane
