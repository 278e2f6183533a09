// Processor features and the library start-up that picks the processor-dependent routines.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace kes {

// Feature bits as the processor identification reports them, laid out as five 32-bit words:
// leaf 1 EDX (0..31), leaf 1 ECX (32..63), leaf 7 EBX (64..95), leaf 7 ECX (96..127), leaf 7 EDX
// (128..159). Only the members the library reads are named.
enum TIntelCpuFeature : uint8_t {
  cfSSE2 = 26,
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

// Sets every routine reference from CpuFeatures.
void InitFunctionsRedirection();

// The library start-up: features, routine choice, shared code-page converters. Runs once
// (before main, from a static initializer); calling it again does nothing.
void InitKesCommons();

}  // namespace kes
