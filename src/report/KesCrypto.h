// MD5 (RFC 1321) and the RC4 stream cipher, as the PDF standard security handler uses them for
// key derivation and enciphering. Both are broken as cryptography: they serve the file format,
// not secrecy. The unit's start-up: the AES tables of FIPS-197, and the JSON layouts and names of
// its signer settings and token checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textlib/KesCommons_TypeInfo.h"
#include "textlib/KesTypes.h"

namespace kes {

// A bad argument of a cipher; the message is the exact text of the raiser.
class EKesCrypto : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "EKesCrypto"; }
};

using TMD5Digest = std::array<uint8_t, 16>;

// One 64-byte block into the four chaining values (the block read as 16 little-endian words).
void MD5Transform(uint32_t (&buf)[4], const uint32_t (&in)[16]);

// The MD5 state: the block being filled, the byte count and the chaining values. Init, then
// Update any number of times, then Final (or Finalize, leaving the digest in buf).
struct TMD5 {
  uint32_t in_[16];   // the 64-byte block being filled
  uint32_t bytes[2];  // bytes hashed so far, low half first
  uint32_t buf[4];    // the chaining values; the digest after Finalize

  void Init();
  void Update(const void* buffer, size_t length);
  // Pads, hashes the last block(s) and leaves the digest in buf.
  void Finalize();
  void Final(TMD5Digest& digest);
  TMD5Digest Final() {
    TMD5Digest d;
    Final(d);
    return d;
  }
  // Init, Update and Final over one whole buffer.
  void Full(const void* buffer, size_t length, TMD5Digest& digest);
};

TMD5Digest MD5Buf(const void* buffer, size_t length);

// RC4: the 256-entry permutation and its two indexes.
struct TRC4 {
  uint32_t state[256];
  uint8_t currI, currJ;

  // The key schedule over the key bytes repeated; EKesCrypto "TRC4.Init(invalid aKeyLen=<n>)"
  // for a length of 0 or below.
  void Init(const void* key, ptrdiff_t keylength);
  // Xors the key stream with count bytes of source into destination, which may be the same
  // buffer; the state continues.
  void EncryptBuffer(const void* source, void* destination, size_t count);
};

// Bytes from the operating system's random source (getrandom); raises EKesCrypto when it fails.
void SystemRandomBytes(void* dest, size_t count);

// The AES tables of FIPS-197, filled by ComputeAesStaticTables at start-up. SBox and InvSBox are
// the substitution and its inverse. Te0[x] is the column (2s, s, s, 3s) that MixColumns makes of
// s = SBox[x] in row 0, row 0 in the lowest byte, so that a column loaded as a little-endian word
// takes one look-up per row; Td0[x] is the column (14t, 9t, 13t, 11t) of t = InvSBox[x] under
// InvMixColumns. Te1..Te3 and Td1..Td3 are those of rows 1 to 3: Te0 and Td0 rotated left by 8,
// 16 and 24 bits.
extern std::array<uint8_t, 256> SBox, InvSBox;
extern std::array<uint32_t, 256> Te0, Te1, Te2, Te3, Td0, Td1, Td2, Td3;
// Builds the tables from the power and logarithm tables of GF(2^8) with the generator 3 and the
// reduction polynomial x^8 + x^4 + x^3 + x + 1 (0x11B).
void ComputeAesStaticTables();

// The digest of a signer: HMAC over a hash function of FIPS 180-4 (SHA-1, SHA-2) or FIPS 202
// (SHA-3, SHAKE).
enum class TSignAlgo : uint8_t {
  saSha1,
  saSha256,
  saSha384,
  saSha512,
  saSha3_224,
  saSha3_256,
  saSha3_384,
  saSha3_512,
  saShake128,
  saShake256,
};

// The settings of a signer: its digest, the secret and salt its key is derived from, and the
// rounds of the derivation. JSON layout kSignerParamsDefinition.
struct TSignerParams {
  TSignAlgo algo = TSignAlgo::saSha256;
  RawUTF8 secret;
  RawUTF8 salt;
  int32_t rounds = 0;
};
inline constexpr const char* kSignerParamsDefinition = "algo:TSignAlgo secret,salt:RawUTF8 rounds:integer";

// The registered claims of a JSON Web Token (RFC 7519, section 4.1), and their names in a token.
enum class TJWTClaim : uint8_t {
  jrcIssuer,
  jrcSubject,
  jrcAudience,
  jrcExpirationTime,
  jrcNotBefore,
  jrcIssuedAt,
  jrcJwtID,
};
inline constexpr std::array<std::string_view, 7> JWT_CLAIMS_TEXT = {"iss", "sub", "aud", "exp",
                                                                    "nbf", "iat", "jti"};

// What checking a token answers, after the validation steps of RFC 7519 (section 7.2) and the
// time claims (section 4.1), and the name shown for each.
enum class TJWTResult : uint8_t {
  jwtValid,
  jwtNoToken,
  jwtWrongFormat,
  jwtInvalidHeader,
  jwtInvalidPayload,
  jwtInvalidSignature,
  jwtExpired,
  jwtNotYetValid,
  jwtWrongAudience,
};
inline constexpr std::array<std::string_view, 9> JWT_TEXT = {
    "Valid",           "No token",      "Wrong format", "Invalid header", "Invalid payload",
    "Invalid signature", "Expired",     "Not yet valid", "Wrong audience"};

template <>
struct TypeInfoTraits<TSignAlgo> {
  static constexpr std::string_view names[] = {"saSha1",     "saSha256",   "saSha384",   "saSha512",  "saSha3_224",
                                               "saSha3_256", "saSha3_384", "saSha3_512", "saShake128", "saShake256"};
  static constexpr TTypeInfo info = EnumTypeInfo<TSignAlgo>("TSignAlgo", names);
};
template <>
struct TypeInfoTraits<TSignerParams> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TSignerParams, algo), KES_FIELD(TSignerParams, secret),
                                          KES_FIELD(TSignerParams, salt), KES_FIELD(TSignerParams, rounds)};
  static constexpr TTypeInfo info = RecordTypeInfo<TSignerParams>("TSignerParams", fields);
};
static_assert(RecordLayoutIsSound(TypeInfoTraits<TSignerParams>::info));

// The unit's start-up, once, after the base library's: the AES tables, then the JSON layouts of
// TSignAlgo (a simple type) and TSignerParams. Its finalization has nothing to release: the
// tables and names are plain data, and no hash state or system provider is kept between calls.
void InitKesCrypto();

}  // namespace kes
