// Checked arithmetic: the runtime errors of integer overflow, floating-point division by zero,
// overflow and invalid operations, and rounding to integers with a range check.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/Errors.h"

namespace platform {

// a / b as the runtime divides: b == 0 raises EZeroDivide (EInvalidOp for 0 / 0), a result
// too large for a double raises EOverflow, a NaN operand raises EInvalidOp.
inline double FloatDiv(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) throw EInvalidOp();
  if (b == 0.0) {
    if (a == 0.0) throw EInvalidOp();
    throw EZeroDivide();
  }
  const double r = a / b;
  if (std::isinf(r) && !std::isinf(a)) throw EOverflow();
  return r;
}

// A computed value checked as the runtime checks every result: infinite raises EOverflow, NaN
// raises EInvalidOp; underflow and inexact results pass.
inline double FloatCheck(double v) {
  if (std::isnan(v)) throw EInvalidOp();
  if (std::isinf(v)) throw EOverflow();
  return v;
}

// Square root of a negative number raises EInvalidOp.
inline double FloatSqrt(double v) {
  if (std::isnan(v) || v < 0.0) throw EInvalidOp();
  return std::sqrt(v);
}

// 32-bit integer arithmetic with the overflow check: EIntOverflow outside -2^31 .. 2^31-1.
inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
inline std::int32_t CheckedMul(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
// Integer division: a zero divisor raises EZeroDivide, the quotient of -2^31 by -1 EIntOverflow.
inline std::int32_t CheckedDiv(std::int32_t a, std::int32_t b) {
  if (b == 0) throw EZeroDivide();
  if (a == std::numeric_limits<std::int32_t>::min() && b == -1) throw EIntOverflow();
  return a / b;
}

// Round to the nearest integer, halves to the even neighbour as the runtime's Round does
// (Round(2.5) = 2, Round(3.5) = 4). NaN, infinity or a value beyond 64 bits raise EInvalidOp.
inline std::int64_t Round(double v) {
  if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) throw EInvalidOp();
  return static_cast<std::int64_t>(std::nearbyint(v));
}

// Toward zero, as the runtime's Trunc; the same errors as Round.
inline std::int64_t Trunc(double v) {
  if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) throw EInvalidOp();
  return static_cast<std::int64_t>(v);
}

// A 64-bit value stored into a 32-bit integer with the range check: ERangeError outside.
inline std::int32_t RangeInt(std::int64_t v) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw ERangeError();
  return static_cast<std::int32_t>(v);
}

// Round to a 32-bit integer (a pixel, a count): EInvalidOp as Round, ERangeError outside 32 bits.
inline std::int32_t RoundInt(double v) { return RangeInt(Round(v)); }
inline std::int32_t TruncInt(double v) { return RangeInt(Trunc(v)); }

}  // namespace platform
