// A variant value with the classic 16-bit type codes, and its reading as an integer or as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "textlib/KesTypes.h"

namespace kes {

// The variant type codes (the platform's codes; a custom type registers a code of its own from
// varFirstCustom on).
enum TVarType : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,  // 64-bit integer: the amount times 10,000
  varDate = 7,      // TDateTime: days since 1899-12-30, time as the fraction
  varOleStr = 8,    // wide string
  varBoolean = 11,
  varVariant = 12,  // only with varByRef: a reference to another TVariant
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varUInt64 = 21,
  varFirstCustom = 0x10F,
  varString = 0x100,  // 8-bit string
  varByRef = 0x4000,  // flag: the value lives elsewhere, VPointer addresses it
  varTypeMask = 0x0FFF,
};

// Significant digits written for single values.
constexpr int SINGLE_PRECISION = 8;

// One variant value. Simple kinds live in the union; an 8-bit string in VString, a wide string
// in VOleStr; a value of a registered custom type (the document variant) keeps its payload in
// VCustom, owned by the variant and released by the payload's own deleter. A by-reference
// variant (VType | varByRef) holds in VPointer the address of a value of the C++ type of its
// kind (int32_t for varInteger, RawUTF8 for varString, TVariant for varVariant...), owned by
// someone else.
class TVariant {
 public:
  uint16_t VType = varEmpty;
  union {
    int16_t VSmallInt;
    int32_t VInteger;
    float VSingle;
    double VDouble;
    int64_t VCurrency;
    double VDate;
    bool VBoolean;
    int8_t VShortInt;
    uint8_t VByte;
    uint16_t VWord;
    uint32_t VLongWord;
    int64_t VInt64;
    uint64_t VUInt64;
    void* VPointer;
  };
  RawByteString VString;
  WideString VOleStr;
  std::shared_ptr<void> VCustom;

  TVariant() : VInt64(0) {}
  TVariant(int32_t v) : VType(varInteger), VInt64(0) { VInteger = v; }
  TVariant(int64_t v) : VType(varInt64), VInt64(v) {}
  TVariant(uint64_t v) : VType(varUInt64), VUInt64(v) {}
  TVariant(double v) : VType(varDouble), VDouble(v) {}
  TVariant(bool v) : VType(varBoolean), VInt64(0) { VBoolean = v; }
  TVariant(RawUTF8 v) : VType(varString), VInt64(0), VString(std::move(v)) {}
  TVariant(const char* v) : VType(varString), VInt64(0), VString(v) {}
  TVariant(WideString v) : VType(varOleStr), VInt64(0), VOleStr(std::move(v)) {}

  static TVariant Null() { return Of(varNull); }
  static TVariant Currency(int64_t v) { TVariant r = Of(varCurrency); r.VCurrency = v; return r; }
  static TVariant Date(double v) { TVariant r = Of(varDate); r.VDate = v; return r; }
  static TVariant Single(float v) { TVariant r = Of(varSingle); r.VSingle = v; return r; }
  // A variant of the given code with a zero value (for the small integer kinds, set the member).
  static TVariant Of(uint16_t aType) { TVariant r; r.VType = aType; return r; }
  // A reference to a value of the C++ type of kind aType, which must outlive the variant.
  static TVariant ByRef(uint16_t aType, void* aValue) {
    TVariant r = Of(static_cast<uint16_t>(aType | varByRef));
    r.VPointer = aValue;
    return r;
  }

  // Back to empty: strings and a custom payload are released.
  void Clear();
  bool IsByRef() const { return (VType & varByRef) != 0; }
};

// Text of an empty or null variant.
constexpr const char* kVariantNullText = "null";

// The JSON text of a value of a registered custom variant type; set by the document-variant
// code. Unset, such a variant gives the text null.
using TVariantCustomToUTF8 = void (*)(const TVariant& V, RawUTF8& result);
extern TVariantCustomToUTF8 VariantCustomToUTF8;

// True with the value for empty and null (0), small integer, integer, boolean (0 or 1), short
// integer, byte, word, long word up to 2^31 - 1, and 64-bit values inside the 32-bit signed
// range; references are followed. False for every other kind, floats and strings included.
bool VariantToInteger(const TVariant& V, int32_t& Value);
// The same for 64-bit values: every long word and Int64, unsigned Int64 up to 2^63 - 1.
bool VariantToInt64(const TVariant& V, int64_t& Value);
// The text of a variant: empty and null give null; integers decimal text; single and double the
// shortest float text; currency four decimals at most; date ISO-8601 with "T"; boolean "1" or
// "0"; strings their UTF-8 text; references followed; custom types through
// VariantCustomToUTF8. wasString is True only for dates and strings.
void VariantToUTF8(const TVariant& V, RawUTF8& result, bool& wasString);
// The same, answering wasString.
bool VariantToUTF8(const TVariant& V, RawUTF8& Text);
RawUTF8 VariantToUTF8(const TVariant& V);
// Releases n consecutive variants; the storage itself stays.
void RawVariantDynArrayClear(TVariant* V, int n);

}  // namespace kes
