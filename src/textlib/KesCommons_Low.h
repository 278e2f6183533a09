// Low-level memory move, byte fill, zero-terminated length, bit count, processor query and
// reference-count release, with the routine references chosen at library start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kes {

// Memory move of Count bytes from Source to Dest; correct when the areas overlap either way.
// Note the order: source first, destination second.
using TMoveProc = void (*)(const void* Source, void* Dest, ptrdiff_t Count);
// Sets Count bytes at Dest to Value.
using TFillProc = void (*)(void* Dest, ptrdiff_t Count, uint8_t Value);
// Bytes before the first zero byte; 0 for nullptr.
using TStrLenProc = size_t (*)(const void* S);
// Number of bits set in a 32-bit value.
using TBitsCountProc = int (*)(uint32_t value);

// Routine references, set once by the library start-up to the best form for the processor.
// Before start-up they hold the portable forms, so they are usable from any static initializer.
extern TMoveProc MoveFast;
extern TFillProc FillcharFast;
extern TStrLenProc StrLen;
extern TBitsCountProc GetBitsCountPtrInt;

// MoveX87 and FillCharSSE2 work with 16-byte pieces, MoveAVX2 and FillCharAVX2 (chosen where
// the processor has AVX2) with 32-byte pieces; the results are the same.
void MoveX87(const void* Source, void* Dest, ptrdiff_t Count);
void MoveAVX2(const void* Source, void* Dest, ptrdiff_t Count);
void FillCharSSE2(void* Dest, ptrdiff_t Count, uint8_t Value);
void FillCharAVX2(void* Dest, ptrdiff_t Count, uint8_t Value);
void FillCharX87(void* Dest, ptrdiff_t Count, uint8_t Value);
size_t StrLenSSE2(const void* S);
size_t StrLenX86(const void* S);
int GetBitsCountSSE42(uint32_t value);
int GetBitsCountPas(uint32_t value);

// Fills whose aligned span exceeds this many bytes bypass the caches (non-temporal stores).
// 512 KiB until start-up sets it to the size of the last-level cache: a fill that large would
// evict the whole cache anyway, while a smaller one is faster and wanted in the cache.
extern ptrdiff_t NonTemporalFillSize;

// The C library's own byte fill, which start-up puts in FillcharFast before choosing.
extern const TFillProc SystemFillCharAddress;

// Answer of one processor identification query.
struct TRegisters {
  uint32_t eax, ebx, ecx, edx;
};

// Runs the identification query with leaf Param and sub-leaf 0; leaves Registers unchanged on
// a processor without the query.
void GetCPUID(uint32_t Param, TRegisters& Registers);

// Atomically decrement the reference count of a string or of a dynamic array; True when it
// reached zero (the caller then frees). Only called for counts that are not negative.
bool StrCntDecFree(int32_t& refcnt);
bool DACntDecFree(int32_t& refcnt);

}  // namespace kes
