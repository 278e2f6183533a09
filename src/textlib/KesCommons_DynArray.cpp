// Dynamic arrays over a caller's vector with an optional external count, and their
// open-addressing hash index.
#include "textlib/KesCommons_DynArray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_RecordSave.h"
#include "textlib/KesCommons_Strings.h"

namespace kes {

namespace {

// Manages a caller-owned vector without knowing its item type: storage operations go through a
// TDynArrayTypeInfo, and an optional external count lets the vector be longer than the items in
// use. TDynArray grows, shrinks, copies and saves the items, while TDynArrayHasher keeps a table
// of item indexes and hash codes beside them, and TDynArrayHashed joins the two. The kind of the
// items selects their hash and comparison from two tables. Short arrays are scanned; the table
// comes with growth or repeated scans. The hasher records an addition or removal just before the
// array changes, so the array must then follow at once.
constexpr const char* kKindNames[kDynArrayKindCount] = {
    "djNone",     "djBoolean",   "djByte",     "djWord",     "djInteger",       "djCardinal",   "djSingle",
    "djInt64",    "djQWord",     "djDouble",   "djCurrency", "djTimeLog",       "djDateTime",   "djDateTimeMS",
    "djRawUTF8",  "djWinAnsi",   "djString",   "djRawByteString", "djWideString", "djKesUnicode", "djHash128",
    "djHash256",  "djHash512",   "djInterface", "djVariant", "djCustom"};

// Capacity given to an array with an external count when its first item comes.
constexpr int32_t kFirstCapacity = 64;
// Largest table whose slot is a mask of the hash.
constexpr int32_t kPow2TableMax = 0x40000;
// Smallest table.
constexpr int32_t kMinTableSize = 256;
// Table sizes above kPow2TableMax, each about 1.26 times the one before.
constexpr int32_t kPrimes[] = {
    326617,    411527,    518509,    653267,    823117,    1037059,   1306601,   1646237,   2074129,   2613229,
    3292489,   4148279,   5226491,   6584983,   8296553,   10453007,  13169977,  16593127,  20906033,  26339969,
    33186281,  41812097,  52679969,  66372617,  83624237,  105359939, 132745199, 167248483, 210719881, 265490441,
    334496971, 421439783, 530980861, 668993977, 842879579, 1061961721, 1337987929, 1685759167, 2123923447};

// The subtraction is done in int, which holds the difference of two 8-bit or 16-bit values. A
// 32-bit T would not fit this way: its difference can overflow and give the wrong sign.
template <typename T>
int cmp_diff(const void* A, const void* B) {
  return static_cast<int>(*static_cast<const T*>(A)) - static_cast<int>(*static_cast<const T*>(B));
}

// Lane 0 weighs most: {2, 0} comes after {1, 9}. Each lane is read as a native 64-bit number, so
// on a little-endian machine the order differs from a byte-by-byte comparison; equality is the
// same either way.
int cmp_u64_lanes(const void* A, const void* B, int lanes) {
  const auto* a = static_cast<const uint64_t*>(A);
  const auto* b = static_cast<const uint64_t*>(B);
  for (int i = 0; i < lanes; ++i) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

// Equal bytes of two buffers of n bytes, in word steps: keys are short, and a call to the
// runtime's comparison costs more than comparing them here.
inline bool same_bytes(const char* a, const char* b, size_t n) {
  // The loads go through memcpy because string data may start at any address; a direct cast would
  // demand alignment.
  auto ld8 = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  auto ld4 = [](const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  if (n >= 8) {
    // The loop stops before the final word, which is read from the end of the buffer. For n = 13
    // it compares bytes 0-7, then the return compares bytes 5-12; for n = 8 the loop does nothing
    // and the return does it all.
    for (size_t i = 0; i + 8 < n; i += 8)
      if (ld8(a + i) != ld8(b + i)) return false;
    return ld8(a + n - 8) == ld8(b + n - 8);  // the last word may overlap the one before
  }
  // Lengths 4 to 7 take two words that may overlap: for n = 6, bytes 0-3 and bytes 2-5.
  if (n >= 4) return ld4(a) == ld4(b) && ld4(a + n - 4) == ld4(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

const char* DynArrayKindName(TDynArrayKind k) { return k < kDynArrayKindCount ? kKindNames[k] : "?"; }

// Indexed by TDynArrayKind, so its entries must stay in the order of the enumeration, like those
// of kKindNames and of the sort and hash tables. The kinds without a fixed item, djNone and
// djCustom, have size 0.
const uint8_t KNOWNTYPE_SIZE[kDynArrayKindCount] = {
    0, 1, 1, 2, 4, 4, 4, 8, 8, 8, 8, 8, 8, 8,
    sizeof(RawUTF8), sizeof(RawUTF8), sizeof(RawUTF8), sizeof(RawUTF8), sizeof(KesUnicode), sizeof(KesUnicode),
    16, 32, 64, sizeof(void*), sizeof(TVariant), 0};

// ---------------------------------------------------------------------------------------------
// Item hashes and comparisons

uint32_t HashAnsiString(const void* Item, THasher Hasher) {
  const auto& s = *static_cast<const RawUTF8*>(Item);
  return s.empty() ? 0 : Hasher(0, s.data(), s.size());
}

// The hash is taken over an upper-cased copy in the local buffer, so "Name" and "NAME" share one
// code; end marks how many bytes the copy really has.
uint32_t HashAnsiStringI(const void* Item, THasher Hasher) {
  const auto& s = *static_cast<const RawUTF8*>(Item);
  if (s.empty()) return 0;
  char tmp[256];
  const char* end = UpperCopy255Buf(tmp, s.data(), static_cast<ptrdiff_t>(s.size()));
  return Hasher(0, tmp, static_cast<size_t>(end - tmp));
}

// The hasher counts bytes and the string counts 16-bit units, hence the doubling.
uint32_t HashKesUnicode(const void* Item, THasher Hasher) {
  const auto& s = *static_cast<const KesUnicode*>(Item);
  return s.empty() ? 0 : Hasher(0, s.data(), s.size() * 2);
}

uint32_t HashKesUnicodeI(const void* Item, THasher Hasher) {
  const auto& s = *static_cast<const KesUnicode*>(Item);
  if (s.empty()) return 0;
  char tmp[256];
  const char* end = UpperCopy255W(tmp, s);
  return Hasher(0, tmp, static_cast<size_t>(end - tmp));
}

uint32_t HashWideString(const void* Item, THasher Hasher) { return HashKesUnicode(Item, Hasher); }
uint32_t HashWideStringI(const void* Item, THasher Hasher) { return HashKesUnicodeI(Item, Hasher); }
uint32_t HashByte(const void* Item, THasher Hasher) { return Hasher(0, Item, 1); }
uint32_t HashWord(const void* Item, THasher Hasher) { return Hasher(0, Item, 2); }
uint32_t HashInteger(const void* Item, THasher Hasher) { return Hasher(0, Item, 4); }
uint32_t HashPointer(const void* Item, THasher Hasher) { return Hasher(0, Item, sizeof(void*)); }
uint32_t HashInt64(const void* Item, THasher Hasher) { return Hasher(0, Item, 8); }
uint32_t Hash128(const void* Item, THasher Hasher) { return Hasher(0, Item, 16); }
uint32_t Hash256(const void* Item, THasher Hasher) { return Hasher(0, Item, 32); }
uint32_t Hash512(const void* Item, THasher Hasher) { return Hasher(0, Item, 64); }

// Any nonzero byte counts as true, and false sorts before true.
int SortDynArrayBoolean(const void* A, const void* B) {
  const bool a = *static_cast<const uint8_t*>(A) != 0;
  const bool b = *static_cast<const uint8_t*>(B) != 0;
  return a == b ? 0 : (a ? 1 : -1);
}
int SortDynArrayByte(const void* A, const void* B) { return cmp_diff<uint8_t>(A, B); }
int SortDynArrayWord(const void* A, const void* B) { return cmp_diff<uint16_t>(A, B); }
int SortDynArrayString(const void* A, const void* B) {
  return StrComp(static_cast<const std::string*>(A)->c_str(), static_cast<const std::string*>(B)->c_str());
}
int SortDynArrayStringI(const void* A, const void* B) {
  return StrIComp(static_cast<const std::string*>(A)->c_str(), static_cast<const std::string*>(B)->c_str());
}
// compare may answer any negative or positive number; it is brought down to -1, 0 or 1.
int SortDynArrayUnicodeString(const void* A, const void* B) {
  const auto& a = *static_cast<const KesUnicode*>(A);
  const auto& b = *static_cast<const KesUnicode*>(B);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
int SortDynArrayUnicodeStringI(const void* A, const void* B) {
  const auto& a = *static_cast<const KesUnicode*>(A);
  const auto& b = *static_cast<const KesUnicode*>(B);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Only units below 256 go through the folding table, which has no entry for the others; those
    // are compared as they are.
    const char16_t x = a[i] < 256 ? NormToUpperAnsi7[a[i]] : a[i];
    const char16_t y = b[i] < 256 ? NormToUpperAnsi7[b[i]] : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  // One string is a prefix of the other here, so the shorter comes first: "AB" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
int SortDynArray128(const void* A, const void* B) { return cmp_u64_lanes(A, B, 2); }
int SortDynArray256(const void* A, const void* B) { return cmp_u64_lanes(A, B, 4); }
int SortDynArray512(const void* A, const void* B) { return cmp_u64_lanes(A, B, 8); }
// Makes every pair equal, whatever the items hold.
int SortDynArrayZero(const void*, const void*) { return 0; }

// Items are std::string_view values themselves. The hasher recognises this function by its address
// and then compares the bytes directly in its probe loop.
int SortDynArrayStringView(const void* A, const void* B) {
  const int c = static_cast<const std::string_view*>(A)->compare(*static_cast<const std::string_view*>(B));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Variant items

namespace {

// A variant's value with its references followed: its type code and where the value lies (the
// union for the simple kinds, the string member, or the variant itself for custom kinds). A
// reference to nothing is null.
struct VarView {
  uint16_t type;
  const void* p;
  const TVariant* v;
};

// The chain of variant references is walked to its end first. A value held by reference then gives
// the referenced address in p, but keeps v on the variant that holds the reference, so that v can
// still be handed to VariantToUTF8.
VarView view_of(const TVariant& V) {
  const TVariant* v = &V;
  while (v->VType == (varVariant | varByRef) && v->VPointer != nullptr) v = static_cast<const TVariant*>(v->VPointer);
  const auto type = static_cast<uint16_t>(v->VType & ~varByRef);
  if (v->IsByRef()) return v->VPointer != nullptr ? VarView{type, v->VPointer, v} : VarView{varNull, nullptr, v};
  switch (type) {
    case varString: return {type, &v->VString, v};
    case varOleStr: return {type, &v->VOleStr, v};
    default: return {type, &v->VInt64, v};  // every member of the union starts there
  }
}

bool no_value(uint16_t t) { return t == varEmpty || t == varNull; }

// Copies the bytes out instead of casting the pointer, as p may lead to memory of any alignment. T
// must match the type code of the view, since nothing here checks it.
template <class T>
T val(const VarView& x) {
  T r;
  std::memcpy(&r, x.p, sizeof r);
  return r;
}

enum class Num { None, Int, UInt, Float };

// The value of a number kind: signed or unsigned 64-bit for the integer kinds and the Boolean
// (0 or 1), a long double for the float kinds, the date and the currency.
Num number_of(const VarView& x, int64_t& i, uint64_t& u, long double& f) {
  // Just the one output matching the returned Num is written; the others keep what the caller put
  // there, so callers start them at zero. Strings and custom values give None and are compared as
  // text.
  switch (x.type) {
    case varShortInt: i = val<int8_t>(x); return Num::Int;
    case varByte: i = val<uint8_t>(x); return Num::Int;
    case varSmallint: i = val<int16_t>(x); return Num::Int;
    case varWord: i = val<uint16_t>(x); return Num::Int;
    case varInteger: i = val<int32_t>(x); return Num::Int;
    case varLongWord: i = val<uint32_t>(x); return Num::Int;
    case varInt64: i = val<int64_t>(x); return Num::Int;
    case varBoolean: i = val<bool>(x) ? 1 : 0; return Num::Int;
    case varUInt64: u = val<uint64_t>(x); return Num::UInt;
    case varSingle: f = val<float>(x); return Num::Float;
    case varDouble:
    case varDate: f = val<double>(x); return Num::Float;
    // A currency is an integer count of ten-thousandths: 12345 becomes 1.2345.
    case varCurrency: f = static_cast<long double>(val<int64_t>(x)) / 10000; return Num::Float;
    default: return Num::None;
  }
}

template <class T>
int order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Works in steps: missing values first, then two values of one type compared directly, then
// numbers of differing types by value, and the text of both sides for the rest. A string against a
// number ends in the last step, so the string "10" and the integer 9 are compared as "10" and "9".
int SortDynArrayVariantComp(const TVariant& A, const TVariant& B, bool CaseInsensitive) {
  const VarView a = view_of(A), b = view_of(B);
  // Empty and null come before every real value, and between themselves they are ordered by type
  // code.
  if (no_value(a.type) || no_value(b.type)) {
    if (no_value(a.type) && no_value(b.type)) return order(a.type, b.type);
    return no_value(a.type) ? -1 : 1;
  }
  if (a.type == b.type) {
    switch (a.type) {
      case varString:
        return CaseInsensitive ? SortDynArrayAnsiStringI(a.p, b.p) : SortDynArrayAnsiString(a.p, b.p);
      case varOleStr:
        return CaseInsensitive ? SortDynArrayUnicodeStringI(a.p, b.p) : SortDynArrayUnicodeString(a.p, b.p);
      // Two currencies are compared as their stored integers, which is exact and needs no
      // division.
      case varCurrency: return order(val<int64_t>(a), val<int64_t>(b));
      case varSingle: return order(val<float>(a), val<float>(b));
      case varDouble:
      case varDate: return order(val<double>(a), val<double>(b));
      // Other equal types, such as two integers or two documents, go on to the number and text
      // steps below.
      default: break;
    }
  }
  int64_t ia = 0, ib = 0;
  uint64_t ua = 0, ub = 0;
  long double fa = 0, fb = 0;
  const Num na = number_of(a, ia, ua, fa), nb = number_of(b, ib, ub, fb);
  if (na != Num::None && nb != Num::None) {
    if (na != Num::Float && nb != Num::Float) {
      // 128 bits hold both the signed and the unsigned 64-bit range. In either 64-bit type, -1 and
      // 18446744073709551615 would have the same bits and compare equal; here -1 is less.
      const __int128 x = na == Num::Int ? __int128{ia} : __int128{ua};
      const __int128 y = nb == Num::Int ? __int128{ib} : __int128{ub};
      return order(x, y);
    }
    // At least one side is a float here, so the integer side, if there is one, is widened to the
    // same type before comparing.
    if (na != Num::Float) fa = na == Num::Int ? static_cast<long double>(ia) : static_cast<long double>(ua);
    if (nb != Num::Float) fb = nb == Num::Int ? static_cast<long double>(ib) : static_cast<long double>(ub);
    return order(fa, fb);
  }
  // Neither a shared type nor a number on both sides: the values are rendered as UTF-8, from the
  // end of their reference chain, and the texts compared.
  RawUTF8 ta, tb;
  VariantToUTF8(*a.v, ta);
  VariantToUTF8(*b.v, tb);
  return CaseInsensitive ? SortDynArrayAnsiStringI(&ta, &tb) : SortDynArrayAnsiString(&ta, &tb);
}

int SortDynArrayVariant(const void* A, const void* B) {
  return SortDynArrayVariantComp(*static_cast<const TVariant*>(A), *static_cast<const TVariant*>(B), false);
}

int SortDynArrayVariantI(const void* A, const void* B) {
  return SortDynArrayVariantComp(*static_cast<const TVariant*>(A), *static_cast<const TVariant*>(B), true);
}

// The type code, with the by-reference flag removed, is the seed of the hash. A value and a
// reference to it thus get one code, while equal bytes under two different types are hashed from
// different starts.
uint32_t VariantHash(const TVariant& Value, THasher Hasher, bool CaseInsensitive) {
  const VarView x = view_of(Value);
  const uint32_t seed = x.type;
  switch (x.type) {
    case varEmpty:
    case varNull: return seed;
    case varShortInt:
    case varByte: return Hasher(seed, x.p, 1);
    case varSmallint:
    case varWord: return Hasher(seed, x.p, 2);
    // The Boolean is spread to a full 16-bit pattern, so the two bytes hashed depend on its truth
    // alone and not on bytes lying next to it.
    case varBoolean: {
      const uint16_t b = val<bool>(x) ? 0xFFFF : 0;
      return Hasher(seed, &b, 2);
    }
    case varInteger:
    case varSingle:
    case varLongWord: return Hasher(seed, x.p, 4);
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64: return Hasher(seed, x.p, 8);
    case varString: {
      const auto& s = *static_cast<const RawByteString*>(x.p);
      if (!CaseInsensitive) return Hasher(seed, s.data(), s.size());
      char tmp[256];
      const char* end = UpperCopy255Buf(tmp, s.data(), static_cast<ptrdiff_t>(s.size()));
      return Hasher(seed, tmp, static_cast<size_t>(end - tmp));
    }
    case varOleStr: {
      const auto& w = *static_cast<const WideString*>(x.p);
      if (!CaseInsensitive) return Hasher(seed, w.data(), w.size() * sizeof(char16_t));
      char tmp[256];
      const char* end = UpperCopy255W(tmp, w);
      return Hasher(seed, tmp, static_cast<size_t>(end - tmp));
    }
    // Values with no fixed layout, such as custom types, are hashed through their text, as the
    // bytes of the variant hold just a pointer to the content.
    default: {
      RawUTF8 json;
      VariantToUTF8(*x.v, json);
      return Hasher(seed, json.data(), json.size());
    }
  }
}

uint32_t HashVariant(const void* Item, THasher Hasher) {
  return VariantHash(*static_cast<const TVariant*>(Item), Hasher, false);
}

uint32_t HashVariantI(const void* Item, THasher Hasher) {
  return VariantHash(*static_cast<const TVariant*>(Item), Hasher, true);
}

// The first index is 0 for exact and 1 for case-insensitive comparison, the second is the kind.
// Currency and djTimeLog items are compared as 64-bit integers, dates as doubles, interfaces by
// address. A null entry means the kind has no comparison of its own, and the caller must give one.
const TDynArraySortCompare DYNARRAY_SORTFIRSTFIELD[2][kDynArrayKindCount] = {
    {nullptr, SortDynArrayBoolean, SortDynArrayByte, SortDynArrayWord, SortDynArrayInteger, SortDynArrayCardinal,
     SortDynArraySingle, SortDynArrayInt64, SortDynArrayQWord, SortDynArrayDouble, SortDynArrayInt64,
     SortDynArrayInt64, SortDynArrayDouble, SortDynArrayDouble, SortDynArrayAnsiString, SortDynArrayAnsiString,
     SortDynArrayString, SortDynArrayRawByteString, SortDynArrayUnicodeString, SortDynArrayUnicodeString,
     SortDynArray128, SortDynArray256, SortDynArray512, SortDynArrayPointer, SortDynArrayVariant, nullptr},
    {nullptr, SortDynArrayBoolean, SortDynArrayByte, SortDynArrayWord, SortDynArrayInteger, SortDynArrayCardinal,
     SortDynArraySingle, SortDynArrayInt64, SortDynArrayQWord, SortDynArrayDouble, SortDynArrayInt64,
     SortDynArrayInt64, SortDynArrayDouble, SortDynArrayDouble, SortDynArrayAnsiStringI, SortDynArrayAnsiStringI,
     SortDynArrayStringI, SortDynArrayRawByteString, SortDynArrayUnicodeStringI, SortDynArrayUnicodeStringI,
     SortDynArray128, SortDynArray256, SortDynArray512, SortDynArrayPointer, SortDynArrayVariantI, nullptr}};

// Laid out as DYNARRAY_SORTFIRSTFIELD, and the two must agree: items the comparison calls equal
// need equal codes, since a probe skips an entry with another code without comparing it. A hash
// coarser than its comparison does no harm: in row 1 djRawByteString has a folded hash and an
// exact comparison, which costs just extra comparisons.
const TDynArrayHashOne DYNARRAY_HASHFIRSTFIELD[2][kDynArrayKindCount] = {
    {nullptr, HashByte, HashByte, HashWord, HashInteger, HashInteger, HashInteger, HashInt64, HashInt64, HashInt64,
     HashInt64, HashInt64, HashInt64, HashInt64, HashAnsiString, HashAnsiString, HashAnsiString, HashAnsiString,
     HashWideString, HashKesUnicode, Hash128, Hash256, Hash512, HashPointer, HashVariant, nullptr},
    {nullptr, HashByte, HashByte, HashWord, HashInteger, HashInteger, HashInteger, HashInt64, HashInt64, HashInt64,
     HashInt64, HashInt64, HashInt64, HashInt64, HashAnsiStringI, HashAnsiStringI, HashAnsiStringI,
     HashAnsiStringI, HashWideStringI, HashKesUnicodeI, Hash128, Hash256, Hash512, HashPointer, HashVariantI,
     nullptr}};

// ---------------------------------------------------------------------------------------------
// TDynArray

void TDynArray::Init(const TDynArrayTypeInfo& aTypeInfo, void* aValue, int32_t* aCountPointer) {
  fValue = aValue;
  fTypeInfo = &aTypeInfo;
  fElemSize = aTypeInfo.elemSize;
  fCountP = aCountPointer;
  if (fCountP != nullptr) *fCountP = 0;
  fCompare = nullptr;
  fKnownSize = 0;
  fSorted = false;
  fKnownType = djNone;
  fParser = -2;
  fIsObjArray = oaUnknown;
}

// The capacity is the length of the vector, not the room it has reserved: with an external count,
// the slots past the count are real, cleared items.
int32_t TDynArray::Capacity() const {
  return fValue == nullptr ? 0 : static_cast<int32_t>(fTypeInfo->length(fValue));
}

int32_t TDynArray::Count() const {
  if (fValue == nullptr) return 0;
  return fCountP != nullptr ? *fCountP : Capacity();
}

void TDynArray::InternalSetLength(size_t OldLength, size_t NewLength) {
  (void)OldLength;
  // The product is taken in 64 bits so that it cannot wrap, and the limit is tested before the
  // resize, so a refused length leaves the array as it was. Length 0 skips the test.
  if (NewLength > 0 && static_cast<int64_t>(fElemSize) * static_cast<int64_t>(NewLength) + 8 > kDynArrayMaxBytes) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "TDynArray SetLength(%s,%zu) size concern", GetArrayTypeShort(), NewLength);
    throw ERangeError(msg);
  }
  fTypeInfo->resize(fValue, NewLength);
}

// Every change of length by Add, Delete and LoadFrom passes through here. A negative count is
// taken as 0, and the sorted mark falls even when the count stays the same. The external count is
// written after the storage has been resized, so an exception from growing leaves the old count in
// force.
void TDynArray::SetCount(int32_t aCount) {
  fSorted = false;
  if (fValue == nullptr) return;
  if (aCount < 0) aCount = 0;
  const size_t capa = fTypeInfo->length(fValue);
  if (fCountP == nullptr) {
    // Without an external count there is no spare room: each change of the count resizes the
    // vector.
    if (static_cast<size_t>(aCount) != capa) InternalSetLength(capa, static_cast<size_t>(aCount));
    return;
  }
  const int32_t old = *fCountP;
  if (aCount == old) return;
  if (aCount > old) {
    if (capa == 0) {
      // The first item added to an empty array makes 64 slots, so the next 63 additions need no
      // resize.
      InternalSetLength(0, static_cast<size_t>(std::max(aCount, kFirstCapacity)));
    } else if (capa < static_cast<size_t>(aCount)) {
      // Grows to the larger of the wanted count and the step NextGrow gives for the present
      // length, so that a run of single additions does not resize each time.
      InternalSetLength(capa, static_cast<size_t>(std::max<ptrdiff_t>(aCount, NextGrow(static_cast<ptrdiff_t>(capa)))));
    }
  } else if (aCount > 0) {
    // Items between the new and the old count are cleared so free slots stay zero.
    auto* base = static_cast<char*>(fTypeInfo->data(fValue));
    for (int32_t i = aCount; i < old; ++i) fTypeInfo->clear(base + static_cast<size_t>(i) * fElemSize);
    // Storage is given back when more than 64 slots exist and at least an eighth would be free.
    // With 128 slots, going down to 112 items frees 16 and trims the vector to 112; 113 items
    // leave 15 free and it stays at 128.
    if (capa > static_cast<size_t>(kFirstCapacity) && capa - static_cast<size_t>(aCount) >= capa / 8)
      InternalSetLength(capa, static_cast<size_t>(aCount));
  } else {
    // At count 0 the vector is emptied altogether, which also clears its items, so the next
    // addition starts again at kFirstCapacity.
    InternalSetLength(capa, 0);
  }
  *fCountP = aCount;
}

// Makes room first and then assigns into the new slot, whose address is computed after SetCount
// because growing may move the storage. Answers the index of the new item; an unbound array stores
// nothing and answers 0.
int32_t TDynArray::Add(const void* Elem) {
  const int32_t n = Count();
  if (fValue == nullptr) return n;
  SetCount(n + 1);
  fTypeInfo->assign(static_cast<char*>(fTypeInfo->data(fValue)) + static_cast<size_t>(n) * fElemSize, Elem);
  return n;
}

bool TDynArray::Delete(int32_t aIndex) {
  const int32_t n = Count();
  if (fValue == nullptr || aIndex < 0 || aIndex >= n) return false;
  // The items after aIndex move down first, and SetCount then clears or drops the slot left over
  // at the end. In the other order the last item would be lost.
  fTypeInfo->shift_down(fValue, static_cast<size_t>(aIndex), static_cast<size_t>(n));
  SetCount(n - 1);
  return true;
}

// The check is against the count and not the capacity, so spare slots cannot be reached here. The
// pointer holds until the next change of length.
void* TDynArray::ItemPtr(int32_t index) const {
  if (fValue == nullptr || index < 0 || index >= Count()) return nullptr;
  return static_cast<char*>(fTypeInfo->data(fValue)) + static_cast<size_t>(index) * fElemSize;
}

// With an index out of range, Dest keeps its former content.
void TDynArray::ElemCopyAt(int32_t index, void* Dest) const {
  const void* p = ItemPtr(index);
  if (p != nullptr && Dest != nullptr) fTypeInfo->assign(Dest, p);
}

void TDynArray::ElemCopyFrom(const void* Source, int32_t index, bool ClearBeforeCopy) {
  void* p = ItemPtr(index);
  // An item copied onto itself stays (clearing it first would lose it).
  if (p == nullptr || p == Source) return;
  if (ClearBeforeCopy) fTypeInfo->clear(p);
  fTypeInfo->assign(p, Source);
}

const char* TDynArray::GetArrayTypeShort() const { return fTypeInfo != nullptr ? fTypeInfo->name : ""; }

// Text for error messages, from the best source at hand: the name of the array type, then that of
// its item type, then the size, such as "an array of 12-byte items".
RawUTF8 TDynArray::ArrayTypeDescription() const {
  if (fTypeInfo == nullptr) return "an unbound array";
  if (*fTypeInfo->name != 0) return fTypeInfo->name;
  if (fTypeInfo->elem != nullptr && !fTypeInfo->elem->Name.empty())
    return "an array of " + RawUTF8(fTypeInfo->elem->Name);
  return FormatUTF8("an array of %-byte items", {fElemSize});
}

namespace {

// The kind of a described type, as its JSON field kind would be: strings, variants and
// interfaces by kind; numbers by their size and sign; the Boolean; a record by its first field
// (at offset 0, so that the kind's hash and comparison read it from the item's address) unless
// exactType. djNone for what has no kind.
TDynArrayKind kind_of(const TTypeInfo* t, bool exactType) {
  if (t == nullptr) return djNone;
  switch (t->Kind) {
    case tkLString: return djRawUTF8;
    case tkWString: return djWideString;
    case tkVariant: return djVariant;
    case tkInterface: return djInterface;
    case tkChar: return djByte;
    case tkWChar: return djWord;
    case tkEnumeration:
      // bool is described as an enumeration and has to be picked out before the size rule, which
      // would make it a djByte.
      if (t == TypeInfoOf<bool>()) return djBoolean;
      [[fallthrough]];
    case tkSet:
    case tkInteger:
      switch (t->Size) {
        case 1: return djByte;
        case 2: return djWord;
        case 4: return t->Signed ? djInteger : djCardinal;
        default: return djNone;
      }
    case tkInt64: return t->Signed ? djInt64 : djQWord;
    case tkFloat: return t->Size == 4 ? djSingle : t->Size == 8 ? djDouble : djNone;
    case tkRecord:
      // The first field stands for the whole record, nested records included: a record starting
      // with a string gets djRawUTF8 and is then hashed and compared by that string alone. With
      // exactType a record has no kind.
      if (exactType || t->FieldCount == 0 || t->Fields[0].Offset != 0) return djNone;
      return kind_of(t->Fields[0].Info, false);
    default: return djNone;
  }
}

}  // namespace

// A kind stated by the type information wins; managed items are judged by their described type,
// and plain ones by size alone. A plain 16-byte record is thus a djHash128 compared as a whole,
// and a 12-byte one has no kind. A kind once found is kept and exactType no longer matters, while
// djNone is looked for again at the next call.
TDynArrayKind TDynArray::GuessKnownType(bool exactType) {
  if (fKnownType != djNone || fTypeInfo == nullptr) return fKnownType;
  if (fTypeInfo->kind != djNone) {
    fKnownType = fTypeInfo->kind;
  } else if (fTypeInfo->managed) {
    fKnownType = kind_of(fTypeInfo->elem, exactType);
  } else {
    switch (fElemSize) {
      case 1: fKnownType = djByte; break;
      case 2: fKnownType = djWord; break;
      case 4: fKnownType = djInteger; break;
      case 8: fKnownType = djInt64; break;
      case 16: fKnownType = djHash128; break;
      case 32: fKnownType = djHash256; break;
      case 64: fKnownType = djHash512; break;
      default: break;
    }
  }
  fKnownSize = fKnownType != djNone ? KNOWNTYPE_SIZE[fKnownType] : fElemSize;
  return fKnownType;
}

// Has to be set before an array is first asked: ComputeIsObjArray keeps its first answer, and
// without this function that answer is oaFalse until the next Init.
bool (*DynArrayIsObjArray)(const TDynArrayTypeInfo& aTypeInfo) = nullptr;

bool TDynArray::ComputeIsObjArray() {
  if (fIsObjArray == oaUnknown)
    fIsObjArray = fTypeInfo != nullptr && DynArrayIsObjArray != nullptr && DynArrayIsObjArray(*fTypeInfo) ? oaTrue
                                                                                                           : oaFalse;
  return fIsObjArray == oaTrue;
}

namespace {

[[noreturn]] void raise_obj_array(const char* Method, const TDynArray& a) {
  throw EKesException::CreateUTF8("TDynArray.%(%) is a T*ObjArray", {Method, a.GetArrayTypeShort()});
}

}  // namespace

// Gives the exact size SaveTo writes, so a caller of the pointer form can provide its buffer.
// Arrays marked as T*ObjArray are refused with an exception by this and both SaveTo forms.
size_t TDynArray::SaveToLength() {
  if (fValue == nullptr) return 0;
  if (ComputeIsObjArray()) raise_obj_array("SaveToLength", *this);
  return DynArraySaveLength(*fTypeInfo, fValue, static_cast<size_t>(Count()));
}

char* TDynArray::SaveTo(char* Dest) {
  if (fValue == nullptr) return nullptr;
  if (ComputeIsObjArray()) raise_obj_array("SaveTo", *this);
  return DynArraySave(*fTypeInfo, fValue, static_cast<size_t>(Count()), Dest);
}

// Two passes: the first measures, the second writes into a string of that size. The end pointer is
// then checked against the measured length, so a disagreement between the two raises instead of
// giving a wrong text.
RawByteString TDynArray::SaveTo() {
  RawByteString r;
  if (fValue == nullptr) return r;
  if (ComputeIsObjArray()) raise_obj_array("SaveTo", *this);
  const size_t n = SaveToLength();
  if (n == 0) return r;
  r.resize(n);
  if (SaveTo(r.data()) != r.data() + n) throw EKesException("TDynArray.SaveTo len concern");
  return r;
}

const char* TDynArray::LoadFrom(const char* Source, const char* SourceMax) {
  if (fValue == nullptr) return nullptr;
  return DynArrayLoad(*fTypeInfo, Source, SourceMax, [this](size_t n) {
    // Going through 0 clears the old items, so loading starts from cleared slots. Data() is read
    // after the second SetCount, as the storage may have moved.
    SetCount(0);
    SetCount(static_cast<int32_t>(n));
    return Data();
  });
}

// ---------------------------------------------------------------------------------------------
// TDynArrayHasher

int32_t DynArrayHashTableSize(int32_t aCapacity) {
  const int64_t a = 2 * static_cast<int64_t>(aCapacity);
  if (a <= kPow2TableMax) {
    int32_t size = kMinTableSize;
    while (size < a) size <<= 1;
    return size;
  }
  for (int32_t p : kPrimes)
    if (p > a) return p;
  return kPrimes[std::size(kPrimes) - 1];
}

void TDynArrayHasher::Init(TDynArray* aDynArray, TDynArrayHashOne aHashElement, TEventDynArrayHashOne aEventHash,
                           THasher aHasher, TDynArraySortCompare aCompare, TEventDynArraySortCompare aEventCompare,
                           bool aCaseInsensitive) {
  DynArray = aDynArray;
  HashElement = aHashElement;
  EventHash = std::move(aEventHash);
  Compare = aCompare;
  EventCompare = std::move(aEventCompare);
  const int ci = aCaseInsensitive ? 1 : 0;
  // The table is asked just when the caller gave neither function nor event, so an item without a
  // known kind is accepted if both its hash and its comparison were supplied.
  if (HashElement == nullptr && !EventHash) HashElement = DYNARRAY_HASHFIRSTFIELD[ci][DynArray->GuessKnownType()];
  if (Compare == nullptr && !EventCompare) Compare = DYNARRAY_SORTFIRSTFIELD[ci][DynArray->GuessKnownType()];
  // Without both, adds past the first 32 items could not be indexed: refused now, not then.
  if ((HashElement == nullptr && !EventHash) || (Compare == nullptr && !EventCompare))
    throw EKesException::CreateUTF8(
        "TDynArrayHasher.Init: the items of % have no known kind: give their hash and comparison",
        {DynArray->ArrayTypeDescription()});
  Hasher = aHasher != nullptr ? aHasher : DefaultHasher;
  // Functions known by address to compare plain bytes let the probe loops compare in place,
  // without a call per item. An event compares by the caller's own rule, so it turns this off.
  StringBytesEqual =
      !EventCompare && (Compare == &SortDynArrayAnsiString || Compare == &SortDynArrayRawByteString);
  ViewBytesEqual = !EventCompare && Compare == &SortDynArrayStringView;
  // Below this many items a linear scan is used instead of a table; Scan lowers the value for
  // arrays that are searched often.
  CountTrigger = 32;
  Clear();
}

// Looks both functions up before changing anything, so a kind that lacks one, such as djNone or
// djCustom, raises and leaves the hasher as it was.
void TDynArrayHasher::InitSpecific(TDynArray* aDynArray, TDynArrayKind aKind, bool aCaseInsensitive) {
  const int ci = aCaseInsensitive ? 1 : 0;
  const TDynArraySortCompare cmp = aKind < kDynArrayKindCount ? DYNARRAY_SORTFIRSTFIELD[ci][aKind] : nullptr;
  const TDynArrayHashOne hsh = aKind < kDynArrayKindCount ? DYNARRAY_HASHFIRSTFIELD[ci][aKind] : nullptr;
  if (cmp == nullptr || hsh == nullptr)
    throw EKesException::CreateUTF8("TDynArrayHasher.InitSpecific: %?", {DynArrayKindName(aKind)});
  Init(aDynArray, hsh, nullptr, nullptr, cmp, nullptr, aCaseInsensitive);
}

// Drops the table but not the array's items. The state falls back to hasHasher alone, so searches
// scan until ReHash builds a table; CountTrigger keeps its present value.
void TDynArrayHasher::Clear() {
  HashTable.clear();
  HashTable.shrink_to_fit();
  HashTableSize = 0;
  ScanCounter = 0;
  State = (EventHash || HashElement != nullptr) ? hasHasher : 0;
}

// The codes in the table came from the former hash and would no longer match, so the table is
// dropped with it.
void TDynArrayHasher::SetEventHash(TEventDynArrayHashOne event) {
  EventHash = std::move(event);
  Clear();
}

namespace {

// The hash of an item, inlined into the finds: string keys, the usual case, without the
// call through the item hash.
__attribute__((always_inline)) inline uint32_t hash_of(const TDynArrayHasher& h, const void* Item) {
  if (h.HashElement == &HashAnsiString && !h.EventHash) {
    const auto& s = *static_cast<const RawUTF8*>(Item);
    return s.empty() ? 0 : h.Hasher(0, s.data(), s.size());
  }
  // The event goes before the item function when both are set. Additions, searches and rebuilds
  // all hash through here, which keeps stored and searched codes comparable.
  if (h.EventHash) return h.EventHash(Item);
  if (h.HashElement != nullptr) return h.HashElement(Item, h.Hasher);
  return 0;
}

}  // namespace

uint32_t TDynArrayHasher::HashOne(const void* Item) const { return hash_of(*this, Item); }

// Only this file compares items: inlined into the probe loops.
__attribute__((always_inline)) inline bool TDynArrayHasher::Equal(const void* A, const void* B) const {
  if (StringBytesEqual) {
    const auto& a = *static_cast<const std::string*>(A);
    const auto& b = *static_cast<const std::string*>(B);
    // The lengths are compared first, as same_bytes reads the same number of bytes from both
    // sides.
    return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
  }
  if (EventCompare) return EventCompare(A, B) == 0;
  if (Compare != nullptr) return Compare(A, B) == 0;
  return false;
}

int32_t TDynArrayHasher::SlotOf(uint32_t aHashCode) const {
  // Tables up to kPow2TableMax have a power-of-two size, so a mask gives the remainder: with 256
  // slots, code 0x1234 goes to slot 0x34 = 52. Larger tables have a prime size and need a real
  // division.
  return HashTableSize <= kPow2TableMax ? static_cast<int32_t>(aHashCode & static_cast<uint32_t>(HashTableSize - 1))
                                        : static_cast<int32_t>(aHashCode % static_cast<uint32_t>(HashTableSize));
}

// Raised when a probe comes back to its starting slot, or when the table is smaller than the
// count. A table kept in step with its array has free slots, so this means the two no longer
// agree.
void TDynArrayHasher::RaiseFatalCollision(const char* Where, uint32_t aHashCode) const {
  throw EKesException::CreateUTF8(
      "TDynArrayHasher.% fatal collision: aHashCode=% HashTableSize=% Count=% Capacity=% ArrayType=% KnownType=%",
      {Where, CardinalToHex(aHashCode), HashTableSize, DynArray->Count(), DynArray->Capacity(),
       DynArray->GetArrayTypeShort(), DynArrayKindName(DynArray->fKnownType)});
}

// Matches by hash code alone, so the item answered may differ from the one sought when codes
// collide. With aForAdd, items are ignored and the first empty slot of the probe is wanted,
// answered as -(slot + 1): slot 0 gives -1, slot 5 gives -6.
int32_t TDynArrayHasher::Find(uint32_t aHashCode, bool aForAdd) {
  if ((State & canHash) != 0 && HashTableSize > 0) {
    const int32_t first = SlotOf(aHashCode);
    int32_t ndx = first;
    for (;;) {
      // A slot stores the item index plus one, so that 0 can mark it as empty.
      const int32_t result = HashTable[static_cast<size_t>(ndx)].Index - 1;
      if (result < 0) return -(ndx + 1);
      if (!aForAdd && HashOne(DynArray->ItemPtr(result)) == aHashCode) return result;
      if (++ndx == HashTableSize) ndx = 0;
      if (ndx == first) RaiseFatalCollision("Find", aHashCode);
    }
  }
  // Without a table, every item is hashed in turn, and a miss is plain -1 with no slot behind it.
  if ((State & hasHasher) != 0) {
    const int32_t n = DynArray->Count();
    for (int32_t i = 0; i < n; ++i)
      if (HashOne(DynArray->ItemPtr(i)) == aHashCode) return i;
  }
  return -1;
}

namespace {

// The probe over byte-compared keys (std::string or std::string_view items), the usual case:
// the comparison written out, and items of another hash code passed over without reading them.
template <class Key>
__attribute__((always_inline)) inline int32_t probe_bytes(const TDynArrayHashSlot* table, int32_t slots, int32_t first,
                                                          const char* base, size_t size, uint32_t aHashCode,
                                                          const Key& key, int32_t* aHashTableIndex, bool& full) {
  const char* const kd = key.data();
  const size_t kn = key.size();
  int32_t ndx = first;
  for (;;) {
    const TDynArrayHashSlot e = table[ndx];
    const int32_t result = e.Index - 1;
    if (result < 0) return -(ndx + 1);
    // The stored code is tested before the key, so the text of other items is rarely touched.
    // Colliding codes are told apart by the comparison that follows.
    if (e.Code == aHashCode) {
      const auto& s = *reinterpret_cast<const Key*>(base + static_cast<size_t>(result) * size);
      if (s.size() == kn && same_bytes(s.data(), kd, kn)) {
        if (aHashTableIndex != nullptr) *aHashTableIndex = ndx;
        return result;
      }
    }
    if (++ndx == slots) ndx = 0;
    if (ndx == first) {
      // The caller must look at full before using the result: the 0 returned here is not an item
      // index.
      full = true;
      return 0;
    }
  }
}

}  // namespace

// Answers the index of the equal item, or -(slot + 1) for the empty slot where the item would go.
// Without a table it becomes a Scan, whose -1 names no slot, so whoever stores at the answered
// slot must have a table. aHashTableIndex is written just when the item was found in the table.
// aHashCode must be the hash of Item, made as hash_of makes it.
int32_t TDynArrayHasher::FindOrNew(uint32_t aHashCode, const void* Item, int32_t* aHashTableIndex) {
  if ((State & canHash) == 0 || HashTableSize == 0) return Scan(Item);
  const int32_t first = SlotOf(aHashCode);
  // Every index in the table is below the count: items are read without a range check.
  const char* const base = DynArray->Data();
  const size_t size = DynArray->fElemSize;
  if (StringBytesEqual || ViewBytesEqual) {
    bool full = false;
    const int32_t r =
        StringBytesEqual
            ? probe_bytes(HashTable.data(), HashTableSize, first, base, size, aHashCode,
                          *static_cast<const std::string*>(Item), aHashTableIndex, full)
            : probe_bytes(HashTable.data(), HashTableSize, first, base, size, aHashCode,
                          *static_cast<const std::string_view*>(Item), aHashTableIndex, full);
    if (full) RaiseFatalCollision("FindOrNew", aHashCode);
    return r;
  }
  // Equal items have equal hash codes: an item of another code is passed over unread.
  int32_t ndx = first;
  for (;;) {
    const TDynArrayHashSlot e = HashTable[static_cast<size_t>(ndx)];
    const int32_t result = e.Index - 1;
    if (result < 0) return -(ndx + 1);
    if (e.Code == aHashCode && Equal(base + static_cast<size_t>(result) * size, Item)) {
      if (aHashTableIndex != nullptr) *aHashTableIndex = ndx;
      return result;
    }
    if (++ndx == HashTableSize) ndx = 0;
    if (ndx == first) RaiseFatalCollision("FindOrNew", aHashCode);
  }
}

// Answers the first equal item or -1. It can also change the hasher: searches of more than 8 items
// are counted, hit or miss, and with the starting trigger of 32 the 64th one builds the table.
// Callers must therefore look at State again afterwards.
int32_t TDynArrayHasher::Scan(const void* Item) {
  int32_t result = -1;
  const int32_t n = DynArray->Count();
  const char* const base = DynArray->Data();
  const size_t size = DynArray->fElemSize;
  if (EventCompare || Compare != nullptr)
    for (int32_t i = 0; i < n; ++i)
      if (Equal(base + static_cast<size_t>(i) * size, Item)) {
        result = i;
        break;
      }
  if ((State & hasHasher) != 0 && n > 8) {
    // Repeated searches of a table-less array build its table.
    if (++ScanCounter >= 2 * CountTrigger) {
      // Lowering the trigger lets ReHash build for arrays below the usual 32 items, now that this
      // one has shown itself to be searched often.
      CountTrigger = 2;
      ReHash(false);
    }
  }
  return result;
}

// Builds the table from the items. With forAdd it builds whatever the count; otherwise too few
// items drop the table, and a table already of the right size is left alone. Answers how many
// items equal an earlier one. Those get no slot, so for keys a, b, a the slots point to items 0
// and 1, the result is 1, and a search for a finds item 0.
int32_t TDynArrayHasher::ReHash(bool forAdd) {
  const int32_t n = DynArray->Count();
  if ((State & hasHasher) == 0 || (!forAdd && (n == 0 || n < CountTrigger))) {
    Clear();
    return 0;
  }
  const int32_t size = DynArrayHashTableSize(DynArray->Capacity());
  if (!forAdd && size == HashTableSize) return 0;
  Clear();
  HashTable.assign(static_cast<size_t>(size), TDynArrayHashSlot{0, 0});
  HashTableSize = size;
  // Must be set before the loop: without canHash, FindOrNew would scan the array, find each item
  // there and take it for a duplicate.
  State |= canHash;
  int32_t duplicates = 0;
  for (int32_t i = 0; i < n; ++i) {
    const void* item = DynArray->ItemPtr(i);
    const uint32_t h = hash_of(*this, item);
    const int32_t ndx = FindOrNew(h, item, nullptr);
    if (ndx >= 0) {
      ++duplicates;
    } else {
      HashTable[static_cast<size_t>(-ndx - 1)] = TDynArrayHashSlot{i + 1, h};
    }
  }
  return duplicates;
}

// Answers the index of an equal item, or with wasAdded the index the new one will have. Up to 31
// items are scanned; at 32 the table is built and the new item goes straight into it. When
// wasAdded is set, the array must grow by that item before the next search.
int32_t TDynArrayHasher::FindBeforeAdd(const void* Item, bool& wasAdded, uint32_t aHashCode) {
  wasAdded = false;
  if ((State & canHash) == 0) {
    if (DynArray->Count() < CountTrigger) {
      const int32_t r = Scan(Item);
      if (r >= 0) return r;
      // Scan may just have built the table. The new item then has to be registered in it, so this
      // return is taken just while there is still none.
      if ((State & canHash) == 0) {
        wasAdded = true;
        return DynArray->Count();
      }
    } else {
      ReHash(true);
    }
  }
  int32_t result = FindOrNew(aHashCode, Item, nullptr);
  if (result < 0) {
    wasAdded = true;
    HashAdd(aHashCode, result);
  }
  return result;
}

// On entry result is the empty slot as -(slot + 1), on return the index of the new item, which is
// the present count because the item is not stored yet.
void TDynArrayHasher::HashAdd(uint32_t aHashCode, int32_t& result) {
  const int32_t n = DynArray->Count();
  if (HashTableSize < n) RaiseFatalCollision("HashAdd HashTableSize", aHashCode);
  // Keeps free slots for probes to end on. With 256 slots, 205 items leave 51 free, not below 205
  // / 4 = 51; at 206 just 50 are left and the table is rebuilt larger.
  if (HashTableSize - n < (n >> 2)) {
    ReHash(true);
    // The slot found earlier belonged to the old table. As the item is known to be absent, an
    // empty slot in the new one is all that is needed.
    result = Find(aHashCode, true);
    if (result >= 0) RaiseFatalCollision("HashAdd", aHashCode);
  }
  HashTable[static_cast<size_t>(-result - 1)] = TDynArrayHashSlot{n + 1, aHashCode};
  result = n;
}

// Has to run while the item is still in the array, because HashDelete reads the items at their
// present indexes. ndx receives the slot, which need not be the home slot of the hash.
int32_t TDynArrayHasher::FindBeforeDelete(const void* Item) {
  if ((State & canHash) == 0 || HashTableSize == 0) return Scan(Item);
  const uint32_t h = HashOne(Item);
  int32_t ndx = -1;
  const int32_t result = FindOrNew(h, Item, &ndx);
  if (result >= 0) HashDelete(result, ndx, h);
  return result;
}

// A probe ends at the first empty slot, so a bare hole would hide the entries behind it. Say slots
// 5, 6 and 7 hold x and y with home 5 and z with home 7: removing x lifts y and z, then y goes to
// 5 and z back to 7. The closing loop walks the whole table, so the cost grows with its size. As
// slots store index plus one, deleting item 3 turns 5 (item 4) into 4 and leaves 3 (item 2).
void TDynArrayHasher::HashDelete(int32_t aArrayIndex, int32_t aHashTableIndex, uint32_t aHashCode) {
  // Empty the slot, then lift out the rest of its probe cluster and put each entry back where a
  // probe from its own home slot now finds it. The cluster may be of any length.
  HashTable[static_cast<size_t>(aHashTableIndex)].Index = 0;
  std::vector<int32_t> cluster;
  int32_t ndx = aHashTableIndex;
  for (;;) {
    if (++ndx == HashTableSize) ndx = 0;
    if (ndx == aHashTableIndex) RaiseFatalCollision("HashDelete down", aHashCode);
    const int32_t v = HashTable[static_cast<size_t>(ndx)].Index;
    if (v == 0) break;
    HashTable[static_cast<size_t>(ndx)].Index = 0;
    cluster.push_back(v - 1);
  }
  // The indexes still match the array here. Hashing and comparing read items through them, so this
  // has to come before the loop that lowers them.
  for (const int32_t i : cluster) {
    const void* item = DynArray->ItemPtr(i);
    const uint32_t h = hash_of(*this, item);
    const int32_t r = FindOrNew(h, item, nullptr);
    if (r < 0) {
      HashTable[static_cast<size_t>(-r - 1)] = TDynArrayHashSlot{i + 1, h};
    }
  }
  // The caller deletes the item next: the indexes after it move down one.
  for (TDynArrayHashSlot& v : HashTable)
    if (v.Index > aArrayIndex) --v.Index;
}

// ---------------------------------------------------------------------------------------------
// TDynArrayHashed

void TDynArrayHashed::InitSpecificHash(TDynArrayKind aKind, bool aCaseInsensitive) {
  fHash.InitSpecific(this, aKind, aCaseInsensitive);
  fCompare = fHash.Compare;
  fKnownType = aKind;
  fKnownSize = aKind < kDynArrayKindCount ? KNOWNTYPE_SIZE[aKind] : 0;
}

// Turns the empty-slot answer of FindOrNew into a plain -1. While there is no table the search is
// a Scan, so even a lookup can end up building one.
int32_t TDynArrayHashed::FindHashed(const void* Item) {
  const int32_t r = fHash.FindOrNew(hash_of(fHash, Item), Item, nullptr);
  return r < 0 ? -1 : r;
}

int32_t TDynArrayHashed::FindHashedForAdding(const void* Item, bool& wasAdded, bool noAddEntry) {
  return FindHashedForAdding(Item, wasAdded, hash_of(fHash, Item), noAddEntry);
}

int32_t TDynArrayHashed::FindHashedForAdding(const void* Item, bool& wasAdded, uint32_t aHashCode, bool noAddEntry) {
  const int32_t r = fHash.FindBeforeAdd(Item, wasAdded, aHashCode);
  // The new slot is made but Item is not copied into it: the caller must write it at index r
  // before the next search, which may read it through the table. With noAddEntry the caller must
  // also extend the array itself, as the table may already hold r.
  if (wasAdded && !noAddEntry) SetCount(r + 1);
  return r;
}

int32_t TDynArrayHashed::FindHashedAndDelete(const void* Item, void* FillDeleted, bool noDeleteEntry) {
  const int32_t r = fHash.FindBeforeDelete(Item);
  if (r < 0) return -1;  // not the empty slot that ended the probe
  // Copied before Delete, which moves the following item into this place.
  if (FillDeleted != nullptr) ElemCopyAt(r, FillDeleted);
  // With noDeleteEntry the caller has to remove item r itself: a table in use has already lowered
  // the indexes after it.
  if (!noDeleteEntry) Delete(r);
  return r;
}

}  // namespace kes
