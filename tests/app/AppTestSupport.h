// Shared by the shell's tests: a program folder of a test's own with the support files in it.
#pragma once
#include <cstdlib>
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

// While one lives, the user's data folder ($XDG_DATA_HOME/Kestrane/) lies under `home`.
class ScopedDataHome {
 public:
  explicit ScopedDataHome(const std::filesystem::path& home) {
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  }
  ~ScopedDataHome() {
    if (had_)
      ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  ScopedDataHome(const ScopedDataHome&) = delete;
  ScopedDataHome& operator=(const ScopedDataHome&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace kestrane
