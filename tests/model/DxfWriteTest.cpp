// DXF export: the exact lines of the backup, border and remnant files, read back by our own
// reader and by ezdxf.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DxfTestSupport.h"
#include "ModelFixture.h"
#include "model/KestraneOut.h"
#include "model/KestraneTool.h"
#include "model/KestraneWindow.h"
#include "platform/Errors.h"
#include "platform/Files.h"

using namespace kestrane;

namespace {

// Tests the DXF writers against exact text. A test puts contours into the global job list or
// elements into the remnant chain, calls a writer, and compares the resulting file with a list
// joined from header, entity and trailer lines. The fixture redirects defaultpath to a folder of
// its own and seeds the window's DXF memo with the header lines before a test body runs. Contours
// go in at the front of the job, so the expected files list the last one added first. The two
// closing tests check the geometry instead, once through read_file and once through ezdxf in a
// Python process.
const std::vector<std::string> kHeader = {"  0", "SECTION", "  2", "ENTITIES"};
// The group codes here have one leading space where the header's have two; the comparisons are
// exact, so the padding counts.
const std::vector<std::string> kTrailer = {" 0", "ENDSEC", " 0", "EOF"};

// Opened as binary so that the CR LF pairs reach the check unchanged. A last line without its CR
// LF records a failure and is left out of the result; EXPECT with a break is used because ASSERT
// cannot return from a function that yields a value.
std::vector<std::string> file_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives 16 strings, eight pairs of group code and value; the border test counts on that number.
// Coordinates are passed as text so that the number format is compared too.
std::vector<std::string> line_entity(const std::string& layer, int color, const char* x1, const char* y1,
                                     const char* x2, const char* y2) {
  return {" 0", "LINE", "  8", layer, " 62", std::to_string(color), " 10", x1, " 20", y1,
          " 11", x2, " 21", y2, " 31", "0.0"};
}

// A contour of the given elements at the front of the job; `drawn` puts them in its drawn ring
// only (no working ring).
textptr contour(const std::vector<chaindata>& elements, processtype process = cut, bool drawn = false) {
  // The new contour becomes texthead, which is why the next line can pick it up there.
  add_text_ptr(texthead, textdata{});
  textptr t = texthead;
  t->process = process;
  for (const chaindata& d : elements) add_element2(drawn ? t->data.orgchain : t->data.chain, d);
  return t;
}

chaindata colored(chaindata d, int color) {
  d.color = color;
  return d;
}

class DxfWrite : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The process id keeps test processes running at the same time out of each other's files. The
    // closing slash is needed because path() only joins the two strings.
    folder_ = testing::TempDir() + "kes-dxfout-" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    saved_path_ = defaultpath;
    // writeborder takes no path, and border.dxf is looked for in this folder, so defaultpath has
    // to point here before anything is written.
    defaultpath = folder_;
    for (const std::string& l : kHeader) win_.lines(WinMemo::DXFout).Add(l);
  }
  void TearDown() override {
    defaultpath = saved_path_;
    // Frees elements a test left behind, for instance when it stopped before
    // WriteAndEraseRemanent.
    dispose_chain(remanent);
    // Not every test writes all three files; removing a missing one merely fails, and the result
    // is ignored.
    for (const char* f : {"job.dxf", "border.dxf", "rest.dxf"}) std::remove((folder_ + f).c_str());
    ModelTest::TearDown();
  }
  std::string path(const char* name) const { return folder_ + name; }

  std::string folder_;
  std::string saved_path_;
  // Must stay declared before on_, which is built from a reference to it: members are constructed
  // in this order and destroyed in reverse.
  LooseWindow win_;
  ScopedWindow on_{win_};
};

// Rounding is to the nearest sixth decimal: -0.0000006 becomes -0.000001, while 1e-7 drops to
// zero. A negative value that rounds to zero keeps its sign, so -1e-9 gives "-0.000000".
TEST(Valtostr, SixDecimalsAndAPoint) {
  const struct {
    double v;
    const char* text;
  } cases[] = {{12.5, "12.500000"}, {-3, "-3.000000"}, {0, "0.000000"}, {1e-7, "0.000000"},
               {123456789.1234567, "123456789.123457"}, {-0.0000006, "-0.000001"}, {-1e-9, "-0.000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(valtostr(c.v), c.text);
  }
}

// The colour numbers hold red in the lowest byte: 0x0000FF is red and gives index 10, 0xFF0000 is
// blue and gives 170. A colour without a row, such as 0x123456, gives 0.
TEST(Colortodxfcolor, LastMatchingRowOrZero) {
  const struct {
    int rgb;
    int index;
  } cases[] = {{0x000000, 255}, {0x0000FF, 10}, {0x00FFFF, 50}, {0x00FF00, 90},
               {0xFFFF00, 130}, {0xFF0000, 170}, {0xFF00FF, 210}, {0x123456, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgb);
    EXPECT_EQ(colortodxfcolor(c.rgb), c.index);
  }
}

TEST_F(DxfWrite, SquareBackupHoldsHeaderFourLinesAndTrailer) {
  contour({line(0, 0, 100, 0), line(100, 0, 100, 100), line(100, 100, 0, 100), line(0, 100, 0, 0)});
  savedxf(path("job.dxf"));
  EXPECT_EQ(file_lines(path("job.dxf")),
            concat({kHeader, line_entity("0", 255, "0.000000", "0.000000", "100.000000", "0.000000"),
                    line_entity("0", 255, "100.000000", "0.000000", "100.000000", "100.000000"),
                    line_entity("0", 255, "100.000000", "100.000000", "0.000000", "100.000000"),
                    line_entity("0", 255, "0.000000", "100.000000", "0.000000", "0.000000"), kTrailer}));
  // The border file is rewritten beside: no borders yet, so header and trailer only.
  EXPECT_EQ(file_lines(path("border.dxf")), concat({kHeader, kTrailer}));
}

// An arc is written by its counter-clockwise sweep whichever its sense; only a real full circle
// is a CIRCLE (a sweep of 0.05 degrees stays an arc although it is below `precision`).
TEST_F(DxfWrite, ArcsAreWrittenCounterClockwise) {
  // Clockwise from 90 to 0 covers the same points as counter-clockwise from 0 to 90, so both
  // quarters expect 0 under code 50 and 90 under code 51. The full circle, with start and end both
  // at 30, has no angle codes.
  const struct {
    const char* caption;
    chaindata d;
    std::vector<std::string> entity;
  } cases[] = {
      {"ccw quarter", arc(0, 0, 10, 0, 90, CCW),
       {" 0", "ARC", "  8", "0", " 62", "255", " 10", "0.000000", " 20", "0.000000", " 40", "10.000000", " 50",
        "0.000000", " 51", "90.000000"}},
      {"cw quarter", arc(0, 0, 10, 90, 0, CW),
       {" 0", "ARC", "  8", "0", " 62", "255", " 10", "0.000000", " 20", "0.000000", " 40", "10.000000", " 50",
        "0.000000", " 51", "90.000000"}},
      {"full circle", arc(5, 5, 2, 30, 30, CCW),
       {" 0", "CIRCLE", "  8", "0", " 62", "255", " 10", "5.000000", " 20", "5.000000", " 40", "2.000000"}},
      {"sliver of 0.05 degrees", arc(0, 0, 10, 10, 10.05, CCW),
       {" 0", "ARC", "  8", "0", " 62", "255", " 10", "0.000000", " 20", "0.000000", " 40", "10.000000", " 50",
        "10.000000", " 51", "10.050000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Without this the contours of earlier cases would still be in the job and follow the new one
    // in the file.
    dispose_all();
    contour({c.d});
    savedxf(path("job.dxf"));
    EXPECT_EQ(file_lines(path("job.dxf")), concat({kHeader, c.entity, kTrailer}));
  }
}

// The process picks the layer: plate goes to "sheet", cut to "0". The expected entities run in
// reverse order of adding.
TEST_F(DxfWrite, ColourLayerAndWhichRing) {
  // A red plate on "sheet", a part drawn only (no working ring) takes its drawn ring's colour.
  textptr sheet = contour({colored(line(0, 0, 10, 0), 0x0000FF)}, plate);
  textptr drawn = contour({colored(line(1, 1, 2, 2), 0x00FF00)}, cut, true);
  // A contour with a working and a drawn ring writes the drawn geometry in the working colour.
  textptr both = contour({colored(line(5, 5, 6, 6), 0xFF0000)});
  add_element2(both->data.orgchain, colored(line(7, 7, 8, 8), 0x00FF00));
  contour({}, cut);  // neither ring: skipped
  ASSERT_NE(sheet, drawn);
  savedxf(path("job.dxf"));
  EXPECT_EQ(file_lines(path("job.dxf")),
            concat({kHeader, line_entity("0", 170, "7.000000", "7.000000", "8.000000", "8.000000"),
                    line_entity("0", 90, "1.000000", "1.000000", "2.000000", "2.000000"),
                    line_entity("sheet", 10, "0.000000", "0.000000", "10.000000", "0.000000"), kTrailer}));
}

TEST_F(DxfWrite, BorderLeavesOutTheClosingSegment) {
  textptr t = contour({line(0, 0, 1, 0)});
  t->border = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  writeborder();
  const auto lines = file_lines(path("border.dxf"));
  ASSERT_EQ(lines.size(), kHeader.size() + 4 * 16 + kTrailer.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.begin() + 20),
            line_entity("0", 1, "0.000000", "0.000000", "10.000000", "0.000000"));
}

TEST_F(DxfWrite, RemnantIsWrittenAndFreed) {
  // Slot 5 supplies the remnant's colour and layer: 0x00FFFF comes out as index 50.
  processcolor[5] = 0x00FFFF;
  processlayer[5] = "REST";
  add_element2(remanent, line(0, 0, 50, 0));
  // The arc runs from (50, 0) to (50, 20), and the file is expected to hold the straight line
  // between these ends.
  add_element2(remanent, arc(50, 10, 10, 270, 90, CCW));
  WriteAndEraseRemanent(path("rest.dxf"));
  // The writer has to clear the pointer as well as free the chain, since TearDown disposes of
  // remanent again.
  EXPECT_EQ(remanent, nullptr);
  EXPECT_EQ(file_lines(path("rest.dxf")),
            concat({kHeader, line_entity("REST", 50, "0.000000", "0.000000", "50.000000", "0.000000"),
                    line_entity("REST", 50, "50.000000", "0.000000", "50.000000", "20.000000"), kTrailer}));
}

// A file that cannot be written raises an error naming it, and the job's old backup stays whole.
TEST_F(DxfWrite, UnwritableFileRaisesAndKeepsTheOldFile) {
  contour({line(0, 0, 1, 0)});
  savedxf(path("job.dxf"));
  const std::string before = platform::ReadAllBytes(path("job.dxf"));
  // A second contour makes the job differ from the saved file, so an overwrite would show in the
  // bytes.
  contour({line(0, 0, 2, 0)});
  try {
    savedxf(folder_ + "no-such-folder/job.dxf");
    FAIL() << "no error";
  } catch (const platform::EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder/job.dxf"), std::string::npos) << e.what();
  }
  EXPECT_EQ(platform::ReadAllBytes(path("job.dxf")), before);
}

// What savedxf writes, our reader reads back to the same geometry (the reader cuts arcs into
// quarters, so the comparison is of lengths and extents, and of every end point lying on the drawing).
TEST_F(DxfWrite, BackupReadsBackToTheSameGeometry) {
  testing_dxf::reset_model();
  // The arc about (0, 20) runs clockwise from 90 to 270, through (20, 20), so it must be written
  // as 270 to 90. The lengths add up to 200 + 50 * pi.
  const std::vector<chaindata> drawn = {line(0, 0, 100, 0), arc(100, 20, 20, 270, 90, CCW), line(100, 40, 0, 40),
                                        arc(0, 20, 20, 90, 270, CW), arc(50, 20, 5, 0, 0, CW)};
  contour(drawn);
  savedxf(path("job.dxf"));
  read_file(path("job.dxf"));
  const auto back = testing_dxf::elements();
  const auto length = [](const std::vector<chaindata>& v) {
    double sum = 0;
    for (const chaindata& d : v)
      sum += d.dir == NODIR ? dist(d.xbeg, d.ybeg, d.xend, d.yend)
                            : arc_length(d.xbeg, d.ybeg, d.xend, d.yend, d.xc, d.yc, d.radius, d.dir);
    return sum;
  };
  EXPECT_NEAR(length(back), length(drawn), 1e-6);
  // For an arc, a point anywhere on its circle counts. For a line, the distances to both ends add
  // up to its length only when the point lies on the segment.
  const auto on_drawing = [&](double x, double y) {
    for (const chaindata& d : drawn) {
      if (d.dir != NODIR && std::abs(dist(x, y, d.xc, d.yc) - d.radius) < 1e-6) return true;
      if (d.dir == NODIR && std::abs(dist(x, y, d.xbeg, d.ybeg) + dist(x, y, d.xend, d.yend) -
                                     dist(d.xbeg, d.ybeg, d.xend, d.yend)) < 1e-6)
        return true;
    }
    return false;
  };
  // This alone would not notice a lost element; the length comparison above does.
  for (const chaindata& d : back) {
    EXPECT_TRUE(on_drawing(d.xbeg, d.ybeg)) << d.xbeg << " " << d.ybeg;
    EXPECT_TRUE(on_drawing(d.xend, d.yend)) << d.xend << " " << d.yend;
  }
}

// ezdxf, which nobody here wrote, reads every kind of file we write without an audit error and
// finds the same entities.
TEST_F(DxfWrite, EzdxfReadsEveryFileKind) {
  contour({line(0, 0, 100, 0), arc(100, 20, 20, 270, 90, CCW), line(100, 40, 0, 40), arc(0, 20, 20, 90, 270, CCW)});
  contour({arc(50, 20, 5, 0, 0, CW)}, plate);
  // texthead is now the plate, added last. Its border gives the three lines expected from
  // border.dxf, which savedxf writes as well.
  texthead->border = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  savedxf(path("job.dxf"));
  processlayer[5] = "REST";
  add_element2(remanent, line(0, 0, 50, 0));
  add_element2(remanent, line(50, 0, 0, 0));
  WriteAndEraseRemanent(path("rest.dxf"));

  const std::string script = std::string(KES_SOURCE_DIR) + "/tests/model/tools/dxf_entities.py";
  // Error output is merged into the same stream, so a Python traceback appears in the failure
  // message below.
  const std::string cmd = "/usr/bin/python3 " + script + " " + path("job.dxf") + " " + path("border.dxf") + " " +
                          path("rest.dxf") + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) output += buf;
  // pclose waits for the process and returns its wait status, so the output is read to its end
  // first and the exit code is taken out with the W macros.
  const int status = pclose(p);
  // Exit code 77 is how the script reports that ezdxf is missing; it has to be tested before the
  // ASSERT, which would count it as a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "python3-ezdxf is not installed";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  const std::string expected =
      "CIRCLE sheet 255 50.000000 20.000000 5.000000\n"
      "LINE 0 255 0.000000 0.000000 100.000000 0.000000\n"
      "ARC 0 255 100.000000 20.000000 20.000000 270.000000 90.000000\n"
      "LINE 0 255 100.000000 40.000000 0.000000 40.000000\n"
      "ARC 0 255 0.000000 20.000000 20.000000 90.000000 270.000000\n" +
      path("job.dxf") + ": errors 0\n" +
      "LINE 0 1 0.000000 0.000000 10.000000 0.000000\n"
      "LINE 0 1 10.000000 0.000000 10.000000 10.000000\n"
      "LINE 0 1 10.000000 10.000000 0.000000 0.000000\n" +
      path("border.dxf") + ": errors 0\n" +
      "LINE REST 255 0.000000 0.000000 50.000000 0.000000\n"
      "LINE REST 255 50.000000 0.000000 0.000000 0.000000\n" +
      path("rest.dxf") + ": errors 0\n";
  EXPECT_EQ(output, expected);
}

}  // namespace
