// The generated drawing the reading and opening benchmarks share: R12-style groups, LF line
// ends, six decimals, cells of four LINEs of an 8 x 8 square, an ARC, a CIRCLE, a closed
// LWPOLYLINE slot with two bulges and an open POLYLINE with VERTEX entities and one bulge (15
// elements a cell), 1,000 cells a row, 20 drawing units apart.
#pragma once
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace benchdrawing {

inline void put(std::string& out, int code, double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  char line[8];
  std::snprintf(line, sizeof line, "%3d\n", code);
  out += line;
  out.append(buf, r.ptr);
  out += '\n';
}
inline void put(std::string& out, int code, const char* v) {
  char line[8];
  std::snprintf(line, sizeof line, "%3d\n", code);
  out += line;
  out += v;
  out += '\n';
}

inline void write_cell(std::string& out, double x, double y) {
  const double sq[5][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    put(out, 0, "LINE");
    put(out, 8, "0");
    put(out, 10, x + sq[i][0]);
    put(out, 20, y + sq[i][1]);
    put(out, 11, x + sq[i + 1][0]);
    put(out, 21, y + sq[i + 1][1]);
  }
  put(out, 0, "ARC");
  put(out, 8, "0");
  put(out, 10, x + 4);
  put(out, 20, y + 4);
  put(out, 40, 3.0);
  put(out, 50, 30.0);
  put(out, 51, 150.0);
  put(out, 0, "CIRCLE");
  put(out, 8, "0");
  put(out, 62, "1");
  put(out, 10, x + 4);
  put(out, 20, y + 4);
  put(out, 40, 1.5);
  put(out, 0, "LWPOLYLINE");
  put(out, 8, "SLOTS");
  put(out, 90, "4");
  put(out, 70, "1");
  put(out, 10, x + 10);
  put(out, 20, y + 1);
  put(out, 10, x + 14);
  put(out, 20, y + 1);
  put(out, 42, 1.0);
  put(out, 10, x + 14);
  put(out, 20, y + 3);
  put(out, 10, x + 10);
  put(out, 20, y + 3);
  put(out, 42, 1.0);
  put(out, 0, "POLYLINE");
  put(out, 8, "0");
  put(out, 66, "1");
  put(out, 70, "0");
  const double pv[3][3] = {{10, 5, 0}, {14, 5, 0.414214}, {16, 7, 0}};
  for (const auto& v : pv) {
    put(out, 0, "VERTEX");
    put(out, 8, "0");
    put(out, 10, x + v[0]);
    put(out, 20, y + v[1]);
    if (v[2] != 0) put(out, 42, v[2]);
  }
  put(out, 0, "SEQEND");
  put(out, 8, "0");
}

// Writes a drawing of at least `bytes` bytes (whole cells) to path.
inline void write_drawing(const std::string& path, std::size_t bytes) {
  std::string out = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  out.reserve(bytes + 4096);
  for (int i = 0; out.size() < bytes; ++i) write_cell(out, (i % 1000) * 20.0, (i / 1000) * 20.0);
  out += "  0\nENDSEC\n  0\nEOF\n";
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace benchdrawing
