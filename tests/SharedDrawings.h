// The real drawings the tests read: the folder `dxf` of the shared test data beside the project
// root (KES_SHARED_DIR, set by the build; SOURCES.md there says what each drawing holds).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The path of a real drawing. When the shared folder is missing the calling test fails with a
// message naming the folder it looked in (each read of a drawing then fails as well).
inline std::string shared_drawing(const std::string& name) {
  const std::string folder = std::string(KES_SHARED_DIR) + "/dxf";
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_directory(folder, ec))
      << "the real drawings are read from " << folder
      << ", the shared test data beside the project root; that folder is missing";
  return folder + "/" + name;
}
