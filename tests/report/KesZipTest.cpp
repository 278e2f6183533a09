// The Flate wrapper and the Adler-32 and CRC-32 checksums.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "PdfTestSupport.h"
#include "report/KesZip.h"
#include "textlib/KesCommons_Hash.h"

namespace kes {
namespace {

using testing::Inflate;

std::string Compress(const std::string& plain, int64_t* result = nullptr) {
  TRawByteStringStream out;
  const int64_t n = CompressStream(plain.data(), static_cast<int64_t>(plain.size()), &out, kPdfCompressionLevel, true);
  if (result) *result = n;
  return out.DataString();
}

TEST(Checksums, PublishedCheckValuesAtEveryAlignment) {
  // The check values of "123456789": CRC-32 CBF43926, Adler-32 091E01DE.
  const std::string digits = "123456789";
  for (size_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    std::vector<char> buf(shift + digits.size());
    std::copy(digits.begin(), digits.end(), buf.begin() + static_cast<ptrdiff_t>(shift));
    EXPECT_EQ(crc32(0, buf.data() + shift, digits.size()), 0xCBF43926u);
    EXPECT_EQ(adler32(1, buf.data() + shift, digits.size()), 0x091E01DEu);
  }
}

TEST(Checksums, AgreeWithZlibOnLongAndChainedInput) {
  // Long enough for several Adler-32 blocks of 5552 bytes and the eight-byte CRC steps.
  std::string data(100003, '\0');
  uint32_t seed = 12345;
  for (char& c : data) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  const auto* p = reinterpret_cast<const Bytef*>(data.data());
  EXPECT_EQ(crc32(0, data.data(), data.size()), ::crc32(0, p, static_cast<uInt>(data.size())));
  EXPECT_EQ(adler32(1, data.data(), data.size()), ::adler32(1, p, static_cast<uInt>(data.size())));
  // All bytes 0xFF: the sums at their largest before each reduction.
  const std::string ff(20000, '\xFF');
  EXPECT_EQ(adler32(1, ff.data(), ff.size()),
            ::adler32(1, reinterpret_cast<const Bytef*>(ff.data()), static_cast<uInt>(ff.size())));
  // Chaining two parts gives the checksum of the whole.
  const uint32_t c1 = crc32(0, data.data(), 777);
  EXPECT_EQ(crc32(c1, data.data() + 777, data.size() - 777), crc32(0, data.data(), data.size()));
  const uint32_t a1 = adler32(1, data.data(), 7777);
  EXPECT_EQ(adler32(a1, data.data() + 7777, data.size() - 7777), adler32(1, data.data(), data.size()));
}

TEST(Checksums, NullOrEmptyBuffer) {
  EXPECT_EQ(crc32(0x1234u, nullptr, 10), 0x1234u);
  EXPECT_EQ(crc32(0x1234u, "x", 0), 0x1234u);
  EXPECT_EQ(adler32(0x1234u, nullptr, 10), 1u);
}

TEST(CompressStream, EmptyInputIsAValidZlibStream) {
  // Deflate of nothing at level 7 reads 78 DA 03 00 00 00 00 01 with zlib 1.2; other zlib
  // versions may choose other bytes, so the stream is judged by inflating it.
  int64_t n = -1;
  const std::string packed = Compress("", &n);
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(n, static_cast<int64_t>(packed.size()));
  EXPECT_EQ((static_cast<uint8_t>(packed[0]) << 8 | static_cast<uint8_t>(packed[1])) % 31, 0) << "zlib header";
  EXPECT_EQ(packed.substr(packed.size() - 4), std::string("\0\0\0\1", 4)) << "Adler-32 of nothing";
  EXPECT_EQ(Inflate(packed), "");
}

TEST(CompressStream, RoundTripsSmallRepetitiveAndIncompressibleInput) {
  std::string random(300000, '\0');
  uint32_t seed = 99;
  for (char& c : random) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  struct Case {
    const char* caption;
    std::string plain;
  } cases[] = {
      {"one byte", "A"},
      {"repetitive", std::string(500000, 'z')},
      // More than one 128 KB output buffer: the pieces arrive whole and in order.
      {"incompressible beyond the buffer", random},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TRawByteStringStream out("prefix");
    out.Seek(0, soEnd);
    const int64_t n = CompressStream(c.plain.data(), static_cast<int64_t>(c.plain.size()), &out, 7, true);
    EXPECT_EQ(n, static_cast<int64_t>(out.DataString().size()) - 6) << "the answer is the stream's growth";
    EXPECT_EQ(Inflate(out.DataString().substr(6)), c.plain);
  }
}

TEST(CompressStream, LargerBufferAndRawDeflate) {
  const std::string plain(200000, 'q');
  TRawByteStringStream out;
  const int64_t n = CompressStream(plain.data(), static_cast<int64_t>(plain.size()), &out, 7, false, 1 << 20);
  EXPECT_EQ(n, static_cast<int64_t>(out.DataString().size()));
  // Raw deflate (no header, no trailer) inflates with negative window bits.
  z_stream s{};
  ASSERT_EQ(inflateInit2(&s, -MAX_WBITS), Z_OK);
  std::string back(plain.size(), '\0');
  s.next_in = reinterpret_cast<Bytef*>(out.DataString().data());
  s.avail_in = static_cast<uInt>(out.DataString().size());
  s.next_out = reinterpret_cast<Bytef*>(back.data());
  s.avail_out = static_cast<uInt>(back.size());
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  inflateEnd(&s);
  EXPECT_EQ(back, plain);
}

TEST(CompressStream, RefusedSetUpWritesNothing) {
  TRawByteStringStream out;
  EXPECT_EQ(CompressStream("abc", 3, &out, 42, true), 0);  // no such compression level
  EXPECT_TRUE(out.DataString().empty());
}

TEST(DeflateInit, WorksWithTheInstalledZlib) {
  // The set-up passes the installed library's version and record size, whatever they are.
  TZStream s;
  StreamInit(s);
  ASSERT_TRUE(DeflateInit(s, 7, true));
  deflateEnd(&s);
}

TEST(ZipCheck, StatusTextsAndErrors) {
  const std::pair<int, const char*> texts[] = {{-1, "Z_ERRNO"},       {-2, "Z_STREAM_ERROR"}, {-3, "Z_DATA_ERROR"},
                                               {-4, "Z_MEM_ERROR"},   {-5, "Z_BUF_ERROR"},    {-6, "Z_VERSION_ERROR"},
                                               {-7, "-7"},            {2, "2"}};
  for (const auto& [code, text] : texts) EXPECT_EQ(ZLibError(code), text);
  EXPECT_EQ(Check(Z_BUF_ERROR, {Z_OK, Z_STREAM_END, Z_BUF_ERROR}, "CompressStream"), Z_BUF_ERROR);
  try {
    Check(Z_STREAM_ERROR, {Z_OK, Z_STREAM_END}, "CompressStream");
    ADD_FAILURE() << "no exception";
  } catch (const EKesZipException& e) {
    EXPECT_STREQ(e.what(), "Error Z_STREAM_ERROR during CompressStream process");
  }
  EXPECT_THROW(Check(Z_MEM_ERROR, {Z_OK}, "CompressStream"), std::bad_alloc);
}

}  // namespace
}  // namespace kes
