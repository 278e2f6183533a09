// Records and dynamic arrays of records as JSON: text definitions, layouts, the registry of
// custom parsers, and the reader and writer of one level of a record.
#include "textlib/KesCommons_JsonRecords.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "textlib/KesCommons_Base64.h"
#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_Numbers.h"
#include "textlib/KesCommons_Parse.h"
#include "textlib/KesCommons_Startup.h"
#include "textlib/KesCommons_Strings.h"
#include "textlib/KesCommons_TextWriter.h"

namespace kes {

// Indexed by the kind's enumeration value, so the rows must keep the order of that enumeration, as
// must the two tables below. ptRecord and ptCustom hold 0 because no single size fits them: a
// record's size comes from its fields or its type, a custom kind's from whatever creates it.
// CreateFromRTTI also compares these sizes with the real type before it believes a type name.
const uint8_t JSONRTTI_SIZE[kJSONRTTITypeCount] = {
    sizeof(std::vector<uint8_t>),  // ptArray
    sizeof(bool),                  // ptBoolean
    1,                             // ptByte
    4,                             // ptCardinal
    8,                             // ptCurrency
    8,                             // ptDouble
    sizeof(Extended),              // ptExtended
    8,                             // ptInt64
    4,                             // ptInteger
    8,                             // ptQWord
    sizeof(RawByteString),         // ptRawByteString
    sizeof(RawUTF8),               // ptRawJSON
    sizeof(RawUTF8),               // ptRawUTF8
    0,                             // ptRecord
    4,                             // ptSingle
    sizeof(AnsiString),            // ptString
    sizeof(KesUnicode),            // ptKesUnicode
    8,                             // ptDateTime
    8,                             // ptDateTimeMS
    sizeof(TGUID),                 // ptGUID
    8,                             // ptID
    8,                             // ptTimeLog
    sizeof(TVariant),              // ptVariant
    sizeof(WideString),            // ptWideString
    2,                             // ptWord
    0,                             // ptCustom
};

// ptRecord and ptCustom start at 1 rather than 0, because align_up divides by the alignment.
// ComputeDataSizeAfterAdd raises a record's value to that of its most strictly aligned field.
const uint8_t JSONRTTI_ALIGN[kJSONRTTITypeCount] = {
    alignof(std::vector<uint8_t>), 1, 1, 4, 8, 8, alignof(Extended), 8, 4, 8, alignof(RawByteString),
    alignof(RawUTF8), alignof(RawUTF8), 1, 4, alignof(AnsiString), alignof(KesUnicode), 8, 8, alignof(TGUID),
    8, 8, alignof(TVariant), alignof(WideString), 2, 1,
};

namespace {

// Names by enumeration value, used by ToText for the text of exceptions.
constexpr const char* kPtNames[kJSONRTTITypeCount] = {
    "ptArray",    "ptBoolean",  "ptByte",     "ptCardinal",    "ptCurrency", "ptDouble",       "ptExtended",
    "ptInt64",    "ptInteger",  "ptQWord",    "ptRawByteString", "ptRawJSON", "ptRawUTF8",     "ptRecord",
    "ptSingle",   "ptString",   "ptKesUnicode", "ptDateTime",  "ptDateTimeMS", "ptGUID",       "ptID",
    "ptTimeLog",  "ptVariant",  "ptWideString", "ptWord",      "ptCustom"};

// The type names of text definitions, sorted. PtrInt and PtrUInt are pointer-sized here.
struct TypeName {
  const char* name;
  TJSONCustomParserRTTIType type;
};
constexpr TJSONCustomParserRTTIType kPtrInt = sizeof(void*) == 8 ? ptInt64 : ptInteger;
constexpr TJSONCustomParserRTTIType kPtrUInt = sizeof(void*) == 8 ? ptQWord : ptCardinal;
// Several names may share one kind, as TMODTIME and TCREATETIME do, so the table maps names to
// kinds but not back. A name missing here is looked up among the simple types and the registered
// records instead.
constexpr TypeName kTypeNames[] = {
    {"ARRAY", ptArray},
    {"BOOLEAN", ptBoolean},
    {"BYTE", ptByte},
    {"CARDINAL", ptCardinal},
    {"CURRENCY", ptCurrency},
    {"DOUBLE", ptDouble},
    {"EXTENDED", ptExtended},
    {"INT64", ptInt64},
    {"INTEGER", ptInteger},
    {"KESUNICODE", ptKesUnicode},
    {"PTRINT", kPtrInt},
    {"PTRUINT", kPtrUInt},
    {"QWORD", ptQWord},
    {"RAWBYTESTRING", ptRawByteString},
    {"RAWJSON", ptRawJSON},
    {"RAWUTF8", ptRawUTF8},
    {"RECORD", ptRecord},
    {"SINGLE", ptSingle},
    {"STRING", ptString},
    {"TCREATETIME", ptTimeLog},
    {"TDATETIME", ptDateTime},
    {"TDATETIMEMS", ptDateTimeMS},
    {"TGUID", ptGUID},
    {"TID", ptID},
    {"TMODTIME", ptTimeLog},
    {"TRECORDREFERENCE", ptInt64},
    {"TRECORDREFERENCETOBEDELETED", ptInt64},
    {"TRECORDVERSION", ptInt64},
    {"TSQLRAWBLOB", ptRawByteString},
    {"TTIMELOG", ptTimeLog},
    {"UTF8STRING", ptRawUTF8},
    {"VARIANT", ptVariant},
    {"WIDESTRING", ptWideString},
    {"WORD", ptWord},
};
// A row added or dropped by accident stops the build; a deliberate change has to update this count
// too.
static_assert(std::size(kTypeNames) == 34);

// Only the ASCII letters change. Bytes of multi-byte UTF-8 characters pass through untouched, so
// folding a name never damages it or changes its length.
constexpr uint8_t upper_letter(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// Same text, letters compared without case and every other byte exactly.
bool same_name(const char* a, size_t alen, const char* b, size_t blen) {
  // The lengths are compared first because IdemPropNameUSameLen takes one length for both texts
  // and would otherwise read past the shorter one.
  return alen == blen && IdemPropNameUSameLen(a, b, static_cast<ptrdiff_t>(alen));
}
bool same_name(const RawUTF8& a, const char* b, size_t blen) { return same_name(a.data(), a.size(), b, blen); }

// The simple-type dictionary stores its keys in this form, so both adding and finding must pass
// names through here.
RawUTF8 upper(const RawUTF8& s) {
  RawUTF8 r(s);
  for (char& c : r) c = static_cast<char>(upper_letter(static_cast<uint8_t>(c)));
  return r;
}

// The zero byte does not count as a blank, which is what stops the blank-skipping loops at the end
// of the text. Bytes from 128 up are not blanks either, whether char is signed or not.
inline bool is_blank(char c) { return c > 0 && c <= ' '; }
// The dot belongs to a word, so a qualified name such as Unit1.TFoo is read as one type name.
inline bool is_ident(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
}

// Rounds v up to a multiple of a: align_up(5, 4) is (5 + 3) / 4 * 4 = 8, and align_up(8, 4) is 11
// / 4 * 4 = 8, so an aligned offset stays put. It needs a of at least 1.
int align_up(int v, int a) { return (v + a - 1) / a * a; }

// The C++ value of each kind, as it lies in memory.
template <class T>
T& at(void* p) {
  // Nothing is checked here: the caller must know that a live T lies at p. That knowledge comes
  // from the described kind, whose size and type were matched with the record type beforehand.
  return *static_cast<T*>(p);
}
template <class T>
const T& at(const void* p) {
  return *static_cast<const T*>(p);
}

// The kinds whose JSON value has to be a quoted string. ptRawByteString is not listed although it
// is read from a string, because ProcessValue exempts it from the general test and checks it in
// its own case.
bool is_text_kind(TJSONCustomParserRTTIType t) {
  switch (t) {
    case ptRawUTF8: case ptString: case ptKesUnicode: case ptDateTime: case ptDateTimeMS: case ptGUID:
    case ptWideString:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Scalars of the JSON text

// Whether the text at p starts with null (each byte compared stops at the zero byte).
inline bool is_null(const char* p) { return p[0] == 'n' && p[1] == 'u' && p[2] == 'l' && p[3] == 'l'; }

// One value cut out by GetJSONField, with the separator after it.
struct Scalar {
  // Points into the JSON buffer itself, not to a copy, so it is good only while that buffer lives
  // and stays unchanged.
  char* text = nullptr;  // nullptr for null
  int len = 0;
  bool wasString = false;
  bool isNull = false;
};

char* skip_blanks(char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

// Reads a string, number, true, false or null at P and the separator after it; P moves past the
// separator (to the zero byte at the end of the text). False on malformed text, and for an array
// or object.
bool read_scalar(char*& P, Scalar& s, char& EndOfObject) {
  // Works on a local pointer, so P is moved only once the value has been accepted or found to be
  // null.
  char* p = skip_blanks(P);
  s = Scalar{};
  if (*p == '[' || *p == '{' || *p == 0) return false;
  // Decided before GetJSONField runs, since that call writes into the buffer. It also answers
  // nullptr both for null and for malformed text, and this flag is what tells the two apart.
  const bool null = is_null(p);
  char* next = nullptr;
  s.text = GetJSONField(p, next, &s.wasString, &EndOfObject, &s.len);
  if (null) {
    if (s.text != nullptr) return false;
    s.isNull = true;
    // GetJSONField has checked what follows; at the end of the text only blanks are left.
    P = next != nullptr ? next : skip_blanks(p + 4);
    // With no separator reported, only blanks and the ending zero byte may follow the four
    // letters; anything else makes the text malformed.
    if (next == nullptr && *P != 0) return false;
    return true;
  }
  if (s.text == nullptr) return false;
  // Without a separator the text ends right after the value, where GetJSONField put a zero.
  P = next != nullptr ? next : s.text + s.len;
  return true;
}

// After a closing "]" or "}" at p: blanks, then a separator or the end of the text.
bool read_separator(char*& P, char* p, char& EndOfObject) {
  // On failure neither P nor EndOfObject changes. At the end of the text EndOfObject becomes 0 and
  // P stays on the zero byte instead of stepping over it, so a later scan from P still stops
  // there.
  p = skip_blanks(p);
  if (*p == 0) {
    EndOfObject = 0;
    P = p;
    return true;
  }
  if (*p != ',' && *p != ':' && *p != ']' && *p != '}') return false;
  EndOfObject = *p;
  P = p + 1;
  return true;
}

// Skips one value (any JSON) and its separator.
bool skip_value(char*& P, char& EndOfObject) {
  // GotoEndJSONItem only finds the end of the value, so the separator is taken separately. The
  // distance from P then turns its const result back into a writable pointer.
  const char* end = GotoEndJSONItem(P, true);
  if (end == nullptr) return false;
  return read_separator(P, P + (end - P), EndOfObject);
}

// A decimal integer of RFC 8259 form without fraction and exponent, inside [lo, hi].
bool parse_integer(const char* v, int len, int64_t lo, uint64_t hi, int64_t& sval, uint64_t& uval) {
  // The digits are gathered in 128 bits and compared with the bounds afterwards, so overflow shows
  // as an ordinary range failure. lo must be zero or negative. A sign without digits, a fraction
  // or an exponent is refused, and the outputs are set only when the number is accepted.
  if (v == nullptr || len <= 0) return false;
  int i = 0;
  const bool neg = v[0] == '-';
  if (neg) ++i;
  if (i >= len) return false;
  unsigned __int128 acc = 0;
  for (; i < len; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    acc = acc * 10 + static_cast<unsigned>(v[i] - '0');
    // Giving up just above 2^64 keeps the next multiplication by ten far inside 128 bits, however
    // long the run of digits is.
    if (acc > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  if (neg) {
    // The magnitude is compared with -lo: for lo = -128, "-128" passes and "-129" fails. With lo =
    // 0 only "-0" passes, as zero. The negation is done in 128 bits because the lowest 64-bit
    // integer has no positive counterpart in 64 bits.
    if (acc > static_cast<unsigned __int128>(-(static_cast<__int128>(lo)))) return false;
    sval = static_cast<int64_t>(-static_cast<__int128>(acc));
    uval = 0;
  } else {
    if (acc > hi) return false;
    uval = static_cast<uint64_t>(acc);
    // Above the largest signed value this wraps to a negative number, so a caller that allows such
    // values, as ptQWord does, has to use uval.
    sval = static_cast<int64_t>(uval);
  }
  return true;
}

// A currency amount: an optional "-", digits, an optional fraction (digits past the fourth are
// cut); no exponent. The amount times 10,000 must fit 64 bits.
bool parse_currency(const char* v, int len, int64_t& out) {
  // Builds the amount as an integer of ten-thousandths, without going through a float. "1.5"
  // gathers 15 with one fraction digit and is padded by three zeros to 15000; "-12.34567" gathers
  // 123456, drops the 7 and gives -123456.
  if (v == nullptr || len <= 0) return false;
  int i = 0;
  const bool neg = v[0] == '-';
  if (neg) ++i;
  __int128 acc = 0;
  int digits = 0;
  for (; i < len && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    acc = acc * 10 + (v[i] - '0');
    // With the whole part held near 2^64, the four further decimal places still fit easily in 128
    // bits.
    if (acc > (static_cast<__int128>(1) << 64)) return false;
  }
  if (digits == 0) return false;
  int frac = 0;
  if (i < len && v[i] == '.') {
    ++i;
    int fd = 0;
    // Digits past the fourth are consumed though not used; otherwise the test that the whole text
    // was read would refuse them.
    for (; i < len && v[i] >= '0' && v[i] <= '9'; ++i, ++fd)
      if (fd < 4) {
        acc = acc * 10 + (v[i] - '0');
        ++frac;
      }
    // A point must have at least one digit after it, so "1." is refused, just as ".5" is by the
    // test for leading digits.
    if (fd == 0) return false;
  }
  if (i != len) return false;
  for (; frac < 4; ++frac) acc *= 10;
  if (neg) acc = -acc;
  // Tested after the sign is applied, so that the lowest 64-bit value, whose magnitude is one more
  // than the highest, can still be read. out is written only past this point.
  if (acc < std::numeric_limits<int64_t>::min() || acc > std::numeric_limits<int64_t>::max()) return false;
  out = static_cast<int64_t>(acc);
  return true;
}

// A float from a JSON number, or from the texts the writer gives the special values.
bool parse_float(const Scalar& s, long double& out) {
  // JSON has no number for these values, so they arrive quoted. The spelling must match exactly,
  // case included, and any other quoted text is refused, even one holding a number such as "1.5".
  if (s.wasString) {
    const std::string_view t(s.text, static_cast<size_t>(s.len));
    if (t == "NaN") out = std::numeric_limits<long double>::quiet_NaN();
    else if (t == "Infinity" || t == "Inf") out = std::numeric_limits<long double>::infinity();
    else if (t == "-Infinity" || t == "-Inf") out = -std::numeric_limits<long double>::infinity();
    else return false;
    return true;
  }
  // read_scalar also delivers true and false as unquoted text; looking at the first character
  // keeps them from being taken for numbers.
  if (s.text == nullptr || !(s.text[0] == '-' || (s.text[0] >= '0' && s.text[0] <= '9'))) return false;
  int err = 0;
  out = GetExtended(s.text, err);
  return err == 0;
}

// Rounds a value read at extended precision to the field's float type. The range test is made
// on the rounded value: every value below half a step past the type's largest finite one rounds
// to a finite value (the shortest text of FLT_MAX, 3.4028235e+38, lies above FLT_MAX itself);
// half a step and beyond round to infinity and are refused. Infinities and not-a-number pass.
template <class F>
bool round_float(long double f, F& out) {
  using L = std::numeric_limits<F>;
  // The largest finite value plus half the step after it (2^103 for a single, 2^970 for a
  // double), exact in a long double.
  static const long double limit =
      static_cast<long double>(L::max()) + std::ldexp(1.0L, L::max_exponent - L::digits - 1);
  // For a single the limit is (2^128 - 2^104) + 2^103 = 2^128 - 2^103. The test includes the limit
  // itself because an exact tie rounds to the even neighbour, which here is infinity.
  if (std::isfinite(f) && std::fabs(f) >= limit) return false;
  out = static_cast<F>(f);
  return true;
}

// An ISO-8601 date; the reader gives 0 for what it cannot read, which only the zero date itself
// may give.
bool parse_date(const Scalar& s, double& out) {
  // An empty string stands for the zero date.
  if (s.len == 0) {
    out = 0;
    return true;
  }
  TDateTime d = 0;
  Iso8601ToDateTimePUTF8CharVar(s.text, s.len, d);
  // Zero is ambiguous: it is both the failure result and a real value, the midnight that starts
  // 1899-12-30. The start of the text decides between them, so a text for that day or for a time
  // in the first hour passes and other unreadable text fails.
  if (d == 0) {
    const std::string_view t(s.text, static_cast<size_t>(s.len));
    const bool zero = t.starts_with("1899-12-30") || t.starts_with("18991230") || t.starts_with("T00") ||
                      t.starts_with("00:00") || t.starts_with("000000");
    if (!zero) return false;
  }
  out = d;
  return true;
}

}  // namespace

// A value past the last kind gives "?" instead of reading beyond the table, so it can be used
// while building an error message. The text returned is static and is not to be freed.
const char* ToText(TJSONCustomParserRTTIType k) {
  return static_cast<int>(k) < kJSONRTTITypeCount ? kPtNames[k] : "?";
}

// ---------------------------------------------------------------------------------------------
// Simple type names and dynamic-array names

TKesDictionary<RawUTF8, TJSONSerializerFromTextSimple>* GlobalCustomJSONSerializerFromTextSimpleType = nullptr;

namespace {

// The dictionary is made on first use, under the lock, and handed to the shutdown clean-up. The
// lock has to be recursive: RegisterFromText already holds it when parsing a definition leads back
// here.
TKesDictionary<RawUTF8, TJSONSerializerFromTextSimple>& simple_types() {
  std::lock_guard<std::recursive_mutex> lock(GlobalCriticalSection());
  if (GlobalCustomJSONSerializerFromTextSimpleType == nullptr)
    GarbageCollectorFreeAndNil(GlobalCustomJSONSerializerFromTextSimpleType,
                               new TKesDictionary<RawUTF8, TJSONSerializerFromTextSimple>(true));
  return *GlobalCustomJSONSerializerFromTextSimpleType;
}

// Returns nullptr for an empty or unknown name, which callers take as a sign to look elsewhere.
// The name is folded first because the keys are stored in upper case.
const TJSONSerializerFromTextSimple* find_simple_type(const RawUTF8& name) {
  if (name.empty()) return nullptr;
  return simple_types().FindValue(upper(name));
}

}  // namespace

void JSONSerializerFromTextSimpleTypeAdd(const RawUTF8& aTypeName, const TTypeInfo* aTypeInfo, int aDataSize,
                                         int aFieldSize) {
  // An entry has one of two forms. With aDataSize of 0 the type is described later from aTypeInfo;
  // otherwise it is a binary value of aDataSize bytes, of which the first aFieldSize are shown as
  // hex. When aName is empty the name comes from the type information.
  RawUTF8 name = aTypeName;
  if (name.empty() && aTypeInfo != nullptr) name = RawUTF8(aTypeInfo->Name);
  name = upper(name);
  if (name.empty()) throw EKesException::CreateUTF8("JSONSerializerFromTextSimpleTypeAdd(%) duplicated", {name});
  if (aDataSize != 0) {
    if (aFieldSize > aDataSize)
      throw EKesException::CreateUTF8("JSONSerializerFromTextSimpleTypeAdd(%) fieldsize=%>%",
                                      {name, aFieldSize, aDataSize});
    // A field size of 0 means the whole value: a data size of 8 with no field size shows all 8
    // bytes. A field larger than the value was refused above, since reading it would run past the
    // value's memory.
    if (aFieldSize == 0) aFieldSize = aDataSize;
  }
  TJSONSerializerFromTextSimple v;
  v.TypeInfo = aTypeInfo;
  v.BinaryDataSize = aDataSize;
  v.BinaryFieldSize = aFieldSize;
  // A negative result is raised as a duplicate, so an existing entry is not silently replaced
  // under fields already described with it.
  if (simple_types().Add(name, v) < 0)
    throw EKesException::CreateUTF8("JSONSerializerFromTextSimpleTypeAdd(%) duplicated", {name});
}

int DynArrayItemTypeLen(const RawUTF8& aDynArrayTypeName) {
  const size_t n = aDynArrayTypeName.size();
  // Returns how many leading characters of an array type's name form its item's name:
  // TIntegerDynArray has 16 characters, less 8 leaves TInteger. The minimum of 13 asks for at
  // least five characters before the suffix, as in TByteDynArray.
  if (n >= 13 && same_name(aDynArrayTypeName.data() + n - 8, 8, "DYNARRAY", 8)) return static_cast<int>(n - 8);
  // The plural form drops one letter, so TFoos gives 4 for TFoo. The suffix alone proves nothing,
  // as a plain type name may end in s too, so Parse tries this only after the whole name was not
  // found.
  if (n > 3 && (aDynArrayTypeName[n - 1] == 's' || aDynArrayTypeName[n - 1] == 'S')) return static_cast<int>(n - 1);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Descriptions

TJSONCustomParserRTTI::TJSONCustomParserRTTI(const RawUTF8& aPropertyName, TJSONCustomParserRTTIType aPropertyType)
    : fPropertyName(aPropertyName), fPropertyType(aPropertyType) {
  // Only a starting value for records, which ComputeDataSizeAfterAdd or the type information
  // completes, and for custom kinds, whose constructor or creator sets the real size.
  fDataSize = JSONRTTI_SIZE[aPropertyType];
  fAlign = JSONRTTI_ALIGN[aPropertyType];
}

TJSONCustomParserRTTIType TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(const char* Name, int NameLen) {
  // ptCustom doubles as the answer for a name that is empty or not in the table; callers then go
  // on to the registered types.
  if (Name == nullptr || NameLen <= 0) return ptCustom;
  for (const TypeName& t : kTypeNames)
    if (same_name(t.name, std::strlen(t.name), Name, static_cast<size_t>(NameLen))) return t.type;
  return ptCustom;
}

TJSONCustomParserRTTIType TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(const RawUTF8& Name) {
  return TypeNameToSimpleRTTIType(Name.data(), static_cast<int>(Name.size()));
}

TJSONCustomParserRTTIType TJSONCustomParserRTTI::TypeInfoToSimpleRTTIType(const TTypeInfo* Info) {
  // Chooses a kind from the memory form alone, so a date comes out as a plain ptDouble.
  // CreateFromRTTI therefore tries the type's name first.
  if (Info == nullptr) return ptCustom;
  switch (Info->Kind) {
    case tkLString: return ptRawUTF8;
    case tkWString: return ptWideString;
    case tkVariant: return ptVariant;
    case tkInt64: return Info->Signed ? ptInt64 : ptQWord;
    case tkDynArray: return ptArray;
    case tkEnumeration:
      // bool is described as an enumeration here, and it is the one enumeration with a kind of its
      // own; the others are custom and travel by name.
      return Info == TypeInfoOf<bool>() ? ptBoolean : ptCustom;
    case tkChar: return ptByte;
    case tkWChar: return ptWord;
    case tkInteger:
      switch (Info->Size) {
        // One- and two-byte integers share a kind whether signed or not. signed_small() separates
        // them later, when a value is read or written.
        case 1: return ptByte;
        case 2: return ptWord;
        case 4: return Info->Signed ? ptInteger : ptCardinal;
        case 8: return Info->Signed ? ptInt64 : ptQWord;
        default: return ptCustom;
      }
    case tkFloat:
      if (Info->Size == 4) return ptSingle;
      if (Info->Size == 8) return ptDouble;
      if (Info->Size == sizeof(Extended)) return ptExtended;
      return ptCustom;
    case tkRecord:
      return Info == TypeInfoOf<TGUID>() ? ptGUID : ptCustom;
    default:
      return ptCustom;
  }
}

TJSONCustomParserRTTI* TJSONCustomParserRTTI::CreateFromRTTI(const RawUTF8& PropertyName, const TTypeInfo* Info,
                                                             int ItemSize, TJSONRecordAbstract* Owner) {
  // Without type information nothing is known but the size, so the bytes are carried as hex digits
  // in memory order, with an alignment of 1.
  if (Info == nullptr) {
    auto* r = new TJSONCustomParserCustomSimple(PropertyName, FormatUTF8("Fixed%Byte", {ItemSize}), ItemSize,
                                                ItemSize, 1, true);
    return Owner->Own(r);
  }
  // The name comes first because it can say more than the memory: a date and a double are both
  // eight-byte floats, but TDateTime has to be written as a date.
  TJSONCustomParserRTTIType t = TypeNameToSimpleRTTIType(RawUTF8(Info->Name));
  // A name of the table only stands for its kind when the memory agrees.
  if (t != ptCustom && (t == ptArray || t == ptRecord || JSONRTTI_SIZE[t] != Info->Size)) t = ptCustom;
  // Reached when the name is unknown, or when the check above turned its kind down.
  if (t == ptCustom) t = TypeInfoToSimpleRTTIType(Info);
  TJSONCustomParserRTTI* r = nullptr;
  switch (t) {
    case ptArray: {
      r = Owner->Own(new TJSONCustomParserRTTI(PropertyName, ptArray));
      r->fArrayInfo = &Info->DynArray();
      r->fCustomTypeName = RawUTF8(Info->Name);
      // An array describes just one item, unnamed, which is then used for every element. The call
      // recurses, so arrays of arrays and arrays of records come out of the same code.
      TJSONCustomParserRTTI* item = CreateFromRTTI({}, Info->Elem, static_cast<int>(Info->Elem->Size), Owner);
      r->fNestedProperty.push_back(item);
      r->fNestedDataSize = static_cast<int>(Info->Elem->Size);
      break;
    }
    case ptCustom:
      switch (Info->Kind) {
        case tkEnumeration:
        case tkSet:
        case tkArray:
          r = Owner->Own(new TJSONCustomParserCustomSimple(PropertyName, RawUTF8(Info->Name), Info, Owner));
          break;
        case tkRecord: {
          // The registry is keyed by name, so the entry found is used only when it also refers to
          // this very type and has a parser. Otherwise another type of the same name would decide
          // how this memory is read.
          const int i = GlobalJSONCustomParsers().RecordSearch(RawUTF8(Info->Name));
          const TJSONCustomParserRegistration* reg = GlobalJSONCustomParsers().Registration(i);
          if (reg != nullptr && reg->RecordTypeInfo == Info && reg->RecordCustomParser != nullptr) {
            r = Owner->Own(new TJSONCustomParserCustomRecord(PropertyName, i));
            r->fDataSize = static_cast<int>(Info->Size);
            r->fAlign = static_cast<int>(Info->Align);
          } else {
            // Every described record lists all its fields: it is read and written field by field.
            r = Owner->Own(new TJSONCustomParserRTTI(PropertyName, ptRecord));
            r->fCustomTypeName = RawUTF8(Info->Name);
            for (const TFieldInfo& f : Info->FieldList()) {
              // Offsets are taken from the type itself and not computed, so this path needs no
              // ComputeDataSizeAfterAdd.
              TJSONCustomParserRTTI* n = CreateFromRTTI(RawUTF8(f.Name), f.Info, static_cast<int>(f.Info->Size), Owner);
              n->fOffset = f.Offset;
              r->fNestedProperty.push_back(n);
            }
          }
          break;
        }
        default:
          throw EKesException::CreateUTF8("%.CreateFromRTTI(\"%\") unsupported %",
                                          {"TJSONCustomParserRTTI", PropertyName, *ToText(Info->Kind)});
      }
      break;
    default:
      r = Owner->Own(new TJSONCustomParserRTTI(PropertyName, t));
      break;
  }
  // The real type's size and alignment replace the table's values or the constructor's, whichever
  // branch made the description, because the addresses of fields are worked out from them.
  r->fTypeInfo = Info;
  r->fDataSize = static_cast<int>(Info->Size);
  r->fAlign = static_cast<int>(Info->Align);
  return r;
}

TJSONCustomParserRTTI* TJSONCustomParserRTTI::CreateFromTypeName(const RawUTF8& aPropertyName,
                                                                 const RawUTF8& aCustomRecordTypeName,
                                                                 TJSONRecordAbstract* Owner) {
  // Simple types are tried before registered records, so a simple type wins when both have the
  // name. nullptr means that neither knows it, and AddItem turns that into an exception.
  if (const TJSONSerializerFromTextSimple* s = find_simple_type(aCustomRecordTypeName)) {
    if (s->BinaryDataSize != 0) {
      // Without type information the alignment is guessed from the size: its lowest set bit, at
      // most 8. A size of 12 gives 12 & -12 = 4, a size of 16 gives 16 and is cut to 8.
      const int align = s->TypeInfo != nullptr ? static_cast<int>(s->TypeInfo->Align)
                                               : std::min(s->BinaryDataSize & -s->BinaryDataSize, 8);
      auto* r = Owner->Own(TJSONCustomParserCustomSimple::CreateBinary(aPropertyName, s->BinaryDataSize,
                                                                        s->BinaryFieldSize, align));
      r->fTypeInfo = s->TypeInfo;
      return r;
    }
    // An entry without a binary size is described by its type information; the item size of 0
    // would matter only if there were none.
    return CreateFromRTTI(aPropertyName, s->TypeInfo, 0, Owner);
  }
  TJSONCustomParsers& parsers = GlobalJSONCustomParsers();
  const int i = parsers.RecordSearch(aCustomRecordTypeName);
  const TJSONCustomParserRegistration* reg = parsers.Registration(i);
  if (reg == nullptr || reg->RecordTypeInfo == nullptr) return nullptr;
  auto* r = Owner->Own(new TJSONCustomParserCustomRecord(aPropertyName, i));
  r->fDataSize = static_cast<int>(reg->RecordTypeInfo->Size);
  r->fAlign = static_cast<int>(reg->RecordTypeInfo->Align);
  r->fTypeInfo = reg->RecordTypeInfo;
  return r;
}

// Lays fields out as the compiler does for a plain struct. A byte, a 4-byte integer and a byte
// land at 0, 4 and 8; the end at 9 is rounded up to the alignment of 4, giving 12. The constructor
// of a text definition compares this size with that of the real type.
void TJSONCustomParserRTTI::ComputeDataSizeAfterAdd() {
  if (fPropertyType == ptRecord) {
    int offset = 0, align = 1;
    for (TJSONCustomParserRTTI* f : fNestedProperty) {
      // The nested field goes first: its own size and alignment must be known before it can be
      // placed.
      f->ComputeDataSizeAfterAdd();
      offset = align_up(offset, f->fAlign);
      f->fOffset = static_cast<uint32_t>(offset);
      offset += f->fDataSize;
      align = std::max(align, f->fAlign);
    }
    fAlign = align;
    fDataSize = align_up(offset, align);
  } else if (fPropertyType != ptCustom) {
    fDataSize = JSONRTTI_SIZE[fPropertyType];
    fAlign = JSONRTTI_ALIGN[fPropertyType];
    for (TJSONCustomParserRTTI* f : fNestedProperty) f->ComputeDataSizeAfterAdd();
  }
  ComputeNestedDataSize();
}

void TJSONCustomParserRTTI::ComputeNestedDataSize() {
  // An array describes its one item; a record's fields are laid out by ComputeDataSizeAfterAdd.
  assert(fPropertyType != ptArray || fNestedProperty.size() <= 1);
  // Meaningful for arrays alone; other kinds get 0.
  fNestedDataSize = fPropertyType == ptArray && fNestedProperty.size() == 1 ? fNestedProperty[0]->fDataSize : 0;
}

void TJSONCustomParserRTTI::ComputeFullPropertyName() {
  // Runs from the outside in, because a child's full name is built from its parent's. Field b of
  // record a becomes "a.b"; the unnamed item of an array a keeps "a", so a field b of that item is
  // "a.b" as well. These names serve error messages.
  for (TJSONCustomParserRTTI* f : fNestedProperty) {
    if (!f->fPropertyName.empty()) {
      // The name with its quotes and colon is rendered once here, so that WriteOneLevel can copy
      // it for each record instead of escaping it again. A private writer is used, so its default
      // options apply.
      auto W = TTextWriter::CreateOwnedStream(kTextWriterMinBufSize);
      W->AddFieldName(f->fPropertyName);
      f->fJSONName = W->Text();
    }
    if (fFullPropertyName.empty()) f->fFullPropertyName = f->fPropertyName;
    else if (f->fPropertyName.empty()) f->fFullPropertyName = fFullPropertyName;
    else f->fFullPropertyName = fFullPropertyName + "." + f->fPropertyName;
    f->ComputeFullPropertyName();
  }
}

void TJSONCustomParserRTTI::ClearValue(void* Data) const {
  // Strings, arrays and variants are emptied through their own operations because they may own
  // memory, which overwriting them with zeros would lose. A record goes field by field for the
  // same reason.
  switch (fPropertyType) {
    case ptRecord:
      for (const TJSONCustomParserRTTI* f : fNestedProperty) f->ClearValue(static_cast<char*>(Data) + f->fOffset);
      break;
    case ptArray: fArrayInfo->resize(Data, 0); break;
    case ptRawByteString: case ptRawJSON: case ptRawUTF8: case ptString: at<RawUTF8>(Data).clear(); break;
    case ptKesUnicode: case ptWideString: at<KesUnicode>(Data).clear(); break;
    case ptVariant: at<TVariant>(Data).Clear(); break;
    case ptExtended: at<Extended>(Data) = 0; break;
    default: std::memset(Data, 0, static_cast<size_t>(fDataSize)); break;
  }
}

bool TJSONCustomParserRTTI::IsDefault(const void* Data) const {
  // Decides what soWriteIgnoreDefault may leave out. A record is default only if its fields all
  // are, so a record without fields counts as default.
  switch (fPropertyType) {
    case ptRecord:
      for (const TJSONCustomParserRTTI* f : fNestedProperty)
        if (!f->IsDefault(static_cast<const char*>(Data) + f->fOffset)) return false;
      return true;
    case ptArray: return fArrayInfo->length(Data) == 0;
    case ptRawByteString: case ptRawJSON: case ptRawUTF8: case ptString: return at<RawUTF8>(Data).empty();
    case ptKesUnicode: case ptWideString: return at<KesUnicode>(Data).empty();
    // Only an empty or null variant is default; one that holds the number 0 has a value and is
    // still written.
    case ptVariant: {
      const uint16_t t = at<TVariant>(Data).VType;
      return t == varEmpty || t == varNull;
    }
    // Floats are compared as numbers and not byte by byte, so -0.0 counts as default although its
    // sign bit is set.
    case ptExtended: return at<Extended>(Data) == 0;
    case ptSingle: return at<float>(Data) == 0;
    case ptDouble: case ptDateTime: case ptDateTimeMS: return at<double>(Data) == 0;
    // Nothing is known about a custom value's default here, so it is reported as not default and
    // gets written.
    case ptCustom: return false;
    default: {
      const auto* b = static_cast<const uint8_t*>(Data);
      return std::all_of(b, b + fDataSize, [](uint8_t c) { return c == 0; });
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TJSONCustomParserRTTI::ReadOneLevel(char*& P, void* Data, TJSONCustomParserSerializationOptions Options,
                                         int depth, char& EndOfObject) {
  // The common entry for one value of any kind. On success P is past the value and its separator,
  // and EndOfObject holds that separator, by which ReadRecord and ReadArray know whether to go on.
  // On failure P may have moved and Data may be partly filled.
  if (P == nullptr) return false;
  P = skip_blanks(P);
  if (is_null(P) && fPropertyType != ptCustom) {
    Scalar s;
    if (!read_scalar(P, s, EndOfObject) || !s.isNull) return false;
    // null empties the target instead of leaving its old content, so a field given as null differs
    // from a field the text leaves out.
    ClearValue(Data);
    return true;
  }
  if (fPropertyType == ptRecord) return ReadRecord(P, Data, Options, depth, EndOfObject);
  return ProcessValue(P, Data, Options, depth, EndOfObject);
}

bool TJSONCustomParserRTTI::ReadRecord(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth,
                                       char& EndOfObject) {
  // The depth limit bounds the recursion, which the text controls, and so the stack it uses.
  if (*P != '{' || depth >= kJsonMaxDepth) return false;
  char* p = skip_blanks(P + 1);
  // An empty object succeeds without touching Data. In general a field that the text does not
  // mention keeps the value it had, as nothing is cleared beforehand.
  if (*p == '}') return read_separator(P, p + 1, EndOfObject);
  const size_t n = fNestedProperty.size();
  size_t expected = 0;  // fields come in definition order while the names match
  for (;;) {
    int len = 0;
    char* name = GetJSONPropName(p, &len);
    if (name == nullptr) return false;
    TJSONCustomParserRTTI* field = nullptr;
    // Text in definition order costs one comparison per field. The bound on expected matters: once
    // the last field has matched, it equals n.
    if (expected < n && same_name(fNestedProperty[expected]->fPropertyName, name, static_cast<size_t>(len))) {
      field = fNestedProperty[expected++];
    } else {
      // For other orders the whole list is searched, and the quick match resumes after the field
      // found. With fields a, b, c and the text c, a, b, the first two names are searched for and
      // b matches at once. A name that occurs twice is found again, so its last value counts.
      for (size_t k = 0; k < n; ++k)
        if (same_name(fNestedProperty[k]->fPropertyName, name, static_cast<size_t>(len))) {
          field = fNestedProperty[k];
          expected = k + 1;
          break;
        }
    }
    char sep = 0;
    if (field != nullptr) {
      if (!field->ReadOneLevel(p, static_cast<char*>(Data) + field->fOffset, Options, depth + 1, sep)) return false;
    } else {
      // An unknown name is an error unless the option allows it; then its value is skipped whole,
      // with whatever is nested in it.
      if (!(Options & soReadIgnoreUnknownFields)) return false;
      if (!skip_value(p, sep)) return false;
    }
    // The separator of the last field is the closing brace, and p is already past it. What follows
    // the object belongs to the caller and is handed on through EndOfObject.
    if (sep == '}') return read_separator(P, p, EndOfObject);
    if (sep != ',') return false;
  }
}

bool TJSONCustomParserRTTI::ReadArray(char*& P, void* Data, TJSONCustomParserSerializationOptions Options, int depth,
                                      char& EndOfObject) {
  // fArrayInfo is filled in by CreateFromRTTI or by bind_value; a description that was never bound
  // to a type cannot reach the array's memory and is refused.
  if (*P != '[' || depth >= kJsonMaxDepth || fNestedProperty.size() != 1 || fArrayInfo == nullptr) return false;
  TJSONCustomParserRTTI* item = fNestedProperty[0];
  const TDynArrayTypeInfo& a = *fArrayInfo;
  const size_t size = a.elemSize;
  char* p = skip_blanks(P + 1);
  // The text replaces the array and does not append to it, so the old elements go first, even when
  // the new array is empty.
  a.resize(Data, 0);
  if (*p == ']') return read_separator(P, p + 1, EndOfObject);
  // The count is known beforehand when the array ends within 128 KB of text.
  constexpr ptrdiff_t kCountScan = 128 * 1024;
  // The scan also stops at the zero byte that ends the text.
  const int known = JSONArrayCount(p, p + kCountScan);
  // Without a count, 512 elements are made to start with and the array grows as needed. A count
  // found above lets most of the work be done with a single allocation.
  size_t capacity = known > 0 ? static_cast<size_t>(known) : 512;
  // Checked before the allocation, so a text with very many elements fails cleanly instead of
  // asking for that much memory. The same limit is applied again at each growth.
  if (static_cast<int64_t>(capacity * size) > kDynArrayMaxBytes) return false;
  a.resize(Data, capacity);
  size_t count = 0;
  for (;;) {
    if (count == capacity) {
      capacity = static_cast<size_t>(NextGrow(static_cast<ptrdiff_t>(capacity)));
      if (static_cast<int64_t>(capacity * size) > kDynArrayMaxBytes) break;
      a.resize(Data, capacity);
    }
    char sep = 0;
    // The address is fetched anew for each element, because the resize above may have moved the
    // array. The element is read in place, without a temporary copy.
    if (!item->ReadOneLevel(p, static_cast<char*>(a.data(Data)) + count * size, Options, depth + 1, sep)) break;
    ++count;
    if (sep == ']') {
      // The capacity may be larger than the number of elements read; this cuts the spare ones off.
      a.resize(Data, count);
      return read_separator(P, p, EndOfObject);
    }
    if (sep != ',') break;
  }
  a.resize(Data, 0);  // the array being built is released
  return false;
}

bool TJSONCustomParserRTTI::ProcessValue(char*& P, void* Data, TJSONCustomParserSerializationOptions Options,
                                         int depth, char& EndOfObject) {
  // Arrays, raw JSON, variants and records are dealt with first, since their text may start with a
  // bracket or brace, which read_scalar refuses. Past this switch the value is a plain scalar.
  switch (fPropertyType) {
    case ptArray: return ReadArray(P, Data, Options, depth, EndOfObject);
    case ptRawJSON: {
      char* start = P;
      const char* end = GotoEndJSONItem(start, true);
      if (end == nullptr) return false;
      // Blanks before the separator are left out of the copy. Otherwise the text is kept exactly
      // as it came, inner blanks included.
      const char* last = end;
      while (last > start && is_blank(last[-1])) --last;
      at<RawUTF8>(Data).assign(start, static_cast<size_t>(last - start));
      return read_separator(P, start + (end - start), EndOfObject);
    }
    case ptVariant: {
      // Arrays and objects become documents, shared when copied with
      // soCustomVariantCopiedByReference; numbers the variant kind that holds them.
      if (depth >= kJsonMaxDepth) return false;
      const TDocVariantOptions doc =
          (Options & soCustomVariantCopiedByReference) ? kDocVariantFastOptions : TDocVariantOptions::None;
      // VariantLoadJSON takes the separator as well, so P goes straight to its result with no
      // read_separator call.
      char* next = VariantLoadJSON(at<TVariant>(Data), P, &EndOfObject, &doc, true);
      if (next == nullptr) return false;
      P = next;
      return true;
    }
    case ptRecord: return ReadRecord(P, Data, Options, depth, EndOfObject);
    default: break;
  }
  Scalar s;
  if (!read_scalar(P, s, EndOfObject)) return false;
  if (s.isNull) {
    ClearValue(Data);
    return true;
  }
  const TJSONCustomParserRTTIType t = fPropertyType;
  // Quotes must agree with the kind: a number in quotes or a bare word for a text field is
  // refused. Floats may be quoted because NaN and the infinities are, with parse_float judging the
  // text, and ptRawByteString is checked in its own case below.
  if (is_text_kind(t) != s.wasString && !(s.wasString && (t == ptSingle || t == ptDouble || t == ptExtended)) &&
      t != ptRawByteString)
    return false;
  int64_t i = 0;
  uint64_t u = 0;
  long double f = 0;
  switch (t) {
    case ptBoolean: {
      bool valid = false;
      const bool b = GetBoolean(s.text, &valid);
      if (!valid) return false;
      at<bool>(Data) = b;
      return true;
    }
    case ptByte:
      // The sign decides the accepted range, not just the cast: 200 fits an unsigned byte but is
      // refused for a signed one, where -128 to 127 is allowed.
      if (signed_small()) {
        if (!parse_integer(s.text, s.len, INT8_MIN, INT8_MAX, i, u)) return false;
        at<int8_t>(Data) = static_cast<int8_t>(i);
      } else {
        if (!parse_integer(s.text, s.len, 0, 0xFF, i, u)) return false;
        at<uint8_t>(Data) = static_cast<uint8_t>(u);
      }
      return true;
    case ptWord:
      if (signed_small()) {
        if (!parse_integer(s.text, s.len, INT16_MIN, INT16_MAX, i, u)) return false;
        at<int16_t>(Data) = static_cast<int16_t>(i);
      } else {
        if (!parse_integer(s.text, s.len, 0, 0xFFFF, i, u)) return false;
        at<uint16_t>(Data) = static_cast<uint16_t>(u);
      }
      return true;
    case ptCardinal:
      if (!parse_integer(s.text, s.len, 0, 0xFFFFFFFFu, i, u)) return false;
      at<uint32_t>(Data) = static_cast<uint32_t>(u);
      return true;
    case ptInteger:
      if (!parse_integer(s.text, s.len, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), i,
                         u))
        return false;
      at<int32_t>(Data) = static_cast<int32_t>(i);
      return true;
    case ptInt64: case ptID: case ptTimeLog:
      if (!parse_integer(s.text, s.len, std::numeric_limits<int64_t>::min(),
                         static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), i, u))
        return false;
      at<int64_t>(Data) = i;
      return true;
    case ptQWord:
      // The only integer kind that reaches past the signed 64-bit range, so it takes the unsigned
      // result.
      if (!parse_integer(s.text, s.len, 0, std::numeric_limits<uint64_t>::max(), i, u)) return false;
      at<uint64_t>(Data) = u;
      return true;
    case ptCurrency:
      return parse_currency(s.text, s.len, at<int64_t>(Data));
    case ptSingle: return parse_float(s, f) && round_float(f, at<float>(Data));
    case ptDouble: return parse_float(s, f) && round_float(f, at<double>(Data));
    case ptExtended:
      if (!parse_float(s, f)) return false;
      at<Extended>(Data) = f;
      return true;
    case ptRawUTF8: case ptString:
      // The system code page of this program is UTF-8.
      at<RawUTF8>(Data).assign(s.text, static_cast<size_t>(s.len));
      return true;
    case ptKesUnicode: case ptWideString:
      UTF8ToKesUnicode(s.text, s.len, at<KesUnicode>(Data));
      return true;
    case ptDateTime: case ptDateTimeMS:
      return parse_date(s, at<double>(Data));
    case ptGUID: {
      // Parsed into a local first, so a malformed text leaves the field as it was. The length is
      // checked before, as a GUID has just one accepted length here.
      TGUID g{};
      if (s.len != kGUIDTextLen || TextToGUID(s.text, g) == nullptr) return false;
      at<TGUID>(Data) = g;
      return true;
    }
    case ptRawByteString: {
      // The general test let this kind through whatever its quotes, so a bare number is turned
      // away here.
      if (!s.wasString) return false;
      RawByteString& b = at<RawByteString>(Data);
      if (s.len == 0) {
        b.clear();
        return true;
      }
      // Reads what the writer makes with WrBase64. A non-empty string that does not have this form
      // fails and is not taken as plain text.
      return Base64MagicCheckAndDecode(s.text, s.len, b);
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Custom kinds

TJSONCustomParserCustom::TJSONCustomParserCustom(const RawUTF8& aPropertyName, const RawUTF8& aCustomTypeName)
    : TJSONCustomParserRTTI(aPropertyName, ptCustom) {
  fCustomTypeName = aCustomTypeName;
}

// Overrides the base reader for custom kinds: null goes to FinalizeItem, the rest to the virtual
// CustomReader. The options are not passed on, so a custom value is read without regard to those
// of the record around it.
bool TJSONCustomParserCustom::ReadOneLevel(char*& P, void* Data, TJSONCustomParserSerializationOptions,
                                           int depth, char& EndOfObject) {
  if (P == nullptr) return false;
  P = skip_blanks(P);
  if (is_null(P)) {
    Scalar s;
    if (!read_scalar(P, s, EndOfObject) || !s.isNull) return false;
    FinalizeItem(Data);
    return true;
  }
  bool valid = false;
  char* next = CustomReader(P, Data, valid, EndOfObject, depth);
  // Success needs both a position and the valid flag. P stays at the start of the value until
  // then.
  if (next == nullptr || !valid) return false;
  P = next;
  return true;
}

// Good only for plain bytes. A kind whose value owns memory must override this, as the array and
// record kinds below do.
void TJSONCustomParserCustom::FinalizeItem(void* Data) const { std::memset(Data, 0, static_cast<size_t>(fDataSize)); }

TJSONCustomParserCustomSimple::TJSONCustomParserCustomSimple(const RawUTF8& aPropertyName,
                                                             const RawUTF8& aCustomTypeName,
                                                             const TTypeInfo* aCustomType, TJSONRecordAbstract* Owner)
    : TJSONCustomParserCustom(aPropertyName, aCustomTypeName) {
  // Picks fKnownType from the type's kind once; CustomReader, CustomWriter and FinalizeItem then
  // branch on it.
  fCustomTypeInfo = aCustomType;
  fTypeInfo = aCustomType;
  fDataSize = static_cast<int>(aCustomType->Size);
  fAlign = static_cast<int>(aCustomType->Align);
  switch (aCustomType->Kind) {
    case tkEnumeration: fKnownType = ktEnumeration; break;
    case tkSet: fKnownType = ktSet; break;
    case tkRecord:
      if (aCustomType == TypeInfoOf<TGUID>()) {
        fKnownType = ktGUID;
        break;
      }
      throw EKesException::CreateUTF8("%.Create(\"%\") unsupported type: % (%)",
                                      {"TJSONCustomParserCustomSimple", aCustomTypeName, *ToText(aCustomType->Kind),
                                       static_cast<int>(aCustomType->Kind)});
    case tkArray:
      if (aCustomType->Elem->Kind == tkArray)
        throw EKesException::CreateUTF8("%.Create(\"%\") supports only single dimension static array)",
                                        {"TJSONCustomParserCustomSimple", aCustomTypeName});
      fKnownType = ktStaticArray;
      // fFixedSize has two meanings: for a static array it counts elements, for the hex kinds it
      // counts bytes. Code that uses it must look at fKnownType first.
      fFixedSize = static_cast<int>(aCustomType->ElemCount);
      fNestedArray = CreateFromRTTI({}, aCustomType->Elem, static_cast<int>(aCustomType->Elem->Size), Owner);
      break;
    case tkDynArray: fKnownType = ktDynamicArray; break;
    default:
      throw EKesException::CreateUTF8("%.Create(\"%\") unsupported type: % (%)",
                                      {"TJSONCustomParserCustomSimple", aCustomTypeName, *ToText(aCustomType->Kind),
                                       static_cast<int>(aCustomType->Kind)});
  }
}

TJSONCustomParserCustomSimple::TJSONCustomParserCustomSimple(const RawUTF8& aPropertyName,
                                                             const RawUTF8& aCustomTypeName, int aDataSize,
                                                             int aFieldSize, int aAlign, bool aFixedArray)
    : TJSONCustomParserCustom(aPropertyName, aCustomTypeName) {
  // fDataSize is the room the value takes in memory, fFixedSize the number of its bytes that
  // appear as hex. The alignment is held at 1 or more for align_up.
  fKnownType = aFixedArray ? ktFixedArray : ktBinary;
  fDataSize = aDataSize;
  fFixedSize = aFieldSize;
  fAlign = std::max(aAlign, 1);
}

TJSONCustomParserCustomSimple* TJSONCustomParserCustomSimple::CreateBinary(const RawUTF8& aPropertyName,
                                                                           int aDataSize, int aFieldSize,
                                                                           int aAlign) {
  return new TJSONCustomParserCustomSimple(aPropertyName, FormatUTF8("BinHex%Byte", {aFieldSize}), aDataSize,
                                           aFieldSize, aAlign, false);
}

void TJSONCustomParserCustomSimple::FinalizeItem(void* Data) const {
  // Elements may own memory, so they are cleared one at a time through their own description,
  // spaced by its data size.
  if (fKnownType == ktStaticArray) {
    for (int k = 0; k < fFixedSize; ++k) fNestedArray->ClearValue(static_cast<char*>(Data) + k * fNestedArray->fDataSize);
    return;
  }
  if (fKnownType == ktDynamicArray) {
    fCustomTypeInfo->DynArray().resize(Data, 0);
    return;
  }
  std::memset(Data, 0, static_cast<size_t>(fDataSize));
}

namespace {

// Writes only as many bytes as the type has, so that neighbouring fields are left alone. The
// default case stores eight bytes.
void store_ordinal(void* Data, int size, uint64_t v) {
  switch (size) {
    case 1: at<uint8_t>(Data) = static_cast<uint8_t>(v); break;
    case 2: at<uint16_t>(Data) = static_cast<uint16_t>(v); break;
    case 4: at<uint32_t>(Data) = static_cast<uint32_t>(v); break;
    default: at<uint64_t>(Data) = v; break;
  }
}

}  // namespace

// Returns the position after the separator, or nullptr on failure. aValid starts out false and is
// set only at the end of a successful path, so an early return cannot be mistaken for a value.
char* TJSONCustomParserCustomSimple::CustomReader(char* P, void* aValue, bool& aValid, char& EndOfObject,
                                                  int depth) {
  aValid = false;
  P = skip_blanks(P);
  switch (fKnownType) {
    case ktSet: {
      const char* p = P;
      // Reads the whole list of names together with its separator and moves p; a nullptr left in p
      // reports failure.
      const uint32_t bits = GetSetNameValue(fCustomTypeInfo, p, EndOfObject);
      if (p == nullptr) return nullptr;
      store_ordinal(aValue, fDataSize, bits);
      aValid = true;
      return P + (p - P);
    }
    case ktStaticArray: {
      if (*P != '[' || depth >= kJsonMaxDepth) return nullptr;
      char* p = skip_blanks(P + 1);
      char sep = 0;
      for (int k = 0; k < fFixedSize; ++k) {
        if (!fNestedArray->ReadOneLevel(p, static_cast<char*>(aValue) + k * fNestedArray->fDataSize,
                                        TJSONCustomParserSerializationOptions::None, depth + 1, sep))
          return nullptr;
        // The count must match exactly: with three elements the separators must be comma, comma,
        // closing bracket. A shorter or longer list fails, though the elements read before that
        // point have already been stored.
        if (sep != (k + 1 == fFixedSize ? ']' : ',')) return nullptr;
      }
      // With no elements the loop never consumed a closing bracket, so it is taken here.
      if (fFixedSize == 0 && *p++ != ']') return nullptr;
      if (!read_separator(P, p, EndOfObject)) return nullptr;
      aValid = true;
      return P;
    }
    case ktDynamicArray:
      throw EKesException::CreateUTF8("%.CustomReader(\"%\"): unsupported",
                                      {"TJSONCustomParserCustomSimple", fCustomTypeName});
    default:
      break;
  }
  Scalar s;
  if (!read_scalar(P, s, EndOfObject)) return nullptr;
  switch (fKnownType) {
    case ktEnumeration: {
      int64_t i = 0;
      uint64_t u = 0;
      int v = -1;
      // An enumeration is accepted by name or by its number, from 0 to the highest value. v stays
      // at -1 when neither fits, which the test below turns into a failure.
      if (s.wasString) v = GetEnumNameValue(fCustomTypeInfo, s.text, s.len, true);
      else if (parse_integer(s.text, s.len, 0, static_cast<uint64_t>(fCustomTypeInfo->MaxValue), i, u))
        v = static_cast<int>(u);
      if (v < 0) return nullptr;
      store_ordinal(aValue, fDataSize, static_cast<uint64_t>(v));
      break;
    }
    case ktGUID: {
      TGUID g{};
      if (!s.wasString || s.len != kGUIDTextLen || TextToGUID(s.text, g) == nullptr) return nullptr;
      at<TGUID>(aValue) = g;
      break;
    }
    case ktFixedArray:
      // Two digits stand for each byte, so a 16-byte value needs exactly 32. The digits are in
      // memory order, unlike the display order of the binary kind below.
      if (!s.wasString || s.len != 2 * fFixedSize ||
          !HexToBin(s.text, static_cast<size_t>(s.len), static_cast<uint8_t*>(aValue), fFixedSize))
        return nullptr;
      break;
    case ktBinary:
      if (s.wasString) {
        // An empty string stands for a value of zeros, matching the short form that CustomWriter
        // uses for small binary values.
        if (s.len == 0) {
          std::memset(aValue, 0, static_cast<size_t>(fDataSize));
        } else {
          // Decoded into a buffer of its own, so a wrong digit leaves the target unchanged.
          std::vector<uint8_t> tmp(static_cast<size_t>(fFixedSize));
          if (s.len != 2 * fFixedSize || !HexDisplayToBin(s.text, static_cast<size_t>(s.len), tmp.data(), fFixedSize))
            return nullptr;
          std::memcpy(aValue, tmp.data(), tmp.size());
        }
      } else {
        int64_t i = 0;
        uint64_t u = 0;
        // A bare number is accepted for fields of up to 8 bytes and must fit: 2 bytes allow up to
        // (1 << 16) - 1 = 65535. Eight bytes are handled apart because shifting a 64-bit value by
        // 64 is undefined.
        if (fFixedSize > 8 || s.isNull ||
            !parse_integer(s.text, s.len, 0,
                           fFixedSize == 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << (8 * fFixedSize)) - 1,
                           i, u))
          return nullptr;
        // Copies the first bytes of u, which are its low ones on a little-endian machine.
        std::memcpy(aValue, &u, static_cast<size_t>(fFixedSize));
      }
      break;
    default:
      return nullptr;
  }
  aValid = true;
  return P;
}

TJSONCustomParserCustomRecord::TJSONCustomParserCustomRecord(const RawUTF8& aPropertyName, int aCustomTypeIndex)
    : TJSONCustomParserCustom(aPropertyName, {}), fCustomTypeIndex(aCustomTypeIndex) {
  // The name and type are kept along with the index, because the index alone may come to mean
  // another entry; Layout() relies on both.
  if (const TJSONCustomParserRegistration* reg = GlobalJSONCustomParsers().Registration(aCustomTypeIndex)) {
    fCustomTypeName = reg->RecordTypeName;
    fCustomTypeInfo = reg->RecordTypeInfo;
  }
}

TJSONRecordAbstract& TJSONCustomParserCustomRecord::Layout() const {
  TJSONCustomParsers& parsers = GlobalJSONCustomParsers();
  const TJSONCustomParserRegistration* reg = parsers.Registration(fCustomTypeIndex);
  // An index stays right only until the registry changes, since removing an entry can change the
  // positions of others. The entry is therefore checked for name, type and parser at each use.
  auto same = [this](const TJSONCustomParserRegistration* r) {
    return r != nullptr && r->RecordCustomParser != nullptr && r->RecordTypeInfo == fCustomTypeInfo &&
           same_name(r->RecordTypeName, fCustomTypeName.data(), fCustomTypeName.size());
  };
  if (!same(reg)) {
    // When the check fails the entry is looked up again by name and the new index is remembered,
    // so the search is not repeated for each value. If the type has been unregistered meanwhile,
    // an exception follows.
    fCustomTypeIndex = parsers.RecordSearch(fCustomTypeName);
    reg = parsers.Registration(fCustomTypeIndex);
  }
  if (!same(reg))
    throw EKesException::CreateUTF8("%: [%] type should not have been un-registered",
                                    {"TJSONCustomParserCustomRecord", fCustomTypeName});
  return *reg->RecordCustomParser;
}

char* TJSONCustomParserCustomRecord::CustomReader(char* P, void* aValue, bool& aValid, char& EndOfObject, int depth) {
  // The record's own "{" counts the level.
  return Layout().CustomReader(P, aValue, aValid, &EndOfObject, depth);
}

void TJSONCustomParserCustomRecord::FinalizeItem(void* Data) const {
  TJSONRecordAbstract& l = Layout();
  // Clears through the nested layout, so strings and arrays inside the record are released instead
  // of being overwritten.
  if (l.Root() != nullptr) l.Root()->ClearValue(Data);
}

// ---------------------------------------------------------------------------------------------
// Layouts

TJSONRecordAbstract::TJSONRecordAbstract() = default;
TJSONRecordAbstract::~TJSONRecordAbstract() = default;

// The layout owns the descriptions made for it, while fRoot and the nested lists hold plain
// pointers. Such a pointer is good as long as the owning layout lives, and must not be deleted
// separately.
TJSONCustomParserRTTI* TJSONRecordAbstract::Own(TJSONCustomParserRTTI* aItem) {
  fItems.emplace_back(aItem);
  return aItem;
}

void TJSONRecordAbstract::AdoptItemsOf(TJSONRecordAbstract& aOther) {
  // Only the ownership moves. The descriptions stay at their addresses, so pointers between them
  // remain correct.
  for (auto& i : aOther.fItems) fItems.push_back(std::move(i));
  aOther.fItems.clear();
}

TJSONCustomParserRTTI* TJSONRecordAbstract::AddItem(const RawUTF8& aPropertyName,
                                                     TJSONCustomParserRTTIType aPropertyType,
                                                     const RawUTF8& aCustomRecordTypeName) {
  // Creates and owns the description but does not attach it: the caller puts it in a parent's
  // list. A custom type has to be registered before a definition names it, or this raises.
  if (aPropertyType != ptCustom) return Own(new TJSONCustomParserRTTI(aPropertyName, aPropertyType));
  TJSONCustomParserRTTI* r = TJSONCustomParserRTTI::CreateFromTypeName(aPropertyName, aCustomRecordTypeName, this);
  if (r == nullptr)
    throw EKesException::CreateUTF8("Unregistered ptCustom for %.AddItem(%: %)",
                                    {ClassName(), aPropertyName, aCustomRecordTypeName});
  r->fPropertyName = aPropertyName;
  return r;
}

char* TJSONRecordAbstract::CustomReader(char* P, void* aValue, bool& aValid, char* EndOfObject, int depth) {
  aValid = false;
  if (P == nullptr || fRoot == nullptr) return nullptr;
  char sep = 0;
  // Starts at the root with this layout's own options. A record nested by way of the registry
  // comes through here too, with its own layout's options instead of the outer ones.
  if (!fRoot->ReadOneLevel(P, aValue, fOptions, depth, sep)) return nullptr;
  // EndOfObject is optional; a caller that reads a lone value can pass nullptr.
  if (EndOfObject != nullptr) *EndOfObject = sep;
  aValid = true;
  return P;
}

namespace {

// Whether a text definition's kind may describe a field of this type (same size checked apart).
bool kind_fits(const TJSONCustomParserRTTI& d, const TTypeInfo& t) {
  switch (d.fPropertyType) {
    case ptRawByteString: case ptRawJSON: case ptRawUTF8: case ptString: return t.Kind == tkLString;
    case ptKesUnicode: case ptWideString: return t.Kind == tkWString;
    case ptVariant: return t.Kind == tkVariant;
    case ptArray: return t.Kind == tkDynArray;
    case ptRecord: return t.Kind == tkRecord;
    case ptSingle: case ptDouble: case ptExtended: case ptDateTime: case ptDateTimeMS: return t.Kind == tkFloat;
    case ptCustom:
      // Its own type; else plain bytes over plain bytes (an enumeration or set kept in an
      // integer, a binary type).
      if (d.fTypeInfo == &t) return true;
      return !t.Managed && (d.fTypeInfo == nullptr || !d.fTypeInfo->Managed);
    // Integer kinds, booleans and the like may lie over any plain memory of the same size, except
    // a float, whose bits would be read as a number of another sort.
    default: return !t.Managed && t.Kind != tkFloat;
  }
}

[[noreturn]] void raise_not_accurate(const char* cls, const TTypeInfo* rec, const TJSONCustomParserRTTI& d,
                                     uint32_t offset) {
  throw EKesException::CreateUTF8(
      "%.Create: % text definition is not accurate: % (%, % bytes at offset %) does not match the type's field there",
      {cls, RawUTF8(rec->Name), d.fFullPropertyName, ToText(d.fPropertyType), d.fDataSize, offset});
}

// Binds the described fields of a record to the record type's fields: each at the same offset,
// of the same size and a fitting kind, every field of the type described once.
void bind_record(const char* cls, const TTypeInfo* root, TJSONCustomParserRTTI& d, const TTypeInfo& t);

void bind_value(const char* cls, const TTypeInfo* root, TJSONCustomParserRTTI& d, const TTypeInfo& t,
                uint32_t offset) {
  // Size and kind are checked before the type is attached; from then on the description may be
  // used on real memory. Records and arrays continue into their parts.
  if (!kind_fits(d, t) || d.fDataSize != static_cast<int>(t.Size)) raise_not_accurate(cls, root, d, offset);
  d.fTypeInfo = &t;
  if (d.fPropertyType == ptRecord) bind_record(cls, root, d, t);
  if (d.fPropertyType == ptArray) {
    d.fArrayInfo = &t.DynArray();
    if (d.fNestedProperty.size() != 1 || t.Elem == nullptr) raise_not_accurate(cls, root, d, offset);
    // An item lies at the start of its element, so its offset is 0 whatever the offset of the
    // array itself.
    bind_value(cls, root, *d.fNestedProperty[0], *t.Elem, 0);
  }
}

void bind_record(const char* cls, const TTypeInfo* root, TJSONCustomParserRTTI& d, const TTypeInfo& t) {
  // Marks the type's fields already paired. Fields are matched by offset and not by name, so a
  // definition may give them other names in the JSON; the marks keep two described fields from
  // claiming the same one.
  std::vector<bool> used(t.FieldCount, false);
  for (TJSONCustomParserRTTI* f : d.fNestedProperty) {
    uint32_t k = 0;
    while (k < t.FieldCount && (t.Fields[k].Offset != f->fOffset || used[k])) ++k;
    if (k == t.FieldCount) raise_not_accurate(cls, root, *f, f->fOffset);
    used[k] = true;
    bind_value(cls, root, *f, *t.Fields[k].Info, f->fOffset);
  }
  // The size check alone would miss some omissions: leaving out the last byte of an eight-byte
  // integer followed by two bytes still gives 16, since padding fills the gap. This loop finds the
  // field left over.
  for (uint32_t k = 0; k < t.FieldCount; ++k)
    if (!used[k])
      throw EKesException::CreateUTF8("%.Create: % text definition is not accurate: the type's field % is missing",
                                      {cls, RawUTF8(root->Name), RawUTF8(t.Fields[k].Name)});
}

// Semicolons between fields are optional and may repeat, just like blanks.
void skip_separators(const char*& p) {
  while (is_blank(*p) || *p == ';') ++p;
}

// The identifier at p (letters, digits, "_" and "."), or empty; p moves past it.
std::string_view read_word(const char*& p) {
  // The result is a view into the definition's text, not a copy, so it is good only while that
  // text is.
  const char* s = p;
  while (is_ident(*p)) ++p;
  return {s, static_cast<size_t>(p - s)};
}

bool word_is(std::string_view w, const char* upper) {
  return same_name(w.data(), w.size(), upper, std::strlen(upper));
}

// A field name: an identifier, or text in double or single quotes (a doubled quote is one).
bool read_field_name(const char*& p, RawUTF8& name) {
  name.clear();
  // Quotes allow names that are no identifiers: 'it''s' gives it's. A text that ends before its
  // closing quote fails, while an empty quoted name is accepted.
  if (*p == '"' || *p == '\'') {
    const char q = *p++;
    for (;;) {
      if (*p == 0) return false;
      if (*p == q) {
        if (p[1] != q) break;
        ++p;
      }
      name += *p++;
    }
    ++p;
    return true;
  }
  const std::string_view w = read_word(p);
  name.assign(w);
  return !w.empty();
}

// Whether p starts the expected end of the list (an END keyword is consumed).
bool at_end(const char*& p, TJSONCustomParserRTTIExpectedEnd e) {
  switch (e) {
    case eeNothing: return *p == 0;
    case eeSquare: if (*p == ']') { ++p; return true; } return false;
    case eeCurly: if (*p == '}') { ++p; return true; } return false;
    case eeEndKeyWord: {
      // The whole word is read on a copy of p, so a field called ending is not mistaken for END
      // and p stays put when it does not match. In such a record a field named end has to be
      // quoted.
      const char* q = p;
      if (word_is(read_word(q), "END")) {
        p = q;
        return true;
      }
      return false;
    }
  }
  return false;
}

// A copy of a description and its nested descriptions, owned by the same layout.
TJSONCustomParserRTTI* clone(const TJSONCustomParserRTTI& d, TJSONRecordAbstract& owner, const RawUTF8& name);

}  // namespace

// Reads fields in the form "a, b: type" into Props until PEnd, recursing for nested records. Only
// the structure is built here; offsets, sizes and the match with the real type come afterwards in
// the constructor.
void TJSONRecordTextDefinition::Parse(TJSONCustomParserRTTI* Props, const char*& P,
                                      TJSONCustomParserRTTIExpectedEnd PEnd, int depth) {
  // Nesting is limited as it is for JSON text, so a layout cannot be made deeper than its values
  // could be read or written.
  if (depth > kJsonMaxDepth)
    throw EKesException::CreateUTF8("%.Parse: nesting deeper than % levels", {ClassName(), kJsonMaxDepth});
  static constexpr const char* kEnds[] = {"", "]", "}", "END"};
  for (;;) {
    skip_separators(P);
    if (at_end(P, PEnd)) return;
    if (*P == 0) throw EKesException::CreateUTF8("%.Parse: missing %", {ClassName(), kEnds[PEnd]});
    // One or more names, separated by commas.
    std::vector<RawUTF8> names;
    // The names are gathered before the type is known. The type is parsed once, for the first
    // name, and the others receive copies at the end of the loop.
    for (;;) {
      RawUTF8 name;
      if (!read_field_name(P, name))
        throw EKesException::CreateUTF8("%.Parse: missing field name", {ClassName()});
      names.push_back(std::move(name));
      while (is_blank(*P)) ++P;
      if (*P != ',') break;
      ++P;
      while (is_blank(*P)) ++P;
    }
    // The colon is optional, so "id integer" means the same as "id: integer".
    if (*P == ':') ++P;
    while (is_blank(*P)) ++P;
    // The type.
    TJSONCustomParserRTTI* first = nullptr;
    // Builds a record from the fields up to the given end. For an array, the fields go into an
    // unnamed record that becomes its item: "rows: [id integer]" describes an array of records,
    // each with one field.
    auto nested_record = [&](TJSONCustomParserRTTIType kind, TJSONCustomParserRTTIExpectedEnd end) {
      first = AddItem(names[0], kind, {});
      if (kind == ptArray) {
        TJSONCustomParserRTTI* item = AddItem({}, ptRecord, {});
        first->fNestedProperty.push_back(item);
        Parse(item, P, end, depth + 1);
      } else {
        Parse(first, P, end, depth + 1);
      }
    };
    if (*P == '{') {
      ++P;
      nested_record(ptRecord, eeCurly);
    } else if (*P == '[') {
      // Square brackets are short for an array of record, as braces are for a record.
      ++P;
      nested_record(ptArray, eeSquare);
    } else {
      const std::string_view w = read_word(P);
      if (w.empty()) throw EKesException::CreateUTF8("%.Parse: missing field type", {ClassName()});
      if (word_is(w, "RECORD")) {
        nested_record(ptRecord, eeEndKeyWord);
      } else if (word_is(w, "ARRAY")) {
        while (is_blank(*P)) ++P;
        const std::string_view of = read_word(P);
        while (is_blank(*P)) ++P;
        const std::string_view item = read_word(P);
        if (!word_is(of, "OF") || item.empty())
          throw EKesException::CreateUTF8(
              "%.Parse: expected syntax is \"array of record\" or \"array of SimpleType\"", {ClassName()});
        if (word_is(item, "RECORD")) {
          nested_record(ptArray, eeEndKeyWord);
        } else {
          const TJSONCustomParserRTTIType t = TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(
              item.data(), static_cast<int>(item.size()));
          // An array or a record cannot be named as a simple item type here; an array of arrays
          // needs an array type with a name of its own.
          if (t == ptArray || t == ptRecord)
            throw EKesException::CreateUTF8(
                "%.Parse: expected syntax is \"array of record\" or \"array of SimpleType\"", {ClassName()});
          first = AddItem(names[0], ptArray, {});
          first->fNestedProperty.push_back(AddItem({}, t, RawUTF8(item)));
        }
      } else {
        const RawUTF8 typeName(w);
        TJSONCustomParserRTTIType t = TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(typeName);
        if (t == ptArray || t == ptRecord)
          throw EKesException::CreateUTF8(
              "%.Parse: expected syntax is \"array of record\" or \"array of SimpleType\"", {ClassName()});
        const int itemLen = DynArrayItemTypeLen(typeName);
        // The suffix counts only when the whole name is unknown, so a registered type whose name
        // happens to end in s keeps its own meaning.
        if (t == ptCustom && find_simple_type(typeName) == nullptr &&
            GlobalJSONCustomParsers().RecordSearch(typeName) < 0 && itemLen > 0) {
          // TFooDynArray or TFoos: an array of the item type.
          RawUTF8 itemName = typeName.substr(0, static_cast<size_t>(itemLen));
          TJSONCustomParserRTTIType it = TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(itemName);
          // Cutting TIntegerDynArray leaves TInteger, which is not in the table, while Integer is.
          // The name without its T is used only for plain kinds, and only if no type is registered
          // under the name with it.
          if (it == ptCustom && itemName.size() > 1 && (itemName[0] == 'T' || itemName[0] == 't')) {
            const TJSONCustomParserRTTIType bare = TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(itemName.substr(1));
            if (bare != ptCustom && bare != ptArray && bare != ptRecord && find_simple_type(itemName) == nullptr &&
                GlobalJSONCustomParsers().RecordSearch(itemName) < 0)
              it = bare;
          }
          first = AddItem(names[0], ptArray, {});
          first->fCustomTypeName = typeName;
          first->fNestedProperty.push_back(AddItem({}, it, itemName));
        } else {
          first = AddItem(names[0], t, typeName);
          if (t == ptCustom) first->fCustomTypeName = typeName;
        }
      }
    }
    Props->fNestedProperty.push_back(first);
    // The names after the first get descriptions of their own, because each field has its own name
    // and will have its own offset.
    for (size_t k = 1; k < names.size(); ++k) Props->fNestedProperty.push_back(clone(*first, *this, names[k]));
  }
}

namespace {

TJSONCustomParserRTTI* clone(const TJSONCustomParserRTTI& d, TJSONRecordAbstract& owner, const RawUTF8& name) {
  TJSONCustomParserRTTI* c;
  // A custom type is looked up again by name, which gives the copy the same size and type. Offsets
  // are not copied, as the layout has not been computed yet at this stage.
  if (d.fPropertyType == ptCustom)
    c = owner.AddItem(name, ptCustom, d.fCustomTypeName);
  else
    c = owner.AddItem(name, d.fPropertyType, {});
  c->fCustomTypeName = d.fCustomTypeName;
  for (const TJSONCustomParserRTTI* n : d.fNestedProperty) c->fNestedProperty.push_back(clone(*n, owner, n->fPropertyName));
  return c;
}

}  // namespace

TJSONRecordTextDefinition::TJSONRecordTextDefinition(const TTypeInfo* aRecordTypeInfo, const RawUTF8& aDefinition)
    : fDefinition(aDefinition) {
  if (aRecordTypeInfo == nullptr || aRecordTypeInfo->Kind != tkRecord)
    throw EKesException::CreateUTF8("%.Create: % is not a record type",
                                    {ClassName(), aRecordTypeInfo == nullptr ? RawUTF8("nil")
                                                                               : RawUTF8(aRecordTypeInfo->Name)});
  // The order of the steps matters: sizes need the finished tree, and the full names must exist
  // before bind_record, whose exceptions print them.
  fRoot = AddItem({}, ptRecord, {});
  fRoot->fCustomTypeName = RawUTF8(aRecordTypeInfo->Name);
  const char* p = fDefinition.c_str();
  Parse(fRoot, p, eeNothing, 0);
  fRoot->ComputeDataSizeAfterAdd();
  fRoot->ComputeFullPropertyName();
  // A first, cheap check that also catches packed records, whose fields lie closer together than
  // the layout computed here. Equal sizes prove little, so bind_record still compares field by
  // field.
  if (fRoot->fDataSize != static_cast<int>(aRecordTypeInfo->Size))
    throw EKesException::CreateUTF8(
        "%.Create: % text definition is not accurate, or the type has not been defined as PACKED record: RTTI size is "
        "% bytes but text definition covers % bytes",
        {ClassName(), RawUTF8(aRecordTypeInfo->Name), aRecordTypeInfo->Size, fRoot->fDataSize});
  bind_record(ClassName(), aRecordTypeInfo, *fRoot, *aRecordTypeInfo);
  fRoot->fTypeInfo = aRecordTypeInfo;
}

std::shared_ptr<TJSONRecordTextDefinition> TJSONRecordTextDefinition::FromCache(const TTypeInfo* aRecordTypeInfo,
                                                                                 const RawUTF8& aDefinition) {
  // Keyed by type and text: the same text laid over another record type binds other fields.
  // Freed at shutdown; the registrations keep their own references to the layouts.
  using TCache = std::map<std::pair<const TTypeInfo*, RawUTF8>, std::shared_ptr<TJSONRecordTextDefinition>>;
  static TCache* cache = nullptr;
  // Held while the layout is built as well, so two threads asking for the same definition get one
  // object between them. Callers with the same type and text share that object rather than a copy.
  std::lock_guard<std::recursive_mutex> lock(GlobalCriticalSection());
  if (cache == nullptr) GarbageCollectorFreeAndNil(cache, new TCache);
  auto key = std::make_pair(aRecordTypeInfo, aDefinition);
  if (auto it = cache->find(key); it != cache->end()) return it->second;
  // Stored only after it has been built, so a definition that raises leaves nothing in the cache
  // and is parsed again the next time.
  auto made = std::make_shared<TJSONRecordTextDefinition>(aRecordTypeInfo, aDefinition);
  (*cache)[key] = made;
  return made;
}

TJSONRecordRTTI::TJSONRecordRTTI(const TTypeInfo* aRecordTypeInfo, TJSONCustomParserRTTI* aRoot)
    : fRecordTypeInfo(aRecordTypeInfo) {
  if (aRoot == nullptr)
    throw EKesException::CreateUTF8("%.Create with no enhanced RTTI for %",
                                    {ClassName(), aRecordTypeInfo == nullptr ? RawUTF8("nil")
                                                                               : RawUTF8(aRecordTypeInfo->Name)});
  fRoot = aRoot;
  // Only names are worked out here. Sizes and offsets already come from the type itself and must
  // not be computed again.
  fRoot->ComputeFullPropertyName();
}

// ---------------------------------------------------------------------------------------------
// The registry

TJSONCustomParsers::TJSONCustomParsers() { fParsers.InitSpecific(fParser, djRawUTF8, &fParsersCount, true); }

namespace {
// Stays nullptr until something asks for the registry. The writer's hooks below look at it
// directly, so that writing a value does not create an empty registry.
TJSONCustomParsers* gParsers = nullptr;
}  // namespace

TJSONCustomParsers& GlobalJSONCustomParsers() {
  std::lock_guard<std::recursive_mutex> lock(GlobalCriticalSection());
  if (gParsers == nullptr) GarbageCollectorFreeAndNil(gParsers, new TJSONCustomParsers);
  return *gParsers;
}

const TJSONCustomParserRegistration* TJSONCustomParsers::Registration(int i) const {
  // Anything out of range, such as the -1 of a failed search, gives nullptr, so search results can
  // be passed in unchecked. The pointer is into the registry's own storage and is not to be kept
  // across additions or removals.
  return i >= 0 && i < fParsersCount ? &fParser[static_cast<size_t>(i)] : nullptr;
}

// Finds the entry for a record type or for an array type; both lead to the same entry, whose key
// is the record's name. Reg receives the entry found, or only what the type tells when there is
// none and the result is -1.
int TJSONCustomParsers::Search(const TTypeInfo* aTypeInfo, TJSONCustomParserRegistration& Reg,
                               bool AddIfNotExisting) {
  if (aTypeInfo == nullptr) throw EKesException::CreateUTF8("%.Search(%) has no type name", {ClassName(), "nil"});
  Reg = TJSONCustomParserRegistration{};
  if (aTypeInfo->Kind == tkDynArray) {
    Reg.DynArrayTypeInfo = aTypeInfo;
    const TTypeInfo* item = aTypeInfo->Elem;
    if (item != nullptr && !item->Name.empty()) {
      Reg.RecordTypeName = RawUTF8(item->Name);
    } else {
      const RawUTF8 arr(aTypeInfo->Name);
      // An item type without a name is called after the array: TFooDynArray gives TFoo. If no name
      // can be had this way, there is no key and the search raises.
      Reg.RecordTypeName = arr.substr(0, static_cast<size_t>(DynArrayItemTypeLen(arr)));
    }
    if (item != nullptr && item->Kind == tkRecord) Reg.RecordTypeInfo = item;
  } else if (aTypeInfo->Kind == tkRecord) {
    Reg.RecordTypeInfo = aTypeInfo;
    Reg.RecordTypeName = RawUTF8(aTypeInfo->Name);
  } else {
    throw EKesException::CreateUTF8("%.Search: % not a tkDynArray/tkRecord", {ClassName(), RawUTF8(aTypeInfo->Name)});
  }
  if (Reg.RecordTypeName.empty())
    throw EKesException::CreateUTF8("%.Search(%) has no type name", {ClassName(), *ToText(aTypeInfo->Kind)});
  int i = fParsers.FindHashed(&Reg.RecordTypeName);
  if (i < 0 && AddIfNotExisting) {
    bool added = false;
    i = fParsers.FindHashedForAdding(&Reg.RecordTypeName, added);
    fParser[static_cast<size_t>(i)] = Reg;
  }
  if (i >= 0) {
    TJSONCustomParserRegistration& r = fParser[static_cast<size_t>(i)];
    // An entry made from the record type alone learns its array type here the first time it is
    // searched by array, and the other way round. Types already known are not replaced.
    if (Reg.DynArrayTypeInfo != nullptr && r.DynArrayTypeInfo == nullptr) r.DynArrayTypeInfo = Reg.DynArrayTypeInfo;
    if (r.RecordTypeInfo == nullptr) r.RecordTypeInfo = Reg.RecordTypeInfo;
    Reg = r;
  }
  return i;
}

TJSONRecordAbstract* TJSONCustomParsers::RegisterFromText(const TTypeInfo* aTypeInfo, const RawUTF8& aRTTIDefinition) {
  std::lock_guard<std::recursive_mutex> lock(GlobalCriticalSection());
  TJSONCustomParserRegistration reg;
  // The first search adds nothing; it only records whether the entry was there, which the error
  // path needs in order to undo no more than its own addition.
  const bool existed = Search(aTypeInfo, reg, false) >= 0;
  int i = Search(aTypeInfo, reg, !aRTTIDefinition.empty());
  if (aRTTIDefinition.empty()) {
    if (i >= 0) {
      // An empty definition unregisters the type. The remembered indexes are dropped with it, as
      // positions may have changed.
      fParsers.FindHashedAndDelete(&reg.RecordTypeName);
      fLastDynArrayIndex = fLastRecordIndex = -1;
    }
    return nullptr;
  }
  // Parsed before it is stored: a definition that fails leaves the registration as it was.
  std::shared_ptr<TJSONRecordAbstract> layout;
  try {
    if (reg.RecordTypeInfo == nullptr)
      throw EKesException::CreateUTF8("%.Search: % not a tkDynArray/tkRecord", {ClassName(), RawUTF8(aTypeInfo->Name)});
    layout = TJSONRecordTextDefinition::FromCache(reg.RecordTypeInfo, aRTTIDefinition);
  } catch (...) {
    if (!existed) fParsers.FindHashedAndDelete(&reg.RecordTypeName);
    fLastDynArrayIndex = fLastRecordIndex = -1;
    throw;
  }
  TJSONCustomParserRegistration& r = fParser[static_cast<size_t>(i)];
  r.RecordTextDefinition = aRTTIDefinition;
  r.RecordCustomParser = layout;
  TJSONRecordAbstract* l = layout.get();
  // The functions keep a bare pointer to the layout. The shared pointer stored beside them in the
  // same entry holds it alive, so the three should be replaced together.
  r.Reader = [l](char* P, void* aValue, bool& aValid, char* EndOfObject) {
    return l->CustomReader(P, aValue, aValid, EndOfObject);
  };
  r.Writer = [l](TTextWriter& W, const void* aValue) { l->CustomWriter(W, aValue); };
  return l;
}

int TJSONCustomParsers::RecordSearch(const RawUTF8& aTypeName) {
  if (aTypeName.empty()) return -1;
  return fParsers.FindHashed(&aTypeName);
}

int TJSONCustomParsers::DynArraySearch(const TTypeInfo* aDynArrayTypeInfo, const TTypeInfo* aRecordTypeInfo,
                                       bool AddIfNotExisting) {
  if (aDynArrayTypeInfo == nullptr) return -1;
  // Values of one type tend to come in runs, so the last hit is tried first. The remembered index
  // goes through Registration(), which makes an outdated one harmless, and the type is compared
  // again.
  if (const TJSONCustomParserRegistration* r = Registration(fLastDynArrayIndex);
      r != nullptr && r->DynArrayTypeInfo == aDynArrayTypeInfo)
    return fLastDynArrayIndex;
  for (int i = 0; i < fParsersCount; ++i)
    if (fParser[static_cast<size_t>(i)].DynArrayTypeInfo == aDynArrayTypeInfo) return fLastDynArrayIndex = i;
  if (aRecordTypeInfo == nullptr) aRecordTypeInfo = aDynArrayTypeInfo->Elem;
  // Only when no entry has the type, and the caller allows it, is one built from the type
  // information.
  const int i = AddIfNotExisting ? TryToGetFromRTTI(aDynArrayTypeInfo, aRecordTypeInfo) : -1;
  if (i >= 0) fLastDynArrayIndex = i;
  return i;
}

int TJSONCustomParsers::RecordSearch(const TTypeInfo* aRecordTypeInfo, bool AddIfNotExisting) {
  if (aRecordTypeInfo == nullptr) return -1;
  if (const TJSONCustomParserRegistration* r = Registration(fLastRecordIndex);
      r != nullptr && r->RecordTypeInfo == aRecordTypeInfo)
    return fLastRecordIndex;
  // An entry counts only if it has a parser, as Search can have added one that names the type and
  // nothing more.
  for (int i = 0; i < fParsersCount; ++i)
    if (fParser[static_cast<size_t>(i)].RecordTypeInfo == aRecordTypeInfo &&
        fParser[static_cast<size_t>(i)].RecordCustomParser != nullptr)
      return fLastRecordIndex = i;
  const int i = AddIfNotExisting ? TryToGetFromRTTI(nullptr, aRecordTypeInfo) : -1;
  if (i >= 0) fLastRecordIndex = i;
  return i;
}

bool TJSONCustomParsers::RecordSearch(const TTypeInfo* aRecordTypeInfo, TDynArrayJSONCustomReader& Reader,
                                      TJSONRecordAbstract** Parser) {
  // Allows an entry to be made on the spot, so any record whose type information can be described
  // gets a reader. The layout handed out through Parser still belongs to the registration.
  const int i = RecordSearch(aRecordTypeInfo, true);
  const TJSONCustomParserRegistration* r = Registration(i);
  if (r == nullptr || !r->Reader) return false;
  Reader = r->Reader;
  if (Parser != nullptr) *Parser = r->RecordCustomParser.get();
  return true;
}

int TJSONCustomParsers::TryToGetFromRTTI(const TTypeInfo* aDynArrayTypeInfo, const TTypeInfo* aRecordTypeInfo) {
  std::lock_guard<std::recursive_mutex> lock(GlobalCriticalSection());
  if (aRecordTypeInfo == nullptr && aDynArrayTypeInfo != nullptr) aRecordTypeInfo = aDynArrayTypeInfo->Elem;
  // Arrays of anything but records are not kept in this registry.
  if (aRecordTypeInfo == nullptr || aRecordTypeInfo->Kind != tkRecord) return -1;
  RawUTF8 name(aRecordTypeInfo->Name);
  if (name.empty() && aDynArrayTypeInfo != nullptr) {
    const RawUTF8 arr(aDynArrayTypeInfo->Name);
    name = arr.substr(0, static_cast<size_t>(DynArrayItemTypeLen(arr)));
  }
  if (name.empty()) return -1;
  // The descriptions need an owner before the final layout exists, since TJSONRecordRTTI takes a
  // finished root. This temporary one frees them if building raises.
  auto layout = std::make_shared<TJSONRecordAbstract>();
  TJSONCustomParserRTTI* root = nullptr;
  // A record registered as a simple type is written as one value: TGUID becomes a string and not
  // an object of its fields. The type is compared too, because the name alone might belong to
  // another record.
  if (const TJSONSerializerFromTextSimple* s = find_simple_type(name); s != nullptr && s->TypeInfo == aRecordTypeInfo)
    root = TJSONCustomParserRTTI::CreateFromTypeName({}, name, layout.get());
  // A record without fields has nothing to describe and ends as "not found".
  if (root == nullptr && aRecordTypeInfo->FieldCount > 0) {
    // Every described record lists its fields: laid out from them.
    root = layout->Own(new TJSONCustomParserRTTI({}, ptRecord));
    root->fTypeInfo = aRecordTypeInfo;
    root->fCustomTypeName = name;
    root->fDataSize = static_cast<int>(aRecordTypeInfo->Size);
    root->fAlign = static_cast<int>(aRecordTypeInfo->Align);
    for (const TFieldInfo& f : aRecordTypeInfo->FieldList()) {
      TJSONCustomParserRTTI* n =
          TJSONCustomParserRTTI::CreateFromRTTI(RawUTF8(f.Name), f.Info, static_cast<int>(f.Info->Size), layout.get());
      n->fOffset = f.Offset;
      root->fNestedProperty.push_back(n);
    }
  }
  if (root == nullptr) return -1;
  std::shared_ptr<TJSONRecordAbstract> rtti;
  {
    auto* made = new TJSONRecordRTTI(aRecordTypeInfo, root);
    // Owned by the shared pointer at once, before the hand-over, so an exception in between would
    // not leak it.
    rtti.reset(made);
    // The descriptions were made by the temporary layout: hand them over.
    made->AdoptItemsOf(*layout);
  }
  TJSONCustomParserRegistration reg;
  // The registry is touched only now, after the layout is complete, so a type that cannot be
  // described leaves no half-made entry behind.
  const int i = Search(aDynArrayTypeInfo != nullptr ? aDynArrayTypeInfo : aRecordTypeInfo, reg, true);
  TJSONCustomParserRegistration& r = fParser[static_cast<size_t>(i)];
  r.RecordCustomParser = rtti;
  TJSONRecordAbstract* l = rtti.get();
  r.Reader = [l](char* P, void* aValue, bool& aValid, char* EndOfObject) {
    return l->CustomReader(P, aValue, aValid, EndOfObject);
  };
  r.Writer = [l](TTextWriter& W, const void* aValue) { l->CustomWriter(W, aValue); };
  return i;
}

void TJSONCustomParsers::RegisterVariant(uint16_t aVarType, TVariantJSONCustomReader aReader,
                                         TVariantJSONCustomWriter aWriter) {
  std::lock_guard<std::recursive_mutex> lock(GlobalCriticalSection());
  // One entry is kept per variant type; registering again replaces both its reader and its writer.
  const int i = VariantSearch(aVarType);
  if (i >= 0) {
    fVariants[static_cast<size_t>(i)].Reader = std::move(aReader);
    fVariants[static_cast<size_t>(i)].Writer = std::move(aWriter);
  } else {
    fVariants.push_back({aVarType, std::move(aReader), std::move(aWriter)});
  }
}

int TJSONCustomParsers::VariantSearch(uint16_t aVarType) const {
  for (size_t i = 0; i < fVariants.size(); ++i)
    if (fVariants[i].VarType == aVarType) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Uses the same limit as the reader, called before a bracket is written. The reader returns false
// at that point, while writing raises, as a half-written text could not be taken back by
// returning.
void check_write_depth(int depth) {
  if (depth >= kJsonMaxDepth)
    throw EKesException::CreateUTF8("%.WriteOneLevel: nesting deeper than % levels",
                                    {"TJSONCustomParserRTTI", kJsonMaxDepth});
}

void write_quoted(TTextWriter& W, const RawUTF8& s) {
  W.Add('"');
  W.Add(s, twJSONEscape);
  W.Add('"');
}

}  // namespace

void TJSONCustomParserRTTI::WriteOneLevel(TTextWriter& aWriter, const void* Data,
                                          TJSONCustomParserSerializationOptions Options, int depth) {
  TTextWriter& W = aWriter;
  if (Data == nullptr) {
    W.AddNull();
    return;
  }
  // Writes one value and no separator after it; commas are the business of the enclosing record or
  // array.
  const bool human = Options & soWriteHumanReadable;
  switch (fPropertyType) {
    case ptRecord: {
      check_write_depth(depth);
      W.Add('{');
      // The level goes up before the fields and down again before the closing brace, so that the
      // brace lines up with the start of the object.
      W.SetHumanReadableLevel(W.HumanReadableLevel() + 1);
      bool any = false;
      // Bare names are the writer's choice; else the names written once at registration.
      const bool bare = (W.CustomOptions() & twoForceJSONExtended) != 0;
      for (TJSONCustomParserRTTI* f : fNestedProperty) {
        const void* v = static_cast<const char*>(Data) + f->fOffset;
        // Custom kinds are left out of the test on purpose: for them IsDefault gives no
        // information.
        if ((Options & soWriteIgnoreDefault) && f->fPropertyType != ptCustom && f->IsDefault(v)) continue;
        if (human) W.AddCRAndIndent();
        if (bare || f->fJSONName.empty()) W.AddFieldName(f->fPropertyName);
        else W.AddShort(f->fJSONName);
        if (human) W.Add(' ');
        f->WriteOneLevel(W, v, Options, depth + 1);
        // Each field is followed by a comma and the last one is taken back after the loop, because
        // skipped fields make it unknown in advance which field is last.
        W.Add(',');
        any = true;
      }
      W.CancelLastComma();
      W.SetHumanReadableLevel(W.HumanReadableLevel() - 1);
      if (human && any) W.AddCRAndIndent();
      W.Add('}');
      return;
    }
    case ptArray: {
      check_write_depth(depth);
      const TJSONCustomParserRTTI* item = fNestedProperty.size() == 1 ? fNestedProperty[0] : nullptr;
      // A description without an item or without a bound array type is written as an empty array
      // and its memory is not touched.
      const size_t n = fArrayInfo == nullptr || item == nullptr ? 0 : fArrayInfo->length(Data);
      W.Add('[');
      W.SetHumanReadableLevel(W.HumanReadableLevel() + 1);
      const char* items = n == 0 ? nullptr : static_cast<const char*>(fArrayInfo->data(const_cast<void*>(Data)));
      for (size_t k = 0; k < n; ++k) {
        // The count is known here, so the comma can go before every element but the first.
        if (k > 0) W.Add(',');
        if (human) W.AddCRAndIndent();
        const_cast<TJSONCustomParserRTTI*>(item)->WriteOneLevel(W, items + k * fArrayInfo->elemSize, Options,
                                                               depth + 1);
      }
      W.SetHumanReadableLevel(W.HumanReadableLevel() - 1);
      if (human && n > 0) W.AddCRAndIndent();
      W.Add(']');
      return;
    }
    case ptBoolean: W.Add(at<bool>(Data)); return;
    case ptByte:
      // The same choice of sign as in ProcessValue, so a stored -1 is written as -1 and not as
      // 255.
      if (signed_small()) W.Add(static_cast<int32_t>(at<int8_t>(Data)));
      else W.AddU(at<uint8_t>(Data));
      return;
    case ptWord:
      if (signed_small()) W.Add(static_cast<int32_t>(at<int16_t>(Data)));
      else W.AddU(at<uint16_t>(Data));
      return;
    case ptCardinal: W.AddU(at<uint32_t>(Data)); return;
    case ptInteger: W.Add(at<int32_t>(Data)); return;
    case ptInt64: case ptID: case ptTimeLog: W.Add(at<int64_t>(Data)); return;
    case ptQWord: W.AddQ(at<uint64_t>(Data)); return;
    case ptCurrency: W.AddCurr64(at<int64_t>(Data)); return;
    case ptSingle: W.AddSingle(at<float>(Data)); return;
    case ptDouble: W.AddDouble(at<double>(Data)); return;
    case ptExtended: W.Add(at<Extended>(Data), EXTENDED_PRECISION); return;
    case ptRawByteString: {
      const RawByteString& b = at<RawByteString>(Data);
      W.WrBase64(b.data(), b.size(), true);
      return;
    }
    case ptRawJSON: W.AddRawJSON(at<RawUTF8>(Data)); return;
    case ptRawUTF8: case ptString: write_quoted(W, at<RawUTF8>(Data)); return;
    case ptKesUnicode: case ptWideString: {
      const KesUnicode& u = at<KesUnicode>(Data);
      W.Add('"');
      W.AddW(u.data(), static_cast<ptrdiff_t>(u.size()), twJSONEscape);
      W.Add('"');
      return;
    }
    case ptDateTime: W.AddDateTime(at<double>(Data), 'T', '"', false); return;
    case ptDateTimeMS: W.AddDateTime(at<double>(Data), 'T', '"', true); return;
    case ptGUID:
      W.Add('"');
      W.Add(at<TGUID>(Data));
      W.Add('"');
      return;
    case ptVariant: W.AddVariant(at<TVariant>(Data), twJSONEscape); return;
    default: W.AddNull(); return;
  }
}

void TJSONCustomParserCustom::WriteOneLevel(TTextWriter& aWriter, const void* Data,
                                            TJSONCustomParserSerializationOptions, int depth) {
  // The options stop here: custom values are written according to their own layout or kind.
  if (Data == nullptr) aWriter.AddNull();
  else CustomWriter(aWriter, Data, depth);
}

void TJSONCustomParserCustomSimple::CustomWriter(TTextWriter& W, const void* aValue, int depth) {
  // Reads the ordinal without sign at the width of the type, the counterpart of store_ordinal.
  auto ordinal = [this, aValue]() -> uint64_t {
    switch (fDataSize) {
      case 1: return at<uint8_t>(aValue);
      case 2: return at<uint16_t>(aValue);
      case 4: return at<uint32_t>(aValue);
      default: return at<uint64_t>(aValue);
    }
  };
  switch (fKnownType) {
    case ktEnumeration: {
      const uint64_t v = ordinal();
      // A value beyond the last name cannot be shown by name, so its number is written instead,
      // without quotes.
      if (v > static_cast<uint64_t>(fCustomTypeInfo->MaxValue)) {
        W.AddQ(v);
      } else {
        W.Add('"');
        W.Add(*GetEnumName(fCustomTypeInfo, static_cast<int>(v)), twJSONEscape);
        W.Add('"');
      }
      return;
    }
    case ktSet: {
      const uint64_t v = ordinal();
      const TTypeInfo* e = fCustomTypeInfo->Elem;
      W.Add('[');
      // Bit k stands for the member with number k: a value of 5 lists members 0 and 2. The bound
      // of 64 keeps the shift within the width of v.
      for (int k = 0; k <= e->MaxValue && k < 64; ++k)
        if ((v >> k) & 1) {
          W.Add('"');
          W.Add(*GetEnumName(e, k), twJSONEscape);
          W.Add('"', ',');
        }
      W.CancelLastComma();
      W.Add(']');
      return;
    }
    case ktGUID:
      W.Add('"');
      W.Add(at<TGUID>(aValue));
      W.Add('"');
      return;
    case ktFixedArray:
      W.Add('"');
      W.AddBinToHex(aValue, fFixedSize);
      W.Add('"');
      return;
    case ktStaticArray:
      check_write_depth(depth);
      W.Add('[');
      for (int k = 0; k < fFixedSize; ++k) {
        if (k > 0) W.Add(',');
        // Elements are written without options, in the same way as CustomReader reads them.
        fNestedArray->WriteOneLevel(W, static_cast<const char*>(aValue) + k * fNestedArray->fDataSize,
                                    TJSONCustomParserSerializationOptions::None, depth + 1);
      }
      W.Add(']');
      return;
    case ktBinary: {
      const auto* b = static_cast<const uint8_t*>(aValue);
      // Up to 8 bytes of zeros are shortened to an empty string, which CustomReader turns back
      // into zeros. Longer values are written in full, even when they are zero.
      if (fFixedSize <= 8 && std::all_of(b, b + fFixedSize, [](uint8_t c) { return c == 0; })) {
        W.Add('"', '"');
        return;
      }
      W.AddBinToHexDisplayQuoted(aValue, fFixedSize);
      return;
    }
    default:
      throw EKesException::CreateUTF8("%.CustomWriter(\"%\"): unsupported",
                                      {"TJSONCustomParserCustomSimple", fCustomTypeName});
  }
}

void TJSONCustomParserCustomRecord::CustomWriter(TTextWriter& aWriter, const void* aValue, int depth) {
  // Goes through Layout(), so a nested record follows the definition registered for it now and not
  // the one from when the outer layout was made.
  Layout().CustomWriter(aWriter, aValue, depth);
}

void TJSONRecordAbstract::CustomWriter(TTextWriter& aWriter, const void* aValue, int depth) {
  if (fRoot == nullptr) {
    aWriter.AddNull();
    return;
  }
  TJSONCustomParserSerializationOptions o = fOptions;
  // The writer's option is added to a copy, so this layout's own options are the same for the next
  // writer.
  if ((aWriter.CustomOptions() & twoIgnoreDefaultInRecord) != 0) o = o | soWriteIgnoreDefault;
  fRoot->WriteOneLevel(aWriter, aValue, o, depth);
}

void TJSONCustomParsers::VariantWrite(uint16_t aVarType, TTextWriter& aWriter, const TVariant& aValue,
                                      bool aEscapeAsJSONString) {
  const int i = VariantSearch(aVarType);
  // An entry may have been registered with a reader alone, so the writer is tested before it is
  // called. Without one, the value falls back to its text, quoted only if the caller asks for
  // that.
  if (i >= 0 && fVariants[static_cast<size_t>(i)].Writer) {
    fVariants[static_cast<size_t>(i)].Writer(aWriter, aValue);
    return;
  }
  RawUTF8 text;
  VariantToUTF8(aValue, text);
  if (aEscapeAsJSONString) write_quoted(aWriter, text);
  else aWriter.AddString(text);
}

// ---------------------------------------------------------------------------------------------
// The writer's registrations and hooks

TJSONRecordAbstract* TTextWriter::RegisterCustomJSONSerializerFromText(const TTypeInfo* aTypeInfo,
                                                                       const RawUTF8& aRTTIDefinition) {
  return GlobalJSONCustomParsers().RegisterFromText(aTypeInfo, aRTTIDefinition);
}

void TTextWriter::RegisterCustomJSONSerializerFromText(TVarRecs aTypeInfoTextDefinitionPairs) {
  const size_t n = aTypeInfoTextDefinitionPairs.size();
  if (n % 2 != 0) throw EKesException("RegisterCustomJSONSerializerFromText[?]");
  // Every pair checked before any is registered.
  std::vector<std::pair<const TTypeInfo*, RawUTF8>> pairs;
  for (size_t k = 0; k < n; k += 2) {
    // The arguments alternate between a type, passed as a pointer, and its definition, passed as a
    // string. Any other kind of argument raises before the first registration.
    const TVarRec& t = aTypeInfoTextDefinitionPairs[k];
    const TVarRec& d = aTypeInfoTextDefinitionPairs[k + 1];
    if (t.VType != vtPointer) throw EKesException("RegisterCustomJSONSerializerFromText[?]");
    RawUTF8 def;
    switch (d.VType) {
      case vtAnsiString: def = *d.VAnsiString; break;
      case vtString: def = RawUTF8(*d.VString); break;
      // A null text counts as an empty definition, which unregisters the type.
      case vtPChar: def = d.VPChar == nullptr ? RawUTF8() : RawUTF8(d.VPChar); break;
      default: throw EKesException("RegisterCustomJSONSerializerFromText[?]");
    }
    pairs.emplace_back(static_cast<const TTypeInfo*>(t.VPointer), std::move(def));
  }
  // Registered in the order given, so a definition may use a record registered by an earlier pair.
  // If one raises, those before it remain registered.
  for (const auto& [info, def] : pairs) RegisterCustomJSONSerializerFromText(info, def);
}

void TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(const TTypeInfo* aTypeInfo, const RawUTF8& aTypeName) {
  // The zero sizes mark the type as one described by its type information and not as a binary
  // value.
  JSONSerializerFromTextSimpleTypeAdd(aTypeName, aTypeInfo, 0, 0);
}

namespace {

// Serves both hooks below. size is the distance between elements in memory; items may be nullptr
// when count is 0, as it is not used then.
void write_items(TTextWriter& W, TJSONRecordAbstract& layout, const char* items, size_t count, size_t size) {
  W.Add('[');
  for (size_t k = 0; k < count; ++k) {
    if (k > 0) W.Add(',');
    layout.CustomWriter(W, items + k * size);
  }
  W.Add(']');
}

// Returns false without writing anything when no parser is registered, which leaves the value to
// the caller. Nothing is added to the registry from here: only existing registrations count.
bool custom_typed_json(TTextWriter& W, const void* Value, const TTypeInfo* TypeInfo) {
  if (TypeInfo == nullptr || gParsers == nullptr) return false;
  TJSONCustomParsers& parsers = *gParsers;
  if (TypeInfo->Kind == tkRecord) {
    const TJSONCustomParserRegistration* r = parsers.Registration(parsers.RecordSearch(TypeInfo, false));
    if (r == nullptr || r->RecordCustomParser == nullptr) return false;
    r->RecordCustomParser->CustomWriter(W, Value);
    return true;
  }
  if (TypeInfo->Kind == tkDynArray && TypeInfo->Elem != nullptr && TypeInfo->Elem->Kind == tkRecord) {
    // An array is written through the registration of its record, so registering the record type
    // alone is enough for its arrays as well.
    const TJSONCustomParserRegistration* r = parsers.Registration(parsers.RecordSearch(TypeInfo->Elem, false));
    if (r == nullptr || r->RecordCustomParser == nullptr) return false;
    const TDynArrayTypeInfo& a = TypeInfo->DynArray();
    const size_t n = a.length(Value);
    write_items(W, *r->RecordCustomParser, n == 0 ? nullptr : static_cast<const char*>(a.data(const_cast<void*>(Value))),
                n, a.elemSize);
    return true;
  }
  return false;
}

bool custom_dynarray_json(TTextWriter& W, TDynArray& Value) {
  if (gParsers == nullptr || Value.fTypeInfo == nullptr) return false;
  // A TDynArray carries only the array part of the type information, so the entries are compared
  // by the address of that part.
  for (int i = 0; i < gParsers->Count(); ++i) {
    const TJSONCustomParserRegistration* r = gParsers->Registration(i);
    if (r->DynArrayTypeInfo == nullptr || r->RecordCustomParser == nullptr ||
        &r->DynArrayTypeInfo->DynArray() != Value.fTypeInfo)
      continue;
    write_items(W, *r->RecordCustomParser, Value.Data(), static_cast<size_t>(Value.Count()), Value.fElemSize);
    return true;
  }
  return false;
}

}  // namespace

// To be called once: a second call would add TGUID to the simple types again, which raises as a
// duplicate.
void InitJSONRecordRegistrations() {
  simple_types();
  TextWriterCustomTypedJSON = &custom_typed_json;
  TextWriterCustomDynArrayJSON = &custom_dynarray_json;
  // TGUID is registered before any record is described, so a GUID field or value is treated as one
  // string from the start.
  TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(TypeInfoOf<TGUID>());
  // The definition is checked against the record type as it is registered, so a mismatch between
  // the two raises here and not when a value is first written.
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TFindFilesDynArray>(), kFindFilesDefinition);
}

}  // namespace kes
