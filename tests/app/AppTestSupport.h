// Shared by the shell's tests: a program folder of a test's own with the support files in it.
#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/Files.h"

namespace kestrane {

// The support files the build installs beside the test program, copied into `folder` (the real
// program folder is asked once, before any test points it elsewhere).
inline void installsupport(const std::filesystem::path& folder) {
  static const std::string installed = platform::ProgramFolder();
  for (const char* name : {"kestrane.hnt", "kestrane.pst", "kestrane.led", "kestrane.csv"})
    std::filesystem::copy_file(installed + name, folder / name, std::filesystem::copy_options::overwrite_existing);
}

// A program folder of the running test's own (named from `kind`, the process and the test),
// emptied, with a settings folder and the support files; the program and its settings file are
// pointed there (settings/Kestrane.ini).
inline std::filesystem::path testprogramfolder(const std::string& kind) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() /
                          ("kestrane-" + kind + "-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(folder);
  fs::create_directories(folder / "settings");
  installsupport(folder);
  platform::OverrideProgramFolder(folder.string());
  platform::OverrideSettingsFile((folder / "settings" / "Kestrane.ini").string());
  return folder;
}

}  // namespace kestrane
