// Helpers of the PDF tests: documents written to memory, inflating, and the outside readers
// (qpdf, poppler's pdfinfo, mupdf's mutool, ghostscript) that judge what we write.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

}  // namespace kes::testing
