// The processor features and the one table that picks every processor-dependent routine.
#include <unistd.h>

#include <cstring>

#include "textlib/KesCommons_Cpu.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Low.h"
#include "textlib/KesCommons_Strings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KES_X86 1
#endif

namespace kes {

// Every routine reference starts with its portable form, so code running before the start-up
// (another static initializer) gets correct results, only slower.
TMoveProc MoveFast = &MoveX87;
TFillProc FillcharFast = &FillCharX87;
TStrLenProc StrLen = &StrLenX86;
TBitsCountProc GetBitsCountPtrInt = &GetBitsCountPas;
THasher crc32c = &crc32cfast;
TCrc32cBy4 crc32cBy4 = &crc32cBy4fast;
TCrcBlock crcblock = &crcblockNoSSE42;
TCrcBlocks crcblocks = &crcblocksfast;
THasher DefaultHasher = &xxHash32;
THasher InterningHasher = &xxHash32;
TUTF8Compare StrComp = &StrCompFast;
TUpperCopy255Buf UpperCopy255Buf = &UpperCopy255BufPas;
TPosExString PosExString = &PosEx;
TUtf16ToUtf8Blocks Utf16ToUtf8Blocks = nullptr;

TIntelCpuFeatures CpuFeatures;

namespace {

// The published CRC-32C step of the value 1 from 0, which a working CRC32 instruction gives.
constexpr uint32_t kCrc32cBy4Check = 0xDD45AAB8u;

#ifdef KES_X86
__attribute__((target("xsave"))) bool xmm_ymm_enabled() {
  return (_xgetbv(0) & 6) == 6;
}
#endif

// The routine table: each entry sets one routine reference from the feature set.
const TRoutineChoice kRoutineTable[] = {
    {"crc32c", [](const TIntelCpuFeatures& f) { crc32c = f.has(cfSSE42) ? &crc32csse42 : &crc32cfast; }},
    {"crc32cBy4",
     [](const TIntelCpuFeatures& f) { crc32cBy4 = f.has(cfSSE42) ? &crc32cBy4SSE42 : &crc32cBy4fast; }},
    {"crcblock",
     [](const TIntelCpuFeatures& f) { crcblock = f.has(cfSSE42) ? &crcblockSSE42 : &crcblockNoSSE42; }},
    {"crcblocks",
     [](const TIntelCpuFeatures& f) { crcblocks = f.has(cfSSE42) ? &crcblockssse42 : &crcblocksfast; }},
    {"DefaultHasher",
     [](const TIntelCpuFeatures& f) { DefaultHasher = f.has(cfSSE42) ? &crc32csse42 : &xxHash32; }},
    {"InterningHasher",
     [](const TIntelCpuFeatures& f) { InterningHasher = f.has(cfSSE42) ? &crc32csse42 : &xxHash32; }},
    {"GetBitsCountPtrInt",
     [](const TIntelCpuFeatures& f) {
       GetBitsCountPtrInt = f.has(cfPOPCNT) ? &GetBitsCountSSE42 : &GetBitsCountPas;
     }},
    {"FillcharFast",
     [](const TIntelCpuFeatures& f) {
       FillcharFast = f.has(cfAVX2) ? &FillCharAVX2 : f.has(cfSSE2) ? &FillCharSSE2 : &FillCharX87;
     }},
    {"StrLen", [](const TIntelCpuFeatures& f) { StrLen = f.has(cfSSE2) ? &StrLenSSE2 : &StrLenX86; }},
    {"MoveFast", [](const TIntelCpuFeatures& f) { MoveFast = f.has(cfAVX2) ? &MoveAVX2 : &MoveX87; }},
    {"UpperCopy255Buf", [](const TIntelCpuFeatures&) { UpperCopy255Buf = &UpperCopy255BufPas; }},
    {"PosExString", [](const TIntelCpuFeatures&) { PosExString = &PosEx; }},
    {"StrComp", [](const TIntelCpuFeatures&) { StrComp = &StrCompFast; }},
#ifdef KES_X86
    {"Utf16ToUtf8Blocks",
     [](const TIntelCpuFeatures& f) { Utf16ToUtf8Blocks = f.has(cfSSSE3) ? &Utf16ToUtf8BlocksSSSE3 : nullptr; }},
#endif
    {"RdRand32",
     [](const TIntelCpuFeatures& f) {
       if (f.has(cfRAND)) RdRand32 = &RdRand32Instruction;
     }},
};

}  // namespace

std::span<const TRoutineChoice> RoutineTable() { return kRoutineTable; }

TIntelCpuFeatures FilterCpuFeatures(TIntelCpuFeatures f, bool XmmYmmEnabled, TRdRand32 RdRand, TCrc32cBy4 Crc32cBy4) {
  if (!f.has(cfOSXS) || !XmmYmmEnabled) {
    f.exclude(cfFMA);
    f.exclude(cfAVX);
    f.exclude(cfAVX2);
  }
  if (f.has(cfRAND)) {
    const uint32_t a = RdRand(), b = RdRand();
    if (a == b) f.exclude(cfRAND);
  }
  if (f.has(cfSSE42) && Crc32cBy4(0, 1) != kCrc32cBy4Check) f.exclude(cfSSE42);
  return f;
}

void TestIntelCpuFeatures() {
  TIntelCpuFeatures f;
  TRegisters r{};
  GetCPUID(0, r);
  const uint32_t maxleaf = r.eax;
  if (maxleaf >= 1) {
    r = {};
    GetCPUID(1, r);
    f.words[0] = r.edx;
    f.words[1] = r.ecx;
  }
  if (maxleaf >= 7) {
    r = {};
    GetCPUID(7, r);
    f.words[2] = r.ebx;
    f.words[3] = r.ecx;
    f.words[4] = r.edx;
  }
#ifdef KES_X86
  f = FilterCpuFeatures(f, f.has(cfOSXS) && xmm_ymm_enabled(), &RdRand32Instruction, &crc32cBy4SSE42);
#else
  f = {};
#endif
  CpuFeatures = f;
}

void InitFunctionsRedirection(const TIntelCpuFeatures& Features) {
  for (const TRoutineChoice& c : kRoutineTable) c.choose(Features);
}

void InitFunctionsRedirection() {
  TestIntelCpuFeatures();
  InitFunctionsRedirection(CpuFeatures);
  // Only fills larger than the last-level cache bypass it.
  long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
  if (llc <= 0) llc = sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (llc > NonTemporalFillSize) NonTemporalFillSize = static_cast<ptrdiff_t>(llc);
}

// Every program that uses a routine reference above links the start-up too (its own static
// initializer runs it, after the globals it fills are constructed).
extern const bool kKesCommonsStarted;
[[maybe_unused]] constinit const bool* const kKesCommonsStartupLink = &kKesCommonsStarted;

}  // namespace kes
