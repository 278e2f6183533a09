// The library's start-up and shutdown: the release list of global objects, system and program
// information.
#include "textlib/KesCommons_Startup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "textlib/KesCommons_Cpu.h"
#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_JsonRecords.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesLZ.h"
#include "textlib/KesTable.h"

namespace kes {

uint64_t GetTickCount64() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

TKesObjectList* GarbageCollector = nullptr;
bool GarbageCollectorFreeing = false;

namespace {

struct FreeAndNilEntry {
  void* variable;
  void (*release)(void*);
};

// The variables recorded for release, in registration order. Never freed itself: it must
// outlive every static destructor that might still register.
std::vector<FreeAndNilEntry>& free_and_nil_list() {
  static auto* list = new std::vector<FreeAndNilEntry>;
  return *list;
}

}  // namespace

void GarbageCollectorRegister(void* InstanceVariable, void (*release)(void*)) {
  free_and_nil_list().push_back({InstanceVariable, release});
}

void GarbageCollectorFree() {
  if (GarbageCollectorFreeing) return;
  GarbageCollectorFreeing = true;
  if (GarbageCollector != nullptr) GarbageCollector->ClearFromLast();
  auto& list = free_and_nil_list();
  while (!list.empty()) {
    const FreeAndNilEntry e = list.back();
    list.pop_back();
    e.release(e.variable);
  }
  list.shrink_to_fit();
}

std::recursive_mutex& GlobalCriticalSection() {
  static std::recursive_mutex m;
  return m;
}

// ---------------------------------------------------------------------------------------------
// System information

TSystemInfo SystemInfo;
TOSVersionInfo OSVersionInfo;
RawUTF8 OSVersionText;
RawUTF8 CpuInfoText;
RawUTF8 BiosInfoText;

namespace {

// The first line of a small system file, trimmed; empty when it cannot be read.
RawUTF8 read_first_line(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  if (!f || !std::getline(f, line)) return {};
  return Trim(line);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
RawUTF8 cpuinfo_value(const std::string& cpuinfo, const char* key) {
  std::istringstream in(cpuinfo);
  std::string line;
  const size_t klen = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, klen, key) != 0) continue;
    const size_t colon = line.find(':', klen);
    if (colon == std::string::npos || !Trim(line.substr(klen, colon - klen)).empty()) continue;
    return Trim(line.substr(colon + 1));
  }
  return {};
}

}  // namespace

void ComputeSystemTexts(const TOSVersionInfo& os, uint32_t processors, const std::string& cpuinfo,
                        const RawUTF8& vendor, const RawUTF8& product, const RawUTF8& version,
                        const RawUTF8& biosVersion) {
  OSVersionText = FormatUTF8("% %.% (%) %", {os.sysname, os.dwMajorVersion, os.dwMinorVersion, os.release,
                                                 os.machine});
  RawUTF8 cpu = cpuinfo_value(cpuinfo, "model name");
  if (cpu.empty()) cpu = cpuinfo_value(cpuinfo, "Hardware");
  if (cpu.empty()) cpu = cpuinfo_value(cpuinfo, "cpu model");
  if (cpu.empty()) cpu = os.machine;
  CpuInfoText = FormatUTF8("% x % (%)", {processors, cpu, os.machine});
  const RawUTF8 maker = vendor.empty() ? RawUTF8() : vendor + " ";
  const RawUTF8 ver = !version.empty() ? version : biosVersion;
  BiosInfoText = ver.empty() ? Trim(maker + product) : Trim(maker + product + " " + ver);
}

void RetrieveSystemInfo() {
  const long page = sysconf(_SC_PAGESIZE);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  SystemInfo.dwPageSize = page > 0 ? static_cast<uint32_t>(page) : 4096;
  SystemInfo.dwNumberOfProcessors = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
  TOSVersionInfo os;
  utsname u{};
  if (uname(&u) == 0) {
    os.sysname = u.sysname;
    os.release = u.release;
    os.version = u.version;
    os.machine = u.machine;
  }
  // "6.1.0-18-amd64": major, minor and the third number.
  uint32_t* parts[3] = {&os.dwMajorVersion, &os.dwMinorVersion, &os.dwBuildNumber};
  const char* p = os.release.c_str();
  for (uint32_t* part : parts) {
    if (*p < '0' || *p > '9') break;
    while (*p >= '0' && *p <= '9') *part = *part * 10 + static_cast<uint32_t>(*p++ - '0');
    if (*p != '.') break;
    ++p;
  }
  OSVersionInfo = os;
  const std::string dmi = "/sys/class/dmi/id/";
  ComputeSystemTexts(os, SystemInfo.dwNumberOfProcessors, read_file("/proc/cpuinfo"),
                     read_first_line(dmi + "sys_vendor"), read_first_line(dmi + "product_name"),
                     read_first_line(dmi + "product_version"), read_first_line(dmi + "bios_version"));
}

// ---------------------------------------------------------------------------------------------
// Program version

TExeVersion ExeVersion;

TFileVersion::TFileVersion(const std::string& aFileName, int32_t aMajor, int32_t aMinor, int32_t aRelease,
                           int32_t aBuild)
    : fFileName(aFileName) {
#ifdef KES_VERSION
  // The build's version when the caller gives none.
  if (aMajor == 0 && aMinor == 0 && aRelease == 0 && aBuild == 0) {
    int32_t v[4] = {0, 0, 0, 0};
    const char* p = KES_VERSION;
    for (int i = 0; i < 4 && *p != 0; ++i) {
      while (*p >= '0' && *p <= '9') v[i] = v[i] * 10 + (*p++ - '0');
      if (*p == '.') ++p;
    }
    aMajor = v[0];
    aMinor = v[1];
    aRelease = v[2];
    aBuild = v[3];
  }
#endif
  SetVersion(aMajor, aMinor, aRelease, aBuild);
  fBuildDateTime = FileAgeToDateTime(aFileName);
  if (fBuildDateTime != 0) {
    TKesSystemTime t;
    t.FromDate(fBuildDateTime);
    BuildYear = t.Year;
  }
}

uint32_t TFileVersion::Version32() const {
  return static_cast<uint32_t>(Major) * 65536u + static_cast<uint32_t>(Minor) * 256u + static_cast<uint32_t>(Release);
}

void TFileVersion::SetVersion(int32_t aMajor, int32_t aMinor, int32_t aRelease, int32_t aBuild) {
  Major = aMajor;
  Minor = aMinor;
  Release = aRelease;
  Build = aBuild;
  Main = FormatUTF8("%.%", {Major, Minor});
  fDetailed = FormatUTF8("%.%.%.%", {Major, Minor, Release, Build});
}

namespace {

std::string own_executable() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

RawUTF8 user_name() {
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr && *pw->pw_name != 0)
    return pw->pw_name;
  if (const char* u = std::getenv("USER"); u != nullptr && *u != 0) return u;
  return {};
}

}  // namespace

void SetExecutableVersion(int32_t aMajor, int32_t aMinor, int32_t aRelease, int32_t aBuild) {
  TExeVersion& e = ExeVersion;
  if (e.Version != nullptr) {
    e.Version->SetVersion(aMajor, aMinor, aRelease, aBuild);
  } else {
    e.ProgramFileName = own_executable();
    const size_t slash = e.ProgramFileName.rfind('/');
    e.ProgramFilePath = slash == std::string::npos ? std::string("./") : e.ProgramFileName.substr(0, slash + 1);
    e.InstanceFileName = e.ProgramFileName;
    e.ProgramName = GetFileNameWithoutExt(
        slash == std::string::npos ? e.ProgramFileName : e.ProgramFileName.substr(slash + 1));
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    e.Host = host[0] != 0 ? RawUTF8(host) : RawUTF8("unknown");
    e.User = user_name();
    if (e.User.empty()) e.User = "unknown";
    GarbageCollectorFreeAndNil(e.Version,
                               new TFileVersion(e.InstanceFileName, aMajor, aMinor, aRelease, aBuild));
  }
  e.ProgramFullSpec = FormatUTF8("% % (%)", {e.ProgramFileName, e.Version->Detailed(),
                                             DateTimeToIso8601(e.Version->BuildDateTime(), true, ' ')});
  uint32_t h = crc32c(e.Version->Version32(), CpuFeatures.words.data(), sizeof CpuFeatures.words);
  h = crc32c(h, e.Host.data(), e.Host.size());
  e.Hash[0] = h;
  e.Hash[1] = h = crc32c(h, e.User.data(), e.User.size());
  e.Hash[2] = h = crc32c(h, e.ProgramFullSpec.data(), e.ProgramFullSpec.size());
  e.Hash[3] = crc32c(h, e.InstanceFileName.data(), e.InstanceFileName.size());
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

namespace {

// The library's shutdown: every registered global object freed, last registered first.
void FinalizeKesCommons() { GarbageCollectorFree(); }

// The start-ups of the units built on the library, waiting for it. Never freed: a unit's static
// initializer may ask for it before this file's globals are made.
struct UnitStartups {
  bool started = false;
  std::vector<void (*)()> pending;
};
UnitStartups& unit_startups() {
  static auto* u = new UnitStartups;
  return *u;
}

}  // namespace

void AfterKesCommonsStartup(void (*aInit)()) {
  UnitStartups& u = unit_startups();
  if (u.started) {
    aInit();
  } else {
    u.pending.push_back(aInit);
  }
}

void InitKesCommons() {
  static const bool done = [] {
    InitFunctionsRedirection();
    GlobalCriticalSection();
    GarbageCollectorFreeAndNil(GarbageCollector, new TKesObjectList(true));
    // The conversion tables are constants; the shared code-page converters exist before any
    // other code runs.
    TKesAnsiConvert::Engine(0);
    RetrieveSystemInfo();
    SetExecutableVersion(0, 0, 0, 0);
    AlgoKesLZ = TAlgoCompress::Register(std::make_unique<TAlgoKesLZ>());
    // KesCompressAlgos owns the algorithm; the reference is only cleared, before the list goes.
    GarbageCollectorRegister(&AlgoKesLZ, [](void* v) { *static_cast<TAlgoCompress**>(v) = nullptr; });
    // The simple JSON type names, "TGUID" among them, and the TFindFiles layout.
    InitJSONRecordRegistrations();
    RegisterDocVariantType();
    // The second unit's start-up follows the first's, then those of the units built on them.
    InitKesTable();
    std::atexit(&FinalizeKesCommons);
    UnitStartups& u = unit_startups();
    u.started = true;
    for (void (*init)() : u.pending) init();
    u.pending.clear();
    return true;
  }();
  (void)done;
}

// Runs the start-up before main; defined after every global of this file, so they are
// constructed when it runs.
extern const bool kKesCommonsStarted;
const bool kKesCommonsStarted = (InitKesCommons(), true);

}  // namespace kes
