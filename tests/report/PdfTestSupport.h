// Helpers of the PDF tests: documents written to memory, inflating, and the outside readers
// (qpdf, poppler's pdfinfo, mupdf's mutool, ghostscript) that judge what we write.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "report/KesPdf.h"

namespace kes::testing {

struct ToolResult {
  int status = -1;
  std::string output;  // standard output and error together
};

inline ToolResult RunTool(const std::string& command) {
  ToolResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.output.append(buf, n);
  const int rc = pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

inline bool HaveTool(const std::string& name) {
  return RunTool("command -v " + name + " >/dev/null").status == 0;
}

// Writes the bytes to a file of the test's temporary folder and answers its path.
inline std::string WriteTempFile(const std::string& bytes, const std::string& name) {
  const std::string path = ::testing::TempDir() + "kes_pdf_" + std::to_string(getpid()) + "_" + name;
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The plain bytes of a zlib stream; fails the test on a malformed one.
inline std::string Inflate(const std::string& packed) {
  z_stream s{};
  EXPECT_EQ(inflateInit(&s), Z_OK);
  std::string out;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  s.avail_in = static_cast<uInt>(packed.size());
  char buf[65536];
  int rc;
  do {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof(buf);
    rc = inflate(&s, Z_NO_FLUSH);
    out.append(buf, sizeof(buf) - s.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END) << "the stream does not inflate";
  EXPECT_EQ(s.avail_in, 0u) << "bytes after the end of the zlib stream";
  inflateEnd(&s);
  return out;
}

// Runs every outside reader on the file and fails the test on any error or warning. A reader
// whose Debian package is missing skips the test with the reason (the others still run).
// pdfinfo's output goes to *pdfinfo when given.
inline void CheckWithOutsideReaders(const std::string& pdf, const std::string& name,
                                    std::string* pdfinfo = nullptr) {
  const std::string path = WriteTempFile(pdf, name);
  if (HaveTool("qpdf")) {
    const ToolResult r = RunTool("qpdf --check '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("No syntax or stream encoding errors found"), std::string::npos) << r.output;
  } else {
    GTEST_SKIP() << "qpdf is not installed (Debian package qpdf)";
  }
  if (HaveTool("pdfinfo")) {
    const ToolResult r = RunTool("pdfinfo '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Syntax"), std::string::npos) << r.output;
    if (pdfinfo) *pdfinfo = r.output;
  } else {
    GTEST_SKIP() << "pdfinfo is not installed (Debian package poppler-utils)";
  }
  if (HaveTool("mutool")) {
    const ToolResult r = RunTool("mutool show '" + path + "' trailer");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
  } else {
    GTEST_SKIP() << "mutool is not installed (Debian package mupdf-tools)";
  }
  if (HaveTool("gs")) {
    const ToolResult r =
        RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFSTOPONERROR -sDEVICE=nullpage '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("****"), std::string::npos) << r.output;
  } else {
    GTEST_SKIP() << "gs is not installed (Debian package ghostscript)";
  }
}

// The bytes held by a memory stream.
inline std::string Bytes(THeapMemoryStream& s) {
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Everything a writer has written to its memory stream, flushed first.
inline std::string Written(TPdfWrite& W) {
  W.Save();
  return W.ToPDFString();
}

// A grey picture, one byte a pixel, rows from the top; empty when it could not be read.
struct GreyPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// A binary PGM file (P5, 8 bits), as pdftoppm and ghostscript write them.
inline GreyPicture ReadPgm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The header's words, with "#" comments to the end of their line between them.
  const auto word = [&f]() {
    std::string w;
    for (int c = f.get(); c != EOF; c = f.get()) {
      if (c == '#' && w.empty()) {
        std::string rest;
        std::getline(f, rest);
      } else if (std::isspace(c)) {
        if (!w.empty()) break;
      } else {
        w += static_cast<char>(c);
      }
    }
    return w;
  };
  const std::string magic = word();
  const int w = std::atoi(word().c_str()), h = std::atoi(word().c_str()), maxval = std::atoi(word().c_str());
  GreyPicture p;
  if (magic != "P5" || maxval != 255 || w <= 0 || h <= 0 || w > 10000 || h > 10000) return p;
  p.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (!f.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()))) return {};
  p.width = w;
  p.height = h;
  return p;
}

// The first page of a PDF file rendered grey at `dpi`, antialiased, by poppler's pdftoppm or by
// ghostscript; the reader's messages go to *messages when given.
inline GreyPicture RenderFirstPage(const std::string& pdfPath, bool ghostscript, int dpi,
                                   std::string* messages = nullptr) {
  const std::string out = pdfPath + (ghostscript ? ".gs.pgm" : ".poppler");
  const std::string r = std::to_string(dpi);
  const ToolResult t =
      ghostscript ? RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -dFirstPage=1 -dLastPage=1 -sDEVICE=pgmraw -r" + r +
                            " -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile='" + out + "' '" + pdfPath + "'")
                  : RunTool("pdftoppm -gray -singlefile -f 1 -l 1 -r " + r + " '" + pdfPath + "' '" + out + "'");
  if (messages) *messages = t.output;
  const std::string file = ghostscript ? out : out + ".pgm";
  GreyPicture p = ReadPgm(file);
  std::remove(file.c_str());
  return p;
}

// How far two renderings of one page disagree where there is ink: after a 5 x 5 blur (so that
// antialiasing and hinting do not count), the share of the pixels inked in either picture whose grey
// differs by more than a quarter of the range. The readers round the page's size apart by a
// pixel, which moves everything: the least disagreement of the pictures moved up to two pixels
// against each other counts. Pictures more than two pixels apart in size disagree wholly (1).
inline double InkDisagreement(const GreyPicture& a, const GreyPicture& b) {
  if (std::abs(a.width - b.width) > 2 || std::abs(a.height - b.height) > 2) return 1;
  const int width = std::min(a.width, b.width), height = std::min(a.height, b.height);
  const auto blur = [](const GreyPicture& p, int x, int y) {
    int sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) sum += p.At(x + dx, y + dy);
    return sum / 25;
  };
  double least = 1;
  for (int sy = -2; sy <= 2; ++sy)
    for (int sx = -2; sx <= 2; ++sx) {
      long inked = 0, differ = 0;
      for (int y = 4; y + 4 < height; ++y)
        for (int x = 4; x + 4 < width; ++x) {
          const int ga = blur(a, x, y), gb = blur(b, x + sx, y + sy);
          if (ga > 224 && gb > 224) continue;
          ++inked;
          if (std::abs(ga - gb) > 64) ++differ;
        }
      least = std::min(least, inked == 0 ? 0 : static_cast<double>(differ) / static_cast<double>(inked));
    }
  return least;
}

// The ink of a picture: the share of its pixels darker than mid-grey.
inline double Ink(const GreyPicture& p) {
  if (p.pixels.empty()) return 0;
  long dark = 0;
  for (const std::uint8_t g : p.pixels) dark += g < 128;
  return static_cast<double>(dark) / static_cast<double>(p.pixels.size());
}

}  // namespace kes::testing
