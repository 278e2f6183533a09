// The library's start-up and shutdown: the release list of global objects, system and program
// information.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "textlib/KesCommons_Lists.h"
#include "textlib/KesTypes.h"

namespace kes {

// Milliseconds of a monotonic clock since an arbitrary start (the system's boot).
uint64_t GetTickCount64();

// Objects freed at shutdown, last first (owning).
extern TKesObjectList* GarbageCollector;
// True once the release at shutdown has started.
extern bool GarbageCollectorFreeing;

// Records a global variable whose object is freed, and the variable set to null, at shutdown;
// variables are released last registered first.
void GarbageCollectorRegister(void* InstanceVariable, void (*release)(void* InstanceVariable));

template <class T>
void GarbageCollectorFreeAndNil(T*& InstanceVariable) {
  GarbageCollectorRegister(&InstanceVariable, [](void* v) {
    T*& var = *static_cast<T**>(v);
    T* o = var;
    var = nullptr;
    delete o;
  });
}

// Stores Instance in the variable and records the variable for release at shutdown.
template <class T>
void GarbageCollectorFreeAndNil(T*& InstanceVariable, T* Instance) {
  InstanceVariable = Instance;
  GarbageCollectorFreeAndNil(InstanceVariable);
}

// The release at shutdown, once: the GarbageCollector objects last to first, then the recorded
// variables last to first.
void GarbageCollectorFree();

// A process-wide lock, usable from start-up to shutdown.
std::recursive_mutex& GlobalCriticalSection();

// What the system tells of itself (uname, sysconf).
struct TSystemInfo {
  uint32_t dwPageSize = 0;
  uint32_t dwNumberOfProcessors = 0;
};
extern TSystemInfo SystemInfo;

// The kernel's name, release and machine (uname), and the release's first three numbers.
struct TOSVersionInfo {
  RawUTF8 sysname, release, version, machine;
  uint32_t dwMajorVersion = 0, dwMinorVersion = 0, dwBuildNumber = 0;
};
extern TOSVersionInfo OSVersionInfo;

// "Linux 6.1 (6.1.0-18-amd64) x86_64": kernel name, major.minor, full release, machine.
extern RawUTF8 OSVersionText;
// "8 x Intel(R) Core(TM) i7 (x86_64)": processor count, model name of /proc/cpuinfo, machine.
extern RawUTF8 CpuInfoText;
// "Dell Inc. OptiPlex 7070 1.2.3": maker, product and version of /sys/class/dmi/id (the BIOS
// version when the product has none); empty parts are left out.
extern RawUTF8 BiosInfoText;

// Fills SystemInfo, OSVersionInfo, OSVersionText, CpuInfoText and BiosInfoText.
void RetrieveSystemInfo();
// The texts above from given sources: the uname answer, the text of /proc/cpuinfo, and the
// maker, product, product version and BIOS version of /sys/class/dmi/id.
void ComputeSystemTexts(const TOSVersionInfo& os, uint32_t processors, const std::string& cpuinfo,
                        const RawUTF8& vendor, const RawUTF8& product, const RawUTF8& version,
                        const RawUTF8& biosVersion);

// Version numbers and texts of a program file. A Linux executable carries no version resource:
// the numbers come from the build (KES_VERSION "major.minor.release.build" when defined) or
// from the caller, the build date from the file's modification time.
class TFileVersion : public TKesObject {
 public:
  TFileVersion(const std::string& aFileName, int32_t aMajor, int32_t aMinor, int32_t aRelease, int32_t aBuild);
  const char* ClassName() const override { return "TFileVersion"; }
  // Major x 65536 + Minor x 256 + Release.
  uint32_t Version32() const;
  // Stores the numbers and rebuilds Main and Detailed.
  void SetVersion(int32_t aMajor, int32_t aMinor, int32_t aRelease, int32_t aBuild);
  const RawUTF8& Detailed() const { return fDetailed; }
  const std::string& FileName() const { return fFileName; }
  double BuildDateTime() const { return fBuildDateTime; }

  RawUTF8 fDetailed;
  std::string fFileName;
  double fBuildDateTime = 0;
  int32_t Major = 0, Minor = 0, Release = 0, Build = 0;
  uint16_t BuildYear = 0;
  RawUTF8 Main;
  RawUTF8 CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFilename, ProductName,
      ProductVersion, Comments;
};

// The running program: names, version, host and user, and a hash of them.
struct TExeVersion {
  RawUTF8 ProgramName;      // file name without extension
  RawUTF8 ProgramFullSpec;  // "<file> <version> (<build date>)"
  std::string ProgramFileName;
  std::string ProgramFilePath;  // with the trailing "/"
  std::string InstanceFileName;
  TFileVersion* Version = nullptr;  // owned by the release list
  RawUTF8 Host;                     // "unknown" when empty
  RawUTF8 User;                     // "unknown" when empty
  std::array<uint32_t, 4> Hash{};
};
extern TExeVersion ExeVersion;

// Runs aInit once the library has started: at once when it has, else right after its own
// start-up and its second unit's, in the order given. The units built on the library (the
// report's digests and ciphers) start so, whatever order the program's static initializers run
// in.
void AfterKesCommonsStartup(void (*aInit)());

// With ExeVersion.Version made, only sets its numbers; else fills ExeVersion first. Then
// rebuilds ProgramFullSpec and Hash.
void SetExecutableVersion(int32_t aMajor, int32_t aMinor, int32_t aRelease, int32_t aBuild);

}  // namespace kes
