// Low-level memory move, byte fill, zero-terminated length, bit count and processor query.
#include "textlib/KesCommons_Low.h"

#include <atomic>
#include <cstring>

#include "textlib/KesCommons_Cpu.h"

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

void system_fill(void* Dest, ptrdiff_t Count, uint8_t Value) {
  if (Count > 0) std::memset(Dest, Value, static_cast<size_t>(Count));
}

// Generic vectors: the compiler moves them with the widest registers the calling routine's
// target allows (16-byte SSE2 by default, 32-byte AVX2 in the AVX2 forms).
typedef uint8_t v16 __attribute__((vector_size(16)));
typedef uint8_t v32 __attribute__((vector_size(32)));
template <int V> struct VecOf;
template <> struct VecOf<16> { using type = v16; };
template <> struct VecOf<32> { using type = v32; };

// Loads go through a reference: a 32-byte vector returned by value would change the calling
// convention of the 16-byte forms.
template <int V>
__attribute__((always_inline)) inline void ldv(typename VecOf<V>::type& v, const uint8_t* p) {
  std::memcpy(&v, p, V);
}
template <int V>
__attribute__((always_inline)) inline void stv(uint8_t* p, const typename VecOf<V>::type& v) {
  std::memcpy(p, &v, V);
}

// Moves of up to 64 bytes (128 with 32-byte vectors) load every source byte before storing
// any, so they need no direction test; longer moves keep the first and last V bytes aside,
// copy V-byte pieces to V-aligned destination positions in the safe direction, four per step,
// then store the kept edges.
template <int V>
__attribute__((always_inline)) inline void move_body(const uint8_t* s, uint8_t* d, ptrdiff_t Count) {
  using vec = typename VecOf<V>::type;
  // 33 to 64 bytes take a single test.
  if (static_cast<size_t>(Count - 33) < 32) {
    v16 a, b, c, e;
    ldv<16>(a, s);
    ldv<16>(b, s + 16);
    ldv<16>(c, s + Count - 32);
    ldv<16>(e, s + Count - 16);
    stv<16>(d, a);
    stv<16>(d + 16, b);
    stv<16>(d + Count - 32, c);
    stv<16>(d + Count - 16, e);
    return;
  }
  if (Count <= 8) {
    if (Count <= 0 || s == d) return;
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
    if (s == d) return;
    uint64_t last = ld8(s + Count - 8), first = ld8(s), m1 = 0, m2 = 0;
    if (Count > 16) m1 = ld8(s + 8);
    if (Count > 24) m2 = ld8(s + 16);
    if (Count > 16) st8(d + 8, m1);
    if (Count > 24) st8(d + 16, m2);
    st8(d, first);
    st8(d + Count - 8, last);
    return;
  }
  if (Count <= 4 * V) {
    vec a, b, c, e;
    ldv<V>(a, s);
    ldv<V>(b, s + V);
    ldv<V>(c, s + Count - 2 * V);
    ldv<V>(e, s + Count - V);
    stv<V>(d, a);
    stv<V>(d + V, b);
    stv<V>(d + Count - 2 * V, c);
    stv<V>(d + Count - V, e);
    return;
  }
  if (s == d) return;
  vec first, last;
  ldv<V>(first, s);
  ldv<V>(last, s + Count - V);
  uint8_t* dend = d + Count;
  if (d < s || static_cast<size_t>(d - s) >= static_cast<size_t>(Count)) {
    // Forward: the destination lies below the source or apart from it.
    uint8_t* p = align_up(d + 1, V);
    const ptrdiff_t delta = s - d;
    for (; dend - p >= 4 * V; p += 4 * V) {
      vec a, b, c, e;
      ldv<V>(a, p + delta);
      ldv<V>(b, p + delta + V);
      ldv<V>(c, p + delta + 2 * V);
      ldv<V>(e, p + delta + 3 * V);
      stv<V>(p, a);
      stv<V>(p + V, b);
      stv<V>(p + 2 * V, c);
      stv<V>(p + 3 * V, e);
    }
    for (; dend - p >= V; p += V) {
      vec a;
      ldv<V>(a, p + delta);
      stv<V>(p, a);
    }
    stv<V>(dend - V, last);
    stv<V>(d, first);
  } else {
    // Backward: the destination starts inside the source.
    uint8_t* q = align_down(dend, V);
    const ptrdiff_t delta = d - s;
    while (q - d >= 4 * V) {
      q -= 4 * V;
      vec a, b, c, e;
      ldv<V>(a, q - delta + 3 * V);
      ldv<V>(b, q - delta + 2 * V);
      ldv<V>(c, q - delta + V);
      ldv<V>(e, q - delta);
      stv<V>(q + 3 * V, a);
      stv<V>(q + 2 * V, b);
      stv<V>(q + V, c);
      stv<V>(q, e);
    }
    while (q - d >= V) {
      q -= V;
      vec a;
      ldv<V>(a, q - delta);
      stv<V>(q, a);
    }
    stv<V>(d, first);
    stv<V>(dend - V, last);
  }
}

// Fills of at least this many aligned bytes use the processor's string store where it is fast.
constexpr ptrdiff_t kStringStoreFill = 64 * 1024;

// Fills of up to 64 bytes are overlapping stores; longer ones store the first and last V bytes
// unaligned and V bytes at a time at V-aligned positions in between, bypassing the caches when
// the aligned span exceeds NonTemporalFillSize, or with the string store from 64 KiB on.
template <int V>
__attribute__((always_inline)) inline void fill_body(uint8_t* d, ptrdiff_t Count, uint8_t Value) {
  using vec = typename VecOf<V>::type;
  if (Count <= 0) return;
  if (Count < 32) {
    d[Count - 1] = Value;
    const uint16_t w = static_cast<uint16_t>(Value * 0x101u);
    for (ptrdiff_t i = 0, n = (Count & ~ptrdiff_t(1)) / 2; i < n; ++i) st2(d + 2 * i, w);
    return;
  }
  const v16 v16v = Value - v16{};
  uint8_t* dend = d + Count;
  if (Count <= 64) {
    stv<16>(d, v16v);
    stv<16>(d + 16, v16v);
    stv<16>(dend - 32, v16v);
    stv<16>(dend - 16, v16v);
    return;
  }
  const vec v = Value - vec{};
  stv<V>(d, v);
  stv<V>(dend - V, v);
  uint8_t* p = align_up(d + 1, V);
#ifdef KES_X86
  if (dend - p > NonTemporalFillSize) {
    const __m128i x = _mm_set1_epi8(static_cast<char>(Value));
    for (; dend - p >= 64; p += 64) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(p), x);
      _mm_stream_si128(reinterpret_cast<__m128i*>(p + 16), x);
      _mm_stream_si128(reinterpret_cast<__m128i*>(p + 32), x);
      _mm_stream_si128(reinterpret_cast<__m128i*>(p + 48), x);
    }
    for (; dend - p >= 16; p += 16) _mm_stream_si128(reinterpret_cast<__m128i*>(p), x);
    _mm_sfence();
    return;
  }
  if (dend - p >= kStringStoreFill && CpuFeatures.has(cfERMS)) {
    // The processor's fast string store writes whole cache lines without reading them first;
    // the tail below one piece is already covered by the store at dend - V.
    size_t n = static_cast<size_t>(dend - p) & ~static_cast<size_t>(V - 1);
    asm volatile("rep stosb" : "+D"(p), "+c"(n) : "a"(Value) : "memory");
    return;
  }
#endif
  for (; dend - p >= 4 * V; p += 4 * V) {
    stv<V>(p, v);
    stv<V>(p + V, v);
    stv<V>(p + 2 * V, v);
    stv<V>(p + 3 * V, v);
  }
  for (; dend - p >= V; p += V) stv<V>(p, v);
}

}  // namespace

const TFillProc SystemFillCharAddress = &system_fill;

ptrdiff_t NonTemporalFillSize = 512 * 1024;

void MoveX87(const void* Source, void* Dest, ptrdiff_t Count) {
  move_body<16>(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), Count);
}

void FillCharSSE2(void* Dest, ptrdiff_t Count, uint8_t Value) {
  fill_body<16>(static_cast<uint8_t*>(Dest), Count, Value);
}

#ifdef KES_X86
__attribute__((target("avx2"))) void MoveAVX2(const void* Source, void* Dest, ptrdiff_t Count) {
  move_body<32>(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), Count);
}

__attribute__((target("avx2"))) void FillCharAVX2(void* Dest, ptrdiff_t Count, uint8_t Value) {
  fill_body<32>(static_cast<uint8_t*>(Dest), Count, Value);
}
#else
void MoveAVX2(const void* Source, void* Dest, ptrdiff_t Count) { MoveX87(Source, Dest, Count); }
void FillCharAVX2(void* Dest, ptrdiff_t Count, uint8_t Value) { FillCharSSE2(Dest, Count, Value); }
#endif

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
