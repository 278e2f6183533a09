// Descriptions of types for generic code (no reflection in C++: each type states its own), the
// lookup of enumeration and set values by name, and the copy and release of managed values.
//
// A description gives the kind, the name, the size and alignment of a value in memory and, by
// kind: an enumeration's MinValue / MaxValue / value names; a set's enumeration; a static array's
// element and count; a record's every field (name, description, offset; all fields, so that a
// record can be written from its description alone, the bytes between them being padding); a
// dynamic array's (std::vector) element and its TDynArrayTypeInfo. Descriptions are constexpr
// statics that live for the whole program (generic code may remember them by address); a
// record's is checked against the compiler's layout by RecordLayoutIsSound in a static_assert.
//
// Declaring a record:
//   struct TPoint { int32_t X; RawUTF8 Name; };
//   template <> struct kes::TypeInfoTraits<TPoint> {
//     static constexpr TFieldInfo fields[] = {KES_FIELD(TPoint, X), KES_FIELD(TPoint, Name)};
//     static constexpr TTypeInfo info = RecordTypeInfo<TPoint>("TPoint", fields);
//   };
//   static_assert(RecordLayoutIsSound(kes::TypeInfoTraits<TPoint>::info));
// and an enumeration:
//   template <> struct kes::TypeInfoTraits<TLevel> {
//     static constexpr std::string_view names[] = {"sllNone", "sllInfo"};
//     static constexpr TTypeInfo info = EnumTypeInfo<TLevel>("TLevel", names);
//   };
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "textlib/KesCommons_Base64.h"
#include "textlib/KesCommons_DynArray.h"
#include "textlib/KesCommons_Variant.h"
#include "textlib/KesTypes.h"

namespace kes {

// Kinds of type (the runtime's codes).
enum TTypeKind : uint8_t {
  tkUnknown = 0,
  tkInteger = 1,
  tkChar = 2,
  tkEnumeration = 3,
  tkFloat = 4,
  tkString = 5,
  tkSet = 6,
  tkClass = 7,
  tkMethod = 8,
  tkWChar = 9,
  tkLString = 10,  // RawUTF8 (std::string)
  tkWString = 11,  // WideString (std::u16string)
  tkVariant = 12,  // TVariant
  tkArray = 13,    // T[N], std::array<T, N>
  tkRecord = 14,
  tkInterface = 15,  // std::shared_ptr<T>
  tkInt64 = 16,
  tkDynArray = 17,  // std::vector<T>
};

// A name as the library hands it out: a pointer to a view of text that lives as long as the
// program (the classic short string).
using PShortString = const std::string_view*;
// The empty name answered for unknown enumeration values.
inline constexpr std::string_view NULL_SHORTSTRING{};

// ALLBITS_CARDINAL[n]: the n lowest bits set, n = 0 to 32.
inline constexpr std::array<uint32_t, 33> ALLBITS_CARDINAL = [] {
  std::array<uint32_t, 33> a{};
  for (int n = 1; n <= 32; ++n) a[n] = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
  return a;
}();

struct TTypeInfo;

// One field of a record: its name, its description and its offset in the record.
struct TFieldInfo {
  std::string_view Name;
  const TTypeInfo* Info;
  uint32_t Offset;
};

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string_view Name;
  uint32_t Size = 0;   // sizeof a value
  uint32_t Align = 1;  // alignof a value
  // True when a value holds strings, variants, dynamic arrays or interfaces (directly or in its
  // fields or elements): such values are copied and released by their type, never byte-wise.
  bool Managed = false;
  // True when every byte of a value's memory is significant (no padding) and it holds no
  // managed value: such a value is saved as its bytes in one copy.
  bool Dense = false;
  // tkInteger, tkInt64, tkChar, tkWChar: whether the value is signed.
  bool Signed = false;
  // tkEnumeration: the value range and the MaxValue + 1 names.
  int32_t MinValue = 0;
  int32_t MaxValue = 0;
  const std::string_view* Names = nullptr;
  // tkSet: the enumeration; tkArray and tkDynArray: the element.
  const TTypeInfo* Elem = nullptr;
  // tkArray: the element count.
  uint32_t ElemCount = 0;
  // tkRecord: every field, in ascending offsets.
  const TFieldInfo* Fields = nullptr;
  uint32_t FieldCount = 0;
  // tkDynArray: the array wrapper's description of the vector.
  const TDynArrayTypeInfo& (*DynArray)() = nullptr;
  // Copy of one value (assignment) and its release (back to the empty value).
  void (*CopyValue)(void* Dest, const void* Source) = nullptr;
  void (*ClearValue)(void* Value) = nullptr;

  std::span<const TFieldInfo> FieldList() const { return {Fields, FieldCount}; }
};

// The description of T; specialised for the library's types below and by the owner of every
// record and enumeration that generic code handles.
template <class T, class Enable = void>
struct TypeInfoTraits;

template <class T>
constexpr const TTypeInfo* TypeInfoOf() {
  return &TypeInfoTraits<T>::info;
}

template <class T>
constexpr void (*kCopyValue)(void*, const void*) = [](void* d, const void* s) {
  *static_cast<T*>(d) = *static_cast<const T*>(s);
};
template <class T>
constexpr void (*kClearValue)(void*) = [](void* v) { *static_cast<T*>(v) = T{}; };

template <class T>
constexpr TTypeInfo SimpleTypeInfo(TTypeKind kind, std::string_view name, bool managed = false) {
  TTypeInfo i;
  i.Kind = kind;
  i.Name = name;
  i.Size = sizeof(T);
  i.Align = alignof(T);
  i.Managed = managed;
  // The x87 extended value fills 10 of its 16 bytes.
  i.Dense = !managed && !std::is_same_v<T, long double>;
  i.Signed = std::is_signed_v<T>;
  i.CopyValue = kCopyValue<T>;
  i.ClearValue = kClearValue<T>;
  return i;
}

template <class E, size_t N>
constexpr TTypeInfo EnumTypeInfo(std::string_view name, const std::string_view (&names)[N]) {
  static_assert(N > 0 && N <= 256);
  TTypeInfo i = SimpleTypeInfo<E>(tkEnumeration, name);
  i.MinValue = 0;
  i.MaxValue = static_cast<int32_t>(N) - 1;
  i.Names = names;
  return i;
}

// A set of the values of enumeration E, stored in the bits of S (bit n = value n).
template <class S, class E>
constexpr TTypeInfo SetTypeInfo(std::string_view name) {
  TTypeInfo i = SimpleTypeInfo<S>(tkSet, name);
  i.Dense = true;
  i.Elem = TypeInfoOf<E>();
  return i;
}

constexpr bool AnyManaged(const TFieldInfo* f, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (f[k].Info->Managed) return true;
  return false;
}

template <class R, size_t N>
constexpr TTypeInfo RecordTypeInfo(std::string_view name, const TFieldInfo (&fields)[N]) {
  static_assert(std::is_standard_layout_v<R>, "a described record has a standard layout");
  TTypeInfo i = SimpleTypeInfo<R>(tkRecord, name, AnyManaged(fields, N));
  i.Fields = fields;
  i.FieldCount = N;
  uint32_t end = 0;
  bool dense = !i.Managed;
  for (size_t k = 0; k < N; ++k) {
    dense = dense && fields[k].Offset == end && fields[k].Info->Dense;
    end = fields[k].Offset + fields[k].Info->Size;
  }
  i.Dense = dense && end == i.Size;
  return i;
}

// A record's fields agree with its memory: ascending, each aligned for its type, none
// overlapping another or passing the end, the size a multiple of the alignment.
constexpr bool RecordLayoutIsSound(const TTypeInfo& r) {
  if (r.Kind != tkRecord || r.Size % r.Align != 0) return false;
  uint32_t end = 0;
  for (uint32_t k = 0; k < r.FieldCount; ++k) {
    const TFieldInfo& f = r.Fields[k];
    if (f.Offset < end || f.Offset % f.Info->Align != 0 || f.Info->Align > r.Align) return false;
    end = f.Offset + f.Info->Size;
    if (end > r.Size) return false;
  }
  return true;
}

// One field of record type R: its name, its type's description and its offset.
#define KES_FIELD(R, f) \
  ::kes::TFieldInfo { #f, ::kes::TypeInfoOf<decltype(R::f)>(), static_cast<uint32_t>(offsetof(R, f)) }

#define KES_SIMPLE_TYPEINFO(T, kind, name, managed)                                   \
  template <>                                                                       \
  struct TypeInfoTraits<T> {                                                        \
    static constexpr TTypeInfo info = SimpleTypeInfo<T>(kind, name, managed);       \
  }
KES_SIMPLE_TYPEINFO(int8_t, tkInteger, "ShortInt", false);
KES_SIMPLE_TYPEINFO(uint8_t, tkInteger, "Byte", false);
KES_SIMPLE_TYPEINFO(int16_t, tkInteger, "SmallInt", false);
KES_SIMPLE_TYPEINFO(uint16_t, tkInteger, "Word", false);
KES_SIMPLE_TYPEINFO(int32_t, tkInteger, "Integer", false);
KES_SIMPLE_TYPEINFO(uint32_t, tkInteger, "Cardinal", false);
KES_SIMPLE_TYPEINFO(int64_t, tkInt64, "Int64", false);
KES_SIMPLE_TYPEINFO(uint64_t, tkInt64, "QWord", false);
KES_SIMPLE_TYPEINFO(float, tkFloat, "Single", false);
KES_SIMPLE_TYPEINFO(double, tkFloat, "Double", false);
KES_SIMPLE_TYPEINFO(long double, tkFloat, "Extended", false);
KES_SIMPLE_TYPEINFO(char, tkChar, "AnsiChar", false);
KES_SIMPLE_TYPEINFO(char16_t, tkWChar, "WideChar", false);
KES_SIMPLE_TYPEINFO(RawUTF8, tkLString, "RawUTF8", true);
KES_SIMPLE_TYPEINFO(WideString, tkWString, "WideString", true);
KES_SIMPLE_TYPEINFO(TVariant, tkVariant, "Variant", true);
#undef KES_SIMPLE_TYPEINFO

template <>
struct TypeInfoTraits<bool> {
  static constexpr std::string_view names[] = {"False", "True"};
  static constexpr TTypeInfo info = EnumTypeInfo<bool>("Boolean", names);
};

template <>
struct TypeInfoTraits<TTypeKind> {
  static constexpr std::string_view names[] = {
      "tkUnknown", "tkInteger", "tkChar",   "tkEnumeration", "tkFloat",  "tkString",
      "tkSet",     "tkClass",   "tkMethod", "tkWChar",       "tkLString", "tkWString",
      "tkVariant", "tkArray",   "tkRecord", "tkInterface",   "tkInt64",  "tkDynArray"};
  static constexpr TTypeInfo info = EnumTypeInfo<TTypeKind>("TTypeKind", names);
};

template <>
struct TypeInfoTraits<TDynArrayKind> {
  static constexpr std::string_view names[] = {
      "djNone",     "djBoolean",  "djByte",      "djWord",         "djInteger",    "djCardinal", "djSingle",
      "djInt64",    "djQWord",    "djDouble",    "djCurrency",     "djTimeLog",    "djDateTime", "djDateTimeMS",
      "djRawUTF8",  "djWinAnsi",  "djString",    "djRawByteString", "djWideString", "djKesUnicode",
      "djHash128",  "djHash256",  "djHash512",   "djInterface",    "djVariant",    "djCustom"};
  static constexpr TTypeInfo info = EnumTypeInfo<TDynArrayKind>("TDynArrayKind", names);
};

// Static arrays.
template <class T, size_t N>
constexpr TTypeInfo StaticArrayTypeInfo(std::string_view name) {
  TTypeInfo i = SimpleTypeInfo<std::array<T, N>>(tkArray, name, TypeInfoOf<T>()->Managed);
  i.Elem = TypeInfoOf<T>();
  i.Dense = TypeInfoOf<T>()->Dense;
  i.ElemCount = static_cast<uint32_t>(N);
  i.CopyValue = [](void* d, const void* s) {
    for (size_t k = 0; k < N; ++k) static_cast<T*>(d)[k] = static_cast<const T*>(s)[k];
  };
  i.ClearValue = [](void* v) {
    for (size_t k = 0; k < N; ++k) static_cast<T*>(v)[k] = T{};
  };
  return i;
}
template <class T, size_t N>
struct TypeInfoTraits<std::array<T, N>> {
  static constexpr TTypeInfo info = StaticArrayTypeInfo<T, N>("");
};
template <class T, size_t N>
struct TypeInfoTraits<T[N]> {
  static constexpr TTypeInfo info = StaticArrayTypeInfo<T, N>("");
};

// Dynamic arrays: a std::vector, whose length is the item count.
template <class T>
constexpr TTypeInfo DynArrayTypeInfoOf(std::string_view name) {
  TTypeInfo i = SimpleTypeInfo<std::vector<T>>(tkDynArray, name, true);
  i.Elem = TypeInfoOf<T>();
  i.DynArray = &DynArrayTypeInfo<T>;
  return i;
}
template <class T>
struct TypeInfoTraits<std::vector<T>> {
  static constexpr TTypeInfo info = DynArrayTypeInfoOf<T>(TDynArrayTraits<T>::name);
};

// Interfaces: a shared reference to an object.
template <class T>
struct TypeInfoTraits<std::shared_ptr<T>> {
  static constexpr TTypeInfo info = SimpleTypeInfo<std::shared_ptr<T>>(tkInterface, "IInterface", true);
};

// Object references: classes; other pointers have no kind of their own.
template <class T>
struct TypeInfoTraits<T*> {
  static constexpr TTypeInfo info =
      SimpleTypeInfo<T*>(std::is_base_of_v<TKesObject, T> ? tkClass : tkUnknown, "Pointer", false);
};

template <>
struct TypeInfoTraits<TGUID> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TGUID, D1), KES_FIELD(TGUID, D2), KES_FIELD(TGUID, D3),
                                          KES_FIELD(TGUID, D4)};
  static constexpr TTypeInfo info = RecordTypeInfo<TGUID>("TGUID", fields);
};

// Whether T has a description (a TypeInfoTraits<T> declared so far).
template <class T, class = void>
inline constexpr bool kHasTypeInfo = false;
template <class T>
inline constexpr bool kHasTypeInfo<T, std::void_t<decltype(TypeInfoTraits<T>::info)>> = true;

// T's description, or nullptr when it has none.
template <class T>
constexpr const TTypeInfo* ElemTypeInfoOf() {
  if constexpr (kHasTypeInfo<T>) {
    return TypeInfoOf<T>();
  } else {
    return nullptr;
  }
}

// The array wrapper's description of std::vector<T> (declared in KesCommons_DynArray.h), with T's
// description when it has one.
template <class T>
const TDynArrayTypeInfo& DynArrayTypeInfo() {
  using V = std::vector<T>;
  static const TDynArrayTypeInfo info{
      TDynArrayTraits<T>::name,
      static_cast<uint32_t>(sizeof(T)),
      !std::is_trivially_copyable_v<T>,
      TDynArrayTraits<T>::kind,
      ElemTypeInfoOf<T>(),
      [](const void* a) { return static_cast<const V*>(a)->size(); },
      [](void* a, size_t n) {
        // The vector's length is the array's capacity: grow it to n in one step, with room
        // for a quarter more so that an array growing one item at a time (without a count
        // variable) is not copied on every add.
        V& v = *static_cast<V*>(a);
        if (n > v.size()) {
          if (n > v.capacity()) v.reserve(std::max(n, v.size() + v.size() / 4));
          v.resize(n);
        } else {
          v.resize(n);
          if (v.capacity() > n + n / 4 + 16) v.shrink_to_fit();
        }
      },
      [](void* a) -> void* { return static_cast<V*>(a)->data(); },
      [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); },
      [](void* i) { *static_cast<T*>(i) = T{}; },
      [](void* a, size_t index, size_t count) {
        V& v = *static_cast<V*>(a);
        for (size_t k = index + 1; k < count; ++k) v[k - 1] = std::move(v[k]);
        v[count - 1] = T{};
      },
  };
  return info;
}

// The name of a kind ("tkLString", "djRawUTF8").
PShortString ToText(TTypeKind k);
PShortString ToText(TDynArrayKind k);
// The type's name, or def for nullptr.
void TypeInfoToName(const TTypeInfo* aTypeInfo, RawUTF8& result, const RawUTF8& def = {});
// The address of the name; nullptr for nullptr.
PShortString TypeInfoToShortString(const TTypeInfo* aTypeInfo);
// A record's size; 0 for nullptr or another kind.
int32_t RecordTypeInfoSize(const TTypeInfo* aRecordTypeInfo);
// For a dynamic array: its element's description when the element is managed (else nullptr),
// and the element size through aDataSize; nullptr for another kind.
const TTypeInfo* DynArrayTypeInfoToRecordInfo(const TTypeInfo* aDynArrayTypeInfo, int32_t* aDataSize = nullptr);

// The name of value aIndex; &NULL_SHORTSTRING for another kind or an index outside 0..MaxValue.
PShortString GetEnumName(const TTypeInfo* aTypeInfo, int aIndex);
// Stores the MaxValue + 1 name addresses at aDest; nothing for another kind.
void GetEnumNames(const TTypeInfo* aTypeInfo, PShortString* aDest);
// Stores the names without their leading lower-case letters (sllInfo gives Info).
void GetEnumTrimmedNames(const TTypeInfo* aTypeInfo, RawUTF8* aDest);
// Index 0..MaxValue of the first name of List[0..MaxValue] equal to the aValueLen bytes at
// aValue, letters A-Z / a-z compared without case (other bytes exactly); -1 when none or when
// aValueLen is 0.
int FindShortStringListExact(const std::string_view* List, int MaxValue, const char* aValue, int aValueLen);
// The same, each name compared without its leading lower-case letters.
int FindShortStringListTrimLowerCase(const std::string_view* List, int MaxValue, const char* aValue, int aValueLen);
// The value of an enumeration's name (then, with AlsoTrimLowerCase, of a name without its
// lower-case prefix); -1 for an empty text, an unknown name or another kind.
int GetEnumNameValue(const TTypeInfo* aTypeInfo, const char* aValue, int aValueLen, bool AlsoTrimLowerCase = false);
int GetEnumNameValue(const TTypeInfo* aTypeInfo, std::string_view aValue, bool AlsoTrimLowerCase = false);

// Reads the JSON value at P for a set type of at most 32 values: an array of names sets the bit
// of each (a name is looked up as it is, then without its lower-case prefix; "*" gives every
// value's bit); any other value is read as an unsigned number, which may not hold bits above
// MaxValue. P moves past the value and the separator after it (",", "}", "]"; the character
// goes to EndOfObject, 0 at the end of the text). P becomes nullptr on malformed input, a number
// with unknown bits, a set type of more than 32 values, and an unknown name — unless
// aUnknownNames is given, which then receives the unknown names, skipped. 0 for another kind or
// a nullptr P.
uint32_t GetSetNameValue(const TTypeInfo* aTypeInfo, const char*& P, char& EndOfObject,
                         std::vector<RawUTF8>* aUnknownNames = nullptr);

// Managed values, released and copied by their description. A std::string or std::vector is
// never shared between variables, so there are no reference counts: releasing a value makes it
// empty (its storage freed), copying assigns.
// Releases one value: strings, variants, interfaces and dynamic arrays become empty; a static
// array releases each element, a record each managed field.
void _Finalize(void* Data, const TTypeInfo* TypeInfo);
// Releases elemCount consecutive values.
void _FinalizeArray(void* p, const TTypeInfo* typeInfo, uint32_t elemCount);
// Copies count consecutive values (assignment: the previous destination values are released).
void CopyArray(void* dest, const void* source, const TTypeInfo* typeInfo, uint32_t count);
// Releases every managed field of a record; plain fields keep their values.
void RecordClear(void* Dest, const TTypeInfo* TypeInfo);
// A std::vector always owns its items: nothing to make unique.
inline void DynArrayMakeUnique(void* /*Values*/, const TTypeInfo* /*TypeInfo*/) {}

}  // namespace kes
