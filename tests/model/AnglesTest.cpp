// Angles, distances, the strict coordinate tolerance and lenient number reading.
#include <clocale>
#include <cmath>
#include <random>

#include "ModelFixture.h"

using namespace kestrane;

TEST(GetAngle, AxesAndDiagonals) {
  struct Case {
    double x, y, expected;
  };
  const Case cases[] = {
      {0, 0, 0},    {1, 0, 0},     {0, 1, 90},    {-1, 0, 180},  {0, -1, 270},
      {1, 1, 45},   {-1, 1, 135},  {-1, -1, 225}, {1, -1, 315},
      {1, -1e-20, 0},  // e + 360 rounds to 360, which becomes 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    const double a = get_angle(c.x, c.y);
    EXPECT_NEAR(a, c.expected, 1e-9);
    // The range is checked apart from the value: for an expected 0, a result of -1e-10 would pass
    // the comparison above, yet lies outside 0 <= a < 360.
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 360);
  }
}

TEST(AddAng, WrapsOnceOnly) {
  struct Case {
    const char* caption;
    double r, expected;
  };
  // Each r is computed while the table is built, so the caption has to name the call. A sum of
  // exactly 360 becomes 0 here, as with 180 + 180, whereas fixangle keeps 360.
  const Case cases[] = {
      {"add_ang(350, 20)", add_ang(350, 20), 10},
      {"add_ang(10, 20)", add_ang(10, 20), 30},
      {"add_ang(180, 180)", add_ang(180, 180), 0},
      {"sub_ang(10, 20)", sub_ang(10, 20), 350},
      {"sub_ang(0, 0)", sub_ang(0, 0), 0},
      {"sub_ang(0, 360)", sub_ang(0, 360), 0},
      {"add_ang(-400, 0): one correction", add_ang(-400, 0), -40},
      {"add_ang(700, 100): one correction", add_ang(700, 100), 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_DOUBLE_EQ(c.r, c.expected);
  }
}

TEST(Fixangle, WholeStepsKeep360) {
  struct Case {
    double in, expected;
  };
  // Both ends of 0 to 360 are possible results: 720 comes down to 360 and stops there, while -360
  // comes up to 0. Further out, -730 + 3 * 360 = 350.
  const Case cases[] = {{720, 360}, {360, 360}, {730, 10}, {-10, 350}, {-360, 0}, {-730, 350}, {45, 45}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // fixangle changes its argument in place, so it gets a copy of the const table value.
    double a = c.in;
    fixangle(a);
    EXPECT_DOUBLE_EQ(a, c.expected);
  }
  // At this size neighbouring doubles lie far more than 360 apart, so subtracting 360 changes
  // nothing. Only the range is checked.
  double huge = 1e300;  // would take forever one step at a time
  fixangle(huge);
  EXPECT_GE(huge, 0);
  EXPECT_LE(huge, 360);
}

TEST_F(ModelTest, EqualIsStrictAndPerCoordinate) {
  // 0.5 and the values compared on the next lines are exact in binary, so the boundary case is not
  // blurred by rounding.
  precision = 0.5;
  EXPECT_FALSE(equal(1.0, 1.5));  // a difference equal to the tolerance is a difference
  EXPECT_TRUE(equal(1.0, 1.25));
  EXPECT_TRUE(equal(1.25, 1.0));
  EXPECT_FALSE(equal_point(0, 0, 0.25, 0.75));  // x within, y not; not a distance test
  EXPECT_TRUE(equal_point(0, 0, 0.4, 0.4));     // 0.57 apart, but each coordinate within
  EXPECT_FALSE(equal_point(0, 0, 0.5, 0));
  EXPECT_TRUE(equal_precision(1.0, 1.05, 0.1));
  // The tolerance passed in decides, not the global one: 0.25 apart would be equal under precision
  // = 0.5.
  EXPECT_FALSE(equal_precision(1.0, 1.25, 0.25));
  EXPECT_TRUE(equal_point_precision(0, 0, 0.09, -0.09, 0.1));
  EXPECT_FALSE(equal_point_precision(0, 0, 0.09, -0.1, 0.1));
}

TEST(Strtodouble, LenientLocaleFreeReading) {
  struct Case {
    const char* text;
    double expected;
  };
  // Blanks and letters are dropped and a comma counts as a point, so "1 000,5" reads as 1000.5. A
  // second point or a misplaced sign gives 0 for the whole text.
  const Case cases[] = {
      {"10 mm", 10},    {"1 000,5", 1000.5}, {"2,5", 2.5},   {"2.5", 2.5},    {"-3.25", -3.25},
      {"+4", 4},        {" 7 ", 7},          {".5", 0.5},    {"12,5 kg", 12.5}, {"abc", 0},
      {"1.2.3", 0},     {"", 0},             {"-", 0},       {"+-1", 0},      {"5-", 0},
      {"1e3", 13},  // the exponent letter is a stray character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(strtodouble(c.text), c.expected);
  }
}

TEST(Strtodouble, IgnoresACommaDecimalLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that old points to.
  const std::string saved = old ? old : "C";
  // The second locale is tried only if the first fails. When both fail the locale is unchanged, so
  // skipping needs no restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "sv_SE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  EXPECT_DOUBLE_EQ(strtodouble("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(strtodouble("2,5"), 2.5);
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Dist, DistanceSinusCosinus) {
  EXPECT_DOUBLE_EQ(dist(0, 0, 3, 4), 5);
  EXPECT_DOUBLE_EQ(diff(2, -3), 5);
  EXPECT_NEAR(sinus(30), 0.5, 1e-15);
  EXPECT_NEAR(cosinus(60), 0.5, 1e-15);
  double a = 1, b = 2;
  swap_values(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
}

TEST(Sincosinus, AgreesWithSinusAndCosinusToTheLastBit) {
  // Borders are built with the one call; a crossing test must see the same points as before.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> degrees(-800.0, 800.0);
  for (int i = 0; i < 200000; ++i) {
    // Odd rounds scale the angle by 2^-30 to 2^29, covering tiny angles and ones of many turns.
    const double v = i % 2 == 0 ? degrees(random) : std::ldexp(degrees(random), static_cast<int>(random() % 60) - 30);
    double s = 0.0, c = 0.0;
    sincosinus(v, s, c);
    // Exact equality is intended, with no tolerance; ASSERT ends the test at the first mismatch
    // and prints its angle.
    ASSERT_EQ(s, sinus(v)) << v;
    ASSERT_EQ(c, cosinus(v)) << v;
  }
}
