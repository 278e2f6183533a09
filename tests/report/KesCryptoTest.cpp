// MD5 and RC4 against published test vectors and against OpenSSL's libcrypto, whole and in
// pieces, in place and into another buffer; the AES tables against FIPS-197 and libcrypto; the
// unit's JSON layouts.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "report/KesCrypto.h"
#include "textlib/KesCommons_JsonRecords.h"
#include "textlib/KesCommons_TextWriter.h"

#ifdef KES_HAVE_LIBCRYPTO
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/rc4.h>
#endif

namespace kes {
namespace {

// Checks digests, ciphers and lookup tables against fixed vectors and, where libcrypto is built
// in, against its results for random data. MD5 and RC4 are run over whole buffers and in pieces,
// since both carry state from call to call and Init has to start each new run. The AES tables are
// judged through a small cipher built on them, which must give the known ciphertext and lead back
// to the plaintext. Results are mostly compared as hex text, so a failure prints readable bytes.
// The last test sends signer settings through the JSON writer and reader.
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

// Takes the generator by reference so that successive calls continue one sequence. The callers use
// fixed seeds, so a failing case comes back on the next run.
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
    // Init, any number of Update calls, then Final: the empty input makes no Update call and still
    // has a digest.
    md5.Init();
    for (char ch : in) md5.Update(&ch, 1);
    EXPECT_EQ(Hex(md5.Final()), c.digest);
  }
}

#ifdef KES_HAVE_LIBCRYPTO

// Random lengths with the block edges among them, hashed whole and in random pieces.
TEST(MD5, AgreesWithLibcryptoWholeAndInPieces) {
  std::mt19937 rng(45);
  // MD5 appends one marker byte and an 8-byte length and fills blocks of 64. 55 bytes are the most
  // that end within one block, 55 + 1 + 8 = 64, and 56 need a second; 119 and 120 are the same
  // edge one block later.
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
    // The object has just finished a whole digest with Full; Init must clear that before the
    // pieces go in.
    md5.Init();
    for (size_t at = 0; at < n;) {
      // A piece can be 0 bytes long, which must leave the digest unchanged, and is cut to what
      // remains. Lengths up to 79 also cross block borders at varying offsets.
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
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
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
  // The length is signed, so a negative one arrives as such and is refused just like 0, with the
  // value in the message.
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
    // The range starts at 1 because a key of no bytes is refused.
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
    // Copied after Init and before any data, so both objects start at the same point of the key
    // stream and then advance independently.
    TRC4 rc4b = rc4;
    for (size_t at = 0; at < n;) {
      // Pieces of 0 to 22 bytes. The stream position has to survive from call to call, or the
      // output departs from the reference, which is enciphered in one go.
      const size_t piece = std::min<size_t>(n - at, rng() % 23);
      rc4.EncryptBuffer(data.data() + at, out.data() + at, piece);
      rc4b.EncryptBuffer(inPlace.data() + at, inPlace.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(out[n], 0xA5) << "written past the output";
    // Drops the canary so that the comparison covers just the n bytes of output.
    out.pop_back();
    EXPECT_EQ(out, expected);
    EXPECT_EQ(inPlace, expected);
  }
}

#endif

// ---------------------------------------------------------------------------------------------
// AES tables

// AES-128 written out over the round tables, as the tables' own layout prescribes: a column is a
// little-endian word, row 0 in its lowest byte. It serves only to judge the tables.
class TAes128ByTables {
 public:
  explicit TAes128ByTables(const uint8_t (&key)[16]) {
    // Eleven round keys of four words: one before the first round and one for each of the ten
    // rounds.
    uint32_t w[44];
    // Copying bytes straight into words puts the first byte lowest on a little-endian machine, the
    // order the tables expect.
    std::memcpy(w, key, 16);
    uint8_t rcon = 1;
    for (int i = 4; i < 44; ++i) {
      uint32_t t = w[i - 1];
      // The first word of each round key takes the extra step; the other three just combine the
      // previous word with the one four places back.
      if (i % 4 == 0) {
        t = std::rotr(t, 8);  // RotWord: bytes (b1, b2, b3, b0)
        // The round constant goes into the lowest byte, which is row 0 in this layout.
        t = Sub(t) ^ rcon;
        // Doubles the constant in the AES field: when the top bit falls out, 0x1B is folded in.
        // After 0x80 come 0x1B and 0x36, the last one used.
        rcon = static_cast<uint8_t>((rcon << 1) ^ ((rcon & 0x80) != 0 ? 0x1B : 0));
      }
      w[i] = w[i - 4] ^ t;
    }
    std::memcpy(fEnc, w, sizeof w);
    // The equivalent inverse cipher: round keys in reverse order, the inner ones through
    // InvMixColumns (Td of SBox undoes the substitution Td holds).
    for (int r = 0; r <= 10; ++r)
      for (int c = 0; c < 4; ++c) {
        // Reverses the order of the rounds but not of the words within one: r = 0 takes words 40
        // to 43, r = 10 takes words 0 to 3.
        const uint32_t k = w[4 * (10 - r) + c];
        // The first and last keys are used outside the rounds that mix columns, so they stay as
        // they are.
        fDec[4 * r + c] = r == 0 || r == 10 ? k
                                            : Td0[SBox[k & 0xFF]] ^ Td1[SBox[(k >> 8) & 0xFF]] ^
                                                  Td2[SBox[(k >> 16) & 0xFF]] ^ Td3[SBox[k >> 24]];
      }
  }

  void Encrypt(const uint8_t (&in)[16], uint8_t (&out)[16]) const {
    uint32_t s[4], t[4];
    std::memcpy(s, in, 16);
    // The first round key is applied before any table lookup.
    for (int c = 0; c < 4; ++c) s[c] ^= fEnc[c];
    for (int r = 1; r < 10; ++r) {
      // Row i of the new column comes from column c + i, which is the row shift; the tables add
      // substitution and column mixing. Each result reads all four old columns, so they are
      // collected in t and copied back once the set is complete.
      for (int c = 0; c < 4; ++c)
        t[c] = Te0[s[c] & 0xFF] ^ Te1[(s[(c + 1) % 4] >> 8) & 0xFF] ^ Te2[(s[(c + 2) % 4] >> 16) & 0xFF] ^
               Te3[s[(c + 3) % 4] >> 24] ^ fEnc[4 * r + c];
      std::memcpy(s, t, 16);
    }
    // The last round has no column mixing, so it uses the plain S-box and puts the bytes together
    // itself. They are widened to 32 bits first, because a shift by 24 could otherwise reach the
    // sign bit of an int.
    for (int c = 0; c < 4; ++c)
      t[c] = (uint32_t{SBox[s[c] & 0xFF]} | uint32_t{SBox[(s[(c + 1) % 4] >> 8) & 0xFF]} << 8 |
              uint32_t{SBox[(s[(c + 2) % 4] >> 16) & 0xFF]} << 16 | uint32_t{SBox[s[(c + 3) % 4] >> 24]} << 24) ^
             fEnc[40 + c];
    std::memcpy(out, t, 16);
  }

  void Decrypt(const uint8_t (&in)[16], uint8_t (&out)[16]) const {
    uint32_t s[4], t[4];
    std::memcpy(s, in, 16);
    for (int c = 0; c < 4; ++c) s[c] ^= fDec[c];
    for (int r = 1; r < 10; ++r) {
      // Rows shift the other way here. Row 1 comes from the column before, written as c + 3 to
      // keep the remainder from going negative: for column 0 it is column 3.
      for (int c = 0; c < 4; ++c)
        t[c] = Td0[s[c] & 0xFF] ^ Td1[(s[(c + 3) % 4] >> 8) & 0xFF] ^ Td2[(s[(c + 2) % 4] >> 16) & 0xFF] ^
               Td3[s[(c + 1) % 4] >> 24] ^ fDec[4 * r + c];
      std::memcpy(s, t, 16);
    }
    // The same closing step as in Encrypt, with the inverse S-box and the reversed row shift.
    for (int c = 0; c < 4; ++c)
      t[c] = (uint32_t{InvSBox[s[c] & 0xFF]} | uint32_t{InvSBox[(s[(c + 3) % 4] >> 8) & 0xFF]} << 8 |
              uint32_t{InvSBox[(s[(c + 2) % 4] >> 16) & 0xFF]} << 16 |
              uint32_t{InvSBox[s[(c + 1) % 4] >> 24]} << 24) ^
             fDec[40 + c];
    std::memcpy(out, t, 16);
  }

 private:
  // Substitutes the four bytes of a word one by one and leaves them in their places; used for the
  // key schedule.
  static uint32_t Sub(uint32_t w) {
    return uint32_t{SBox[w & 0xFF]} | uint32_t{SBox[(w >> 8) & 0xFF]} << 8 | uint32_t{SBox[(w >> 16) & 0xFF]} << 16 |
           uint32_t{SBox[w >> 24]} << 24;
  }
  uint32_t fEnc[44];
  // Stored in the order of use, so Decrypt walks it from front to back just as Encrypt walks fEnc.
  uint32_t fDec[44];
};

std::string Hex16(const uint8_t (&b)[16]) { return Hex(b, 16); }

// Expects at least 32 hex digits and reads two for each byte. The length is not checked; a pair
// that doesn't start with a digit makes std::stoi throw.
void FromHex(const char* hex, uint8_t (&out)[16]) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
}

// The tables are made by the unit's start-up; the values FIPS-197 prints in its figures 7 and 14,
// and round-table words of the published reference code (written there most significant byte
// first: Te0[0] 0xc66363a5, Td0[0] 0x51f4a750).
TEST(ComputeAesStaticTables, SBoxesOfFips197AndTheRoundTablesWords) {
  // Both results belong to the same input: 0x53 becomes 0xed in the S-box and 0x50 in the inverse
  // one. The inverse column does not undo the column before it.
  const struct {
    uint8_t in, sbox, inverse;
  } boxes[] = {{0x00, 0x63, 0x52}, {0x01, 0x7c, 0x09}, {0x0f, 0x76, 0xfb}, {0x53, 0xed, 0x50},
               {0xf0, 0x8c, 0x17}, {0xfe, 0xbb, 0x0c}, {0xff, 0x16, 0x7d}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(static_cast<int>(b.in));
    EXPECT_EQ(b.sbox, SBox[b.in]);
    EXPECT_EQ(b.inverse, InvSBox[b.in]);
  }
  // Going there and back for all 256 values also shows that no two inputs share an S-box entry.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(i, InvSBox[SBox[static_cast<size_t>(i)]]) << i;
  // The published words appear here with their bytes reversed: 0xc66363a5 becomes 0xa56363c6. The
  // numbered tables are rotations of the first, Te1 by 8 bits to the left and Te3 by 24.
  const struct {
    const char* caption;
    uint32_t got, want;
  } words[] = {{"Te0[0]", Te0[0], 0xa56363c6}, {"Te1[0]", Te1[0], 0x6363c6a5}, {"Te3[0]", Te3[0], 0xc6a56363},
               {"Te0[ff]", Te0[0xff], 0x3a16162c}, {"Td0[0]", Td0[0], 0x50a7f451}, {"Td2[0]", Td2[0], 0xf45150a7}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.caption);
    EXPECT_EQ(w.want, w.got);
  }
  // Made again, the same tables.
  const auto te = Te2, td = Td3;
  ComputeAesStaticTables();
  EXPECT_EQ(te, Te2);
  EXPECT_EQ(td, Td3);
}

// The cipher example of FIPS-197 appendix C.1 through every table, both ways.
TEST(ComputeAesStaticTables, TablesCipherTheExampleOfFips197) {
  uint8_t key[16], plain[16], cipher[16], back[16];
  FromHex("000102030405060708090a0b0c0d0e0f", key);
  FromHex("00112233445566778899aabbccddeeff", plain);
  // One object holds the key schedules for both directions.
  const TAes128ByTables aes(key);
  aes.Encrypt(plain, cipher);
  EXPECT_EQ("69c4e0d86a7b0430d8cdb78070b4c55a", Hex16(cipher));
  aes.Decrypt(cipher, back);
  EXPECT_EQ(Hex16(plain), Hex16(back));
}

#ifdef KES_HAVE_LIBCRYPTO

TEST(ComputeAesStaticTables, TablesCipherAsLibcryptoDoes) {
  std::mt19937 rng(197);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (int i = 0; i < 200; ++i) {
    // The libcrypto output has room for a second block, more than the 16 bytes one block yields.
    uint8_t key[16], plain[16], cipher[16], back[16], want[32];
    for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
    for (uint8_t& b : plain) b = static_cast<uint8_t>(rng());
    int n = 0;
    // ECB on a single block is the bare block cipher, with no chaining or initial vector, so it
    // can be compared directly with the table version.
    ASSERT_EQ(1, EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr));
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    ASSERT_EQ(1, EVP_EncryptUpdate(ctx, want, &n, plain, 16));
    ASSERT_EQ(16, n);
    const TAes128ByTables aes(key);
    aes.Encrypt(plain, cipher);
    // An assertion rather than an expectation: the first mismatch ends the test and names its
    // round, instead of up to 200 similar failures.
    ASSERT_EQ(Hex(want, 16), Hex16(cipher)) << i;
    aes.Decrypt(cipher, back);
    ASSERT_EQ(Hex16(plain), Hex16(back)) << i;
  }
  EVP_CIPHER_CTX_free(ctx);
}

#endif

// The unit's start-up registers the signer settings and their digest enumeration.
TEST(InitKesCrypto, SignerSettingsGoThroughJSON) {
  // The quotes inside the secret test the escaping on the way out.
  const TSignerParams p{TSignAlgo::saSha3_256, "top \"secret\"", "salt", 100000};
  auto W = TTextWriter::CreateOwnedStream();
  W->AddTypedJSON(&p, TypeInfoOf<TSignerParams>());
  const RawUTF8 json = W->Text();
  EXPECT_EQ(R"({"algo":"saSha3_256","secret":"top \"secret\"","salt":"salt","rounds":100000})", json);
  TDynArrayJSONCustomReader reader;
  ASSERT_TRUE(GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<TSignerParams>(), reader));
  // Held in a string and not passed as a literal, because the reader is given a pointer to
  // modifiable characters.
  std::string text = R"({"algo":"saShake256","secret":"s","salt":"","rounds":7})";
  TSignerParams q;
  bool valid = false;
  // A result other than null means the object was parsed; null reports failure, as with the
  // unknown algorithm name below.
  ASSERT_NE(nullptr, reader(text.data(), &q, valid, nullptr));
  EXPECT_EQ(TSignAlgo::saShake256, q.algo);
  EXPECT_EQ(7, q.rounds);
  text = R"({"algo":"saMd5"})";
  EXPECT_EQ(nullptr, reader(text.data(), &q, valid, nullptr)) << "no such digest";
  // Ties the length of each text table to the position of an enumerator: a text added or removed
  // without its enumerator breaks the match.
  EXPECT_EQ(static_cast<size_t>(TJWTClaim::jrcJwtID) + 1, JWT_CLAIMS_TEXT.size());
  EXPECT_EQ(static_cast<size_t>(TJWTResult::jwtWrongAudience) + 1, JWT_TEXT.size());
}

}  // namespace
}  // namespace kes
