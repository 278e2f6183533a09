// Shared helpers of the fuzz targets: a scratch folder of the process's own, whole-file writes
// and a check that stops the run with a message (libFuzzer then keeps the input).
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

// A folder for this process's files: in /dev/shm when there is one, so that the many writes of a
// run stay in memory. Removed when the process ends.
inline const std::string& scratch() {
  struct Folder {
    std::string path;
    Folder() {
      std::error_code ec;
      const std::string base = std::filesystem::is_directory("/dev/shm", ec)
                                   ? std::string("/dev/shm")
                                   : std::filesystem::temp_directory_path(ec).string();
      path = base + "/kes-fuzz-" + std::to_string(::getpid()) + "/";
      std::filesystem::create_directories(path, ec);
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

inline void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

inline std::string read_file(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// A broken promise: says which and aborts, so that the fuzzer reports the input.
[[noreturn]] inline void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, ...) \
  do {                        \
    if (!(cond)) ::fuzzing::fail(#cond, ##__VA_ARGS__); \
  } while (0)

}  // namespace fuzzing
