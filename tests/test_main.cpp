// Test entry: the platform's application object starts headless before any test runs, and a
// dialog that no test answers fails the test that showed it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Dialogs.h"
#include "platform/Forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  platform::Application->Initialize(argc, argv);
  platform::DialogScript::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
