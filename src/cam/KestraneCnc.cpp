// Number forms of the controller dialects and post words as program lines.
#include "cam/KestraneCnc.h"

#include <charconv>
#include <cmath>
#include <cstring>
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

// Writes n / 10^decimals at p with trailing zeros and a bare point trimmed ("12.5", "100", "0"),
// "-" for negatives; at most 22 characters, but 24 bytes at p are written over. Answers the end;
// `point` tells whether a point was written.
char* writescaled(char* p, long long signedn, int decimals, bool& point) {
  if (signedn == 0) {  // the commonest number of incremental moves along an axis
    *p = '0';
    point = false;
    return p + 1;
  }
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
  // Digits are made from the right in a scratch buffer, then copied to p in one fixed-size move.
  constexpr std::size_t copied = 24;
  char buf[32 + copied];
  char* const end = buf + 32;
  char* q = end;
  for (int i = 0; i < places; ++i) {
    *--q = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  if (places > 0) *--q = '.';
  if (whole <= 0xFFFFFFFFULL) {
    // Two digits a step from a table of "00" to "99".
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto w = static_cast<unsigned>(whole);
    while (w >= 100) {
      const unsigned r = w % 100;
      w /= 100;
      q -= 2;
      q[0] = pairs[2 * r];
      q[1] = pairs[2 * r + 1];
    }
    if (w >= 10) {
      q -= 2;
      q[0] = pairs[2 * w];
      q[1] = pairs[2 * w + 1];
    } else {
      *--q = static_cast<char>('0' + w);
    }
  } else {
    do {
      *--q = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole != 0);
  }
  if (negative) *--q = '-';  // a negative n is at least 1: never "-0"
  point = places > 0;
  std::memcpy(p, q, copied);
  return p + (end - q);
}

// Writes v rounded to `decimals` places at p as writescaled does, locale-free; "-" for negatives
// that do not round to zero. At most `cncvalroom` - 1 characters.
char* writetrimmedfixed(char* p, double v, int decimals, bool& point) {
  static constexpr double powers[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
  const double scaled = roundhalfaway(v * powers[decimals]);
  if (std::fabs(scaled) < 9.0e15) return writescaled(p, static_cast<long long>(scaled), decimals, point);
  // Beyond whole 64-bit steps (or not a number): the general form.
  char buf[cncvalroom];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
  fix_zeros(s);
  point = s.find('.') != std::string::npos;
  for (char c : s) *p++ = c;
  return p;
}

// Decimal places of a number form: its resolution is one step of the last place.
int decimalsof(numberform f) {
  switch (f) {
    case numberform::tenths: return 1;
    case numberform::three_point_zero:
    case numberform::three_bare: return 3;
    case numberform::four_point_zero: break;
  }
  return 4;
}

// Writes a number in form f at p through write(p, decimals, point), which writes it trimmed;
// the form's sign or ".0" goes round it. Tenths are written as whole numbers of tenths.
template <class W>
char* writeform(char* p, numberform f, W write) {
  bool point = false;
  switch (f) {
    case numberform::tenths: {
      char* end = write(p + 1, 0, point);
      if (p[1] != '-') {
        *p = '+';
        return end;
      }
      for (char* q = p; q + 1 != end; ++q) *q = q[1];
      return end - 1;
    }
    case numberform::three_bare: return write(p, 3, point);
    case numberform::three_point_zero:
    case numberform::four_point_zero: {
      char* end = write(p, decimalsof(f), point);
      if (!point) {
        *end++ = '.';
        *end++ = '0';
      }
      return end;
    }
  }
  return p;
}

// The divisor of every written number; a run that has not started up yet writes units as they are.
double divisor() { return scale != 0.0 ? scale : 1.0; }

}  // namespace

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

double cncdivisor() { return divisor(); }

bool cncsteps(double v, long long& n) { return cncstepsof(v, divisor(), cncresolution(machinetype), n); }

void fix_zeros(std::string& s) {
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.empty()) s = "0";
  if (s == "-0" || s == "+0") s = "0";
}

char* writecncunits(char* p, double v) {
  const numberform f = form_of(machinetype);
  if (f == numberform::tenths) {
    v *= 10.0;
    // A negative that rounds to no tenth keeps its sign: -0.04 is written -0.
    if (v < 0.0 && roundhalfaway(v) == 0.0) {
      p[0] = '-';
      p[1] = '0';
      return p + 2;
    }
  }
  return writeform(p, f, [v](char* q, int decimals, bool& point) { return writetrimmedfixed(q, v, decimals, point); });
}

char* writecncval(char* p, double d) { return writecncunits(p, d / divisor()); }

char* writecncsteps(char* p, long long n) {
  return writeform(p, form_of(machinetype),
                   [n](char* q, int decimals, bool& point) { return writescaled(q, n, decimals, point); });
}

void appendcncval(std::string& out, double d) {
  char buf[cncvalroom];
  out.append(buf, writecncval(buf, d));
}

std::string cncvalstr(double d) {
  std::string s;
  appendcncval(s, d);
  return s;
}

void codeout(const std::string& s) {
  if (s.empty()) return;
  platform::TStrings& program = window().lines(WinMemo::IOmemo);
  if (s.find('|') == std::string::npos) {
    program.Add(s);  // one line, the common case: no pieces to cut
    return;
  }
  eachpostline(s, [&](std::string_view line) { program.Add(std::string(line)); });
}

void codeout(const std::string& s, int i) {
  platform::TStrings& program = window().lines(WinMemo::IOmemo);
  eachpostline(s, [&](std::string_view line) { program.Insert(i++, std::string(line)); });
}

}  // namespace kestrane
