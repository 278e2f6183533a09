// KesLZ blocks, the hash-guarded container, the algorithm registry and the byte streams.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"
#include "textlib/KesLZ.h"

using namespace kes;

namespace {

// The buffer gets one byte more than the worst-case size, filled with 0xEE, so a compressor that
// writes one byte too far changes the last byte and fails the check. The checks don't stop the
// helper, so callers still receive the block, trimmed to the length the compressor answered.
std::string compress(const std::string& plain) {
  std::string out(static_cast<size_t>(KesLZcompressdestlen(static_cast<ptrdiff_t>(plain.size()))) + 1, '\xEE');
  const ptrdiff_t n = KesLZcompress1(plain.data(), static_cast<ptrdiff_t>(plain.size()), out.data());
  EXPECT_LE(n, KesLZcompressdestlen(static_cast<ptrdiff_t>(plain.size())));
  EXPECT_EQ('\xEE', out.back()) << "canary after the worst-case room";
  out.resize(static_cast<size_t>(n));
  return out;
}

// Decodes into a buffer of exactly the announced size; "!" marks a refused block.
std::string decompress(const std::string& block) {
  const ptrdiff_t n = KesLZdecompressdestlen(block.data(), static_cast<ptrdiff_t>(block.size()));
  // A negative length means the header could not be read, so the helper stops before the value can
  // be cast to an unsigned buffer size.
  if (n < 0) return "!";
  std::unique_ptr<char[]> buf(new char[static_cast<size_t>(n) + 1]);
  const ptrdiff_t r = KesLZdecompress1(block.data(), static_cast<ptrdiff_t>(block.size()), buf.get());
  if (r < 0) return "!";
  // The decoded count must agree with the header, so callers of this helper need to compare
  // strings only.
  EXPECT_EQ(n, r);
  return std::string(buf.get(), static_cast<size_t>(r));
}

std::string repeat(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

// 7 and 256 share no factor, so i * 7 + 1 gives a different byte for each i below 256 (1, 8, 15
// and so on). Up to that length the compressor finds nothing to match within one copy.
std::string distinct(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += static_cast<char>(i * 7 + 1);
  return r;
}

// A fixed seed gives the same bytes on every run. The alphabet sets how compressible they are: 2
// or 4 symbols repeat three-byte groups constantly and produce matches, 256 gives mostly literals.
// It must be above zero, since it is a divisor.
std::string random_bytes(size_t n, unsigned seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  std::string r(n, '\0');
  for (auto& c : r) c = static_cast<char>(rng() % static_cast<unsigned>(alphabet));
  return r;
}

std::string hex(const std::string& s) {
  std::string r;
  for (unsigned char c : s) r += std::string(TwoDigitsHex[c], 2) + " ";
  // Drops the space after the last byte. An empty input has none, and pop_back on an empty string
  // is undefined.
  if (!r.empty()) r.pop_back();
  return r;
}

std::vector<std::string> dxf_texts() {
  std::vector<std::string> r;
  // The iteration order is unspecified, so tests that take front() or back() of the result may get
  // any of the drawings and must not depend on which.
  for (const auto& e : std::filesystem::directory_iterator(KES_SHARED_DIR "/dxf")) {
    if (!e.is_regular_file()) continue;  // faults/ holds drawings of its own
    std::ifstream f(e.path(), std::ios::binary);
    r.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return r;
}

// The block format read item by item, with nothing but the format in mind: what a block
// decodes to, or "!" for a malformed one.
std::string reference_decode(const std::string& block) {
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  const size_t size = block.size();
  if (size < 2) return "!";
  // The length is little-endian. With the top bit of the first word set, that word gives the low
  // 15 bits and a second word the rest: A0 86 03 00 gives 0x06A0 + (3 << 15) = 1696 + 98304 =
  // 100000.
  size_t n = b[0] | (b[1] << 8);
  size_t p = 2;
  if ((n & 0x8000) != 0) {
    if (size < 4) return "!";
    n = (n & 0x7FFF) | (static_cast<size_t>(b[2] | (b[3] << 8)) << 15);
    p = 4;
  }
  if (n == 0) return "";
  // One slot for each 12-bit hash, holding an output position; -1 marks a slot nothing was entered
  // in, which a match may not name.
  std::vector<int64_t> table(4096, -1);
  std::string out;
  size_t entered = 0;  // positions below are in the table, or inside a match
  // Hashes the three bytes at q, so q + 2 must already be decoded. Both loops that call it keep to
  // that: the literal one tests for three bytes, and a match adds at least three bytes after its
  // start.
  const auto enter = [&](size_t q) {
    const uint32_t v = static_cast<uint8_t>(out[q]) | (static_cast<uint8_t>(out[q + 1]) << 8) |
                       (static_cast<uint8_t>(out[q + 2]) << 16);
    table[(v ^ (v >> 12)) & 4095] = static_cast<int64_t>(q);
  };
  for (;;) {
    // p never passes size here, so the unsigned subtraction cannot wrap.
    if (size - p < 4) return "!";
    const uint32_t cw = b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
    p += 4;
    // A control word may be the last thing in a block, as after exactly 32 literals. That is well
    // formed only if the announced length has been reached.
    if (p >= size) return out.size() == n ? out : "!";
    // Bits are used from the lowest up, one for each item: 0 is a literal byte, 1 a match.
    for (int bit = 0; bit < 32; ++bit) {
      if (((cw >> bit) & 1) == 0) {
        if (out.size() >= n) return "!";
        out += static_cast<char>(b[p++]);
        // A position waits until two more bytes follow it, so after the literals "abc" position 0
        // is entered while 1 and 2 still wait.
        for (; entered + 3 <= out.size(); ++entered) enter(entered);
      } else {
        if (size - p < 2) return "!";
        const uint32_t w = b[p] | (b[p + 1] << 8);
        p += 2;
        // The low four bits hold the length less 2, so 1 to 15 mean 3 to 17 bytes. Zero means that
        // a further byte holds the length less 18, for 18 to 273 bytes: 0x44 is 68 + 18 = 86.
        size_t t = (w & 15) + 2;
        if (t == 2) {
          if (p >= size) return "!";
          t = b[p++] + 18u;
        }
        const int64_t o = table[w >> 4];
        // Both tests come before the copy, so a refused match adds nothing. The room left is n -
        // out.size(), which cannot wrap because no item takes the output past n.
        if (o < 0 || t > n - out.size()) return "!";
        const size_t at = out.size();
        // The copy must go byte by byte, because the source may run into the bytes being written:
        // 86 bytes from position 0 after just "abc" repeat those three letters.
        for (size_t k = 0; k < t; ++k) out += out[static_cast<size_t>(o) + k];
        // The positions before the match that waited for its bytes, then its own.
        for (; entered <= at; ++entered) enter(entered);
        // Positions inside a match are skipped. With "abc" followed by 86 matched bytes, positions
        // 1, 2 and 3 are entered and the next candidate is 89.
        entered = out.size();
      }
      // The block may end between any two items; the unused bits of the control word are ignored.
      if (p >= size) return out.size() == n ? out : "!";
    }
  }
}

// Offsets of the match codes in a well-formed block.
std::vector<size_t> match_codes(const std::string& block) {
  const auto* b = reinterpret_cast<const uint8_t*>(block.data());
  std::vector<size_t> codes;
  size_t p = (b[1] & 0x80) != 0 ? 4 : 2;
  while (p + 4 <= block.size()) {
    const uint32_t cw = b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (static_cast<uint32_t>(b[p + 3]) << 24);
    p += 4;
    for (int bit = 0; bit < 32 && p < block.size(); ++bit) {
      if (((cw >> bit) & 1) == 0) {
        ++p;
      } else {
        codes.push_back(p);
        // A zero length nibble means that a third byte with the long length follows the two code
        // bytes.
        p += (b[p] & 15) == 0 ? 3 : 2;
      }
    }
  }
  return codes;
}

}  // namespace

TEST(KesLZcompress1, GivesTheBlockSizesOfTheFormat) {
  // Each size is 2 header bytes, 4 bytes for each control word and the items. Ten literals give 2
  // + 4 + 10 = 16, and 64 literals need a third control word: 2 + 12 + 64 = 78. For "abc" x 200 it
  // is 2 + 4 + 3 literals + three matches of 3 bytes + 1 last literal = 19.
  const struct {
    const char* caption;
    std::string plain;
    ptrdiff_t size;
  } cases[] = {
      {"empty", "", 2},
      {"one byte", "x", 7},
      {"10 bytes", "0123456789", 16},
      {"64 zero bytes: distance 1 never matches", std::string(64, '\0'), 78},
      {"abc x 30: one capped match", repeat("abc", 30), 13},
      {"abc x 200: three matches", repeat("abc", 200), 19},
      {"31 distinct bytes", distinct(31), 37},
      {"32 distinct bytes: a last empty control word", distinct(32), 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const std::string block = compress(c.plain);
    EXPECT_EQ(c.size, static_cast<ptrdiff_t>(block.size()));
    EXPECT_EQ(c.plain, decompress(block));
  }
}

TEST(KesLZcompress1, WritesTheExactBytes) {
  EXPECT_EQ("00 00", hex(compress("")));
  EXPECT_EQ("03 00 00 00 00 00 61 62 63", hex(compress("abc")));
  // Three literals, a long match of 86 bytes from slot of "abc" (b = 86 - 18), the last byte.
  const std::string abc = "abc";
  const uint32_t v = 0x00636261u;
  // 0x636261 >> 12 is 0x636, and 0x261 ^ 0x636 is 0x457. With the length nibble zero the code word
  // is 0x4570, stored as 70 45.
  const uint32_t slot = (v ^ (v >> 12)) & 0xFFF;
  // 5A 00 is the length 90, and the control word 08 has bit 3 set, so the fourth item is the
  // match.
  const std::string want = "5A 00 08 00 00 00 61 62 63 " + hex(std::string{static_cast<char>((slot << 4) & 0xFF),
                                                                           static_cast<char>(slot >> 4)}) +
                           " 44 63";
  EXPECT_EQ(want, hex(compress(repeat(abc, 30))));
  const std::string b32 = compress(distinct(32));
  EXPECT_EQ("00 00 00 00", hex(b32.substr(b32.size() - 4)));
  // The 64 zero bytes: three control words, all literal.
  const std::string z = compress(std::string(64, '\0'));
  EXPECT_EQ("40 00 00 00 00 00", hex(z.substr(0, 6)));
  // The first 32 literals fill offsets 6 to 37, so the second control word is at 2 + 4 + 32 = 38,
  // and the third at 38 + 4 + 32 = 74.
  EXPECT_EQ(std::string(4, '\0'), z.substr(38, 4));
  EXPECT_EQ(std::string(4, '\0'), z.substr(74, 4));
}

TEST(KesLZcompress1, HeaderHoldsTheLengthInOneOrTwoWords) {
  const struct {
    ptrdiff_t n;
    const char* header;
  } cases[] = {{32767, "FF 7F"}, {32768, "00 80 01 00"}, {100000, "A0 86 03 00"}};
  // 32767 is the largest length that fits in 15 bits. At 32768 those bits are zero, so the first
  // word holds just the flag (00 80) and the second holds 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string plain = random_bytes(static_cast<size_t>(c.n), 3, 16);
    const std::string block = compress(plain);
    // Each byte but the last takes three characters in the expected text, so 5 characters mean 2
    // bytes and 11 mean 4.
    EXPECT_EQ(c.header, hex(block.substr(0, std::strlen(c.header) / 3 + 1)));
    EXPECT_EQ(c.n, KesLZdecompressdestlen(block.data(), static_cast<ptrdiff_t>(block.size())));
    EXPECT_EQ(plain, decompress(block));
  }
}

TEST(KesLZ, RoundTripsRandomAndRealInputs) {
  std::vector<std::string> inputs = dxf_texts();
  ASSERT_FALSE(inputs.empty());
  // 17 and 18 lie on either side of the change from the short to the long match length, 273 is the
  // longest match, and 70000 needs the two-word header.
  for (size_t n : {1u, 2u, 3u, 10u, 11u, 12u, 17u, 18u, 273u, 274u, 1000u, 70000u})
    for (int alphabet : {2, 4, 256}) inputs.push_back(random_bytes(n, static_cast<unsigned>(n + alphabet), alphabet));
  inputs.push_back(repeat("abcd", 5000));
  // Each run of 300 equal bytes is longer than one match can cover.
  inputs.push_back(repeat(std::string(300, 'q') + "xyz", 50));
  for (const auto& plain : inputs) {
    SCOPED_TRACE(plain.size());
    const std::string block = compress(plain);
    ASSERT_EQ(plain, decompress(block));
    // Guards against state left over from an earlier call reaching the output.
    EXPECT_EQ(block, compress(plain)) << "the same input gives the same bytes";
  }
}

TEST(KesLZdecompress1partial, DecodesUpToTheLimit) {
  const std::string plain = dxf_texts().front().substr(0, 5000) + repeat("abc", 200);
  const std::string block = compress(plain);
  // The limits run from nothing at all to 10000, past the end of the text, which has at most 5000
  // + 600 bytes. There the decoder must answer the text's own length, and a limit of 0 must answer
  // 0.
  for (ptrdiff_t limit : {0, 1, 2, 3, 10, 17, 18, 100, 4999, 5000, 5001, 5600, 10000}) {
    SCOPED_TRACE(limit);
    std::string out(static_cast<size_t>(limit) + 1, '\xEE');
    const ptrdiff_t r = KesLZdecompress1partial(block.data(), static_cast<ptrdiff_t>(block.size()), out.data(), limit);
    const ptrdiff_t want = std::min<ptrdiff_t>(limit, static_cast<ptrdiff_t>(plain.size()));
    ASSERT_EQ(want, r);
    EXPECT_EQ(plain.substr(0, static_cast<size_t>(want)), out.substr(0, static_cast<size_t>(want)));
    EXPECT_EQ('\xEE', out[static_cast<size_t>(want)]) << "nothing written past the limit";
  }
}

TEST(KesLZdecompress1partial, LongBlockStopsExactlyAtTheLimit) {
  std::string plain;
  for (const auto& t : dxf_texts()) plain += t;
  plain.resize(std::min<size_t>(plain.size(), 200000));
  const std::string block = compress(plain);
  // The first two limits stop in the middle of the block, where much input still follows; the last
  // two lie at the very end, one byte short of it and exactly on it.
  for (const size_t limit : {plain.size() / 3, plain.size() / 2 + 1, plain.size() - 1, plain.size()}) {
    SCOPED_TRACE(limit);
    std::string out(limit + 1, '\xEE');
    ASSERT_EQ(static_cast<ptrdiff_t>(limit), KesLZdecompress1partial(block.data(), static_cast<ptrdiff_t>(block.size()),
                                                                     out.data(), static_cast<ptrdiff_t>(limit)));
    EXPECT_EQ(plain.substr(0, limit), out.substr(0, limit));
    EXPECT_EQ('\xEE', out[limit]) << "nothing written past the limit";
  }
}

TEST(KesLZdecompress1partial, EveryLimitOfAShortBlock) {
  const std::string plain = repeat("abc", 20) + "0123456789" + repeat("xy", 30) + "end";
  const std::string block = compress(plain);
  for (ptrdiff_t limit = 1; limit <= static_cast<ptrdiff_t>(plain.size()); ++limit) {
    // No spare byte here: the buffer ends at the limit. The text has 60 + 10 + 60 + 3 = 133 bytes,
    // so the limits fall inside matches as well as between literals.
    std::string out(static_cast<size_t>(limit), '\0');
    ASSERT_EQ(limit, KesLZdecompress1partial(block.data(), static_cast<ptrdiff_t>(block.size()), out.data(), limit))
        << limit;
    ASSERT_EQ(plain.substr(0, static_cast<size_t>(limit)), out) << limit;
  }
}

// Issue 23: the decoder trusted its input (an empty slot read through, copies past the end).
TEST(KesLZdecompress1, RefusesMalformedBlocksWithoutReadingOrWritingOutside) {
  const std::string good = compress(repeat("abc", 30) + "tail of the block");
  // A block long enough both ways for the decoder's unchecked groups: three literals, then a
  // match from a slot nothing was entered in, then bytes enough for many more items.
  const std::string far_empty_slot =
      std::string("\x20\x4E\x08\x00\x00\x00" "abc" "\x11\x11", 11) + std::string(400, '\x7F');
  const struct {
    const char* caption;
    std::string block;
  } cases[] = {
      {"empty input", ""},
      {"one byte", "\x05"},
      {"long header cut", "\x00\x80\x01"},
      {"match from an empty slot", std::string("\x05\x00\x01\x00\x00\x00\x31\x00", 8)},
      {"match from an empty slot far from the ends", far_empty_slot},
      {"match longer than the header's length", std::string("\x05\x00\x08\x00\x00\x00" "abc" "\x10\x00\x40", 12)},
      {"literal past the header's length", std::string("\x01\x00\x00\x00\x00\x00" "ab", 8)},
      {"control word cut", std::string("\x03\x00\x00\x00", 4)},
      {"long match without its length byte", std::string("\x05\x00\x08\x00\x00\x00" "abc" "\x00\x00", 11)},
      {"fewer bytes than announced", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Exact-size copies, so the sanitizer build catches any read past the block.
    std::unique_ptr<char[]> in(new char[c.block.size() + 1]);
    std::memcpy(in.get(), c.block.data(), c.block.size());
    const ptrdiff_t n = KesLZdecompressdestlen(in.get(), static_cast<ptrdiff_t>(c.block.size()));
    // A refused header answers a negative length; clamping to 0 keeps the cast to size_t from
    // wrapping.
    std::unique_ptr<char[]> out(new char[static_cast<size_t>(std::max<ptrdiff_t>(n, 0)) + 1]);
    EXPECT_EQ(-1, KesLZdecompress1(in.get(), static_cast<ptrdiff_t>(c.block.size()), out.get()));
  }
  // Every cut and every flipped byte of a real block decodes or is refused, never more. The
  // long block runs mostly through the decoder's unchecked groups, far from both ends.
  std::string texts;
  for (const auto& t : dxf_texts()) texts += t;
  for (const size_t size : {size_t{3000}, size_t{60000}}) {
    SCOPED_TRACE(size);
    const std::string plain = texts.substr(0, size);
    const std::string block = compress(plain);
    // Exact-size buffers, so the sanitizer build catches any access outside them.
    std::vector<char> out(plain.size());
    // Every cut means a full copy and decode, so the long block is sampled at every 97th length.
    const size_t cut_step = size < 10000 ? 1 : 97;
    for (size_t cut = 0; cut < block.size(); cut += cut_step) {
      std::vector<char> in(block.begin(), block.begin() + static_cast<ptrdiff_t>(cut));
      EXPECT_NE(static_cast<ptrdiff_t>(plain.size()) + 1,
                KesLZdecompress1(in.data(), static_cast<ptrdiff_t>(cut), out.data()));
    }
    // Starting at 4 leaves the length header alone, in its short form and its long one. The output
    // buffer is sized for the original length, so a changed header could announce more than it
    // holds.
    for (size_t i = 4; i < block.size(); i += 7) {
      std::vector<char> bad(block.begin(), block.end());
      bad[i] = static_cast<char>(bad[i] ^ 0x5A);
      const ptrdiff_t r = KesLZdecompress1(bad.data(), static_cast<ptrdiff_t>(bad.size()), out.data());
      // A changed literal still decodes to the full length with other content, so both answers are
      // valid; a count in between is not.
      EXPECT_TRUE(r == -1 || r == static_cast<ptrdiff_t>(plain.size()));
    }
  }
}

// The decoder enters a match's position by the slot the match names and finds its items from
// marks made a group at a time: every block, well formed or not, must still decode to exactly
// what the plain reading of the format gives. Matches sent to other slots take their bytes from
// other sources, many only a few bytes back, and groups end in every kind of item. Patterns
// of 19, 37 and 70 bytes give long matches that copy bytes they have just written themselves.
TEST(KesLZdecompress1, DecodesEveryBlockAsTheFormatReadsIt) {
  std::string texts;
  for (const auto& t : dxf_texts()) texts += t;
  const std::string plain = texts.substr(0, 60000) + repeat("abc", 3000) + repeat(distinct(19), 60) +
                            repeat(distinct(37), 40) + repeat(distinct(70), 30) + random_bytes(20000, 7, 4);
  const std::string block = compress(plain);
  // The plain reading must first agree on the intact block, otherwise the comparisons below would
  // prove nothing.
  ASSERT_EQ(plain, reference_decode(block));
  const std::vector<size_t> codes = match_codes(block);
  ASSERT_GT(codes.size(), 1000u);
  std::mt19937 rng(23);
  int decoded = 0;
  // Each round redirects 1 to 4 matches, drawn from a fixed seed so that a failing round can be
  // repeated.
  for (int round = 0; round < 300; ++round) {
    std::string bad = block;
    for (int k = 0; k < 1 + round % 4; ++k) {
      const size_t at = codes[rng() % codes.size()];
      // The slot of another match: one that holds a position most of the time.
      const size_t from = codes[rng() % codes.size()];
      // The slot's low four bits are the high half of the first code byte and the second byte
      // holds the rest: 70 45 gives 7 | 0x450 = 0x457.
      const uint32_t slot = (static_cast<uint8_t>(block[from]) >> 4) | (static_cast<uint8_t>(block[from + 1]) << 4);
      // The length nibble is kept, so each item stays at its offset and the list of codes remains
      // valid for the next change.
      bad[at] = static_cast<char>((bad[at] & 15) | ((slot & 15) << 4));
      bad[at + 1] = static_cast<char>(slot >> 4);
    }
    const std::string want = reference_decode(bad);
    decoded += want != "!";
    ASSERT_EQ(want, decompress(bad)) << "round " << round;
  }
  // Without this the rounds could pass with nearly every block refused on both sides, which would
  // not compare any copied bytes.
  EXPECT_GT(decoded, 100) << "most blocks with other slots still decode";
  // The text is longer than 32767 bytes, so byte 2 belongs to the second header word, and flipping
  // its bit 2 changes the announced length by 4 << 15 = 131072. As 101 % 8 is 5, successive steps
  // go through all eight bit positions.
  for (size_t i = 2; i < block.size(); i += 101) {
    std::string bad = block;
    bad[i] = static_cast<char>(bad[i] ^ (1 << (i % 8)));
    ASSERT_EQ(reference_decode(bad), decompress(bad)) << "flipped byte " << i;
  }
}

// The unchecked decoding runs each page nearly to its end and leaves the rest of a group, cut
// at any kind of item, to the checked items: every page length, and every limit of a partial
// decode, must give exactly the plain bytes, in exact-size buffers (the sanitizer build catches a
// copy that runs past the output). The text ends in long and overlapping matches.
TEST(KesLZdecompress1, DecodesEveryPageLengthUpToItsLastByte) {
  const std::string texts = dxf_texts().front().substr(0, 2500) + repeat(distinct(37), 12) + repeat("abc", 90) +
                            random_bytes(300, 11, 4);
  // Pages are taken from the end of the text, so they share their last bytes while the start
  // moves. Past 300 bytes they reach into the "abc" run, and past 570 into the 37-byte pattern.
  for (size_t n = 1; n <= texts.size(); n += (n < 600 ? 1 : 7)) {
    const std::string plain = texts.substr(texts.size() - n);
    const std::string block = compress(plain);
    std::vector<char> out(n);
    ASSERT_EQ(static_cast<ptrdiff_t>(n), KesLZdecompress1(block.data(), static_cast<ptrdiff_t>(block.size()), out.data()))
        << n;
    ASSERT_EQ(plain, std::string(out.begin(), out.end())) << n;
  }
  const std::string block = compress(texts);
  for (size_t limit = 1; limit <= texts.size(); ++limit) {
    std::vector<char> out(limit);
    ASSERT_EQ(static_cast<ptrdiff_t>(limit), KesLZdecompress1partial(block.data(), static_cast<ptrdiff_t>(block.size()),
                                                                      out.data(), static_cast<ptrdiff_t>(limit)))
        << limit;
    ASSERT_EQ(texts.substr(0, limit), std::string(out.begin(), out.end())) << limit;
  }
}

TEST(CompressKesLZ, StoresAndRestoresTheContainer) {
  for (const std::string& plain : {std::string("x"), repeat("page ", 400), dxf_texts().back()}) {
    SCOPED_TRACE(plain.size());
    std::string data = plain;
    EXPECT_EQ("keslz", CompressKesLZ(data, true));
    ASSERT_GT(data.size(), 8u);
    // The container is the hash of the plain text, the hash of the block, then the block itself
    // from offset 8.
    uint32_t h0, h1;
    std::memcpy(&h0, data.data(), 4);
    std::memcpy(&h1, data.data() + 4, 4);
    EXPECT_EQ(Hash32(plain.data(), static_cast<ptrdiff_t>(plain.size())), h0);
    EXPECT_EQ(Hash32(data.data() + 8, static_cast<ptrdiff_t>(data.size() - 8)), h1);
    EXPECT_EQ(compress(plain), data.substr(8));
    EXPECT_EQ("keslz", CompressKesLZ(data, false));
    EXPECT_EQ(plain, data);
  }
  // Empty data gets no container at all: it stays empty in both directions and still counts as a
  // success.
  std::string empty;
  EXPECT_EQ("keslz", CompressKesLZ(empty, true));
  EXPECT_EQ("", empty);
  EXPECT_EQ("keslz", CompressKesLZ(empty, false));
  EXPECT_EQ("", empty);
}

TEST(CompressKesLZ, ABadContainerRestoresToEmptyWithTheDataUnchanged) {
  std::string good = repeat("the recorded page ", 100);
  ASSERT_EQ("keslz", CompressKesLZ(good, true));
  // Makes the block hash right again after a change, so that the restore gets past that check and
  // has to detect the damage further on.
  auto with_block_hash = [](std::string c) {
    const uint32_t h = Hash32(c.data() + 8, static_cast<ptrdiff_t>(c.size() - 8));
    std::memcpy(c.data() + 4, &h, 4);
    return c;
  };
  // Byte 0 belongs to the plain text's hash. The block and its own hash still agree, so the
  // mismatch shows only once the block has been decoded.
  std::string wrong_plain = good;
  wrong_plain[0] = static_cast<char>(wrong_plain[0] ^ 1);
  std::string lying_block = good;
  lying_block[20] = static_cast<char>(lying_block[20] ^ 0x40);
  // FF FF FF FF announces 32767 + (65535 << 15) = 2147483647 bytes, with just an empty control
  // word behind it.
  std::string huge_header = with_block_hash(std::string(8, '\0') + std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x00", 8));
  const struct {
    const char* caption;
    std::string data;
  } cases[] = {
      {"8 bytes", good.substr(0, 8)},
      {"1 byte", "k"},
      {"block hash differs", good.substr(0, good.size() - 1)},
      {"plain hash differs", wrong_plain},
      {"block rehashed but malformed", with_block_hash(lying_block)},
      {"block rehashed, cut", with_block_hash(good.substr(0, good.size() - 3))},
      {"a length the block cannot hold", huge_header},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    std::string data = c.data;
    EXPECT_EQ("", CompressKesLZ(data, false));
    // An empty answer is the sign of failure, and the caller still holds the original bytes.
    EXPECT_EQ(c.data, data);
  }
  // A container of an empty block restores to empty.
  std::string zero = with_block_hash(std::string(8, '\0') + std::string(2, '\0'));
  EXPECT_EQ("keslz", CompressKesLZ(zero, false));
  EXPECT_EQ("", zero);
}

TEST(TAlgoCompress, RegistryAnswersKesLZAndRefusesATakenIdentifier) {
  InitKesCommons();
  ASSERT_NE(nullptr, AlgoKesLZ);
  // Identifiers 0 and 1 both answer KesLZ; one that was not registered answers null instead of
  // raising.
  EXPECT_EQ(AlgoKesLZ, TAlgoCompress::Algo(0));
  EXPECT_EQ(AlgoKesLZ, TAlgoCompress::Algo(1));
  EXPECT_EQ(nullptr, TAlgoCompress::Algo(7));
  ASSERT_NE(nullptr, KesCompressAlgos);
  EXPECT_EQ(static_cast<TKesObject*>(AlgoKesLZ), KesCompressAlgos->Object(0));
  try {
    // The new object is handed over as a unique_ptr, so the refused registration leaves nothing to
    // free here.
    TAlgoCompress::Register(std::make_unique<TAlgoKesLZ>());
    FAIL() << "no exception";
  } catch (const EKesException& e) {
    EXPECT_STREQ("TAlgoKesLZ.Create: AlgoID=1 already registered by TAlgoKesLZ", e.what());
  }
  const std::string plain = repeat("xyz", 50);
  std::vector<char> comp(static_cast<size_t>(AlgoKesLZ->AlgoCompressDestLen(150)));
  const ptrdiff_t n = AlgoKesLZ->AlgoCompress(plain.data(), 150, comp.data());
  EXPECT_EQ(150, AlgoKesLZ->AlgoDecompressDestLen(comp.data(), n));
  std::string back(150, '\0');
  EXPECT_EQ(150, AlgoKesLZ->AlgoDecompress(comp.data(), n, back.data()));
  EXPECT_EQ(plain, back);
  EXPECT_EQ(10, AlgoKesLZ->AlgoDecompressPartial(comp.data(), n, back.data(), 10, 150));
  EXPECT_EQ(crc32c(5, "abc", 3), AlgoKesLZ->AlgoHash(5, "abc", 3));
}

TEST(TRawByteStringStream, ReadsWritesAndSeeksAsAString) {
  TRawByteStringStream s(std::string("0123456789"));
  EXPECT_EQ(2, s.Write("ab", 2));
  EXPECT_EQ("ab", s.DataString()) << "a write ends the content";
  TRawByteStringStream t(std::string("0123456789"));
  // With soEnd the offset counts back from the end: 10 - 3 = 7. Targets outside the content are
  // clamped to 0 or to the size, as the next two seeks show.
  EXPECT_EQ(7, t.Seek(3, soEnd));
  EXPECT_EQ(0, t.Seek(-5, soBeginning));
  EXPECT_EQ(10, t.Seek(50, soCurrent));
  EXPECT_EQ(10, t.Seek(0, soEnd));
  EXPECT_EQ(5, t.Seek(5, soBeginning));
  char buf[10] = {};
  EXPECT_EQ(5, t.Read(buf, 10));
  EXPECT_EQ("56789", std::string(buf, 5));
  EXPECT_EQ(0, t.Read(buf, 10));
  EXPECT_EQ(0, t.Read(buf, -1));
  EXPECT_EQ(0, t.Write(buf, 0));
  // The position was 10 after the reads; cutting the content to 3 pulls it back, so the next write
  // continues right after "012".
  t.SetSize(3);
  EXPECT_EQ(3, t.Position());
  EXPECT_EQ(3, t.Size());
  EXPECT_EQ(5, t.Write("hello", 5));
  EXPECT_EQ("012hello", t.DataString());
  // The caller's string is a value: writes never reach it.
  std::string mine = "keep";
  TRawByteStringStream u(mine);
  u.Write("x", 1);
  EXPECT_EQ("keep", mine);
}

TEST(THeapMemoryStream, GrowsIn32KiBStepsAndReleasesAtSizeZero) {
  THeapMemoryStream s;
  EXPECT_EQ(0, s.Capacity());
  EXPECT_EQ(1, s.Write("x", 1));
  EXPECT_EQ(32768, s.Capacity());
  std::string big(40000, 'b');
  // The stream now needs 1 + 40000 bytes, which rounds up to two steps of 32768.
  EXPECT_EQ(40000, s.Write(big.data(), 40000));
  EXPECT_EQ(65536, s.Capacity());
  EXPECT_EQ(40001, s.Size());
  s.SetSize(10);
  EXPECT_EQ(65536, s.Capacity()) << "never shrinks";
  EXPECT_EQ(10, s.Position());
  s.SetPosition(0);
  char buf[16];
  EXPECT_EQ(10, s.Read(buf, 16));
  EXPECT_EQ("xbbbbbbbbb", std::string(buf, 10));
  s.SetSize(0);
  EXPECT_EQ(0, s.Capacity());
  EXPECT_EQ(nullptr, s.Memory());
}

// Issue 23: capacities and positions near 2 GB wrapped in 32 bits.
TEST(THeapMemoryStream, RoundsCapacitiesNear2GBWithoutWrapping) {
  // Results are multiples of 0x8000, rounded up. 0x80000000 is one more than a signed 32-bit value
  // can hold, so the calculation has to be done in 64 bits.
  EXPECT_EQ(int64_t{0x80000000}, THeapMemoryStream::RoundCapacity(0x7FFFFFFF));
  EXPECT_EQ(int64_t{0x80000000}, THeapMemoryStream::RoundCapacity(0x7FFF8001));
  EXPECT_EQ(int64_t{0x100008000}, THeapMemoryStream::RoundCapacity(0x100000001));
  TRawByteStringStream s(std::string(10, 'x'));
  EXPECT_EQ(10, s.Seek(int64_t{0x7FFFFFFF} + 5, soBeginning)) << "clamped, not wrapped negative";
  EXPECT_EQ(0, s.Seek(-(int64_t{0x7FFFFFFF} + 5), soCurrent));
}

TEST(TFakeWriterStream, AcceptsAndDiscards) {
  TFakeWriterStream s;
  EXPECT_EQ(5, s.Write("hello", 5));
  char buf[4];
  EXPECT_EQ(4, s.Read(buf, 4));
  // No content limits the position here, unlike in the streams above, which clamp it.
  EXPECT_EQ(99, s.Seek(99, soBeginning));
}

TEST(EKesException, CustomLogAsksTheHooks) {
  const EKesException e("boom");
  EXPECT_FALSE(e.CustomLog(nullptr, nullptr));
  EXPECT_EQ(nullptr, e.RaisedAt());
  TKesLogExceptionToStrCustom = [](void*, const EKesException& x, const void*) { return x.Message() == "boom"; };
  EXPECT_TRUE(e.CustomLog(nullptr, nullptr));
  // The hook is global, so it must be cleared or it would stay active for later tests in the same
  // process.
  TKesLogExceptionToStrCustom = nullptr;
}
