// Locale-free readers of integers, unsigned values, Booleans and floating-point values.
#include "textlib/KesCommons_Parse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace kes {

namespace {

inline bool is_digit(char c) { return static_cast<unsigned>(static_cast<uint8_t>(c) - '0') <= 9; }

// Bytes 1 to 32, the blanks the readers skip before a number.
inline const char* skip_blanks(const char* p) {
  while (*p != 0 && static_cast<uint8_t>(*p) <= ' ') ++p;
  return p;
}

// Decimal digits accumulated unsigned up to limit; reading stops before a digit that would
// pass it.
struct Digits {
  uint64_t value = 0;
  const char* end = nullptr;
  bool any = false;
  bool overflow = false;
};

// The limit is given as cutoff = limit div 10 and cutlim = limit mod 10: a value below cutoff
// takes any digit, a value equal to it a digit up to cutlim.
inline Digits read_digits(const char* p, uint64_t cutoff, uint64_t cutlim) {
  Digits d;
  // Up to 18 digits cannot pass 64 bits: read them unchecked, and read again with the checks
  // only when the value passes the limit or more digits follow.
  uint64_t v = 0;
  const char* q = p;
  while (q - p < 18) {
    const uint64_t digit = static_cast<uint8_t>(*q) - static_cast<uint64_t>('0');
    if (digit > 9) break;
    v = v * 10 + digit;
    ++q;
  }
  if (v <= cutoff * 10 + cutlim && (q - p < 18 || !is_digit(*q))) {
    d.value = v;
    d.end = q;
    d.any = q != p;
    return d;
  }
  v = 0;
  for (;; ++p) {
    const uint64_t digit = static_cast<uint8_t>(*p) - static_cast<uint64_t>('0');
    if (digit > 9) break;
    if (v >= cutoff && (v > cutoff || digit > cutlim)) {
      d.overflow = true;
      break;
    }
    v = v * 10 + digit;
    d.any = true;
  }
  d.value = v;
  d.end = p;
  return d;
}

// A sign ("-" or "+", only "+" when !allowMinus) and the spaces after it.
inline const char* read_sign(const char* p, bool allowMinus, bool& neg, const char*& afterSign) {
  neg = false;
  if (*p == '+' || (allowMinus && *p == '-')) {
    neg = *p == '-';
    ++p;
    afterSign = p;
    while (*p == ' ') ++p;
  } else {
    afterSign = p;
  }
  return p;
}

// Reads a signed value; err (when asked) as GetInteger or GetInt64 (posFromSign) report it.
//
// The usual text is a few digits after an optional "-": the sign is taken without a branch, and
// up to 18 digits, which cannot pass 64 bits, are read two a step without a range check. Only a
// value past the type's range or a longer run of digits is read again by read_digits, with the
// checks. Blanks before the number and spaces after its sign are rare and passed over off the
// main road.
template <class T>
[[gnu::always_inline]] inline T read_signed(const char* P, int* err, bool posFromSign) {
  using L = std::numeric_limits<T>;
  using U = std::make_unsigned_t<T>;
  if (P == nullptr) {
    if (err != nullptr) *err = 1;
    return 0;
  }
  const char* p = P;
  if (static_cast<uint8_t>(*p) <= ' ') p = skip_blanks(p);
  const char c = *p;
  const bool neg = c == '-';
  p += static_cast<int>(neg || c == '+');
  const char* const afterSign = p;
  if (*p == ' ') {
    // Only after a sign: without one the blanks were passed over already.
    while (*p == ' ') ++p;
  }
  // Two digits a step, up to 18 digits, which cannot pass 64 bits.
  uint64_t v = 0;
  const char* q = p;
  int room = 18;
  for (;;) {
    const uint64_t d0 = static_cast<uint8_t>(q[0]) - static_cast<uint64_t>('0');
    if (d0 > 9) break;
    // q[0] is a digit, not the terminator: q[1] lies in the text.
    const uint64_t d1 = static_cast<uint8_t>(q[1]) - static_cast<uint64_t>('0');
    if (d1 > 9) {
      v = v * 10 + d0;
      ++q;
      break;
    }
    v = v * 100 + d0 * 10 + d1;
    q += 2;
    if ((room -= 2) == 0) break;
  }
  // The negative side reaches one further: max + 1 ends in the digit after max's last one.
  constexpr uint64_t max = static_cast<uint64_t>(L::max());
  bool overflow = false;
  if (v > max + static_cast<uint64_t>(neg) || (room == 0 && is_digit(*q))) {
    // Near or past the range's end: read again with the checks, stopping before the digit
    // that would pass it.
    const Digits d = read_digits(p, max / 10, max % 10 + (neg ? 1 : 0));
    v = d.value;
    q = d.end;
    overflow = d.overflow;
  }
  if (err == nullptr) {
    if (overflow) return neg ? L::min() : L::max();
  } else if (q != p && !overflow && *q == 0) {
    *err = 0;
  } else {
    *err = posFromSign ? static_cast<int>(q - afterSign) + 1 : 1;
  }
  // The magnitude is at most the range's end on that side, so the cast cannot overflow.
  return neg ? static_cast<T>(static_cast<U>(0 - v)) : static_cast<T>(static_cast<U>(v));
}

}  // namespace

int32_t GetInteger(const char* P) { return read_signed<int32_t>(P, nullptr, false); }

int32_t GetInteger(const char* P, int& err) { return read_signed<int32_t>(P, &err, false); }

uint32_t GetCardinal(const char* P) {
  if (P == nullptr) return 0;
  const Digits d = read_digits(skip_blanks(P), UINT32_MAX / 10, UINT32_MAX % 10);
  return d.overflow ? UINT32_MAX : static_cast<uint32_t>(d.value);
}

bool GetBoolean(const char* P, bool* valid) {
  auto is = [P](const char* word) {
    size_t i = 0;
    for (; word[i] != 0; ++i)
      if ((P[i] | 0x20) != word[i]) return false;
    return P[i] == 0;
  };
  bool ok = true, value = false;
  if (P == nullptr) {
    ok = false;
  } else if ((P[0] == '1' && P[1] == 0) || is("true")) {
    value = true;
  } else if (!((P[0] == '0' && P[1] == 0) || is("false"))) {
    ok = false;
  }
  if (valid != nullptr) *valid = ok;
  return value;
}

void SetInt64(const char* P, int64_t& result) { result = read_signed<int64_t>(P, nullptr, false); }

void SetQWord(const char* P, uint64_t& result) {
  result = 0;
  if (P == nullptr) return;
  bool neg;
  const char* afterSign;
  const Digits d = read_digits(read_sign(skip_blanks(P), false, neg, afterSign), UINT64_MAX / 10, UINT64_MAX % 10);
  result = d.overflow ? UINT64_MAX : d.value;
}

int64_t GetInt64(const char* P, int& err) { return read_signed<int64_t>(P, &err, true); }

Extended GetExtended(const char* P, int& err) {
  if (P == nullptr) {
    err = 1;
    return 0;
  }
  const char* p = P;
  while (*p == ' ') ++p;
  const bool neg = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const char* m = p;
  int digits = 0;
  while (is_digit(*p)) ++p, ++digits;
  if (*p == '.') {
    const char* dot = p++;
    while (is_digit(*p)) ++p, ++digits;
    if (digits == 0) p = dot;  // a lone "." is not a number
  }
  if (digits == 0) {
    err = static_cast<int>(p - P) + 1;
    return 0;
  }
  const char* mend = p;
  if (*p == 'e' || *p == 'E') {
    const char* e = p++;
    if (*p == '+' || *p == '-') ++p;
    if (is_digit(*p)) {
      while (is_digit(*p)) ++p;
    } else {
      p = e;  // an exponent without digits does not fit
    }
  }
  double v = 0;
  if (*p != 0) {
    // The mantissa read so far: it always fits a double's range unless it has hundreds of digits.
    const auto r = std::from_chars(m, mend, v);
    if (r.ec != std::errc()) v = HUGE_VAL;
    err = static_cast<int>(p - P) + 1;
    return neg ? -v : v;
  }
  const auto r = std::from_chars(m, p, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range: the decimal magnitude tells overflow from underflow.
    int64_t mag = 0;
    const char* q = m;
    while (*q == '0') ++q;
    if (is_digit(*q)) {
      while (is_digit(*q)) ++q, ++mag;
    } else if (*q == '.') {
      ++q;
      while (*q == '0') ++q, --mag;
    }
    // The exponent, when there is one: without it the mantissa ends the text.
    int64_t ex = 0;
    bool eneg = false;
    if (*mend == 'e' || *mend == 'E') {
      const char* e = mend + 1;
      eneg = *e == '-';
      if (*e == '-' || *e == '+') ++e;
      for (; is_digit(*e); ++e) ex = ex < 100000000 ? ex * 10 + (*e - '0') : ex;
    }
    v = mag + (eneg ? -ex : ex) > 0 ? HUGE_VAL : 0.0;
    err = static_cast<int>(m - P) + 1;
    return neg ? -v : v;
  }
  err = 0;
  return neg ? -v : v;
}

Extended GetExtended(const char* P) {
  int err;
  return GetExtended(P, err);
}

}  // namespace kes
