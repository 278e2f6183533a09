// Helpers of the platform tests: a form per test and a catcher for dialog failures.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/TestDriver.h"

namespace platform::testing {

// Takes the dialog failures a test provokes on purpose; puts the test failure back afterwards.
class FailureCatcher {
 public:
  FailureCatcher() {
    DialogScript::SetFailureHandler([this](const std::string& m) { messages.push_back(m); });
  }
  ~FailureCatcher() {
    DialogScript::SetFailureHandler([](const std::string& m) { ADD_FAILURE() << m; });
  }
  std::vector<std::string> messages;
};

// A fresh, hidden form for each test, freed afterwards; the application starts over.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->MainForm = nullptr;
    Application->ResetTermination();
    Application->OnException = nullptr;
    form = new TForm(nullptr);
  }
  void TearDown() override {
    delete form;
    TestDriver::Settle();
    Application->MainForm = nullptr;
    Application->ResetTermination();
  }
  TForm* form = nullptr;
};

}  // namespace platform::testing
