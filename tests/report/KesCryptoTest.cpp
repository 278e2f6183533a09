// MD5 and RC4 against published test vectors and against OpenSSL's libcrypto, whole and in
// pieces, in place and into another buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "report/KesCrypto.h"

#ifdef KES_HAVE_LIBCRYPTO
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/rc4.h>
#endif

namespace kes {
namespace {

std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (size_t i = 0; i < n; ++i) {
    r += d[p[i] >> 4];
    r += d[p[i] & 15];
  }
  return r;
}

std::string Hex(const TMD5Digest& d) { return Hex(d.data(), d.size()); }

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(MD5, MatchesTheTestSuiteOfRfc1321) {
  const struct {
    const char* input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string in = c.input;
    EXPECT_EQ(Hex(MD5Buf(in.data(), in.size())), c.digest);
    // Byte by byte through Update gives the same digest.
    TMD5 md5;
    md5.Init();
    for (char ch : in) md5.Update(&ch, 1);
    EXPECT_EQ(Hex(md5.Final()), c.digest);
  }
}

#ifdef KES_HAVE_LIBCRYPTO

// Random lengths with the block edges among them, hashed whole and in random pieces.
TEST(MD5, AgreesWithLibcryptoWholeAndInPieces) {
  std::mt19937 rng(45);
  std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000};
  for (int i = 0; i < 60; ++i) lengths.push_back(rng() % 1001);
  for (size_t n : lengths) {
    SCOPED_TRACE("length " + std::to_string(n));
    const std::vector<uint8_t> data = RandomBytes(rng, n);
    uint8_t expected[MD5_DIGEST_LENGTH];
    MD5(data.data(), n, expected);
    TMD5Digest whole;
    TMD5 md5;
    md5.Full(data.data(), n, whole);
    EXPECT_EQ(Hex(whole), Hex(expected, 16));
    md5.Init();
    for (size_t at = 0; at < n;) {
      const size_t piece = std::min<size_t>(n - at, rng() % 80);
      md5.Update(data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(Hex(md5.Final()), Hex(expected, 16));
  }
}

#endif

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(RC4, MatchesPublishedVectors) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<uint8_t> key = Bytes(c.key), plain = Bytes(c.plain);
    std::vector<uint8_t> out(plain.size(), 0);
    TRC4 rc4;
    rc4.Init(key.data(), static_cast<ptrdiff_t>(key.size()));
    rc4.EncryptBuffer(plain.data(), out.data(), plain.size());
    EXPECT_EQ(Hex(out.data(), out.size()), c.cipher);
    // In place, and deciphering is enciphering again.
    rc4.Init(key.data(), static_cast<ptrdiff_t>(key.size()));
    rc4.EncryptBuffer(out.data(), out.data(), out.size());
    EXPECT_EQ(out, plain);
  }
}

TEST(RC4, RefusesAKeyOfNoBytes) {
  TRC4 rc4;
  const uint8_t key[1] = {1};
  for (ptrdiff_t len : {0, -1}) {
    try {
      rc4.Init(key, len);
      ADD_FAILURE() << "no exception for " << len;
    } catch (const EKesCrypto& e) {
      EXPECT_EQ(e.Message(), "TRC4.Init(invalid aKeyLen=" + std::to_string(len) + ")");
    }
  }
}

#ifdef KES_HAVE_LIBCRYPTO

// Random keys of 1 to 32 bytes; data enciphered in pieces of lengths that are mostly not
// multiples of 4 keep the key stream going across calls.
TEST(RC4, AgreesWithLibcryptoInPiecesAndInPlace) {
  std::mt19937 rng(1045);
  for (int round = 0; round < 64; ++round) {
    const size_t keyLen = 1 + rng() % 32;
    const size_t n = rng() % 700;
    SCOPED_TRACE("key " + std::to_string(keyLen) + " bytes, " + std::to_string(n) + " bytes of data");
    const std::vector<uint8_t> key = RandomBytes(rng, keyLen), data = RandomBytes(rng, n);
    RC4_KEY ref;
    RC4_set_key(&ref, static_cast<int>(keyLen), key.data());
    std::vector<uint8_t> expected(n);
    RC4(&ref, n, data.data(), expected.data());
    TRC4 rc4;
    rc4.Init(key.data(), static_cast<ptrdiff_t>(keyLen));
    std::vector<uint8_t> out(n + 1, 0xA5);  // one canary byte after the output
    std::vector<uint8_t> inPlace = data;
    TRC4 rc4b = rc4;
    for (size_t at = 0; at < n;) {
      const size_t piece = std::min<size_t>(n - at, rng() % 23);
      rc4.EncryptBuffer(data.data() + at, out.data() + at, piece);
      rc4b.EncryptBuffer(inPlace.data() + at, inPlace.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(out[n], 0xA5) << "written past the output";
    out.pop_back();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(inPlace, expected);
  }
}

#endif

}  // namespace
}  // namespace kes
