// Moves, fills, zero-terminated lengths, bit counts and reference-count release.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// The fixed seed makes std::mt19937 give the same bytes on every run, so a failing case repeats
// exactly. Only the low 8 bits of each 32-bit output are kept.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

struct MoveForm {
  const char* name;
  TMoveProc fn;
};

// The forms this processor can run, and the one start-up chose.
std::vector<MoveForm> move_forms() {
  std::vector<MoveForm> f = {{"MoveX87", &MoveX87}, {"MoveFast", MoveFast}};
  // Running AVX2 instructions on a processor without them raises an illegal-instruction fault, so
  // this form joins the list only when CpuFeatures reports it.
  if (CpuFeatures.has(cfAVX2)) f.push_back({"MoveAVX2", &MoveAVX2});
  return f;
}

}  // namespace

// The forms take source, destination and count in that order, the reverse of memmove. The count is
// signed, so a negative one must do nothing rather than turn into a huge unsigned length.
TEST(MoveX87, NothingForZeroNegativeOrSamePointer) {
  for (const MoveForm& form : move_forms()) {
    auto buf = pattern(200, 1);
    const auto before = buf;
    form.fn(buf.data(), buf.data() + 8, 0);
    form.fn(buf.data(), buf.data() + 8, -5);
    form.fn(buf.data() + 3, buf.data() + 3, 150);
    EXPECT_EQ(buf, before) << form.name;
  }
}

// Every count up to past the 32-byte edge and a few long ones, at every source and destination
// alignment, overlapping forwards and backwards and apart: the result must equal memmove, and
// nothing outside the destination may change.
TEST(MoveX87, MatchesMemmoveAtEveryCountAndAlignment) {
  std::vector<ptrdiff_t> counts;
  for (ptrdiff_t n = 1; n <= 40; ++n) counts.push_back(n);
  for (ptrdiff_t n : {63, 64, 65, 100, 127, 128, 129, 130, 255, 256, 1000, 4099}) counts.push_back(n);
  for (const MoveForm& form : move_forms()) {
    SCOPED_TRACE(form.name);
    for (ptrdiff_t n : counts) {
      // The highest start used in the shared buffer is 15 + 16 = 31, so n + 64 bytes leave at
      // least 33 after the moved span. The separate source starts at 15 at most and needs only n +
      // 16.
      const auto base = pattern(static_cast<size_t>(n) + 64, static_cast<uint32_t>(n * 131));
      const auto src = pattern(static_cast<size_t>(n) + 16, 7);
      for (int so = 0; so < 16; ++so) {
        for (int dof = 0; dof < 16; ++dof) {
          SCOPED_TRACE(testing::Message() << "count " << n << " src+" << so << " dst+" << dof);
          // Same buffer: destination above the source (by dof - so + 16) and below it.
          for (int dir = 0; dir < 2; ++dir) {
            auto buf = base;
            auto ref = base;
            // One start lies in 0..15 and the other in 16..31, so they are 1 to 31 bytes apart and
            // never equal. With so = 15 and dof = 0 the distance is 1, the tightest overlap; with
            // n = 1 the spans never overlap.
            const size_t s = dir == 0 ? static_cast<size_t>(so) : static_cast<size_t>(dof) + 16;
            const size_t d = dir == 0 ? static_cast<size_t>(dof) + 16 : static_cast<size_t>(so);
            std::memmove(ref.data() + d, ref.data() + s, static_cast<size_t>(n));
            form.fn(buf.data() + s, buf.data() + d, n);
            // Whole buffers are compared, so a stray write outside the destination fails here as
            // well as a wrong byte inside it.
            ASSERT_EQ(buf, ref) << (dir == 0 ? "destination above" : "destination below");
          }
          // Separate buffers with canaries around the destination.
          std::vector<uint8_t> dst(static_cast<size_t>(n) + 32, 0xA5);
          form.fn(src.data() + so, dst.data() + dof, n);
          ASSERT_EQ(0, std::memcmp(dst.data() + dof, src.data() + so, static_cast<size_t>(n)));
          for (int i = 0; i < dof; ++i) ASSERT_EQ(0xA5, dst[static_cast<size_t>(i)]);
          // At least 17 guard bytes follow the destination: with dof = 15 the span ends at n + 15
          // of n + 32 bytes. A store one full 16-byte block too long is therefore caught inside
          // the vector.
          for (size_t i = static_cast<size_t>(dof + n); i < dst.size(); ++i) ASSERT_EQ(0xA5, dst[i]);
        }
      }
    }
  }
}

TEST(MoveX87, HundredBytesOverlappingBySeven) {
  for (const MoveForm& form : move_forms())
  for (int dir = 0; dir < 2; ++dir) {
    auto buf = pattern(120, 3);
    // The expected bytes are copied out before anything moves. Direction 0 takes bytes 0..99 to
    // 7..106 and direction 1 takes 7..106 to 0..99, so 93 bytes are shared and copying in the
    // wrong order would overwrite source bytes not yet read.
    std::vector<uint8_t> copy(buf.begin() + (dir ? 7 : 0), buf.begin() + (dir ? 107 : 100));
    auto expect = buf;
    std::copy(copy.begin(), copy.end(), expect.begin() + (dir ? 0 : 7));
    form.fn(buf.data() + (dir ? 7 : 0), buf.data() + (dir ? 0 : 7), 100);
    EXPECT_EQ(buf, expect) << form.name << " " << dir;
  }
}

// The non-temporal stores are taken for spans above NonTemporalFillSize: lowered here so that
// the 100,000 and 1,000,000 byte fills take them.
TEST(FillChar, FillsExactlyTheCountInEveryForm) {
  std::vector<TFillProc> forms = {&FillCharSSE2, &FillCharX87, FillcharFast};
  if (CpuFeatures.has(cfAVX2)) forms.push_back(&FillCharAVX2);
  const ptrdiff_t savedNT = NonTemporalFillSize;
  // NonTemporalFillSize is global, and a failing ASSERT returns from the test at once. Restoring
  // it in a destructor keeps the lowered value from leaking into later tests on that path too.
  struct Restore {
    ptrdiff_t v;
    ~Restore() { NonTemporalFillSize = v; }
  } restore{savedNT};
  for (ptrdiff_t nt : {savedNT, ptrdiff_t(4096)})
  for (auto fill : forms) {
    NonTemporalFillSize = nt;
    for (ptrdiff_t n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 96, 127, 128, 129, 1000, 100000, 1000000}) {
      for (int off = 0; off < 16; ++off) {
        SCOPED_TRACE(testing::Message() << "count " << n << " offset " << off);
        // There are 16 guard bytes plus the offset in front, and at least 17 behind: 48 - 16 - 15.
        // With n = 0 no index counts as inside, so every byte must still be 0x11.
        std::vector<uint8_t> buf(static_cast<size_t>(n) + 48, 0x11);
        fill(buf.data() + 16 + off, n, 0xC3);
        for (size_t i = 0; i < buf.size(); ++i) {
          const bool inside = i >= static_cast<size_t>(16 + off) && i < static_cast<size_t>(16 + off + n);
          ASSERT_EQ(inside ? 0xC3 : 0x11, buf[i]) << "at " << i;
        }
        if (n > 4096) break;  // one alignment is enough for the big fill
      }
    }
  }
}

TEST(StrLen, BothFormsAgreeAtEveryLengthAndAlignment) {
  for (size_t len = 0; len <= 64; ++len) {
    for (size_t off = 0; off < 16; ++off) {
      // The terminator is the last element of the vector, so the length must come from finding it
      // and not from any zero that happens to follow.
      std::vector<char> buf(off + len + 1, 'x');
      buf[off + len] = 0;
      const char* s = buf.data() + off;
      ASSERT_EQ(len, StrLenSSE2(s)) << len << " " << off;
      ASSERT_EQ(len, StrLenX86(s)) << len << " " << off;
      ASSERT_EQ(len, StrLenPas(s));
      ASSERT_EQ(len, StrLen(s));
    }
  }
  EXPECT_EQ(0u, StrLenSSE2(nullptr));
  EXPECT_EQ(0u, StrLenX86(nullptr));
}

// The terminator is the last byte of a page and the next page is not readable.
TEST(StrLen, StopsAtTheEndOfAPage) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, mem);
  auto base = static_cast<char*>(mem);
  // After this call, touching the second page raises a fault. A reader that crosses the boundary
  // ends the test program with a signal instead of a failed expectation.
  ASSERT_EQ(0, mprotect(base + page, page, PROT_NONE));
  std::memset(base, 'a', page);
  base[page - 1] = 0;
  for (size_t len : {0u, 1u, 3u, 15u, 16u, 17u, 100u}) {
    // The start is moved back so that the terminator stays on the last readable byte: len = 16
    // starts 17 bytes before the boundary, and len = 0 starts on the terminator itself.
    const char* s = base + page - 1 - len;
    EXPECT_EQ(len, StrLenSSE2(s));
    EXPECT_EQ(len, StrLenX86(s));
  }
  munmap(mem, 2 * page);
}

TEST(GetBitsCount, BothFormsCountBits) {
  struct Case { uint32_t v; int bits; } cases[] = {{0, 0}, {0xFFFFFFFFu, 32}, {0x80000001u, 2}, {0x10, 1}};
  for (auto c : cases) {
    EXPECT_EQ(c.bits, GetBitsCountPas(c.v)) << c.v;
    EXPECT_EQ(c.bits, GetBitsCountPtrInt(c.v)) << c.v;
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t v = rng();
    // The compiler's popcount is the reference for the first form, and the first form is then the
    // reference for the second.
    ASSERT_EQ(__builtin_popcount(v), GetBitsCountPas(v));
    ASSERT_EQ(GetBitsCountPas(v), GetBitsCountPtrInt(v));
  }
}

// The counter is decremented in place through the reference: 1 becomes 0 and gives true, 2 becomes
// 1 and gives false.
TEST(StrCntDecFree, TrueOnlyWhenTheCountReachesZero) {
  int32_t one = 1, two = 2;
  EXPECT_TRUE(StrCntDecFree(one));
  EXPECT_EQ(0, one);
  EXPECT_FALSE(DACntDecFree(two));
  EXPECT_EQ(1, two);
}

TEST(GetCPUID, LeafZeroNamesTheVendor) {
  TRegisters r{0, 0, 0, 0};
  GetCPUID(0, r);
#if defined(__x86_64__)
  // CPUID leaf 0 returns the highest basic leaf in EAX and the first four vendor letters in EBX,
  // so neither can be zero. On other targets only the call itself is exercised.
  EXPECT_GE(r.eax, 1u);
  EXPECT_NE(0u, r.ebx);
#endif
}
