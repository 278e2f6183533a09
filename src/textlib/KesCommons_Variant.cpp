// Variant values read as integers and as text.
#include "textlib/KesCommons_Variant.h"

#include <string>

#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Numbers.h"

namespace kes {

// Reads a variant of any supported kind as an integer or as UTF-8 text. The public readers first
// let resolve follow references to other variants, then integer_of widens the integer kinds to 64
// bits, fetching each value through at, either directly or by reference. The integer readers
// narrow that result with a range check, while VariantToUTF8 goes on to format the other kinds
// itself. VariantCustomToUTF8 is the one shared variable: while it is nullptr, custom kinds read
// as the null text.
TVariantCustomToUTF8 VariantCustomToUTF8 = nullptr;

// Swapping with temporaries gives up the strings' storage, where clearing them could keep their
// capacity. For a reference only the variant itself is reset; the value it points to is left
// alone.
void TVariant::Clear() {
  VType = varEmpty;
  VInt64 = 0;
  RawByteString().swap(VString);
  WideString().swap(VOleStr);
  VCustom.reset();
}

namespace {

// The variant a reference leads to (one level of a non-variant reference is read by the caller).
const TVariant& resolve(const TVariant& V) {
  const TVariant* v = &V;
  while (v->VType == (varVariant | varByRef) && v->VPointer != nullptr) v = static_cast<const TVariant*>(v->VPointer);
  return *v;
}

// The 64-bit value of an integer kind, from the variant or through its reference.
template <class T>
T at(const TVariant& V, T direct) {
  return V.IsByRef() ? *static_cast<const T*>(V.VPointer) : direct;
}

enum class IntKind { None, Signed, Unsigned };

// Reads any integer kind as a signed or unsigned 64-bit value.
IntKind integer_of(const TVariant& V, int64_t& s, uint64_t& u) {
  if (V.IsByRef() && V.VPointer == nullptr) return IntKind::None;
  switch (V.VType & ~varByRef) {
    case varEmpty:
    // A direct empty or null variant counts as the integer 0, so the integer readers succeed on
    // it.
    case varNull: s = 0; return V.IsByRef() ? IntKind::None : IntKind::Signed;
    case varSmallint: s = at<int16_t>(V, V.VSmallInt); return IntKind::Signed;
    case varInteger: s = at<int32_t>(V, V.VInteger); return IntKind::Signed;
    case varBoolean: s = at<bool>(V, V.VBoolean) ? 1 : 0; return IntKind::Signed;
    case varShortInt: s = at<int8_t>(V, V.VShortInt); return IntKind::Signed;
    case varByte: s = at<uint8_t>(V, V.VByte); return IntKind::Signed;
    case varWord: s = at<uint16_t>(V, V.VWord); return IntKind::Signed;
    case varLongWord: s = at<uint32_t>(V, V.VLongWord); return IntKind::Signed;
    case varInt64: s = at<int64_t>(V, V.VInt64); return IntKind::Signed;
    case varUInt64: u = at<uint64_t>(V, V.VUInt64); return IntKind::Unsigned;
    default: return IntKind::None;
  }
}

}  // namespace

// Value is written only on success. Floating-point, date and text kinds are refused, not
// converted, even when they hold a whole number.
bool VariantToInteger(const TVariant& V, int32_t& Value) {
  int64_t s = 0;
  uint64_t u = 0;
  switch (integer_of(resolve(V), s, u)) {
    case IntKind::Signed:
      if (s < INT32_MIN || s > INT32_MAX) return false;
      Value = static_cast<int32_t>(s);
      return true;
    case IntKind::Unsigned:
      if (u > INT32_MAX) return false;
      Value = static_cast<int32_t>(u);
      return true;
    case IntKind::None: break;
  }
  return false;
}

bool VariantToInt64(const TVariant& V, int64_t& Value) {
  int64_t s = 0;
  uint64_t u = 0;
  switch (integer_of(resolve(V), s, u)) {
    case IntKind::Signed: Value = s; return true;
    case IntKind::Unsigned:
      // The limit is tested before the cast: 9223372036854775808 would otherwise turn negative.
      if (u > static_cast<uint64_t>(INT64_MAX)) return false;
      Value = static_cast<int64_t>(u);
      return true;
    case IntKind::None: break;
  }
  return false;
}

void VariantToUTF8(const TVariant& Source, RawUTF8& result, bool& wasString) {
  const TVariant& V = resolve(Source);
  wasString = false;
  int64_t s = 0;
  uint64_t u = 0;
  const uint16_t kind = V.VType & ~varByRef;
  if (V.IsByRef() && V.VPointer == nullptr) {
    result = kVariantNullText;
    return;
  }
  if (kind == varBoolean) {
    result = at<bool>(V, V.VBoolean) ? "1" : "0";
    return;
  }
  switch (integer_of(V, s, u)) {
    case IntKind::Signed:
      // integer_of reports these kinds as 0, so without this test they would read as "0" instead
      // of the null text.
      if (kind == varEmpty || kind == varNull) {
        result = kVariantNullText;
      } else if (s >= 0 && s < 1000) {
        result = SmallUInt32UTF8()[static_cast<size_t>(s)];
      } else {
        result = std::to_string(s);
      }
      return;
    case IntKind::Unsigned: UInt64ToUtf8(u, result); return;
    case IntKind::None: break;
  }
  switch (kind) {
    case varSingle: ExtendedToStr(at<float>(V, V.VSingle), SINGLE_PRECISION, result); return;
    case varDouble: DoubleToStr(at<double>(V, V.VDouble), result); return;
    // The currency is passed on as its raw 64-bit integer, without a detour through floating
    // point.
    case varCurrency: Curr64ToStr(at<int64_t>(V, V.VCurrency), result); return;
    case varDate:
      wasString = true;
      DateTimeToIso8601TextVar(at<double>(V, V.VDate), 'T', result);
      return;
    case varOleStr: {
      wasString = true;
      const WideString& w = V.IsByRef() ? *static_cast<const WideString*>(V.VPointer) : V.VOleStr;
      RawUnicodeToUtf8(w.data(), static_cast<ptrdiff_t>(w.size()), result, TCharConversionFlags::ccfNoTrailingZero);
      return;
    }
    case varString:
      wasString = true;
      result = V.IsByRef() ? *static_cast<const RawUTF8*>(V.VPointer) : V.VString;
      return;
    default:
      if (kind >= varFirstCustom && VariantCustomToUTF8 != nullptr) {
        // The hook receives the resolved variant, and wasString stays false whatever text it
        // produces.
        VariantCustomToUTF8(V, result);
      } else {
        result = kVariantNullText;
      }
  }
}

bool VariantToUTF8(const TVariant& V, RawUTF8& Text) {
  bool wasString = false;
  VariantToUTF8(V, Text, wasString);
  return wasString;
}

// The string flag is dropped here, so the integer 12 and the string "12" give the same text.
RawUTF8 VariantToUTF8(const TVariant& V) {
  RawUTF8 r;
  VariantToUTF8(V, r);
  return r;
}

// The items stay constructed and can be assigned again; an n of zero or less touches nothing.
void RawVariantDynArrayClear(TVariant* V, int n) {
  for (int i = 0; i < n; ++i) V[i].Clear();
}

}  // namespace kes
