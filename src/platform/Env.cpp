// The environment seams and the clock.
#include "platform/Env.h"

#include <chrono>
#include <ctime>

namespace platform {

namespace {

struct EnvState {
  std::string programFolder;
  std::string settingsFile;
  std::function<TDateTime()> clock;
  std::function<void(WriteStage, const std::string&)> writeHook;
};

EnvState& State() {
  static EnvState state;
  return state;
}

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

TDateTime SystemNow() {
  const auto now = std::chrono::system_clock::now();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(us / 1000000);
  std::tm local{};
  localtime_r(&secs, &local);
  // The local wall-clock time, counted as if it were UTC.
  const double localSecs = double(secs) + double(local.tm_gmtoff) + double(us % 1000000) / 1e6;
  return kUnixEpochDays + localSecs / 86400.0;
}

}  // namespace

TDateTime Now() {
  const auto& clock = State().clock;
  return clock ? clock() : SystemNow();
}

void OverrideProgramFolder(const std::string& folder) {
  std::string f = folder;
  if (!f.empty() && f.back() != '/') f += '/';
  State().programFolder = f;
}

void OverrideSettingsFile(const std::string& path) { State().settingsFile = path; }

void OverrideClock(std::function<TDateTime()> clock) { State().clock = std::move(clock); }

void SetWriteHook(std::function<void(WriteStage, const std::string&)> hook) { State().writeHook = std::move(hook); }

void ResetEnv() { State() = EnvState{}; }

namespace env_internal {

std::string ProgramFolderOverride() { return State().programFolder; }
std::string SettingsFileOverride() { return State().settingsFile; }
void RunWriteHook(WriteStage stage, const std::string& path) {
  if (State().writeHook) State().writeHook(stage, path);
}

}  // namespace env_internal

}  // namespace platform
