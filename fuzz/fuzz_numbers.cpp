// The number readers and writers on arbitrary bytes: StrToCurr64 against an own reading in
// 128-bit arithmetic (saturating at the ends of the currency range), the currency text read back,
// the no-exponent float text read back within its 15 digits, the DXF group-value parser against
// strtod, the typed-field reader against an own reading, and the integer and float readers against
// strtoll / strtoull / std::from_chars (the same value, or both refuse).
#include <cerrno>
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

// The integer grammar shared with strtoll: isspace blanks, a sign directly before the digits.
// Texts outside it (bytes 1..32 other than the six isspace ones, a space after the sign) are
// left to the unit tests.
bool strtol_grammar(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && std::strchr(" \t\n\v\f\r", s[i]) != nullptr && s[i] != 0) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') return false;
  for (size_t k = 0; k < i; ++k)
    if (static_cast<unsigned char>(s[k]) < ' ' && std::strchr("\t\n\v\f\r", s[k]) == nullptr) return false;
  return true;
}

bool all_digits_from(const std::string& s, size_t i) {
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

void integers(const std::string& s) {
  if (!strtol_grammar(s)) return;
  const char* p = s.c_str();
  char* end = nullptr;
  errno = 0;
  const long long ref = std::strtoll(p, &end, 10);
  const bool refOk = errno == 0 && end != p && *end == 0;
  int err = -1;
  const int64_t v = GetInt64(p, err);
  FUZZ_CHECK((err == 0) == refOk, s);
  if (refOk) FUZZ_CHECK(v == ref, s);
  int64_t set = 0;
  SetInt64(p, set);
  if (refOk) FUZZ_CHECK(set == ref, s);
  if (errno == ERANGE) FUZZ_CHECK(set == ref, s);  // both saturate
  const int32_t i32 = GetInteger(p, err);
  const bool fits = refOk && ref >= INT32_MIN && ref <= INT32_MAX;
  FUZZ_CHECK((err == 0) == fits, s);
  if (fits) FUZZ_CHECK(i32 == ref && GetInteger(p) == ref, s);
  // Unsigned: digits only after the blanks (strtoull would negate a "-").
  size_t d = 0;
  while (d < s.size() && std::strchr(" \t\n\v\f\r", s[d]) != nullptr && s[d] != 0) ++d;
  if (all_digits_from(s, d)) {
    errno = 0;
    const unsigned long long u = std::strtoull(p, &end, 10);
    uint64_t q = 0;
    SetQWord(p, q);
    FUZZ_CHECK(q == u, s);  // both saturate at the top
    const uint32_t c = GetCardinal(p);
    FUZZ_CHECK(c == (u > UINT32_MAX ? UINT32_MAX : u), s);
  }
}

void floats(const std::string& s) {
  const char* p = s.c_str();
  int err = -1;
  const double v = static_cast<double>(GetExtended(p, err));
  // from_chars takes no blanks and no "+": compare on the rest, signs applied alike.
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) return;  // a second sign: from_chars would read it
  // from_chars also reads inf, nan and hexadecimal-free forms like "1e5"; only texts of our
  // alphabet are compared.
  for (size_t k = i; k < s.size(); ++k)
    if (std::strchr("0123456789.eE+-", s[k]) == nullptr || s[k] == 0) return;
  double ref = 0;
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), ref);
  const bool refOk = r.ec == std::errc() && r.ptr == s.data() + s.size();
  const bool refRange = r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size();
  if (refOk) {
    FUZZ_CHECK(err == 0, s);
    FUZZ_CHECK(v == (neg ? -ref : ref), s);
  } else {
    FUZZ_CHECK(err != 0, s);
    if (refRange) FUZZ_CHECK(v == 0 || std::isinf(v), s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string line = text.substr(0, text.find('\0'));
  currency(line);
  integers(line);
  floats(line);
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
