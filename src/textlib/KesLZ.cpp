// KesLZ block compression, the hash-guarded container, the algorithm registry and the streams.
#include "textlib/KesLZ.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Startup.h"

namespace kes {

namespace {

// Slots of the position table.
constexpr int kSlots = 4096;
// From this many bytes before the end on, the compressor writes literals only.
constexpr ptrdiff_t kTailBytes = 11;
// A group is a 4-byte control word and 32 items of at most 3 bytes; the unchecked decoding
// of a group reads the 128 bytes after its control word (marks of where matches are long,
// and 32 bytes from its last literal on).
constexpr ptrdiff_t kFastInput = 4 + 128;
// Bytes the unchecked copies may write past a match's end (copy_far: up to 47, copy_close: up
// to 7); a run of literals writes 32 bytes whatever its length.
constexpr ptrdiff_t kCopySlack = 48;
constexpr ptrdiff_t kLiteralCopy = 32;
// The decoder's empty slot: beyond every output position (a block holds less than 2 GB).
constexpr int32_t kEmpty = std::numeric_limits<int32_t>::max();
// Bytes of a container before its block: the two Hash32 values.
constexpr size_t kContainerHeader = 8;

inline uint16_t ld16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ld32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ld64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void st16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void st32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The slot of a position: only its first three bytes count. The decoder reads them one by one:
// they were written a moment before by wider stores, and a wider load across two such stores
// can wait for both to retire.
inline uint32_t slot_of(uint32_t v) { return (v ^ (v >> 12)) & (kSlots - 1); }
inline uint32_t slot_at3(const uint8_t* p) {
  return slot_of(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16));
}

// Header size and plain length of a block; false when the block is too short for its header.
bool read_header(const uint8_t* src, ptrdiff_t size, ptrdiff_t& n, ptrdiff_t& hdr) {
  if (size < 2) return false;
  const uint32_t w0 = ld16(src);
  if ((w0 & 0x8000) == 0) {
    n = w0;
    hdr = 2;
    return true;
  }
  if (size < 4) return false;
  n = static_cast<ptrdiff_t>((w0 & 0x7FFF) | (static_cast<uint32_t>(ld16(src + 2)) << 15));
  hdr = 4;
  return true;
}

// Bit j is set when byte j of the 64 from p has a low nibble of 0: a match whose code starts
// there is a long one, with a length byte after its code. Marking every byte, item or not,
// lets the decoder find where the next item starts without waiting on a load.
inline uint64_t long_marks(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i nibble = _mm_set1_epi8(15);
  const __m128i zero = _mm_setzero_si128();
  const auto part = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return static_cast<uint64_t>(
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, nibble), zero))));
  };
  return part(0) | (part(1) << 16) | (part(2) << 32) | (part(3) << 48);
#else
  uint64_t m = 0;
  for (int j = 0; j < 64; ++j) m |= static_cast<uint64_t>((p[j] & 15) == 0) << j;
  return m;
#endif
}

// Where the item after a match whose code starts at byte pos (below 64) of the marked bytes
// starts: 2 bytes on, 3 for a long match.
inline ptrdiff_t after_match(ptrdiff_t pos, uint64_t marks) {
#if defined(__x86_64__) && defined(__GNUC__)
  // Bit test and add with carry: two cycles from one item's start to the next one's.
  __asm__("btq %1, %2\n\tadcq $2, %0" : "+r"(pos) : "r"(pos), "r"(marks) : "cc");
  return pos;
#else
  return pos + 2 + static_cast<ptrdiff_t>((marks >> pos) & 1);
#endif
}

// The length of the match whose code w starts at code, without a branch (a long match is no
// rarer than a literal run): the byte after the code is read whatever the match.
inline ptrdiff_t match_length(uint32_t w, const uint8_t* code) {
  const ptrdiff_t is_long = -static_cast<ptrdiff_t>((w & 15) == 0);
  return static_cast<ptrdiff_t>(w & 15) + 2 + (is_long & (static_cast<ptrdiff_t>(code[2]) + 16));
}

// Copies a match whose source lies less than 16 bytes back (at least 3): 8-byte steps from 8
// bytes back on, which may run up to 7 bytes past the match; closer, byte by byte, repeating the
// bytes with the period of the distance.
inline void copy_close(uint8_t* to, const uint8_t* from, ptrdiff_t dist, ptrdiff_t t) {
  if (dist >= 8) {
    for (ptrdiff_t k = 0; k < t; k += 8) std::memcpy(to + k, from + k, 8);
  } else {
    for (ptrdiff_t k = 0; k < t; ++k) to[k] = from[k];
  }
}

// Copies a match whose source lies 16 bytes back or more, in 16-byte steps that may run past
// its end (those bytes are rewritten by what follows): 32 bytes whatever the length, 80 for
// one longer than 32, then 32 bytes a turn. Each step reads bytes out before it, so an
// overlapping source repeats correctly. A long match costs one test of its length where steps
// of 16 bytes up to the length cost one per step and a mispredicted last.
inline void copy_far(uint8_t* to, const uint8_t* from, ptrdiff_t t) {
  std::memcpy(to, from, 16);
  std::memcpy(to + 16, from + 16, 16);
  if (t > 32) {
    std::memcpy(to + 32, from + 32, 16);
    std::memcpy(to + 48, from + 48, 16);
    std::memcpy(to + 64, from + 64, 16);
    for (ptrdiff_t k = 80; k < t; k += 32) {
      std::memcpy(to + k, from + k, 16);
      std::memcpy(to + k + 16, from + k + 16, 16);
    }
  }
}

// Decodes the items of a block into dst until the input ends or `limit` bytes are out. Every
// read is checked against src_end and every write against limit. With `partial`, a match that
// reaches the limit is cut there; otherwise it makes the block malformed. Answers the bytes
// written, or -1 for a malformed block.
//
// The table the decoder keeps is the compressor's: a position enters the slot of its first
// three bytes once they are out, a match looks its slot up before the (at most two) literal
// positions just before it enter, and then the match's own position enters. A match's
// position needs no hashing: its first three bytes are those of its source, which lies in the
// very slot the match names. Only literal positions are hashed, from the block's bytes.
ptrdiff_t decode_items(const uint8_t* src, const uint8_t* const src_end, uint8_t* const dst, const ptrdiff_t limit,
                       const bool partial) {
  int32_t offset[kSlots + 1];          // and a spare slot, written but never read
  std::fill_n(offset, kSlots, kEmpty);
  uint8_t* d = dst;                    // output position
  uint8_t* const dend = dst + limit;   // output limit
  ptrdiff_t last_hashed = -1;          // last output position entered in the table
  // The control bits of the group being decoded above a sentinel: bit 0 is the next item, 1 for a
  // match; 1 alone between groups.
  uint64_t bits = 1;
  // The unchecked path takes an item only when its copy ends kCopySlack bytes before the limit.
  const ptrdiff_t room_end = limit - kCopySlack;
  for (;;) {
    // Groups far from the end of the input go without the per-item checks of the input; each item
    // is taken there while its copy stays clear of the output limit, so that a page of a few KB
    // is decoded there nearly to its end. The first item that comes too near leaves the rest of
    // its group to the checked items below.
    // The output position as an index: the copies and the table take it as it is.
    ptrdiff_t i = d - dst;
    // The first literal position not entered yet; below i only after literals, which wait
    // for the bytes that follow them.
    ptrdiff_t pend = last_hashed + 1;
    while (src_end - src > kFastInput) {
      bits = ld32(src) | (uint64_t{1} << 32);
      // The next item lies at at + pos. A group's items take at most 96 bytes: the marks of
      // its first 64 bytes, then of the next 64.
      const uint8_t* at = src + 4;
      uint64_t marks = long_marks(at);
      const uint64_t marks_high = long_marks(at + 64);
      ptrdiff_t pos = 0;
      if ((bits & 1) == 0) goto literals;
      if (pend < i) goto match_after_literals;
      for (;;) {
        // A match after a match: nothing waits to enter but the match's own position.
        {
          if (pos >= 64) {
            at += 64;
            pos -= 64;
            marks = marks_high;
          }
          const uint8_t* const code = at + pos;
          const uint32_t w = ld16(code);
          const ptrdiff_t t = match_length(w, code);
          if (i + t > room_end) {
            pend = i;
            src = code;
            goto checked;
          }
          pos = after_match(pos, marks);
          const uint32_t h = w >> 4;
          const int32_t o = offset[h];
          offset[h] = static_cast<int32_t>(i);
          // An empty slot holds kEmpty, beyond every output position: its distance is negative.
          const ptrdiff_t dist = i - o;
          if (dist >= 16) {
            copy_far(dst + i, dst + o, t);
          } else {
            if (dist <= 0) return -1;
            assert(dist >= 3);
            copy_close(dst + i, dst + o, dist, t);
          }
          i += t;
          bits >>= 1;
        }
        if ((bits & 1) == 0) {
          pend = i;
          goto literals;
        }
        if (bits == 1) {
          pend = i;
          break;
        }
        continue;

      literals: {
        // A run of literals: 32 bytes are copied whatever their number. A run never reaches the
        // limit here, so that a partial decode ends in the checked items.
        if (i + kLiteralCopy >= limit) {
          src = at + pos;
          goto checked;
        }
        const ptrdiff_t run = __builtin_ctzll(bits);
        const uint8_t* const lit = at + pos;
        std::memcpy(dst + i, lit, 16);
        std::memcpy(dst + i + 16, lit + 16, 16);
        // Literal positions left by the last group whose three bytes are now out.
        while (pend < i && pend + 2 < i + run) {
          offset[slot_at3(dst + pend)] = static_cast<int32_t>(pend);
          ++pend;
        }
        // The run's positions whose three bytes lie in the run, read from the block (a u32
        // read takes one more byte, which the slot ignores).
        for (ptrdiff_t k = 0; k < run - 2; ++k) offset[slot_of(ld32(lit + k))] = static_cast<int32_t>(i + k);
        if (pend >= i) pend = std::max(i, i + run - 2);
        i += run;
        pos += run;
        bits >>= run;
        if (bits == 1) break;
      }
      match_after_literals: {
        // A match after literals: the literal positions still waiting (one or two) enter
        // after the lookup, their bytes completed by the source's first two.
        if (pos >= 64) {
          at += 64;
          pos -= 64;
          marks = marks_high;
        }
        const uint8_t* const code = at + pos;
        const uint32_t w = ld16(code);
        const ptrdiff_t t = match_length(w, code);
        if (i + t > room_end) {
          src = code;
          goto checked;
        }
        pos = after_match(pos, marks);
        const uint32_t h = w >> 4;
        const int32_t o = offset[h];
        const ptrdiff_t dist = i - o;
        if (dist <= 0) return -1;
        // A looked-up position lies three bytes back or more, so i - 2 is an output position.
        assert(dist >= 3);
        const uint32_t window = dst[i - 2] | (static_cast<uint32_t>(dst[i - 1]) << 8) |
                                (static_cast<uint32_t>(ld16(dst + o)) << 16);
        const uint32_t two = 0u - static_cast<uint32_t>(pend <= i - 2);
        offset[(slot_of(window) & two) | (kSlots & ~two)] = static_cast<int32_t>(i - 2);
        offset[slot_of(window >> 8)] = static_cast<int32_t>(i - 1);
        offset[h] = static_cast<int32_t>(i);
        if (dist >= 16) {
          copy_far(dst + i, dst + o, t);
        } else {
          copy_close(dst + i, dst + o, dist, t);
        }
        i += t;
        pend = i;
        bits >>= 1;
        if ((bits & 1) == 0) goto literals;
        if (bits == 1) break;
      }
      }
      src = at + pos;
    }
  checked:
    // Items one by one, every read checked against src_end and every write against the limit:
    // the rest of a group the unchecked path left, else the next group.
    d = dst + i;
    last_hashed = pend - 1;
    if (bits == 1) {
      if (src_end - src < 4) return -1;  // a group must start with its whole control word
      bits = ld32(src) | (uint64_t{1} << 32);
      src += 4;
      if (src >= src_end) return d - dst;
    }
    for (; bits != 1; bits >>= 1) {
      if ((bits & 1) == 0) {
        if (d >= dend) return -1;
        *d++ = *src++;
        if (partial && d == dend) return limit;
        if (src >= src_end) return d - dst;
        // At most one position per literal: its three bytes are known once it lies three
        // bytes behind the output. A u32 read there takes one byte not yet written (which the
        // slot ignores) and is used only while that byte lies inside the output.
        if (last_hashed < (d - dst) - 3) {
          ++last_hashed;
          const uint8_t* p = dst + last_hashed;
          offset[d < dend ? slot_of(ld32(p)) : slot_at3(p)] = static_cast<int32_t>(last_hashed);
        }
      } else {
        if (src_end - src < 2) return -1;
        const uint32_t w = ld16(src);
        src += 2;
        ptrdiff_t t = static_cast<ptrdiff_t>(w & 15) + 2;
        if (t == 2) {
          if (src >= src_end) return -1;
          t = static_cast<ptrdiff_t>(*src++) + 18;
        }
        const int32_t o = offset[w >> 4];
        // An empty slot, or a position not out yet: no compressor writes this.
        if (o >= d - dst) return -1;
        const uint8_t* from = dst + o;
        const ptrdiff_t room = dend - d;
        // A partial decode ends with the match that reaches its limit.
        if (t > room || (partial && t == room)) {
          if (!partial) return -1;
          for (; d < dend; ++d, ++from) *d = *from;
          return limit;
        }
        const ptrdiff_t dist = d - from;
        if (dist >= 8 && room >= t + 8) {
          // 8-byte steps may run past the match: those bytes are rewritten by what follows.
          // Overlapping copies repeat the pattern correctly since each step reads bytes at
          // least 8 behind it.
          for (ptrdiff_t k = 0; k < t; k += 8) std::memcpy(d + k, from + k, 8);
        } else if (dist >= t) {
          std::memcpy(d, from, static_cast<size_t>(t));
        } else {
          // Overlapping: the copied bytes repeat with the period of the distance.
          for (ptrdiff_t k = 0; k < t; ++k) d[k] = from[k];
        }
        // Enter every position up to the match's first byte; its inner positions never are.
        const ptrdiff_t at = d - dst;
        while (last_hashed < at) {
          ++last_hashed;
          offset[slot_at3(dst + last_hashed)] = static_cast<int32_t>(last_hashed);
        }
        d += t;
        last_hashed = (d - dst) - 1;
        if (src >= src_end) return d - dst;
      }
    }
  }
}

}  // namespace

ptrdiff_t KesLZcompressdestlen(ptrdiff_t in_len) { return in_len + (in_len >> 3) + 16; }

ptrdiff_t KesLZdecompressdestlen(const void* in_p, ptrdiff_t in_len) {
  ptrdiff_t n, hdr;
  if (in_p == nullptr || !read_header(static_cast<const uint8_t*>(in_p), in_len, n, hdr)) return -1;
  return n;
}

ptrdiff_t KesLZcompress1(const void* srcv, ptrdiff_t size, void* dstv) {
  const uint8_t* const src = static_cast<const uint8_t*>(srcv);
  uint8_t* const dst_beg = static_cast<uint8_t*>(dstv);
  uint8_t* dst = dst_beg;
  if (size < 0) size = 0;
  if (size >= 0x8000) {
    st16(dst, 0x8000 | static_cast<uint32_t>(size & 0x7FFF));
    st16(dst + 2, static_cast<uint32_t>(size >> 15));
    dst += 4;
  } else {
    st16(dst, static_cast<uint32_t>(size));
    if (size == 0) return 2;
    dst += 2;
  }
  const ptrdiff_t n = size;
  // The position table: -1 marks an empty slot. The value cache is read only for slots that
  // hold a position, so it needs no clearing.
  int32_t offset[kSlots];
  uint32_t cache[kSlots];
  std::fill_n(offset, kSlots, -1);
  uint8_t* cwpoint = dst;
  uint32_t cw = 0;
  uint32_t cwbit = 1;
  dst += 4;
  auto next_item = [&] {
    if (cwbit != 0x80000000u) {
      cwbit <<= 1;
      return;
    }
    st32(cwpoint, cw);
    cw = 0;
    cwbit = 1;
    cwpoint = dst;
    dst += 4;
  };
  ptrdiff_t p = 0;
  while (p <= n - kTailBytes) {
    const uint32_t v = ld32(src + p);
    const uint32_t h = slot_of(v);
    const int32_t q = offset[h];
    const uint32_t c = cache[h];
    offset[h] = static_cast<int32_t>(p);
    cache[h] = v;
    if (q >= 0 && ((v ^ c) & 0x00FFFFFF) == 0 && p - q >= 3) {
      // Extend past the three equal bytes, never over the last input byte.
      const ptrdiff_t cap = std::min<ptrdiff_t>(kKesLZMaxMatch, n - p - 1);
      ptrdiff_t len = 3;
      const uint8_t* a = src + p;
      const uint8_t* b = src + q;
      for (;;) {
        if (len + 8 <= cap) {
          const uint64_t x = ld64(a + len) ^ ld64(b + len);
          if (x == 0) {
            len += 8;
            continue;
          }
          len += __builtin_ctzll(x) >> 3;
          break;
        }
        while (len < cap && a[len] == b[len]) ++len;
        break;
      }
      cw |= cwbit;
      if (len <= 17) {
        st16(dst, (h << 4) | static_cast<uint32_t>(len - 2));
        dst += 2;
      } else {
        st16(dst, h << 4);
        dst[2] = static_cast<uint8_t>(len - 18);
        dst += 3;
      }
      p += len;
    } else {
      *dst++ = src[p++];
    }
    next_item();
  }
  while (p < n) {
    *dst++ = src[p++];
    next_item();
  }
  st32(cwpoint, cw);
  return dst - dst_beg;
}

ptrdiff_t KesLZdecompress1(const void* srcv, ptrdiff_t size, void* dst) {
  const uint8_t* src = static_cast<const uint8_t*>(srcv);
  ptrdiff_t n, hdr;
  if (src == nullptr || !read_header(src, size, n, hdr)) return -1;
  if (n == 0) return 0;
  const ptrdiff_t got = decode_items(src + hdr, src + size, static_cast<uint8_t*>(dst), n, false);
  return got == n ? n : -1;
}

ptrdiff_t KesLZdecompress1partial(const void* srcv, ptrdiff_t size, void* dst, ptrdiff_t maxDst) {
  const uint8_t* src = static_cast<const uint8_t*>(srcv);
  ptrdiff_t n, hdr;
  if (src == nullptr || !read_header(src, size, n, hdr)) return -1;
  const ptrdiff_t limit = std::min(n, maxDst);
  if (limit <= 0) return 0;
  const ptrdiff_t got = decode_items(src + hdr, src + size, static_cast<uint8_t*>(dst), limit, true);
  return got == limit ? limit : -1;
}

RawUTF8 CompressKesLZ(RawByteString& Data, bool Compress) {
  if (Data.empty()) return kKesLZName;
  const uint8_t* const data = reinterpret_cast<const uint8_t*>(Data.data());
  const ptrdiff_t size = static_cast<ptrdiff_t>(Data.size());
  if (Compress) {
    if (size > kKesLZMaxPlain) return {};
    RawByteString buf(static_cast<size_t>(KesLZcompressdestlen(size)) + kContainerHeader, '\0');
    uint8_t* const b = reinterpret_cast<uint8_t*>(buf.data());
    st32(b, Hash32(data, size));
    const ptrdiff_t len = KesLZcompress1(data, size, b + kContainerHeader);
    st32(b + 4, Hash32(b + kContainerHeader, len));
    buf.resize(kContainerHeader + static_cast<size_t>(len));
    Data.swap(buf);
    return kKesLZName;
  }
  if (size <= static_cast<ptrdiff_t>(kContainerHeader)) return {};
  const uint8_t* const block = data + kContainerHeader;
  const ptrdiff_t blocklen = size - static_cast<ptrdiff_t>(kContainerHeader);
  if (Hash32(block, blocklen) != ld32(data + 4)) return {};
  ptrdiff_t n, hdr;
  if (!read_header(block, blocklen, n, hdr)) return {};
  if (n == 0) {
    Data.clear();
    return kKesLZName;
  }
  // No item gives more than the longest match: a larger length is a lie, not worth the memory.
  if (n > (blocklen - hdr) * kKesLZMaxMatch) return {};
  RawByteString plain(static_cast<size_t>(n), '\0');
  if (KesLZdecompress1(block, blocklen, plain.data()) != n || Hash32(plain.data(), n) != ld32(data)) return {};
  Data.swap(plain);
  return kKesLZName;
}

// ---------------------------------------------------------------------------------------------
// The library's exception

TKesLogExceptionToStr TKesLogExceptionToStrCustom = nullptr;
TKesLogExceptionToStr DefaultKesLogExceptionToStr = nullptr;

bool EKesException::CustomLog(void* WR, const void* Context) const {
  if (TKesLogExceptionToStrCustom != nullptr) return TKesLogExceptionToStrCustom(WR, *this, Context);
  if (DefaultKesLogExceptionToStr != nullptr) return DefaultKesLogExceptionToStr(WR, *this, Context);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Algorithm registry

TKesObjectList* KesCompressAlgos = nullptr;
TAlgoCompress* AlgoKesLZ = nullptr;

uint32_t TAlgoCompress::AlgoHash(uint32_t Previous, const void* Data, ptrdiff_t DataLen) const {
  return crc32c(Previous, Data, DataLen > 0 ? static_cast<size_t>(DataLen) : 0);
}

TAlgoCompress* TAlgoCompress::Algo(uint8_t AlgoID) {
  if (AlgoID <= 1) return AlgoKesLZ;
  if (KesCompressAlgos == nullptr) return nullptr;
  for (int32_t i = 1; i < KesCompressAlgos->Count(); ++i) {
    auto* a = static_cast<TAlgoCompress*>(KesCompressAlgos->Object(i));
    if (a->AlgoID() == AlgoID) return a;
  }
  return nullptr;
}

TAlgoCompress* TAlgoCompress::Register(std::unique_ptr<TAlgoCompress> algo) {
  if (KesCompressAlgos != nullptr) {
    // The first entry answers identifiers 0 and 1 through AlgoKesLZ; look at it directly too.
    TAlgoCompress* existing = Algo(algo->AlgoID());
    if (existing == nullptr && KesCompressAlgos->Count() > 0) {
      auto* first = static_cast<TAlgoCompress*>(KesCompressAlgos->Object(0));
      if (first->AlgoID() == algo->AlgoID()) existing = first;
    }
    if (existing != nullptr)
      throw EKesException::CreateUTF8("%.Create: AlgoID=% already registered by %",
                                      {static_cast<const TKesObject*>(algo.get()), static_cast<int>(algo->AlgoID()),
                                       static_cast<const TKesObject*>(existing)});
  } else {
    KesCompressAlgos = new TKesObjectList(true);
    GarbageCollectorFreeAndNil(KesCompressAlgos);
  }
  TAlgoCompress* a = algo.release();
  KesCompressAlgos->Add(static_cast<TKesObject*>(a));
  return a;
}

ptrdiff_t TAlgoKesLZ::AlgoCompressDestLen(ptrdiff_t PlainLen) const { return KesLZcompressdestlen(PlainLen); }
ptrdiff_t TAlgoKesLZ::AlgoCompress(const void* Plain, ptrdiff_t PlainLen, void* Comp) const {
  return KesLZcompress1(Plain, PlainLen, Comp);
}
ptrdiff_t TAlgoKesLZ::AlgoDecompressDestLen(const void* Comp, ptrdiff_t CompLen) const {
  return KesLZdecompressdestlen(Comp, CompLen);
}
ptrdiff_t TAlgoKesLZ::AlgoDecompress(const void* Comp, ptrdiff_t CompLen, void* Plain) const {
  return KesLZdecompress1(Comp, CompLen, Plain);
}
ptrdiff_t TAlgoKesLZ::AlgoDecompressPartial(const void* Comp, ptrdiff_t CompLen, void* Partial, ptrdiff_t PartialLen,
                                            ptrdiff_t /*PartialLenMax*/) const {
  return KesLZdecompress1partial(Comp, CompLen, Partial, PartialLen);
}

// ---------------------------------------------------------------------------------------------
// Streams

int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

ptrdiff_t TRawByteStringStream::Read(void* Buffer, ptrdiff_t Count) {
  if (Count <= 0) return 0;
  const int64_t avail = static_cast<int64_t>(fDataString.size()) - fPosition;
  const ptrdiff_t n = static_cast<ptrdiff_t>(std::min<int64_t>(Count, std::max<int64_t>(avail, 0)));
  if (n > 0) std::memcpy(Buffer, fDataString.data() + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

ptrdiff_t TRawByteStringStream::Write(const void* Buffer, ptrdiff_t Count) {
  if (Count <= 0) return 0;
  // Sizes in 64 bits: a content near 2 GB must not wrap.
  fDataString.resize(static_cast<size_t>(fPosition + static_cast<int64_t>(Count)));
  std::memcpy(fDataString.data() + fPosition, Buffer, static_cast<size_t>(Count));
  fPosition += Count;
  return Count;
}

int64_t TRawByteStringStream::Seek(int64_t Offset, int Origin) {
  const int64_t len = static_cast<int64_t>(fDataString.size());
  switch (Origin) {
    case soBeginning: fPosition = Offset; break;
    case soCurrent: fPosition += Offset; break;
    case soEnd: fPosition = len - Offset; break;
    default: break;
  }
  fPosition = std::clamp<int64_t>(fPosition, 0, len);
  return fPosition;
}

void TRawByteStringStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  fDataString.resize(static_cast<size_t>(NewSize));
  if (fPosition > NewSize) fPosition = NewSize;
}

TMemoryStream::~TMemoryStream() {
  std::free(fMemory);
  fMemory = nullptr;
}

void* TMemoryStream::Realloc(int64_t& NewCapacity) {
  constexpr int64_t kStep = 8192;
  if (NewCapacity > 0 && NewCapacity != fSize) NewCapacity = (NewCapacity + (kStep - 1)) & ~(kStep - 1);
  if (NewCapacity == fCapacity) return fMemory;
  if (NewCapacity == 0) {
    std::free(fMemory);
    return nullptr;
  }
  void* p = std::realloc(fMemory, static_cast<size_t>(NewCapacity));
  if (p == nullptr) throw EStreamError("Out of memory while expanding memory stream");
  return p;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  fMemory = Realloc(NewCapacity);
  fCapacity = NewCapacity;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  fSize = 0;
  fPosition = 0;
}

ptrdiff_t TMemoryStream::Read(void* Buffer, ptrdiff_t Count) {
  if (Count <= 0 || fPosition >= fSize) return 0;
  const ptrdiff_t n = static_cast<ptrdiff_t>(std::min<int64_t>(Count, fSize - fPosition));
  std::memcpy(Buffer, static_cast<const char*>(fMemory) + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

ptrdiff_t TMemoryStream::Write(const void* Buffer, ptrdiff_t Count) {
  if (Count <= 0 || fPosition < 0) return 0;
  const int64_t end = fPosition + static_cast<int64_t>(Count);
  if (end > fSize) {
    if (end > fCapacity) SetCapacity(end);
    fSize = end;
  }
  std::memcpy(static_cast<char*>(fMemory) + fPosition, Buffer, static_cast<size_t>(Count));
  fPosition = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, int Origin) {
  switch (Origin) {
    case soBeginning: fPosition = Offset; break;
    case soCurrent: fPosition += Offset; break;
    case soEnd: fPosition = fSize + Offset; break;
    default: break;
  }
  return fPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  const int64_t old = fPosition;
  SetCapacity(NewSize);
  fSize = NewSize;
  if (old > NewSize) Seek(0, soEnd);
}

THeapMemoryStream::~THeapMemoryStream() {
  std::free(fMemory);
  fMemory = nullptr;
}

void* THeapMemoryStream::Realloc(int64_t& NewCapacity) {
  if (NewCapacity > 0) {
    // Capacities in 64 bits: rounding a size near 2 GB up must not wrap.
    if (fSize == NewCapacity) return fMemory;
    NewCapacity = RoundCapacity(NewCapacity);
  }
  if (NewCapacity == fCapacity) return fMemory;
  if (NewCapacity == 0) {
    std::free(fMemory);
    return nullptr;
  }
  void* result = fMemory;
  if (result == nullptr) {
    result = std::malloc(static_cast<size_t>(NewCapacity));
  } else if (fCapacity < NewCapacity) {
    result = std::realloc(fMemory, static_cast<size_t>(NewCapacity));
  } else {
    NewCapacity = fCapacity;  // never shrinks
  }
  if (result == nullptr) throw EStreamError("THeapMemoryStream");
  return result;
}

}  // namespace kes
