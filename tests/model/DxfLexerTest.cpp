// The DXF line and pair reader and its number parsing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/KestraneTool_Dxf_internal.h"

namespace kestrane::dxf {
namespace {

// Tests run in parallel processes: every file name carries the process id.
std::string write_temp(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + "kes-dxflex-" + std::to_string(getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<std::string> all_lines(const std::string& path) {
  LineReader r;
  EXPECT_TRUE(r.open(path));
  std::vector<std::string> out;
  std::string_view line;
  while (r.next(line)) out.emplace_back(line);
  std::remove(path.c_str());
  return out;
}

TEST(DxfParseDouble, AcceptsWhatWritersProduce) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1e-07", true, 1e-7},   {"1E+03", true, 1000},  {"+5", true, 5},      {"-3.5", true, -3.5},
      {".5", true, 0.5},       {"5.", true, 5},        {"0", true, 0},       {"1,5", false, 0},
      {"abc", false, 0},       {"", false, 0},         {"12abc", false, 0},  {"1.2.3", false, 0},
      {"nan", false, 0},       {"inf", false, 0},      {"1e400", false, 0},  {"1e13", false, 0},
      {"+-1", false, 0},       {"+", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -99;
    EXPECT_EQ(parse_double(c.text, v), c.ok);
    EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -99);
  }
}

TEST(DxfParseInt, TakesWholeIntegersOnly) {
  int v = 0;
  EXPECT_TRUE(parse_int("+70", v));
  EXPECT_EQ(v, 70);
  EXPECT_TRUE(parse_int("-1", v));
  EXPECT_EQ(v, -1);
  EXPECT_FALSE(parse_int("1.0", v));
  EXPECT_FALSE(parse_int("LINE", v));
  EXPECT_FALSE(parse_int("99999999999", v));
}

TEST(DxfLineReader, LineEndsAndLastLineWithoutEnd) {
  EXPECT_EQ(all_lines(write_temp("lf.txt", "  0\nLINE\n 10\n1.5")),
            (std::vector<std::string>{"0", "LINE", "10", "1.5"}));
  EXPECT_EQ(all_lines(write_temp("crlf.txt", "  0\r\nLINE\r\n\r\n 10 \r\n")),
            (std::vector<std::string>{"0", "LINE", "", "10"}));
  EXPECT_TRUE(all_lines(write_temp("empty.txt", "")).empty());
}

TEST(DxfLineReader, LongLinesAreCutWithoutShiftingTheNext) {
  const std::string longer(300, 'x');
  const std::string huge(kReadBufferSize + 1000, 'y');  // longer than the whole buffer
  auto lines = all_lines(write_temp("long.txt", "a\n" + longer + "\nb\n" + huge + "\r\nc\n"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], std::string(kMaxLineLength, 'x'));
  EXPECT_EQ(lines[2], "b");
  EXPECT_EQ(lines[3], std::string(kMaxLineLength, 'y'));
  EXPECT_EQ(lines[4], "c");
}

TEST(DxfLineReader, LinesAcrossBufferRefills) {
  std::string text;
  std::vector<std::string> want;
  for (int i = 0; text.size() < 3 * kReadBufferSize; ++i) {
    want.push_back(std::to_string(i * 7919));
    text += want.back() + (i % 2 ? "\r\n" : "\n");
  }
  EXPECT_EQ(all_lines(write_temp("many.txt", text)), want);
}

// Line ends are found several bytes a step: an LF at every place of the step, next to bytes that
// differ from LF in one bit (0x0B, 0x8A) or are high, and lines past the stepped part, must come
// out as a plain split and trim gives them; a line cut at the limit loses the blanks before the cut.
TEST(DxfLineReader, EveryLineLengthAndNearLineEndBytes) {
  std::string text;
  std::vector<std::string> want;
  const std::string fill = std::string("a\x0B\x8A\xFF\t\x80" "b\x09");
  for (int len = 0; len <= 70; ++len) {
    for (int lead = 0; lead < 3; ++lead) {
      std::string line(static_cast<std::size_t>(lead), ' ');
      for (int i = 0; i < len; ++i) line += fill[static_cast<std::size_t>(i + lead) % fill.size()];
      text += line + (len % 3 == 0 ? "\r\n" : "\n");
      want.emplace_back(trim(line));
    }
  }
  const std::string cut = std::string(250, 'x') + std::string(10, ' ') + std::string(40, 'y');
  text += cut + "\n";
  want.emplace_back(250, 'x');
  EXPECT_EQ(all_lines(write_temp("lengths.txt", text)), want);
}

TEST(DxfLineReader, MissingFileOrFolderDoesNotOpen) {
  LineReader r;
  EXPECT_FALSE(r.open(testing::TempDir() + "no such file.dxf"));
  EXPECT_FALSE(r.open(testing::TempDir()));
  std::string_view line;
  EXPECT_FALSE(r.next(line));
}

TEST(DxfPairReader, StrayLineIsPassedOverAndCutPairEnds) {
  PairReader r;
  ASSERT_TRUE(r.open(write_temp("pairs.txt", "0\nLINE\nstray\n10\n+1e-07\n20\n")));
  Pair p;
  ASSERT_TRUE(r.next(p));
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.value, "LINE");
  ASSERT_TRUE(r.next(p));
  EXPECT_EQ(p.code, 10);
  EXPECT_EQ(p.value, "+1e-07");
  EXPECT_FALSE(r.next(p));  // code 20 without its value
  EXPECT_FALSE(r.failed());
}

TEST(DxfPairReader, EmptyAndBlankValuesAreValuesNotTheEnd) {
  // An empty line comes back as an empty view; only the end of the file ends the pairs.
  PairReader r;
  ASSERT_TRUE(r.open(write_temp("blank.txt", "8\n\n62\n   \r\n1\n\n")));
  Pair p;
  ASSERT_TRUE(r.next(p));
  EXPECT_EQ(p.code, 8);
  EXPECT_EQ(p.value, "");
  ASSERT_TRUE(r.next(p));
  EXPECT_EQ(p.code, 62);
  EXPECT_EQ(p.value, "");
  ASSERT_TRUE(r.next(p));
  EXPECT_EQ(p.code, 1);
  EXPECT_EQ(p.value, "");
  EXPECT_FALSE(r.next(p));
}

}  // namespace
}  // namespace kestrane::dxf
