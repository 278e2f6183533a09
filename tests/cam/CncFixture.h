// Shared set-up of the CNC writer tests: hand-built prepared contours (rings split at nothing,
// leads set as the preparation leaves them), a plain G-code post, and the written program.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../model/ModelFixture.h"
#include "cam/KestraneMain.h"
#include "support/ContourBuilder.h"
#include "platform/Files.h"

namespace kestrane::testing_cnc {

// A post of plain G-code words, absolute or incremental by the dialect.
inline posttype gcode_post() {
  posttype p;
  p.beginoffile = "%|(<#0> <#1> <#2>)";
  p.endoffile = "M02|%";
  p.incremental = "G91";
  p.absolut = "G90";
  p.metric = "G21";
  p.rapidprefix = "G00";
  p.lineprefix = "G01";
  p.cwprefix = "G02";
  p.ccwprefix = "G03";
  p.xprefix = " X";
  p.yprefix = " Y";
  p.iprefix = " I";
  p.jprefix = " J";
  p.speedvalprefix = "F";
  p.insidecuton = "M07";
  p.outsidecuton = "M07";
  p.scrapcuton = "M07";
  p.insidecutoff = "M08";
  p.outsidecutoff = "M08";
  p.scrapcutoff = "M08";
  p.thcenable = "M51";
  p.thcdisable = "M50";
  p.retracton = "M25";
  p.retractoff = "M26";
  p.mark1on = "M09";
  p.mark1off = "M10";
  p.mark2on = "M13";
  p.mark2off = "M14";
  p.mark1init = "M36 T3";
  p.cutinit = "M36 T1";
  return p;
}

class CncJob : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    folder_ = testing::TempDir() + "kes-cnc-" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    saved_post_ = post;
    saved_machine_ = machinetype;
    saved_scale_ = scale;
    saved_partdist_ = partdist;
    saved_origin_ = plateorigin;
    saved_plate_ = platedata;
    saved_online_ = onlinespeed;
    saved_m18_ = mvcm18;
    saved_traverse_ = maxtraverselen;
    saved_tecname_ = tecfilename;
    saved_path_ = defaultpath;
    post = gcode_post();
    machinetype = wadrabs;
    scale = 1.0;
    precision = 0.001;
    partdist = 10.0;
    plateorigin = 1;
    platedata = {1000.0, 500.0};
    onlinespeed = false;
    mvcm18 = false;
    maxtraverselen = 300.0;
    tecfilename.clear();
    defaultpath = folder_;
    tecdata.clear();
    teclabel.clear();
    processcolor[11] = 0x0000A0;
    processcolor[12] = 0x00A000;
    processcolor[13] = 0xA00000;
  }
  void TearDown() override {
    platform::DeleteFile(file());
    post = saved_post_;
    machinetype = saved_machine_;
    scale = saved_scale_;
    partdist = saved_partdist_;
    plateorigin = saved_origin_;
    platedata = saved_plate_;
    onlinespeed = saved_online_;
    mvcm18 = saved_m18_;
    maxtraverselen = saved_traverse_;
    tecfilename = saved_tecname_;
    defaultpath = saved_path_;
    tecdata.clear();
    teclabel.clear();
    ModelTest::TearDown();
  }

  std::string file() const { return folder_ + "job.cnc"; }

  // Writes the program and answers its lines; every line must end in CR LF.
  std::vector<std::string> write(bool prepierce = false) {
    makecnc(file(), prepierce);
    return read(file());
  }
  static std::vector<std::string> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find("\r\n", from);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF";
      if (end == std::string::npos) break;
      EXPECT_EQ(text.substr(from, end - from).find('\n'), std::string::npos);
      lines.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return lines;
  }

  // A part outline running clockwise round the square (x0, y0)-(x0 + s, y0 + s), cut with a
  // straight lead from 10 to the left of the middle of its left edge; lead-out 5 straight out.
  textptr square(double x0, double y0, double s, int cutnr) {
    const std::vector<chaindata> ring = {line(x0, y0, x0, y0 + s), line(x0, y0 + s, x0 + s, y0 + s),
                                         line(x0 + s, y0 + s, x0 + s, y0), line(x0 + s, y0, x0, y0)};
    textptr t = testing_chains_contour(ring, ptoutside);
    t->cutnr = cutnr;
    t->lead.edit().path = ptoutside;
    t->lead.edit().defaultspeed = 2000.0;
    t->lead.edit().speedpct = 100.0;
    t->lead.edit().litype = leadline;
    t->lead.edit().lilinelen = 10.0;
    t->lead.edit().lilineang = 90.0;
    t->lead.edit().lotype = leadline;
    t->lead.edit().lolinelen = 5.0;
    t->lead.edit().lolineang = 0.0;
    t->data.xli = t->data.xlo = x0;
    t->data.yli = t->data.ylo = y0 + s / 2;
    t->data.leadang = 0.0;
    t->leadinstartx = x0 - 10.0;
    t->leadinstarty = y0 + s / 2;
    return t;
  }

  // A round hole of radius r about (cx, cy), two counter-clockwise half circles, cut with a
  // straight lead from its centre side to the point at angle 0.
  textptr hole(double cx, double cy, double r, int cutnr, textptr parent) {
    const std::vector<chaindata> ring = {arc(cx, cy, r, 0.0, 180.0, CCW), arc(cx, cy, r, 180.0, 0.0, CCW)};
    textptr t = testing_chains_contour(ring, ptinside);
    t->parent = parent;
    t->cutnr = cutnr;
    t->lead.edit().path = ptinside;
    t->lead.edit().defaultspeed = 1000.0;
    t->lead.edit().speedpct = 100.0;
    t->lead.edit().litype = leadline;
    t->lead.edit().lilinelen = r / 2;
    t->lead.edit().lilineang = 90.0;
    t->lead.edit().lotype = leadnone;
    t->data.xli = t->data.xlo = cx + r;
    t->data.yli = t->data.ylo = cy;
    t->data.leadang = 0.0;
    t->leadinstartx = cx + r / 2;
    t->leadinstarty = cy;
    return t;
  }

  static textptr testing_chains_contour(const std::vector<chaindata>& elements, int ctype) {
    return testsupport::contour_of(elements, ctype, cut);
  }

  LooseWindow w_;
  ScopedWindow on_{w_};
  std::string folder_;

 private:
  posttype saved_post_;
  nctype saved_machine_ = burnywadrinc;
  double saved_scale_ = 1.0, saved_partdist_ = 0.0, saved_traverse_ = 0.0;
  int saved_origin_ = 0;
  platedatatype saved_plate_;
  bool saved_online_ = false, saved_m18_ = false;
  std::string saved_tecname_, saved_path_;
};

// The number at the start of s, locale-free; leading blanks and a "+" are allowed.
inline double number_at(const std::string& s) {
  const char* b = s.data();
  const char* e = s.data() + s.size();
  while (b != e && *b == ' ') ++b;
  if (b != e && *b == '+') ++b;
  double v = 0.0;
  std::from_chars(b, e, v);
  return v;
}

// The positions a G-code program moves through: (x, y) after each move line, with the kind of
// move (0 traverse, 1 feed, 2 and 3 arcs). Reads absolute (G90) and incremental (G91) programs.
struct Move {
  int kind = 0;
  double x = 0.0, y = 0.0;
};
inline std::vector<Move> gcode_moves(const std::vector<std::string>& lines, double homex = 0.0, double homey = 0.0) {
  std::vector<Move> moves;
  bool incremental = false;
  double x = homex, y = homey;
  for (const std::string& l : lines) {
    if (l == "G91") incremental = true;
    if (l == "G90") incremental = false;
    if (l.size() < 3 || l[0] != 'G' || l[1] != '0' || l[2] > '3') continue;
    auto value = [&](char letter, double& v) {
      const std::size_t at = l.find(std::string(" ") + letter);
      if (at == std::string::npos) return false;
      v = number_at(l.substr(at + 2));
      return true;
    };
    double vx = 0.0, vy = 0.0;
    value('X', vx);
    value('Y', vy);
    x = incremental ? x + vx : vx;
    y = incremental ? y + vy : vy;
    moves.push_back({l[2] - '0', x, y});
  }
  return moves;
}

}  // namespace kestrane::testing_cnc
