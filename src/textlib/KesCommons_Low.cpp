// Low-level memory move, byte fill, zero-terminated length, bit count and processor query.
#include "textlib/KesCommons_Low.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#define KES_X86 1
#endif

namespace kes {

namespace {

inline uint16_t ld2(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t ld4(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint64_t ld8(const uint8_t* p) { uint64_t v; std::memcpy(&v, p, 8); return v; }
inline void st2(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void st4(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void st8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

inline uint8_t* align_up(uint8_t* p, uintptr_t a) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}
inline uint8_t* align_down(uint8_t* p, uintptr_t a) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~(a - 1));
}

// Fills above this many aligned bytes bypass the caches.
constexpr ptrdiff_t kNonTemporalFill = 512 * 1024;

void system_fill(void* Dest, ptrdiff_t Count, uint8_t Value) {
  if (Count > 0) std::memset(Dest, Value, static_cast<size_t>(Count));
}

}  // namespace

const TFillProc SystemFillCharAddress = &system_fill;

// Moves of up to 32 bytes load every source byte before storing any, so they need no
// direction test; longer moves keep the first and last 16 bytes aside, copy 16-byte pieces to
// aligned destination positions in the safe direction, then store the kept edges.
void MoveX87(const void* Source, void* Dest, ptrdiff_t Count) {
  auto s = static_cast<const uint8_t*>(Source);
  auto d = static_cast<uint8_t*>(Dest);
  if (s == d || Count <= 0) return;
  if (Count <= 8) {
    switch (Count) {
      case 1: d[0] = s[0]; return;
      case 2: st2(d, ld2(s)); return;
      case 3: { uint16_t a = ld2(s); uint8_t b = s[2]; st2(d, a); d[2] = b; return; }
      case 4: st4(d, ld4(s)); return;
      case 5: { uint32_t a = ld4(s); uint8_t b = s[4]; st4(d, a); d[4] = b; return; }
      case 6: { uint32_t a = ld4(s); uint16_t b = ld2(s + 4); st4(d, a); st2(d + 4, b); return; }
      case 7: { uint32_t a = ld4(s); uint32_t b = ld4(s + 3); st4(d, a); st4(d + 3, b); return; }
      default: st8(d, ld8(s)); return;
    }
  }
  if (Count <= 32) {
    uint64_t last = ld8(s + Count - 8), first = ld8(s), m1 = 0, m2 = 0;
    if (Count > 16) m1 = ld8(s + 8);
    if (Count > 24) m2 = ld8(s + 16);
    if (Count > 16) st8(d + 8, m1);
    if (Count > 24) st8(d + 16, m2);
    st8(d, first);
    st8(d + Count - 8, last);
    return;
  }
#ifdef KES_X86
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + Count - 16));
  uint8_t* dend = d + Count;
  if (d < s || static_cast<size_t>(d - s) >= static_cast<size_t>(Count)) {
    // Forward: the destination lies below the source or apart from it.
    uint8_t* p = align_up(d + 1, 16);
    const ptrdiff_t delta = s - d;
    while (dend - p >= 64) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + delta));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + delta + 16));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + delta + 32));
      __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + delta + 48));
      _mm_store_si128(reinterpret_cast<__m128i*>(p), a);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), b);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), c);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), e);
      p += 64;
    }
    while (dend - p >= 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + delta)));
      p += 16;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dend - 16), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), first);
  } else {
    // Backward: the destination starts inside the source.
    uint8_t* q = align_down(dend, 16);
    const ptrdiff_t delta = d - s;
    while (q - d >= 64) {
      q -= 64;
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - delta + 48));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - delta + 32));
      __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - delta + 16));
      __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - delta));
      _mm_store_si128(reinterpret_cast<__m128i*>(q + 48), a);
      _mm_store_si128(reinterpret_cast<__m128i*>(q + 32), b);
      _mm_store_si128(reinterpret_cast<__m128i*>(q + 16), c);
      _mm_store_si128(reinterpret_cast<__m128i*>(q), e);
    }
    while (q - d >= 16) {
      q -= 16;
      _mm_store_si128(reinterpret_cast<__m128i*>(q),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - delta)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dend - 16), last);
  }
#else
  std::memmove(d, s, static_cast<size_t>(Count));
#endif
}

void FillCharSSE2(void* Dest, ptrdiff_t Count, uint8_t Value) {
  auto d = static_cast<uint8_t*>(Dest);
  if (Count <= 0) return;
  if (Count < 32) {
    d[Count - 1] = Value;
    const uint16_t w = static_cast<uint16_t>(Value * 0x101u);
    for (ptrdiff_t i = 0, n = (Count & ~ptrdiff_t(1)) / 2; i < n; ++i) st2(d + 2 * i, w);
    return;
  }
#ifdef KES_X86
  const __m128i v = _mm_set1_epi8(static_cast<char>(Value));
  uint8_t* dend = d + Count;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dend - 16), v);
  uint8_t* p = align_up(d + 1, 16);
  if (dend - p > kNonTemporalFill) {
    for (; dend - p >= 64; p += 64) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
      _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), v);
      _mm_stream_si128(reinterpret_cast<__m128i*>(p + 32), v);
      _mm_stream_si128(reinterpret_cast<__m128i*>(p + 48), v);
    }
    for (; dend - p >= 16; p += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_sfence();
  } else {
    for (; dend - p >= 64; p += 64) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), v);
    }
    for (; dend - p >= 16; p += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
  }
#else
  FillCharX87(Dest, Count, Value);
#endif
}

void FillCharX87(void* Dest, ptrdiff_t Count, uint8_t Value) {
  auto d = static_cast<uint8_t*>(Dest);
  if (Count <= 0) return;
  const uint16_t w = static_cast<uint16_t>(Value * 0x101u);
  if (Count < 32) {
    d[Count - 1] = Value;
    for (ptrdiff_t i = 0, n = (Count & ~ptrdiff_t(1)) / 2; i < n; ++i) st2(d + 2 * i, w);
    return;
  }
  for (int i = 0; i < 4; ++i) st2(d + 2 * i, w);
  const uint64_t v = ld8(d);
  uint8_t* dend = d + Count;
  st8(dend - 16, v);
  st8(dend - 8, v);
  uint8_t* p = align_up(d + 1, 8);
  for (; dend - p >= 16; p += 16) {
    st8(p, v);
    st8(p + 8, v);
  }
}

// The aligned block reads below may pass the string's terminator within its 16-byte block (never
// into another block, so never into another page); they never read before S.
__attribute__((no_sanitize("address"))) size_t StrLenSSE2(const void* S) {
  if (S == nullptr) return 0;
  auto s = static_cast<const uint8_t*>(S);
  const uint8_t* p = s;
  while ((reinterpret_cast<uintptr_t>(p) & 15) != 0) {
    if (*p == 0) return static_cast<size_t>(p - s);
    ++p;
  }
#ifdef KES_X86
  const __m128i zero = _mm_setzero_si128();
  for (;; p += 16) {
    const __m128i blk = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(blk, zero)));
    if (mask != 0) return static_cast<size_t>(p - s) + static_cast<size_t>(__builtin_ctz(mask));
  }
#else
  while (*p) ++p;
  return static_cast<size_t>(p - s);
#endif
}

__attribute__((no_sanitize("address"))) size_t StrLenX86(const void* S) {
  if (S == nullptr) return 0;
  auto s = static_cast<const uint8_t*>(S);
  for (int i = 0; i < 4; ++i)
    if (s[i] == 0) return static_cast<size_t>(i);
  const uint8_t* p = reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(s) + 4) & ~uintptr_t(3));
  for (;; p += 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    const uint32_t z = (w - 0x01010101u) & ~w & 0x80808080u;
    if (z != 0) return static_cast<size_t>(p - s) + static_cast<size_t>(__builtin_ctz(z) >> 3);
  }
}

#ifdef KES_X86
__attribute__((target("popcnt"))) int GetBitsCountSSE42(uint32_t value) {
  return __builtin_popcount(value);
}
#else
int GetBitsCountSSE42(uint32_t value) { return GetBitsCountPas(value); }
#endif

int GetBitsCountPas(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0F0F0F0Fu;
  v += v >> 8;
  v += v >> 16;
  return static_cast<int>(v & 0x3F);
}

void GetCPUID(uint32_t Param, TRegisters& Registers) {
#ifdef KES_X86
  unsigned a, b, c, d;
  if (__get_cpuid_count(Param, 0, &a, &b, &c, &d)) Registers = {a, b, c, d};
#else
  (void)Param;
  (void)Registers;
#endif
}

bool StrCntDecFree(int32_t& refcnt) {
  return std::atomic_ref<int32_t>(refcnt).fetch_sub(1, std::memory_order_acq_rel) == 1;
}

bool DACntDecFree(int32_t& refcnt) {
  return std::atomic_ref<int32_t>(refcnt).fetch_sub(1, std::memory_order_acq_rel) == 1;
}

}  // namespace kes
