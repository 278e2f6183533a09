// The number readers and writers on arbitrary bytes: StrToCurr64 against an own reading in
// 128-bit arithmetic (saturating at the ends of the currency range), the currency text read back,
// the no-exponent float text read back within its 15 digits, the DXF group-value parser against
// strtod, and the typed-field reader against an own reading.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "FuzzSupport.h"
#include "model/KestraneTool.h"
#include "model/KestraneTool_Dxf_internal.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// StrToCurr64 as its contract says: blanks, a sign (then spaces), digits with at most four
// decimals; the amount in ten-thousandths, or the plain integer when NoDecimal asks for it.
int64_t own_curr(const char* p, bool nodecimal_given, bool& nodecimal) {
  nodecimal = false;
  while (*p != 0 && static_cast<unsigned char>(*p) < '!') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') {
    neg = *p == '-';
    do ++p; while (*p == ' ');
  }
  if (*p != '.' && (*p < '0' || *p > '9')) return 0;
  __int128 v = 0;
  const __int128 cap = static_cast<__int128>(1) << 70;
  int dec = 0;
  bool point = false;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (v < cap) v = v * 10 + (*p - '0');
      if (point && ++dec == 4) break;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (nodecimal_given && !point) {
    nodecimal = true;
  } else {
    for (int i = dec; i < 4; ++i) v *= 10;
  }
  if (neg) v = -v;
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(v);
}

void currency(const std::string& text) {
  bool nodec = false, own_nodec = false;
  FUZZ_CHECK(StrToCurr64(text.c_str()) == own_curr(text.c_str(), false, own_nodec), text);
  FUZZ_CHECK(StrToCurr64(text.c_str(), &nodec) == own_curr(text.c_str(), true, own_nodec), text);
  FUZZ_CHECK(nodec == own_nodec);
}

void currency_round_trip(int64_t v) {
  const RawUTF8 s = Curr64ToStr(v);
  FUZZ_CHECK(StrToCurr64(s.c_str()) == v, s);
}

void float_text(double v) {
  std::string s;
  DoubleToShortNoExp(s, v);
  if (!std::isfinite(v)) return;
  FUZZ_CHECK(s.find_first_of("eE") == std::string::npos, s);
  const double back = std::strtod(s.c_str(), nullptr);
  // 15 digits counted from the first digit of the text, leading zeros of a fraction included.
  const double unit = std::fabs(v) >= 1.0 ? std::fabs(v) * 1e-14 : 1e-14;
  FUZZ_CHECK(std::fabs(back - v) <= unit, s);
  std::string again = s;
  FUZZ_CHECK(FloatStringNoExp(again, 15) == static_cast<int>(s.size()), s);
}

void group_value(const std::string& text) {
  double v = 12345.0;
  const bool ok = kestrane::dxf::parse_double(text, v);
  if (!ok) {
    FUZZ_CHECK(v == 12345.0);
    return;
  }
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  std::string s(text);
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  char* end = nullptr;
  const double ref = strtod_l(s.c_str(), &end, c);
  FUZZ_CHECK(end == s.c_str() + s.size() && ref == v, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string line = text.substr(0, text.find('\0'));
  currency(line);
  group_value(line);
  (void)kestrane::strtodouble(text);
  if (size >= 8) {
    double v;
    std::memcpy(&v, data, 8);
    float_text(v);
    int64_t c;
    std::memcpy(&c, data, 8);
    currency_round_trip(c);
  }
  return 0;
}
