// Kerf compensation of real drawings judged by Shapely: every compensated outline and hole is
// compared with the buffer of its drawn contour by half the kerf (Debian python3-shapely).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <locale>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>

#include "../model/DxfTestSupport.h"
#include "KerfFixture.h"
#include "model/KestraneTool_Dxf.h"

using namespace kestrane;
using namespace kestrane::testing_kerf;

namespace {

constexpr const char* kPython = "/usr/bin/python3";
// A plasma kerf on drawings in millimetres; drawings of a few units (inches) get a hundredth of
// their size.
constexpr double kKerf = 2.0;
constexpr double kKerfPerSize = 0.01;
// Symmetric difference per unit of drawn perimeter; the sharp-corner rule and Shapely's mitre
// agree, and where one rounds and the other bevels the sliver is a small fraction of a kerf.
constexpr double kTolerance = 0.025;

bool shapely_available() {
  const std::string cmd = std::string(kPython) + " -c 'import shapely' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

void write_points(std::ostream& os, char tag, const TPolygon2D& poly) {
  os << tag;
  for (const TPoint2D& p : poly) os << ' ' << p.x << ' ' << p.y;
  os << '\n';
}

class KerfShapely : public testing_dxf::DxfModel {
 protected:
  void TearDown() override {
    dispose_all();
    testing_dxf::DxfModel::TearDown();
  }
  LooseWindow win;
  ScopedWindow on{win};
};

TEST_F(KerfShapely, RealDrawingsMatchTheBufferOfTheirContours) {
  if (!shapely_available()) GTEST_SKIP() << "python3-shapely is not installed (scripts/install-deps.sh installs it)";
  const char* drawings[] = {"1.dxf",          "132_R14.dxf",    "132_2000.dxf",       "DXF_132_-.dxf",
                            "Stir_1.dxf",     "pumpenteile.dxf", "SchlittenBack.dxf", "DEMO.DXF",
                            "FLH-001.dxf",    "1_polylines.dxf", "AC1003_LINE_Example.dxf", "POLI-ALL210_12.DXF",
                            "fc_mounting_R12.dxf", "forms.dxf", "1997_simplified.dxf", "R12_with_trash_beyond_EOF.dxf"};
  const std::string data = ::testing::TempDir() + "kes-kerf-shapely-" + std::to_string(getpid()) + ".txt";
  std::ofstream os(data);
  os.imbue(std::locale::classic());  // the script reads "." decimals whatever the locale
  os << std::setprecision(17);
  win.set_checked(WinCheck::IgnoreLayer, true);
  win.set_checked(WinCheck::KerfCleanup, true);
  int contours = 0;
  for (const char* file : drawings) {
    testing_dxf::reset_model();
    read_file(std::string(KES_SHARED_DIR) + "/dxf/" + file);
    testing_chains::build_contours();
    makeborders();
    match_inside_outside();
    set_cw_ccw();
    makeprimepaths();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    getminmaxcontour(x0, y0, x1, y1);
    const double kerf = std::min(kKerf, kKerfPerSize * std::max(x1 - x0, y1 - y0));
    for (textptr t = texthead; t != nullptr; t = t->next) t->lead.edit().kerf = kerf;
    kerfall();
    int index = 0;
    for (textptr t = texthead; t != nullptr; t = t->next, ++index) {
      if (t->process != cut || (t->ctype != ptoutside && t->ctype != ptinside) || kerf_collapsed(t)) continue;
      os << "C " << file << ' ' << index << ' ' << (t->ctype == ptoutside ? 1 : -1) << ' ' << kerf << '\n';
      write_points(os, 'O', fine_polygon(t->data.orgchain));
      write_points(os, 'K', fine_polygon(t->data.chain));
      ++contours;
    }
    dispose_all();
  }
  os.close();
  ASSERT_GT(contours, 100);

  const std::string out = run(std::string(kPython) + " " + KES_SOURCE_DIR + "/tests/cam/kerf_buffer_check.py " + data);
  std::istringstream in(out);
  std::map<std::string, double> worst;
  int judged = 0, skipped = 0;
  for (std::string drawing, index, value; in >> drawing >> index >> value;) {
    if (value == "skip") {
      std::string why;
      in >> why;
      ++skipped;
      continue;
    }
    std::istringstream number(value);
    number.imbue(std::locale::classic());
    double ratio = 0;
    number >> ratio;
    ASSERT_FALSE(number.fail()) << value;
    ++judged;
    worst[drawing] = std::max(worst[drawing], ratio);
    EXPECT_LT(ratio, kTolerance) << drawing << " contour " << index << " (data kept in " << data << ")";
  }
  EXPECT_EQ(judged + skipped, contours) << out;
  EXPECT_LT(skipped, contours / 20);
  std::string worstname;
  double worstratio = -1;
  for (const auto& [name, ratio] : worst) {
    if (ratio > worstratio) {
      worstratio = ratio;
      worstname = name;
    }
  }
  std::cout << "kerf vs. Shapely buffer: " << judged << " contours, " << skipped << " skipped, worst " << worstname
            << " at " << worstratio << " per unit of perimeter\n";
  RecordProperty("worst_drawing", worstname);
  if (!HasFailure()) std::remove(data.c_str());  // kept for a look when a contour is off
}

}  // namespace
