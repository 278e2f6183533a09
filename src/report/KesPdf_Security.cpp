// The standard security handler of PDF 1.4 (revisions 2 and 3: RC4 keyed through MD5): the
// owner and user values, the file key, the encryption dictionary and the per-object keys.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"

namespace kes {

namespace {

// Per level (index 1 and 2): file key bytes, /V /R /Length, /P before permissions (0xFFFFFFC0
// and 0xFFFFF0C0), object key bytes.
constexpr int HASHSIZE[3] = {0, 5, 16};
constexpr int DICT[3][3] = {{0, 0, 0}, {1, 2, 40}, {2, 3, 128}};
constexpr int32_t FLAGPATTERN[3] = {0, -64, -3904};
constexpr int KEYSIZE[3] = {0, 10, 16};
// The /P bit of each permission, in TPdfEncryptionPermission order (bit 0 least significant).
constexpr int FLAGBIT[8] = {2, 3, 4, 5, 8, 9, 10, 11};
// The padding string of the standard security handler.
constexpr uint8_t PDF_PADDING[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                     0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                     0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// Extra MD5 passes and RC4 passes of revision 3.
constexpr int kR3HashPasses = 50;
constexpr int kR3CipherPasses = 20;

using TBlock32 = std::array<uint8_t, 32>;

// The first 32 bytes of the password, then the start of the padding up to 32 bytes.
TBlock32 Pad(const RawByteString& Password) {
  TBlock32 r;
  const size_t n = std::min<size_t>(Password.size(), 32);
  std::memcpy(r.data(), Password.data(), n);
  std::memcpy(r.data() + n, PDF_PADDING, 32 - n);
  return r;
}

// A password as the file holds it: Windows-1252 bytes. A character the code page lacks is
// refused rather than turned into "?", which would leave a password anyone can type.
RawByteString PasswordBytes(const RawUTF8& Password) {
  const KesUnicode u = UTF8ToKesUnicode(Password);
  RawByteString r;
  r.reserve(u.size());
  for (char16_t c : u) {
    const int b = WinAnsiConvert->WideCharToAnsiChar(c);
    if (b < 0)
      throw EPdfInvalidValue("A PDF password can only hold characters of the Windows-1252 code page");
    r += static_cast<char>(b);
  }
  return r;
}

// RC4 of Data in place under Key; for revision 3 again with Key xor-ed with 1, 2, ... Passes-1.
void Cipher(std::vector<uint8_t> Key, uint8_t* Data, size_t Count, int Passes) {
  const std::vector<uint8_t> key0 = Key;
  for (int pass = 0; pass < Passes; ++pass) {
    for (size_t k = 0; k < Key.size(); ++k) Key[k] = static_cast<uint8_t>(key0[k] ^ pass);
    TRC4 rc4;
    rc4.Init(Key.data(), static_cast<ptrdiff_t>(Key.size()));
    rc4.EncryptBuffer(Data, Data, Count);
  }
}

// MD5 hashed again Passes times over its first Bytes bytes.
TMD5Digest Rehash(TMD5Digest d, int Passes, int Bytes) {
  for (int i = 0; i < Passes; ++i) d = MD5Buf(d.data(), static_cast<size_t>(Bytes));
  return d;
}

}  // namespace

TPdfEncryption::TPdfEncryption(TPdfEncryptionLevel aLevel, TPdfEncryptionPermissions aPermissions,
                               const RawUTF8& aUserPassword, const RawUTF8& aOwnerPassword,
                               const char* aClassName)
    : fLevel(aLevel), fPermissions(aPermissions) {
  assert(aLevel == elRC4_40 || aLevel == elRC4_128);
  if (aOwnerPassword.empty())
    throw EPdfInvalidOperation(std::string(aClassName) + " expect a non void owner password");
  fUserPassword = PasswordBytes(aUserPassword);
  fOwnerPassword = PasswordBytes(aOwnerPassword);
}

std::unique_ptr<TPdfEncryption> TPdfEncryption::New(TPdfEncryptionLevel aLevel, const RawUTF8& aUserPassword,
                                                    const RawUTF8& aOwnerPassword,
                                                    TPdfEncryptionPermissions aPermissions) {
  if (aLevel != elRC4_40 && aLevel != elRC4_128) return nullptr;
  return std::make_unique<TPdfEncryptionRC4MD5>(aLevel, aPermissions, aUserPassword, aOwnerPassword);
}

RawUTF8 TPdfEncryption::RandomOwnerPassword() {
  // 32 characters of the 94 printable ones: bytes of 188 and above are drawn again, so every
  // character is equally likely.
  RawUTF8 r;
  uint8_t bytes[64];
  while (r.size() < 32) {
    SystemRandomBytes(bytes, sizeof(bytes));
    for (uint8_t b : bytes)
      if (b < 188 && r.size() < 32) r += static_cast<char>('!' + b % 94);
  }
  std::memset(bytes, 0, sizeof(bytes));
  return r;
}

void TPdfEncryption::AttachDocument(TPdfDocument* aDoc) {
  fDoc = aDoc;
  uint32_t flags = static_cast<uint32_t>(FLAGPATTERN[fLevel]);
  for (int p = 0; p < 8; ++p)
    if (fPermissions.Has(static_cast<TPdfEncryptionPermission>(p))) flags |= 1u << FLAGBIT[p];
  fFlags = static_cast<int32_t>(flags);
}

void TPdfEncryptionRC4MD5::AttachDocument(TPdfDocument* aDoc) {
  TPdfEncryption::AttachDocument(aDoc);
  // A restarted document has a new file key: no object key of the last one may be reused.
  fLastObjectNumber = -1;
  fLastGenerationNumber = -1;
  const bool r3 = fLevel == elRC4_128;
  const int n = HASHSIZE[fLevel];
  const TBlock32 user = Pad(fUserPassword);
  const TBlock32 owner = Pad(fOwnerPassword);
  const std::array<uint8_t, 16>& id = aDoc->FileID();

  // /O: the padded user password under a key from the owner password.
  TMD5Digest d = MD5Buf(owner.data(), owner.size());
  if (r3) d = Rehash(d, kR3HashPasses, 16);
  fOwnerPass = user;
  Cipher({d.begin(), d.begin() + n}, fOwnerPass.data(), 32, r3 ? kR3CipherPasses : 1);

  // The file key: padded user password, /O, /P low byte first, the file identifier.
  TMD5 md5;
  md5.Init();
  md5.Update(user.data(), user.size());
  md5.Update(fOwnerPass.data(), fOwnerPass.size());
  const uint8_t p[4] = {static_cast<uint8_t>(fFlags), static_cast<uint8_t>(fFlags >> 8),
                        static_cast<uint8_t>(fFlags >> 16), static_cast<uint8_t>(fFlags >> 24)};
  md5.Update(p, 4);
  md5.Update(id.data(), id.size());
  d = md5.Final();
  if (r3) d = Rehash(d, kR3HashPasses, n);
  fInternalKey.assign(d.begin(), d.begin() + n);

  // /U: revision 2 enciphers the padding; revision 3 the MD5 of the padding and the identifier,
  // those 16 bytes twice.
  if (!r3) {
    std::memcpy(fUserPass.data(), PDF_PADDING, 32);
    Cipher(fInternalKey, fUserPass.data(), 32, 1);
  } else {
    md5.Init();
    md5.Update(PDF_PADDING, 32);
    md5.Update(id.data(), id.size());
    d = md5.Final();
    Cipher(fInternalKey, d.data(), 16, kR3CipherPasses);
    std::memcpy(fUserPass.data(), d.data(), 16);
    std::memcpy(fUserPass.data() + 16, d.data(), 16);
  }

  TPdfDictionary* dict = aDoc->EncryptionObject();
  dict->AddItemName("Filter", "Standard");
  dict->AddItem("V", DICT[fLevel][0]);
  dict->AddItem("R", DICT[fLevel][1]);
  dict->AddItem("Length", DICT[fLevel][2]);
  dict->AddItem("P", fFlags);
  dict->AddItem("O", new TPdfClearText(fOwnerPass.data(), 32));
  dict->AddItem("U", new TPdfClearText(fUserPass.data(), 32));
}

void TPdfEncryptionRC4MD5::EncodeBuffer(const void* BufIn, void* BufOut, size_t Count) {
  const int32_t number = fDoc->fCurrentObjectNumber;
  const int32_t generation = fDoc->fCurrentGenerationNumber;
  if (number != fLastObjectNumber || generation != fLastGenerationNumber) {
    // The object key: the file key, the number's 3 low bytes and the generation's 2, low first.
    TMD5 md5;
    md5.Init();
    md5.Update(fInternalKey.data(), fInternalKey.size());
    const uint8_t ng[5] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                           static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(generation),
                           static_cast<uint8_t>(generation >> 8)};
    md5.Update(ng, 5);
    const TMD5Digest d = md5.Final();
    fLastRC4Key.Init(d.data(), KEYSIZE[fLevel]);
    fLastObjectNumber = number;
    fLastGenerationNumber = generation;
  }
  // Every string or stream starts the object's key stream anew.
  TRC4 rc4 = fLastRC4Key;
  rc4.EncryptBuffer(BufIn, BufOut, Count);
}

}  // namespace kes
