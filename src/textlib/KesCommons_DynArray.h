// Dynamic arrays over a caller's vector with an optional external count, and their
// open-addressing hash index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "textlib/KesCommons_Hash.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"

namespace kes {

// Element kinds the library knows, in this order (0 to 25).
enum TDynArrayKind : uint8_t {
  djNone,
  djBoolean,
  djByte,
  djWord,
  djInteger,
  djCardinal,
  djSingle,
  djInt64,
  djQWord,
  djDouble,
  djCurrency,
  djTimeLog,
  djDateTime,
  djDateTimeMS,
  djRawUTF8,
  djWinAnsi,
  djString,
  djRawByteString,
  djWideString,
  djKesUnicode,
  djHash128,
  djHash256,
  djHash512,
  djInterface,
  djVariant,
  djCustom,
};
constexpr int kDynArrayKindCount = 26;

// Name of a kind ("djRawUTF8").
const char* DynArrayKindName(TDynArrayKind k);
// Item size of each kind in this library: strings are one std::string (std::u16string for the
// wide kinds) each, a variant one TVariant; 0 for djNone and djCustom.
extern const uint8_t KNOWNTYPE_SIZE[kDynArrayKindCount];

// Whether an array holds owned objects, as DynArrayIsObjArray answers.
enum TDynArrayObjArray : uint8_t { oaUnknown, oaFalse, oaTrue };
struct TDynArrayTypeInfo;
// Tells arrays of owned objects apart; unset (nothing in this program sets it), no array is one.
extern bool (*DynArrayIsObjArray)(const TDynArrayTypeInfo& aTypeInfo);

// Item comparison (0 = equal, negative / positive = order) and item hash; items by address.
using TDynArraySortCompare = int (*)(const void* A, const void* B);
using TDynArrayHashOne = uint32_t (*)(const void* Item, THasher Hasher);
using TEventDynArraySortCompare = std::function<int(const void* A, const void* B)>;
using TEventDynArrayHashOne = std::function<uint32_t(const void* Item)>;

// The range error of an array that would need more than 1 GiB.
class ERangeError : public EKesException {
 public:
  using EKesException::EKesException;
  const char* ClassName() const override { return "ERangeError"; }
};

// Most bytes an array's storage may take (1 GiB).
constexpr int64_t kDynArrayMaxBytes = 0x40000000;

struct TTypeInfo;

// What the library knows of an array type: its name, its item size, whether its items are
// managed, the kind it stands for, the element's description (nullptr when the element type has
// none) and the operations on a std::vector<T> of it. Slots past the count are always
// value-initialised (zero) items.
struct TDynArrayTypeInfo {
  const char* name;
  uint32_t elemSize;
  bool managed;
  TDynArrayKind kind;
  const TTypeInfo* elem;
  size_t (*length)(const void* arr);
  void (*resize)(void* arr, size_t n);
  void* (*data)(void* arr);
  void (*assign)(void* dst, const void* src);
  void (*clear)(void* item);
  // Moves the items after index down one place, up to count, and clears slot count - 1.
  void (*shift_down)(void* arr, size_t index, size_t count);
};

// Array type names and kinds of the library's own arrays; other types have no name and the
// kind of their element size.
template <class T>
struct TDynArrayTraits {
  static constexpr const char* name = "";
  static constexpr TDynArrayKind kind = djNone;
};
template <>
struct TDynArrayTraits<RawUTF8> {
  static constexpr const char* name = "TRawUTF8DynArray";
  static constexpr TDynArrayKind kind = djRawUTF8;
};
template <>
struct TDynArrayTraits<KesUnicode> {
  static constexpr const char* name = "TKesUnicodeDynArray";
  static constexpr TDynArrayKind kind = djKesUnicode;
};
template <>
struct TDynArrayTraits<bool> {
  static constexpr const char* name = "TBooleanDynArray";
  static constexpr TDynArrayKind kind = djBoolean;
};
template <>
struct TDynArrayTraits<uint32_t> {
  static constexpr const char* name = "TCardinalDynArray";
  static constexpr TDynArrayKind kind = djCardinal;
};
template <>
struct TDynArrayTraits<int32_t> {
  static constexpr const char* name = "TIntegerDynArray";
  static constexpr TDynArrayKind kind = djInteger;
};
template <>
struct TDynArrayTraits<int64_t> {
  static constexpr const char* name = "TInt64DynArray";
  static constexpr TDynArrayKind kind = djInt64;
};
template <>
struct TDynArrayTraits<double> {
  static constexpr const char* name = "TDoubleDynArray";
  static constexpr TDynArrayKind kind = djDouble;
};
template <>
struct TDynArrayTraits<float> {
  static constexpr const char* name = "TSingleDynArray";
  static constexpr TDynArrayKind kind = djSingle;
};
template <>
struct TDynArrayTraits<void*> {
  static constexpr const char* name = "TPointerDynArray";
  static constexpr TDynArrayKind kind = djCardinal;
};

// The description of an array of T (defined with the type descriptions, which it takes the
// element's from: a record's description must be declared before an array of it is wrapped).
template <class T>
const TDynArrayTypeInfo& DynArrayTypeInfo();

// A wrapper of a caller's array. Without a count variable, the count is the array's length;
// with one, the array's length is the capacity and grows or shrinks by the rules of SetCount.
class TDynArray {
 public:
  TDynArray() = default;
  template <class T>
  TDynArray(std::vector<T>& aValue, int32_t* aCountPointer = nullptr) {
    Init(aValue, aCountPointer);
  }
  // Binds the wrapper; a given count variable is set to 0.
  template <class T>
  void Init(std::vector<T>& aValue, int32_t* aCountPointer = nullptr) {
    Init(DynArrayTypeInfo<T>(), &aValue, aCountPointer);
  }
  void Init(const TDynArrayTypeInfo& aTypeInfo, void* aValue, int32_t* aCountPointer);

  int32_t Count() const;
  // Growth: a first storage of 64 items, then max(new, NextGrow(capacity)). Shrinking keeps the
  // storage while the capacity is at most 64 or the free slots are fewer than capacity div 8,
  // else cuts it to the count; a count of 0 releases it.
  void SetCount(int32_t aCount);
  int32_t Capacity() const;
  // Appends a copy of Elem (of the array's item type); the new index. Unbound: the count.
  int32_t Add(const void* Elem);
  // Removes the item and moves the following down; false for an index outside 0..count-1.
  bool Delete(int32_t aIndex);
  // Address of item index, or nullptr outside 0..count-1.
  void* ItemPtr(int32_t index) const;
  // Address of the first slot (nullptr without storage); slots are fElemSize bytes apart.
  char* Data() const { return fValue == nullptr ? nullptr : static_cast<char*>(fTypeInfo->data(fValue)); }
  // Copies item index to Dest (nothing outside 0..count-1).
  void ElemCopyAt(int32_t index, void* Dest) const;
  // Copies Source into item index, releasing its content first when asked; nothing outside
  // 0..count-1, or when Source is that item.
  void ElemCopyFrom(const void* Source, int32_t index, bool ClearBeforeCopy = false);
  void Clear() { SetCount(0); }
  const char* GetArrayTypeShort() const;
  // The array type's name, else "an array of <element type>", else "an array of <n>-byte items".
  RawUTF8 ArrayTypeDescription() const;
  // The kind of the items, kept once known: the library's own array types by their type; other
  // managed items by their description (strings, variants, interfaces; a record by its first
  // field unless exactType); plain items by their size (1, 2, 4, 8 bytes, then 16, 32, 64 as
  // hashes). djNone when nothing tells; fKnownSize is then the item size.
  TDynArrayKind GuessKnownType(bool exactType = false);
  // Asks DynArrayIsObjArray once and keeps the answer in fIsObjArray.
  bool ComputeIsObjArray();
  bool IsBound() const { return fValue != nullptr; }

  // The binary form of the Count() items (see KesCommons_RecordSave.h): its length, 0 when the
  // items cannot be saved; the form written at Dest (the position after it, nullptr when they
  // cannot be saved); the form as bytes (empty when they cannot be saved). An array of owned
  // objects raises EKesException "TDynArray.SaveToLength(<type>) is a T*ObjArray" or
  // "TDynArray.SaveTo(<type>) is a T*ObjArray".
  size_t SaveToLength();
  char* SaveTo(char* Dest);
  RawByteString SaveTo();
  // Reads a form SaveTo wrote from Source, reading no byte at or past SourceMax: the items and the
  // count are replaced, and the position after the form answered. Bytes that are not such a form
  // of this array's items answer nullptr and leave the array as it was.
  const char* LoadFrom(const char* Source, const char* SourceMax);

  void* fValue = nullptr;
  const TDynArrayTypeInfo* fTypeInfo = nullptr;
  int32_t* fCountP = nullptr;
  TDynArraySortCompare fCompare = nullptr;
  uint32_t fElemSize = 0;
  uint32_t fKnownSize = 0;
  int32_t fParser = -2;
  bool fSorted = false;
  TDynArrayKind fKnownType = djNone;
  TDynArrayObjArray fIsObjArray = oaUnknown;

 private:
  void InternalSetLength(size_t OldLength, size_t NewLength);
};

// State of a TDynArrayHasher.
enum TDynArrayHasherState : uint8_t { hasHasher = 1, canHash = 2 };

// One slot of a hash index: the item's index + 1 (0 when the slot is empty) and, beside it, the
// item's hash code, so that a probe compares the code in the slot it reads anyway before it
// reads the item.
struct TDynArrayHashSlot {
  int32_t Index;
  uint32_t Code;
};

// Open-addressing hash index over a TDynArray: HashTable holds item index + 1 per slot, 0 when
// empty; probing is linear. Up to 262,144 slots the size is a power of two, beyond it a prime.
struct TDynArrayHasher {
  TDynArray* DynArray = nullptr;
  TDynArrayHashOne HashElement = nullptr;
  TEventDynArrayHashOne EventHash;
  THasher Hasher = nullptr;
  std::vector<TDynArrayHashSlot> HashTable;
  int32_t HashTableSize = 0;
  int32_t ScanCounter = 0;
  uint8_t State = 0;
  TDynArraySortCompare Compare = nullptr;
  TEventDynArraySortCompare EventCompare;
  int32_t CountTrigger = 32;
  // True when Compare is the byte-wise comparison of std::string items (StringBytesEqual) or of
  // std::string_view items (ViewBytesEqual): equality is then tested directly (same length,
  // same bytes), which is the same answer without ordering.
  bool StringBytesEqual = false;
  bool ViewBytesEqual = false;

  // A hash or a comparison not given comes from the kind the array guesses for its items;
  // items of no known kind without both given raise EKesException "TDynArrayHasher.Init: the
  // items of <ArrayTypeDescription> have no known kind: give their hash and comparison".
  void Init(TDynArray* aDynArray, TDynArrayHashOne aHashElement, TEventDynArrayHashOne aEventHash,
            THasher aHasher, TDynArraySortCompare aCompare, TEventDynArraySortCompare aEventCompare,
            bool aCaseInsensitive);
  // Init with the kind's item hash and comparison; raises for a kind without them.
  void InitSpecific(TDynArray* aDynArray, TDynArrayKind aKind, bool aCaseInsensitive);
  void Clear();
  uint32_t HashOne(const void* Item) const;
  // Item index, or -(slot + 1) of the empty slot that ends the probe (-1 without a table).
  int32_t Find(uint32_t aHashCode, bool aForAdd);
  int32_t FindOrNew(uint32_t aHashCode, const void* Item, int32_t* aHashTableIndex);
  int32_t Scan(const void* Item);
  int32_t FindBeforeAdd(const void* Item, bool& wasAdded, uint32_t aHashCode);
  int32_t FindBeforeDelete(const void* Item);
  void HashAdd(uint32_t aHashCode, int32_t& result);
  void HashDelete(int32_t aArrayIndex, int32_t aHashTableIndex, uint32_t aHashCode);
  // Rebuilds the table; the number of duplicate items met.
  int32_t ReHash(bool forAdd);
  void SetEventHash(TEventDynArrayHashOne event);

 private:
  int32_t SlotOf(uint32_t aHashCode) const;
  bool Equal(const void* A, const void* B) const;
  [[noreturn]] void RaiseFatalCollision(const char* Where, uint32_t aHashCode) const;
};

// A dynamic array with its hash index.
class TDynArrayHashed : public TDynArray {
 public:
  TDynArrayHashed() = default;
  TDynArrayHashed(const TDynArrayHashed&) = delete;
  TDynArrayHashed& operator=(const TDynArrayHashed&) = delete;

  template <class T>
  void InitSpecific(std::vector<T>& aValue, TDynArrayKind aKind, int32_t* aCountPointer = nullptr,
                    bool aCaseInsensitive = false) {
    TDynArray::Init(aValue, aCountPointer);
    InitSpecificHash(aKind, aCaseInsensitive);
  }
  template <class T>
  void Init(std::vector<T>& aValue, TDynArrayHashOne aHashElement = nullptr, TDynArraySortCompare aCompare = nullptr,
            THasher aHasher = nullptr, int32_t* aCountPointer = nullptr, bool aCaseInsensitive = false,
            TEventDynArrayHashOne aEventHash = nullptr, TEventDynArraySortCompare aEventCompare = nullptr) {
    TDynArray::Init(aValue, aCountPointer);
    fHash.Init(this, aHashElement, std::move(aEventHash), aHasher, aCompare, std::move(aEventCompare),
               aCaseInsensitive);
    fCompare = fHash.Compare;
  }
  // Index of the item, or -1.
  int32_t FindHashed(const void* Item);
  // Finds the item or reserves its slot: when it was added and noAddEntry is false the count
  // grows by one (a zeroed slot for the caller to fill); with noAddEntry the caller must add the
  // item at index count next.
  int32_t FindHashedForAdding(const void* Item, bool& wasAdded, bool noAddEntry = false);
  int32_t FindHashedForAdding(const void* Item, bool& wasAdded, uint32_t aHashCode, bool noAddEntry);
  // Removes the item from the index, copies it to FillDeleted when given, and deletes it from
  // the array unless noDeleteEntry; its former index or -1.
  int32_t FindHashedAndDelete(const void* Item, void* FillDeleted = nullptr, bool noDeleteEntry = false);
  int32_t ReHash(bool forAdd = false) { return fHash.ReHash(forAdd); }
  TDynArrayHasher& Hasher() { return fHash; }
  const TDynArrayHasher& Hasher() const { return fHash; }
  // Sets the index's functions for the kind without touching the items; the table is dropped
  // and rebuilt on demand.
  void InitSpecificHash(TDynArrayKind aKind, bool aCaseInsensitive);

 private:
  TDynArrayHasher fHash;
};

// Item hashes (seed 0; an empty string hashes to 0).
uint32_t HashAnsiString(const void* Item, THasher Hasher);
// The first 248 bytes with a..z folded to A..Z.
uint32_t HashAnsiStringI(const void* Item, THasher Hasher);
uint32_t HashKesUnicode(const void* Item, THasher Hasher);
// The first 250 UTF-16 units folded to 8-bit upper case (units above 254 become "?").
uint32_t HashKesUnicodeI(const void* Item, THasher Hasher);
uint32_t HashWideString(const void* Item, THasher Hasher);
uint32_t HashWideStringI(const void* Item, THasher Hasher);
uint32_t HashByte(const void* Item, THasher Hasher);
uint32_t HashWord(const void* Item, THasher Hasher);
uint32_t HashInteger(const void* Item, THasher Hasher);
uint32_t HashPointer(const void* Item, THasher Hasher);
uint32_t HashInt64(const void* Item, THasher Hasher);
uint32_t Hash128(const void* Item, THasher Hasher);
uint32_t Hash256(const void* Item, THasher Hasher);
uint32_t Hash512(const void* Item, THasher Hasher);
// TVariant items (references followed): the type code is the seed; empty and null answer it;
// numbers hash their 1, 2, 4 or 8 value bytes (a Boolean its 2-byte form, 0 or 0xFFFF); 8-bit
// and wide strings their characters (the I forms fold them as HashAnsiStringI and
// HashKesUnicodeI do); any other value its JSON text. Equal values of two types (the integer 1
// and the Int64 1) compare equal but hash apart, so an index keeps them as two keys.
uint32_t VariantHash(const TVariant& Value, THasher Hasher, bool CaseInsensitive);
uint32_t HashVariant(const void* Item, THasher Hasher);
uint32_t HashVariantI(const void* Item, THasher Hasher);

// Item comparisons not among the string routines.
int SortDynArrayBoolean(const void* A, const void* B);
int SortDynArrayByte(const void* A, const void* B);
int SortDynArrayWord(const void* A, const void* B);
int SortDynArrayString(const void* A, const void* B);
int SortDynArrayStringI(const void* A, const void* B);
int SortDynArrayUnicodeString(const void* A, const void* B);
int SortDynArrayUnicodeStringI(const void* A, const void* B);
int SortDynArray128(const void* A, const void* B);
int SortDynArray256(const void* A, const void* B);
int SortDynArray512(const void* A, const void* B);
int SortDynArrayZero(const void* A, const void* B);
// Order of two variants (references followed): empty and null before any value (empty first);
// two values of one simple type through that type's comparison (8-bit strings as
// SortDynArrayAnsiString or its I form, wide strings as SortDynArrayUnicodeString or its I form);
// two numbers of different types by their values (exactly between integer types); any other
// pair by their texts (VariantToUTF8), compared as 8-bit strings.
int SortDynArrayVariantComp(const TVariant& A, const TVariant& B, bool CaseInsensitive);
int SortDynArrayVariant(const void* A, const void* B);
int SortDynArrayVariantI(const void* A, const void* B);
// Byte-wise order of std::string_view items.
int SortDynArrayStringView(const void* A, const void* B);

// Default comparison and item hash of each kind, [case-insensitive][kind]; null for the kinds
// without one.
extern const TDynArraySortCompare DYNARRAY_SORTFIRSTFIELD[2][kDynArrayKindCount];
extern const TDynArrayHashOne DYNARRAY_HASHFIRSTFIELD[2][kDynArrayKindCount];

// The table size ReHash picks for a capacity: a power of two of at least 256 up to 262,144,
// else the first prime of its table above 2 x capacity.
int32_t DynArrayHashTableSize(int32_t aCapacity);

}  // namespace kes

// DynArrayTypeInfo<T> and the element descriptions it reads.
#include "textlib/KesCommons_TypeInfo.h"
