// Checked arithmetic: the runtime's errors for division, overflow and rounding out of range.
#include "platform/Arith.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace platform;

namespace {

enum class Raises { Nothing, ZeroDivide, Invalid, Overflow, IntOverflow, Range };

// Runs the call and turns the error it raises into an enum value, so a table row can state it as
// data. An exception of another type is not caught here and fails the test.
Raises Outcome(const std::function<void()>& f) {
  try {
    f();
  } catch (const EZeroDivide&) {
    return Raises::ZeroDivide;
  } catch (const EInvalidOp&) {
    return Raises::Invalid;
  } catch (const EOverflow&) {
    return Raises::Overflow;
  } catch (const EIntOverflow&) {
    return Raises::IntOverflow;
  } catch (const ERangeError&) {
    return Raises::Range;
  }
  return Raises::Nothing;
}

TEST(Arith, FloatingPointFaultsRaiseTheRuntimesErrors) {
  const double inf = std::numeric_limits<double>::infinity();
  // A quiet NaN passes through ordinary arithmetic without a signal, so the functions must detect
  // it themselves.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* caption;
    std::function<void()> call;
    Raises expected;
  };
  // The limits are chosen tightly. 46341 * 46341 is 2147488281, just above the 32-bit maximum of
  // 2147483647, and 2147483647.5 + 1 is 2147483648.5, which rounds to 2147483648, one too many.
  // 1e300 / 1e-300 would be 1e600, beyond a double, while the reverse quotient shrinks to 0 and
  // raises nothing.
  const Case cases[] = {
      {"plain division", [] { EXPECT_EQ(FloatDiv(1.0, 4.0), 0.25); }, Raises::Nothing},
      {"by zero", [] { FloatDiv(1.0, 0.0); }, Raises::ZeroDivide},
      {"negative by minus zero", [] { FloatDiv(-1.0, -0.0); }, Raises::ZeroDivide},
      {"zero by zero", [] { FloatDiv(0.0, 0.0); }, Raises::Invalid},
      {"NaN operand", [nan] { FloatDiv(nan, 1.0); }, Raises::Invalid},
      {"result too large", [] { FloatDiv(1e300, 1e-300); }, Raises::Overflow},
      {"underflow passes", [] { EXPECT_EQ(FloatDiv(1e-300, 1e300), 0.0); }, Raises::Nothing},
      {"check of infinity", [inf] { FloatCheck(inf); }, Raises::Overflow},
      {"check of NaN", [nan] { FloatCheck(nan); }, Raises::Invalid},
      {"root of a negative", [] { FloatSqrt(-1e-12); }, Raises::Invalid},
      {"32-bit overflow", [] { CheckedAdd(std::numeric_limits<std::int32_t>::max(), 1); }, Raises::IntOverflow},
      {"32-bit product", [] { CheckedMul(46341, 46341); }, Raises::IntOverflow},
      {"32-bit division by zero", [] { CheckedDiv(1, 0); }, Raises::ZeroDivide},
      {"pixel beyond 32 bits", [] { RoundInt(2147483647.5 + 1); }, Raises::Range},
      {"pixel of NaN", [nan] { RoundInt(nan); }, Raises::Invalid},
      {"largest pixel", [] { EXPECT_EQ(RoundInt(2147483647.0), 2147483647); }, Raises::Nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // The value checks inside the lambdas run during this call, so the trace above names the row
    // for them too.
    EXPECT_EQ(Outcome(c.call), c.expected);
  }
}

TEST(Arith, RoundTakesHalvesToTheEvenNeighbour) {
  // Halves are exact in binary, so these are true ties: 2.5 goes down to 2 but 3.5 goes up to 4.
  // The last two rows lie just off a tie and go to the nearer integer.
  const std::pair<double, std::int64_t> cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3},
  };
  for (const auto& [v, r] : cases) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Round(v), r);
  }
  // Truncation drops the fraction towards zero, so -2.9 gives -2 where rounding down would give
  // -3.
  EXPECT_EQ(Trunc(-2.9), -2);
  EXPECT_EQ(TruncInt(2.9), 2);
}

}  // namespace
