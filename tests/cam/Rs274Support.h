// LinuxCNC's stand-alone interpreter rs274 as the judge of written G-code: where it is, the
// mapping of controller words it lacks, and the moves it reports.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "CncFixture.h"
#include "model/KestraneVar.h"
#include "platform/Files.h"

namespace kestrane::testing_rs274 {

using Lines = std::vector<std::string>;

struct Point {
  double x = 0.0, y = 0.0;
};

// The folder of an unpacked or installed LinuxCNC holding usr/bin/rs274, or "" when none is here
// (scripts/install-deps.sh unpacks one into the tools folder).
inline std::string rs274_root() {
  std::vector<std::string> roots;
  if (const char* r = std::getenv("KES_RS274_ROOT")) roots.emplace_back(r);
  if (const char* t = std::getenv("KES_TOOLS_DIR")) roots.push_back(std::string(t) + "/linuxcnc");
  if (const char* h = std::getenv("HOME")) roots.push_back(std::string(h) + "/.cache/kestrane/linuxcnc");
  roots.emplace_back("");  // the installed package
  for (const std::string& r : roots)
    if (platform::FileExists(r + "/usr/bin/rs274")) return r.empty() ? "/" : r;
  return "";
}

inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Where the controller's words differ from LinuxCNC's, the program is mapped before it is read:
// - G70/G71 are the Burny controllers' inch and metric words; LinuxCNC says G20/G21.
// - "G04 X<s>" is the Burny dwell in seconds; LinuxCNC takes the seconds after P.
// - M words for torch, height control, retract and marking tools that LinuxCNC lacks, the tool
//   changes "M36 Tn" and the marking-tool offsets G45-G48 are machine functions without motion:
//   they become comments.
// - "O0001" is a Komatsu program number; in LinuxCNC an O word opens a subroutine.
// - mvc gives arc centres absolute: LinuxCNC reads them so after G90.1.
inline Lines for_linuxcnc(const Lines& program, nctype dialect) {
  static const std::regex known_m("^M0?[235789]$|^M30$");
  Lines out;
  for (std::string l : program) {
    if (l == "G70") l = "G20";
    if (l == "G71") l = "G21";
    if (l.rfind("G04 X", 0) == 0) l = "G04 P" + l.substr(5);
    const bool mword = !l.empty() && l[0] == 'M' && !std::regex_match(l, known_m);
    if (mword || std::regex_match(l, std::regex("^G4[5-8]$")) || l.rfind("O0", 0) == 0) l = "(" + l + ")";
    out.push_back(l);
    if (dialect == mvc && l == "G90") out.emplace_back("G90.1");
  }
  return out;
}

// The end point of every move rs274 reports, in program units, with its kind; rs274's own
// complaints (any line that is no canonical call) come back in `errors`.
struct Canon {
  std::vector<std::pair<char, Point>> moves;  // 'T' traverse, 'F' straight feed, 'A' arc feed
  std::string errors;
};
inline Canon read_canon(const std::string& out) {
  Canon c;
  static const std::regex call(R"(^\s*\d+ N[.0-9]+\s+([A-Z_0-9]+)\((.*)\)\s*$)");
  std::size_t from = 0;
  while (from < out.size()) {
    std::size_t end = out.find('\n', from);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(from, end - from);
    from = end + 1;
    std::smatch m;
    if (line.empty() || line == "executing") continue;
    if (!std::regex_match(line, m, call)) {
      c.errors += line + "\n";
      continue;
    }
    const std::string name = m[1];
    char kind = 0;
    if (name == "STRAIGHT_TRAVERSE") kind = 'T';
    if (name == "STRAIGHT_FEED") kind = 'F';
    if (name == "ARC_FEED") kind = 'A';
    if (kind == 0) continue;
    const std::string args = m[2];
    const std::size_t comma = args.find(',');
    c.moves.push_back({kind, {testing_cnc::number_at(args), testing_cnc::number_at(args.substr(comma + 1))}});
  }
  return c;
}

// rs274's reading of the program, mapped for LinuxCNC, in the test's folder.
inline Canon linuxcnc_reads(const std::string& root, const std::string& folder, const Lines& program, nctype dialect) {
  const std::string lib = root + "/usr/lib:" + root + "/usr/lib/x86_64-linux-gnu";
  std::string text;
  for (const std::string& l : for_linuxcnc(program, dialect)) text += l + "\r\n";
  platform::WriteAllBytes(folder + "tool.tbl", "");
  platform::WriteAllBytes(folder + "job.ngc", text);
  const std::string out = run("cd '" + folder + "' && HOME='" + folder + "' LD_LIBRARY_PATH='" + lib + "' '" + root +
                              "/usr/bin/rs274' -t tool.tbl -g job.ngc 2>&1 </dev/null");
  platform::DeleteFile(folder + "tool.tbl");
  platform::DeleteFile(folder + ".tool.mmap");
  return read_canon(out);
}


}  // namespace kestrane::testing_rs274
