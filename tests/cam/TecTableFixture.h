// The technology table's shared fixture: a folder of its own with the post and table files, the
// lead row the table is matched against, and a window of plain values.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cam/KestraneMain.h"
#include "model/KestraneWindow.h"
#include "platform/Files.h"

namespace kestrane::testing_tec {

class TecTable : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::TempDir() + "kes-tec-" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    saved_path_ = defaultpath;
    saved_name_ = tecfilename;
    saved_min_ = minlead;
    saved_lead_ = std::move(leads[1]);
    leads[1] = new leadtype;
    defaultpath = folder_;
    tecfilename = "tec.csv";
    lead().material = "Steel";
    lead().process = "Plasma";
    lead().thickness = 10.0;
    minlead = 1;
    tecdata.clear();
    teclabel.clear();
  }
  void TearDown() override {
    platform::DeleteFile(folder_ + "tec.csv");
    platform::DeleteFile(folder_ + postfile);
    defaultpath = saved_path_;
    tecfilename = saved_name_;
    minlead = saved_min_;
    leads[1] = std::move(saved_lead_);
    tecdata.clear();
    teclabel.clear();
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(folder_ + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  LooseWindow w_;
  ScopedWindow on_{w_};
  // The lead row the table is matched against: the table's first row, owned by the table.
  static leadtype& lead() { return *leads[1]; }
  std::string folder_, saved_path_, saved_name_;
  int saved_min_ = 0;
  leadptr saved_lead_;
};

}  // namespace kestrane::testing_tec
