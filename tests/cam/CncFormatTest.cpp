// Number forms of the controller dialects and post words as program lines.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cam/KestraneCnc.h"
#include "model/KestraneWindow.h"

namespace kestrane {
namespace {

// Checks how numbers become program text and how post words become program lines. The conversion
// functions take no dialect argument, so each test picks one by setting the global machinetype
// before the call. The fixture holds scale at 1 and puts both globals back afterwards, which keeps
// a dialect from leaking into other tests. The codeout tests need no fixture, but they must have a
// window in scope first, because the lines land in its IOmemo.
class CncFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_machine_ = machinetype;
    saved_scale_ = scale;
    scale = 1.0;
  }
  void TearDown() override {
    machinetype = saved_machine_;
    scale = saved_scale_;
  }
  nctype saved_machine_ = burnywadrinc;
  double saved_scale_ = 1.0;
};

TEST_F(CncFormat, CncvalstrWritesEachDialectsNumberForm) {
  struct Case {
    nctype dialect;
    double value;
    const char* expected;
  };
  // The signed whole numbers count tenths: 12.34 is 123.4 tenths and gives "+123", -5.06 is -50.6
  // and gives "-51". In that form a small negative keeps its sign after rounding to nothing (-0.04
  // gives "-0"), while negative zero itself gives "+0". The decimal forms drop the sign of a
  // rounded zero.
  const std::vector<Case> cases = {
      {burnyessiinc, 12.34, "+123"}, {burnyessiinc, -5.06, "-51"}, {burnyessiinc, 0.0, "+0"},
      {burnyessiinc, 10.0, "+100"},  {burnyessiinc, -2.5, "-25"},  {burnyessiinc, -0.04, "-0"},
      {burnyessiinc, -0.0, "+0"},    {koikeinc, -0.06, "-1"},      {Komatsu, -0.0001, "-0"},
      {nc500inc, 1.0, "+10"},        {koikeinc, -1.0, "-10"},      {Komatsu, 0.26, "+3"},
      {burnywadrinc, 12.5, "12.5"},  {burnywadrinc, 12.0, "12.0"}, {burnywadrinc, 0.00001, "0.0"},
      {burnywadrinc, 3.14159, "3.1416"}, {burnywadrinc, -0.00001, "0.0"}, {burnywadrinc, 0.0, "0.0"},
      {burnywadrinc, 250.0, "250.0"}, {burnywadrinc, 100.0, "100.0"}, {burnywadrinc, -7.25, "-7.25"},
      {zinser920, 12.0, "12.0"},     {wadrmark, 0.5, "0.5"},       {mvc, 1500.0, "1500.0"},
      {wadrabs, -3.0, "-3.0"},       {techserv, 12.3456, "12.346"}, {techserv, 7.0, "7.0"},
      {techserv, -0.0001, "0.0"},    {steeltailor, 7.0, "7"},      {steeltailor, 0.5, "0.5"},
      {steeltailor, 0.0, "0"},       {steeltailor, 250.0, "250"},  {steeltailorII, 12.3456, "12.346"},
      {steeltailorII, -0.0004, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dialect) + " " + std::to_string(c.value));
    machinetype = c.dialect;
    EXPECT_EQ(cncvalstr(c.value), c.expected);
  }
}

TEST_F(CncFormat, CncvalstrIgnoresTheLocale) {
  const char* before = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = before != nullptr ? before : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
  machinetype = burnywadrinc;
  // A non-fatal check, so a failure still reaches the line that restores the locale.
  EXPECT_EQ(cncvalstr(12.5), "12.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(CncFormat, CncvalstrAgreesWithTheGeneralFixedForm) {
  // The writer's own digit loop against the library's fixed notation, away from halfway values.
  std::mt19937 random(31);
  std::uniform_real_distribution<double> spread(-1e7, 1e7);
  machinetype = burnywadrinc;
  for (int i = 0; i < 20000; ++i) {
    // The rounded part has at most four decimals and lies within ±1000. The offset of 0.3 of the
    // last digit then keeps the value clear of a tie, where the two methods might round
    // differently.
    const double v = std::round(spread(random)) / 10000.0 + (i % 2 == 0 ? 0.00003 : -0.00003);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    std::string expected(buf, r.ptr);
    fix_zeros(expected);
    // fix_zeros cuts "100.0000" to "100", but this dialect keeps one decimal, "100.0".
    if (expected.find('.') == std::string::npos) expected += ".0";
    ASSERT_EQ(cncvalstr(v), expected) << v;
  }
}

TEST_F(CncFormat, CncroundQuantisesToTheDialectsStep) {
  machinetype = burnyessiinc;
  EXPECT_DOUBLE_EQ(cncround(12.34), 12.3);
  machinetype = burnywadrinc;
  EXPECT_DOUBLE_EQ(cncround(1.23456), 1.2346);
  machinetype = techserv;
  EXPECT_DOUBLE_EQ(cncround(1.23456), 1.235);
  // Negative zero compares equal to zero, so only the sign bit can show it.
  EXPECT_EQ(std::signbit(cncround(-0.0001)), false);
}

TEST(FixZeros, TrimsTrailingZerosAndSignedZero) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12.5000", "12.5"}, {"100.0000", "100"}, {"0.0000", "0"}, {"-0.0000", "0"},
      {"+0.0", "0"},       {"", "0"},           {"0.0500", "0.05"}, {"-3.1000", "-3.1"},
      // Without a point there is nothing to trim: the digits of a whole number stay.
      {"100", "100"},      {"-0", "0"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    std::string s = in;
    fix_zeros(s);
    EXPECT_EQ(s, out);
  }
}

TEST(Codeout, CutsPostWordsIntoLines) {
  // A bar ends a line, so "a|" is one line and "|" one empty line, while text after the last bar
  // forms a line of its own.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"G01", {"G01"}},
      {"a||b", {"a", "", "b"}},
      {"a|", {"a"}},
      {"|a", {"", "a"}},
      {"|", {""}},
      {"M07|G04 X0.2", {"M07", "G04 X0.2"}},
  };
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    // A new window for each case, so lines do not pile up.
    LooseWindow w;
    ScopedWindow on(w);
    codeout(word);
    EXPECT_EQ(w.lines(WinMemo::IOmemo).Items(), expected);
  }
}

TEST(Codeout, InsertsLinesInOrderAtAnIndex) {
  LooseWindow w;
  ScopedWindow on(w);
  platform::TStrings& program = w.lines(WinMemo::IOmemo);
  program.Add("first");
  program.Add("last");
  // The four pieces take indexes 1 to 4 and push "last" to 5.
  codeout("a|b||c", 1);
  EXPECT_EQ(program.Items(), (std::vector<std::string>{"first", "a", "b", "", "c", "last"}));
  // An empty word inserts nothing, not even a blank line.
  codeout("", 0);
  EXPECT_EQ(program.Count(), 6);
}

}  // namespace
}  // namespace kestrane
