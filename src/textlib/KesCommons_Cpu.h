// Processor features and the library start-up that picks the processor-dependent routines.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "textlib/KesCommons_Hash.h"

namespace kes {

// Feature bits as the processor identification reports them, laid out as five 32-bit words:
// leaf 1 EDX (0..31), leaf 1 ECX (32..63), leaf 7 EBX (64..95), leaf 7 ECX (96..127), leaf 7 EDX
// (128..159). Only the members the library reads are named.
enum TIntelCpuFeature : uint8_t {
  cfSSE2 = 26,
  cfSSSE3 = 41,
  cfFMA = 44,
  cfSSE42 = 52,
  cfPOPCNT = 55,
  cfOSXS = 59,
  cfAVX = 60,
  cfRAND = 62,
  cfAVX2 = 69,
  cfERMS = 73,
};

struct TIntelCpuFeatures {
  std::array<uint32_t, 5> words{};

  bool has(TIntelCpuFeature f) const {
    return (std::atomic_ref<const uint32_t>(words[f >> 5]).load(std::memory_order_relaxed) >> (f & 31)) & 1;
  }
  void include(TIntelCpuFeature f) {
    std::atomic_ref<uint32_t>(words[f >> 5]).fetch_or(1u << (f & 31), std::memory_order_relaxed);
  }
  // Clearing a feature may race with readers: they then fall back to the portable path.
  void exclude(TIntelCpuFeature f) {
    std::atomic_ref<uint32_t>(words[f >> 5]).fetch_and(~(1u << (f & 31)), std::memory_order_relaxed);
  }
};

extern TIntelCpuFeatures CpuFeatures;

// Reads the feature words and removes the features whose self-test fails (AVX without the
// operating system saving its registers, an RDRAND that repeats itself, a wrong CRC32).
void TestIntelCpuFeatures();

// The self-tests of TestIntelCpuFeatures on a given feature set: AVX, AVX2 and FMA go unless the
// system saves the XMM and YMM registers; RDRAND goes when two reads are equal; SSE4.2 goes when
// the CRC32 step of 1 from 0 is not 0xDD45AAB8.
TIntelCpuFeatures FilterCpuFeatures(TIntelCpuFeatures f, bool XmmYmmEnabled, TRdRand32 RdRand, TCrc32cBy4 Crc32cBy4);

// One entry of the routine table: sets one routine reference from a feature set.
struct TRoutineChoice {
  const char* name;
  void (*choose)(const TIntelCpuFeatures& Features);
};

// The routine table, the one place where processor-dependent routines are chosen.
std::span<const TRoutineChoice> RoutineTable();

// Sets every routine reference of the table from the given features.
void InitFunctionsRedirection(const TIntelCpuFeatures& Features);
// TestIntelCpuFeatures, then every routine reference from CpuFeatures.
void InitFunctionsRedirection();

// The hash of the string interning pools: the same routine as DefaultHasher.
extern THasher InterningHasher;

// The library start-up (features, routines, release list, code-page converters, system and
// program information, the KesLZ algorithm). Runs once, before main, from a static initializer;
// calling it again does nothing. Its shutdown runs when the program exits.
void InitKesCommons();

}  // namespace kes
