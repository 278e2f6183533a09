// A program folder and settings file of the test's own, and the program's two windows as the
// program creates them; every window and job made is let go and the folder removed afterwards,
// also when an assertion ends the test early.
#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/Kestrane.h"
#include "app/KestraneForm.h"
#include "app/KestraneList.h"
#include "model/KestraneTool.h"
#include "model/KestraneVar.h"
#include "platform/Env.h"
#include "platform/Forms.h"

namespace kestrane {

// The program folder (testprogramfolder) only: the test makes the windows itself, by a run of the
// program or by creating them, and the tear-down frees whatever it made.
class ProgramFolderTest : public ::testing::Test {
 protected:
  explicit ProgramFolderTest(std::string kind) : kind_(std::move(kind)) {}

  void SetUp() override { folder_ = testprogramfolder(kind_); }

  void TearDown() override {
    dispose_all();
    dispose_chain(chainhead);
    delete form1;
    form1 = nullptr;
    delete Form3;
    Form3 = nullptr;
    platform::Application->MainForm = nullptr;
    platform::Application->ResetTermination();
    platform::ResetEnv();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;

 private:
  std::string kind_;
};

// The program folder with the two windows created as the program creates them.
class ProgramWindowsTest : public ProgramFolderTest {
 protected:
  explicit ProgramWindowsTest(std::string kind) : ProgramFolderTest(std::move(kind)) {}

  void SetUp() override {
    ProgramFolderTest::SetUp();
    static std::string arg0 = "kestrane";
    static char* argv[] = {arg0.data(), nullptr};
    static int argc = 1;
    platform::Application->Initialize(argc, argv);
    initialization();
    platform::Application->CreateForm(form1);
    platform::Application->CreateForm(Form3);
    lastusedpath = folder_.string() + "/";
  }
};

}  // namespace kestrane
