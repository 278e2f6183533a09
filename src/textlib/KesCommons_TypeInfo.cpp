// Names of kinds, types and enumeration values, set values from JSON, and the release and copy
// of managed values by their description.
#include "textlib/KesCommons_TypeInfo.h"

#include <cstring>

#include "textlib/KesCommons_Parse.h"
#include "textlib/KesCommons_Strings.h"

namespace kes {

// Turns type descriptions into names, enumeration values, set bits and memory operations. The
// lookups check the kind first and answer an empty name, -1, 0 or nullptr for a description they
// cannot use. Text to value runs through GetEnumNameValue, which GetSetNameValue calls for each
// name of a JSON array. Release is a mutual recursion: _Finalize sends arrays to _FinalizeArray
// and records to RecordClear, and both come back to it for each element or managed field. No state
// is kept here, and the names handed out point into the descriptions themselves.
PShortString ToText(TTypeKind k) { return GetEnumName(TypeInfoOf<TTypeKind>(), k); }

PShortString ToText(TDynArrayKind k) { return GetEnumName(TypeInfoOf<TDynArrayKind>(), k); }

void TypeInfoToName(const TTypeInfo* aTypeInfo, RawUTF8& result, const RawUTF8& def) {
  if (aTypeInfo == nullptr) {
    result = def;
  } else {
    result.assign(aTypeInfo->Name);
  }
}

PShortString TypeInfoToShortString(const TTypeInfo* aTypeInfo) {
  return aTypeInfo == nullptr ? nullptr : &aTypeInfo->Name;
}

int32_t RecordTypeInfoSize(const TTypeInfo* aRecordTypeInfo) {
  return aRecordTypeInfo == nullptr || aRecordTypeInfo->Kind != tkRecord ? 0
                                                                          : static_cast<int32_t>(aRecordTypeInfo->Size);
}

// The size is stored before the managed test, so a plain element still reports it: a vector of
// int32_t gives 4 and nullptr. With another kind aDataSize is left unwritten.
const TTypeInfo* DynArrayTypeInfoToRecordInfo(const TTypeInfo* aDynArrayTypeInfo, int32_t* aDataSize) {
  if (aDynArrayTypeInfo == nullptr || aDynArrayTypeInfo->Kind != tkDynArray) return nullptr;
  const TTypeInfo* e = aDynArrayTypeInfo->Elem;
  if (aDataSize != nullptr) *aDataSize = static_cast<int32_t>(e->Size);
  return e->Managed ? e : nullptr;
}

PShortString GetEnumName(const TTypeInfo* aTypeInfo, int aIndex) {
  // Both ends of the index are tested because it may come from a cast of an arbitrary value. The
  // answer is the address of an empty name, so callers can dereference it without a check.
  if (aTypeInfo == nullptr || aTypeInfo->Kind != tkEnumeration || aIndex < 0 || aIndex > aTypeInfo->MaxValue)
    return &NULL_SHORTSTRING;
  return &aTypeInfo->Names[aIndex];
}

// The caller provides room for MaxValue + 1 pointers; for another kind the slots keep what they
// held.
void GetEnumNames(const TTypeInfo* aTypeInfo, PShortString* aDest) {
  if (aTypeInfo == nullptr || aTypeInfo->Kind != tkEnumeration) return;
  for (int i = 0; i <= aTypeInfo->MaxValue; ++i) aDest[i] = &aTypeInfo->Names[i];
}

void GetEnumTrimmedNames(const TTypeInfo* aTypeInfo, RawUTF8* aDest) {
  if (aTypeInfo == nullptr || aTypeInfo->Kind != tkEnumeration) return;
  for (int i = 0; i <= aTypeInfo->MaxValue; ++i) {
    const std::string name(aTypeInfo->Names[i]);
    aDest[i] = TrimLeftLowerCaseShort(&name);
  }
}

namespace {

// Letters A-Z and a-z compared without case; every other byte must be equal.
bool same_ascii_letters(std::string_view a, const char* b, size_t n) {
  return a.size() == n && IdemPropNameUSameLen(a.data(), b, static_cast<ptrdiff_t>(n));
}

// The name without its leading run of a..z, unless the whole name is lower case.
std::string_view trimmed(std::string_view name) {
  size_t i = 0;
  while (i < name.size() && name[i] >= 'a' && name[i] <= 'z') ++i;
  return i == name.size() ? name : name.substr(i);
}

}  // namespace

int FindShortStringListExact(const std::string_view* List, int MaxValue, const char* aValue, int aValueLen) {
  if (List == nullptr || aValue == nullptr || aValueLen <= 0) return -1;
  for (int i = 0; i <= MaxValue; ++i)
    if (same_ascii_letters(List[i], aValue, static_cast<size_t>(aValueLen))) return i;
  return -1;
}

int FindShortStringListTrimLowerCase(const std::string_view* List, int MaxValue, const char* aValue,
                                     int aValueLen) {
  if (List == nullptr || aValue == nullptr || aValueLen <= 0) return -1;
  for (int i = 0; i <= MaxValue; ++i)
    if (same_ascii_letters(trimmed(List[i]), aValue, static_cast<size_t>(aValueLen))) return i;
  return -1;
}

// All full names are tried before any trimmed one, so an exact name wins whatever its position.
// With the names "sllInfo" and "Info", the text "info" gives 1, although the trimmed pass alone
// would give 0.
int GetEnumNameValue(const TTypeInfo* aTypeInfo, const char* aValue, int aValueLen, bool AlsoTrimLowerCase) {
  if (aTypeInfo == nullptr || aTypeInfo->Kind != tkEnumeration || aValue == nullptr || aValueLen <= 0) return -1;
  int r = FindShortStringListExact(aTypeInfo->Names, aTypeInfo->MaxValue, aValue, aValueLen);
  if (r < 0 && AlsoTrimLowerCase)
    r = FindShortStringListTrimLowerCase(aTypeInfo->Names, aTypeInfo->MaxValue, aValue, aValueLen);
  return r;
}

int GetEnumNameValue(const TTypeInfo* aTypeInfo, std::string_view aValue, bool AlsoTrimLowerCase) {
  return GetEnumNameValue(aTypeInfo, aValue.data(), static_cast<int>(aValue.size()), AlsoTrimLowerCase);
}

namespace {

// A small reader of the JSON the set reader needs: blanks, strings without escapes other than
// \" \\ \/ (names never need more), unsigned numbers and the separator after a value.
struct JsonCursor {
  const char* p;

  void blanks() {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  }
  // The string at p (after its opening quote); false when it is not closed or has another escape.
  bool string(std::string& out) {
    out.clear();
    for (++p;; ++p) {
      const char c = *p;
      if (c == 0) return false;
      if (c == '"') {
        ++p;
        return true;
      }
      if (c == '\\') {
        // A backslash as the last character reads the closing zero here, which is refused as an
        // escape, so p does not run past the end.
        const char e = *++p;
        if (e != '"' && e != '\\' && e != '/') return false;
        out += e;
      } else {
        out += c;
      }
    }
  }
  // The separator after a value: ",", "}" or "]" (P moves past it) or the end of the text.
  bool separator(char& EndOfObject) {
    blanks();
    const char c = *p;
    if (c == 0) {
      EndOfObject = 0;
      return true;
    }
    if (c != ',' && c != '}' && c != ']') return false;
    EndOfObject = c;
    ++p;
    return true;
  }
};

}  // namespace

// P changes only on the way out: to the text after the separator on success, to nullptr on
// failure. A 0 result alone is therefore ambiguous, since an empty array also gives it, and
// callers must look at P. Names already added to aUnknownNames stay there if a later part of the
// text fails.
uint32_t GetSetNameValue(const TTypeInfo* aTypeInfo, const char*& P, char& EndOfObject,
                         std::vector<RawUTF8>* aUnknownNames) {
  if (P == nullptr || aTypeInfo == nullptr || aTypeInfo->Kind != tkSet || aTypeInfo->Elem == nullptr) return 0;
  const TTypeInfo* e = aTypeInfo->Elem;
  if (e->Kind != tkEnumeration || e->MaxValue >= 32) {
    P = nullptr;  // the bits of more than 32 values do not fit the answer
    return 0;
  }
  // The mask has one bit per value: a MaxValue of 3 gives entry 4, which is 0xF. It serves both as
  // the meaning of "*" and as the upper limit for a number.
  const uint32_t all = ALLBITS_CARDINAL[e->MaxValue + 1];
  JsonCursor j{P};
  j.blanks();
  uint32_t result = 0;
  if (*j.p == '[') {
    ++j.p;
    j.blanks();
    if (*j.p == ']') {
      ++j.p;
    } else {
      std::string name;
      for (;;) {
        j.blanks();
        // A comma leads back here and demands another string, so a trailing comma as in ["a",] is
        // malformed.
        if (*j.p != '"' || !j.string(name)) {
          P = nullptr;
          return 0;
        }
        if (name == "*") {
          result |= all;
        } else {
          const int v = GetEnumNameValue(e, name, true);
          if (v >= 0) {
            result |= 1u << v;
          } else if (aUnknownNames != nullptr) {
            aUnknownNames->push_back(name);
          } else {
            P = nullptr;
            return 0;
          }
        }
        j.blanks();
        if (*j.p == ',') {
          ++j.p;
          continue;
        }
        if (*j.p != ']') {
          P = nullptr;
          return 0;
        }
        ++j.p;
        break;
      }
    }
  } else {
    const char* start = j.p;
    uint64_t v = 0;
    while (*j.p >= '0' && *j.p <= '9' && v <= UINT32_MAX) v = v * 10 + static_cast<uint64_t>(*j.p++ - '0');
    // No digit at all, as in "-1" or "true", leaves j.p at start. With four values, 15 passes and
    // 16 is refused.
    if (j.p == start || v > all) {
      P = nullptr;
      return 0;
    }
    result = static_cast<uint32_t>(v);
  }
  // This also catches leftovers of a number: "1.5" reads 1, then finds "." where a separator is
  // due.
  if (!j.separator(EndOfObject)) {
    P = nullptr;
    return 0;
  }
  P = j.p;
  return result;
}

// Arrays and records are walked rather than given to ClearValue, which would assign an empty value
// to the whole and so wipe the plain fields of records too.
void _Finalize(void* Data, const TTypeInfo* TypeInfo) {
  if (Data == nullptr || TypeInfo == nullptr || !TypeInfo->Managed) return;
  switch (TypeInfo->Kind) {
    case tkArray: _FinalizeArray(Data, TypeInfo->Elem, TypeInfo->ElemCount); break;
    case tkRecord: RecordClear(Data, TypeInfo); break;
    default: TypeInfo->ClearValue(Data); break;
  }
}

void _FinalizeArray(void* p, const TTypeInfo* typeInfo, uint32_t elemCount) {
  if (p == nullptr || typeInfo == nullptr || !typeInfo->Managed) return;
  // The index is widened before the multiplication, so the offset is not computed in 32 bits and
  // cannot wrap for large arrays on a 64-bit platform.
  for (uint32_t i = 0; i < elemCount; ++i) _Finalize(static_cast<char*>(p) + size_t{i} * typeInfo->Size, typeInfo);
}

// Plain types go through CopyValue as well, so Managed needs no test. The destination must hold
// constructed values, because each copy is an assignment.
void CopyArray(void* dest, const void* source, const TTypeInfo* typeInfo, uint32_t count) {
  if (dest == nullptr || source == nullptr || typeInfo == nullptr) return;
  for (uint32_t i = 0; i < count; ++i)
    typeInfo->CopyValue(static_cast<char*>(dest) + size_t{i} * typeInfo->Size,
                        static_cast<const char*>(source) + size_t{i} * typeInfo->Size);
}

void RecordClear(void* Dest, const TTypeInfo* TypeInfo) {
  if (Dest == nullptr || TypeInfo == nullptr || TypeInfo->Kind != tkRecord) return;
  for (const TFieldInfo& f : TypeInfo->FieldList())
    if (f.Info->Managed) _Finalize(static_cast<char*>(Dest) + f.Offset, f.Info);
}

}  // namespace kes
