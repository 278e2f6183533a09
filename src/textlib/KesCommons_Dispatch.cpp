// The processor features, the routine references and the library start-up that sets them.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "textlib/KesCommons_Cpu.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Low.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesCommons_Startup.h"
#include "textlib/KesLZ.h"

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
TUTF8Compare StrComp = &StrCompFast;
TUpperCopy255Buf UpperCopy255Buf = &UpperCopy255BufPas;

TIntelCpuFeatures CpuFeatures;

namespace {

// The published CRC-32C step of the value 1 from 0, which a working CRC32 instruction gives.
constexpr uint32_t kCrc32cBy4Check = 0xDD45AAB8u;

#ifdef KES_X86
__attribute__((target("xsave"))) bool xmm_ymm_enabled() {
  return (_xgetbv(0) & 6) == 6;
}
#endif

}  // namespace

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
  if (!f.has(cfOSXS) || !xmm_ymm_enabled()) {
    f.exclude(cfFMA);
    f.exclude(cfAVX);
    f.exclude(cfAVX2);
  }
  if (f.has(cfRAND)) {
    const uint32_t a = RdRand32Instruction(), b = RdRand32Instruction();
    if (a == b) f.exclude(cfRAND);
  }
  if (f.has(cfSSE42) && crc32cBy4SSE42(0, 1) != kCrc32cBy4Check) f.exclude(cfSSE42);
#else
  f = {};
#endif
  CpuFeatures = f;
}

void InitFunctionsRedirection() {
  TestIntelCpuFeatures();
  const bool sse42 = CpuFeatures.has(cfSSE42);
  crc32c = sse42 ? &crc32csse42 : &crc32cfast;
  crc32cBy4 = sse42 ? &crc32cBy4SSE42 : &crc32cBy4fast;
  crcblock = sse42 ? &crcblockSSE42 : &crcblockNoSSE42;
  crcblocks = sse42 ? &crcblockssse42 : &crcblocksfast;
  DefaultHasher = sse42 ? &crc32csse42 : &xxHash32;
  GetBitsCountPtrInt = CpuFeatures.has(cfPOPCNT) ? &GetBitsCountSSE42 : &GetBitsCountPas;
  const bool avx2 = CpuFeatures.has(cfAVX2);
  FillcharFast = SystemFillCharAddress;
  FillcharFast = avx2 ? &FillCharAVX2 : CpuFeatures.has(cfSSE2) ? &FillCharSSE2 : &FillCharX87;
  StrLen = CpuFeatures.has(cfSSE2) ? &StrLenSSE2 : &StrLenX86;
  MoveFast = avx2 ? &MoveAVX2 : &MoveX87;
  // Only fills larger than the last-level cache bypass it.
  long llc = sysconf(_SC_LEVEL3_CACHE_SIZE);
  if (llc <= 0) llc = sysconf(_SC_LEVEL2_CACHE_SIZE);
  if (llc > NonTemporalFillSize) NonTemporalFillSize = static_cast<ptrdiff_t>(llc);
  UpperCopy255Buf = &UpperCopy255BufPas;
  StrComp = &StrCompFast;
  RdRand32 = CpuFeatures.has(cfRAND) ? &RdRand32Instruction : RdRand32;
}

void InitKesCommons() {
  static const bool done = [] {
    InitFunctionsRedirection();
    // The shared code-page converters exist before any other code runs.
    TKesAnsiConvert::Engine(0);
    GarbageCollectorFreeAndNil(GarbageCollector, new TKesObjectList(true));
    AlgoKesLZ = TAlgoCompress::Register(std::make_unique<TAlgoKesLZ>());
    std::atexit(&GarbageCollectorFree);
    return true;
  }();
  (void)done;
}

namespace {
// Runs the start-up before main in every program that uses any routine reference above.
const bool kStarted = (InitKesCommons(), true);
}  // namespace

}  // namespace kes
