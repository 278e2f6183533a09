// Runs a shell command for a test and hands back what it wrote on its standard output.
#pragma once
#include <cstdio>
#include <string>

namespace testsupport {

// The command's standard output, whole; empty when it cannot be started.
inline std::string run_command(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace testsupport
