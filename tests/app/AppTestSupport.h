// Shared by the shell's tests: a program folder of a test's own with the support files in it.
#pragma once
#include <filesystem>
#include <string>

#include "platform/Files.h"

namespace kestrane {

// The support files the build installs beside the test program, copied into `folder` (the real
// program folder is asked once, before any test points it elsewhere).
inline void installsupport(const std::filesystem::path& folder) {
  static const std::string installed = platform::ProgramFolder();
  for (const char* name : {"kestrane.hnt", "kestrane.pst", "kestrane.led", "kestrane.csv"})
    std::filesystem::copy_file(installed + name, folder / name, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace kestrane
