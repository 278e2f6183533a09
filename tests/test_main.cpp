// Test entry: the platform's application object starts headless before any test runs, a
// dialog that no test answers fails the test that showed it, and the user's data folder is one
// of the test program's own, so the user's real files are neither read nor written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Dialogs.h"
#include "platform/Forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("kestrane-test-data-" + std::to_string(::getpid()));
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  platform::Application->Initialize(argc, argv);
  platform::DialogScript::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return result;
}
