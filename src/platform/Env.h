// Seams of the environment: where the program folder and the settings file are, the clock, and
// a hook into every file write so tests can make one fail at a chosen stage.
#pragma once
#include <functional>
#include <string>

namespace platform {

// Days since 1899-12-30 00:00, the fraction being the time of day (local time).
using TDateTime = double;

// The current local date and time, or what a test clock answers.
TDateTime Now();

// The date and time as the user's locale writes them: its short date, a blank and its long time,
// the time left out at midnight exactly. A time-zone name in the locale's long time form is
// dropped, as a TDateTime carries no zone.
std::string DateTimeToStr(TDateTime dt);
// Formats dates and times as the named locale does ("de_DE", "en_US"); "" restores the system's.
void OverrideLocale(const std::string& name);

// Points the program folder elsewhere (a trailing "/" is added when missing); "" restores the
// executable's folder.
void OverrideProgramFolder(const std::string& folder);
// Points the settings file elsewhere; "" restores $XDG_CONFIG_HOME/Kestrane/Kestrane.ini.
void OverrideSettingsFile(const std::string& path);
// Replaces the clock behind Now(); an empty function restores the system clock.
void OverrideClock(std::function<TDateTime()> clock);

// The stages of a safe file write (WriteAllBytes and the settings store), and the making of a
// missing folder (ForceDirectories, CreateDir).
enum class WriteStage {
  Create,  // the temporary file beside the target is about to be created
  Data,    // the data is about to be written into the temporary file
  Rename,  // the temporary file is complete and synced, about to replace the target
  Folder,  // a missing folder is about to be made (the path is the folder's)
};
// Called at every stage of every safe file write with the target's path, and before a missing
// folder is made; a hook that throws makes the write (or the folder) fail at that stage, its
// text being the reason, as a full disk, a read-only folder or an ended process would. An empty
// function removes the hook.
void SetWriteHook(std::function<void(WriteStage stage, const std::string& path)> hook);

// Every override (the locale too) and the hook back to the real environment.
void ResetEnv();

namespace env_internal {
std::string ProgramFolderOverride();
std::string SettingsFileOverride();
void RunWriteHook(WriteStage stage, const std::string& path);
}  // namespace env_internal

}  // namespace platform
