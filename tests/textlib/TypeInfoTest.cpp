// Type descriptions, enumeration and set names, managed value release and copy, variants.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// The values run from 0 to 9, so a set of them takes ten bits, and the tests spell that full set
// as 1023. The order has to agree with the name table below, where a name's position is its value.
enum TLogLevel : uint8_t { sllNone, sllInfo, sllDebug, sllTrace, sllWarning, sllError, sllEnter, sllLeave,
                           sllLastError, sllException };
// Names that differ from others only in bit 5 of a byte: "_" / DEL, "[" / "{", non-ASCII bytes.
enum TOddNames : uint8_t { onUnderscore, onBracket, onAccent };
// Declares no constants; its values appear only as the 33 names in its description, which is
// enough to describe a set over it.
enum TWide : uint8_t {};

// Mixes plain fields with ones that own storage, and puts a one-byte field before a double so that
// alignment padding appears. Field order matters: the layout checks index the fields by position,
// and RecordClear's test initialises the record positionally.
struct TSample {
  int32_t Id;
  RawUTF8 Name;
  uint8_t Flag;
  double Value;
  std::vector<int32_t> Items;
  TVariant Extra;
  char16_t Mark[3];
};

}  // namespace

template <>
struct kes::TypeInfoTraits<TLogLevel> {
  // Position is the value: index 8 must be "sllLastError" because sllLastError is 8. An entry
  // moved here would make lookups return the wrong name without a compile error.
  static constexpr std::string_view names[] = {"sllNone",  "sllInfo",  "sllDebug",     "sllTrace",
                                                "sllWarning", "sllError", "sllEnter", "sllLeave",
                                                "sllLastError", "sllException"};
  static constexpr TTypeInfo info = EnumTypeInfo<TLogLevel>("TLogLevel", names);
};
template <>
struct kes::TypeInfoTraits<TOddNames> {
  static constexpr std::string_view names[] = {"a_b", "x[y", "caf\xC3\xA9"};
  static constexpr TTypeInfo info = EnumTypeInfo<TOddNames>("TOddNames", names);
};
using TLogLevels = uint16_t;
// In a set, bit n stands for the value n, so sllInfo (1) is the mask 2 and sllException (9) is
// 512. Ten bits fit the 16-bit storage.
constexpr TTypeInfo kLogLevelsInfo = SetTypeInfo<TLogLevels, TLogLevel>("TLogLevels");
// An enumeration of 33 values: its set does not fit 32 bits.
template <>
struct kes::TypeInfoTraits<TWide> {
  // The last name, "w32", stands for bit 32, the first one a uint32_t result cannot hold.
  static constexpr std::string_view names[33] = {"w0",  "w1",  "w2",  "w3",  "w4",  "w5",  "w6",  "w7",  "w8",
                                                 "w9",  "w10", "w11", "w12", "w13", "w14", "w15", "w16", "w17",
                                                 "w18", "w19", "w20", "w21", "w22", "w23", "w24", "w25", "w26",
                                                 "w27", "w28", "w29", "w30", "w31", "w32"};
  static constexpr TTypeInfo info = EnumTypeInfo<TWide>("TWide", names);
};
// Stored in 64 bits so that the description itself is valid; the limit under test lies in the
// 32-bit result of GetSetNameValue.
constexpr TTypeInfo kWideSetInfo = SetTypeInfo<uint64_t, TWide>("TWideSet");

template <>
struct kes::TypeInfoTraits<TSample> {
  // Keep the entries in declaration order. The checks below take 1 as Name, 3 as Value, 4 as Items
  // and 6 as Mark.
  static constexpr TFieldInfo fields[] = {KES_FIELD(TSample, Id),    KES_FIELD(TSample, Name),
                                          KES_FIELD(TSample, Flag),  KES_FIELD(TSample, Value),
                                          KES_FIELD(TSample, Items), KES_FIELD(TSample, Extra),
                                          KES_FIELD(TSample, Mark)};
  static constexpr TTypeInfo info = RecordTypeInfo<TSample>("TSample", fields);
};

// The descriptions against the compiler's own layout.
constexpr const TTypeInfo& kSample = TypeInfoTraits<TSample>::info;
// These checks run at compile time, so a description that disagrees with the real layout stops the
// build before any test starts.
static_assert(RecordLayoutIsSound(kSample));
// Size has to include tail padding, as sizeof does, because arrays of the record are stepped
// through by it. Managed is true because of fields such as the string and the vector.
static_assert(kSample.Size == sizeof(TSample) && kSample.Align == alignof(TSample) && kSample.Managed);
static_assert(kSample.Fields[1].Offset == offsetof(TSample, Name) && kSample.Fields[1].Info->Size == sizeof(RawUTF8));
static_assert(kSample.Fields[3].Offset == offsetof(TSample, Value) && kSample.Fields[3].Info->Align == alignof(double));
static_assert(kSample.Fields[4].Info->Kind == tkDynArray && kSample.Fields[4].Info->Size == sizeof(std::vector<int32_t>));
// A fixed array is described by its element count and its total size, here three 2-byte
// characters, 6 bytes.
static_assert(kSample.Fields[6].Info->Kind == tkArray && kSample.Fields[6].Info->ElemCount == 3 &&
              kSample.Fields[6].Info->Size == sizeof(char16_t[3]));
static_assert(TypeInfoOf<TVariant>()->Size == sizeof(TVariant) && TypeInfoOf<TVariant>()->Align == alignof(TVariant));
constexpr const TTypeInfo& kGuid = TypeInfoTraits<TGUID>::info;
static_assert(RecordLayoutIsSound(kGuid) && kGuid.Size == 16 && !kGuid.Managed);
static_assert(kGuid.Fields[1].Offset == offsetof(TGUID, D2) && kGuid.Fields[3].Offset == offsetof(TGUID, D4));
// A value without padding or managed parts is saved in one copy; padding or a string rules it out.
static_assert(kGuid.Dense && !kSample.Dense && !TypeInfoOf<long double>()->Dense && TypeInfoOf<std::array<int32_t, 4>>()->Dense);
// Entry n has its n lowest bits set. Entry 32 has all of them, a value that shifting a 32-bit one
// by 32 could not give, since such a shift is undefined.
static_assert(ALLBITS_CARDINAL[1] == 1 && ALLBITS_CARDINAL[10] == 1023 && ALLBITS_CARDINAL[32] == 0xFFFFFFFFu);

// A field table that passes the record's end or overlaps is refused.
struct TTwo {
  int32_t A;
  int32_t B;
};
// A covers bytes 0 to 3 and B starts at 2, so they share two bytes although both end inside the
// record.
constexpr TFieldInfo kOverlap[] = {{"A", TypeInfoOf<int32_t>(), 0}, {"B", TypeInfoOf<int32_t>(), 2}};
// B is described as 8 bytes from offset 4 and so ends at 12, past the 8 bytes of TTwo. There is no
// overlap, so only the end check can refuse it.
constexpr TFieldInfo kPastEnd[] = {{"A", TypeInfoOf<int32_t>(), 0}, {"B", TypeInfoOf<int64_t>(), 4}};
static_assert(!RecordLayoutIsSound(RecordTypeInfo<TTwo>("TTwo", kOverlap)));
static_assert(!RecordLayoutIsSound(RecordTypeInfo<TTwo>("TTwo", kPastEnd)));

// The misses compare addresses, not text: callers get the shared empty name itself, never a null
// pointer, and can dereference the result unchecked.
TEST(GetEnumName, AnswersTheEmptyNameOutsideTheRange) {
  const TTypeInfo* info = TypeInfoOf<TLogLevel>();
  EXPECT_EQ("sllInfo", *GetEnumName(info, 1));
  EXPECT_EQ(&NULL_SHORTSTRING, GetEnumName(info, -1));
  EXPECT_EQ(&NULL_SHORTSTRING, GetEnumName(info, info->MaxValue + 1));
  // A type that is not an enumeration is answered like a value out of range.
  EXPECT_EQ(&NULL_SHORTSTRING, GetEnumName(TypeInfoOf<int32_t>(), 0));
  EXPECT_EQ("djRawUTF8", *ToText(djRawUTF8));
  EXPECT_EQ("tkDynArray", *ToText(tkDynArray));
  EXPECT_EQ("tkLString", *ToText(TypeInfoOf<RawUTF8>()->Kind));
  // GetEnumNames gets no length, so the array needs room for MaxValue + 1 entries, ten here. The
  // trimmed variant below has the same need.
  PShortString names[10];
  GetEnumNames(info, names);
  EXPECT_EQ("sllException", *names[9]);
  RawUTF8 trimmed[10];
  GetEnumTrimmedNames(info, trimmed);
  // Trimming drops the lowercase prefix, so "sllInfo" becomes "Info".
  EXPECT_EQ("Info", trimmed[1]);
  EXPECT_EQ("LastError", trimmed[8]);
}

TEST(TypeInfoToName, NamesSizesAndElements) {
  RawUTF8 name;
  TypeInfoToName(TypeInfoOf<TSample>(), name);
  EXPECT_EQ("TSample", name);
  // With no description the caller's default text is used, whereas TypeInfoToShortString answers a
  // null pointer.
  TypeInfoToName(nullptr, name, "none");
  EXPECT_EQ("none", name);
  EXPECT_EQ(nullptr, TypeInfoToShortString(nullptr));
  EXPECT_EQ("TRawUTF8DynArray", *TypeInfoToShortString(TypeInfoOf<std::vector<RawUTF8>>()));
  EXPECT_EQ(static_cast<int32_t>(sizeof(TSample)), RecordTypeInfoSize(TypeInfoOf<TSample>()));
  // Zero means "not a record", and a null description gives the same answer.
  EXPECT_EQ(0, RecordTypeInfoSize(TypeInfoOf<int32_t>()));
  EXPECT_EQ(0, RecordTypeInfoSize(nullptr));
  int32_t size = 0;
  EXPECT_EQ(TypeInfoOf<TSample>(), DynArrayTypeInfoToRecordInfo(TypeInfoOf<std::vector<TSample>>(), &size));
  EXPECT_EQ(static_cast<int32_t>(sizeof(TSample)), size);
  // Elements that are not records give a null result, yet the element size is still reported, 8
  // for double. A null result alone therefore doesn't mean that the type is no array.
  EXPECT_EQ(nullptr, DynArrayTypeInfoToRecordInfo(TypeInfoOf<std::vector<double>>(), &size));
  EXPECT_EQ(8, size);
  EXPECT_EQ(nullptr, DynArrayTypeInfoToRecordInfo(TypeInfoOf<TSample>(), &size));
  // Both routes must reach the same object, as descriptions are compared by address.
  EXPECT_EQ(&DynArrayTypeInfo<RawUTF8>(), &TypeInfoOf<std::vector<RawUTF8>>()->DynArray());
}

// Case folding may flip 0x20 only between letters. "_" is 0x5F and DEL is 0x7F, so they differ by
// just that bit and must stay distinct. In the table, the literal with \x7F is split because the
// following "b" would otherwise be read as another hex digit.
TEST(GetEnumNameValue, FoldsOnlyAsciiLetters) {
  const TTypeInfo* info = TypeInfoOf<TLogLevel>();
  const TTypeInfo* odd = TypeInfoOf<TOddNames>();
  // With trim set, the text may leave out the prefix, but the rest must match whole: "sllInf" and
  // the empty text both give -1.
  struct Case { const TTypeInfo* info; const char* text; bool trim; int value; } cases[] = {
      {info, "SLLINFO", false, sllInfo}, {info, "sllinfo", false, sllInfo},
      {info, "Info", false, -1}, {info, "Info", true, sllInfo}, {info, "lasterror", true, sllLastError},
      {info, "sllInf", true, -1}, {info, "", true, -1},
      {odd, "A_B", false, onUnderscore},
      // changed: bit 5 was ignored in every byte, so these matched
      {odd, "a\x7F" "b", false, -1}, {odd, "x{y", false, -1}, {odd, "CAF\xC3\x85", false, -1},
      {odd, "CAF\xC3\xA9", false, onAccent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, GetEnumNameValue(c.info, c.text, static_cast<int>(std::strlen(c.text)), c.trim));
  }
  EXPECT_EQ(-1, GetEnumNameValue(TypeInfoOf<int32_t>(), "sllInfo"));
}

TEST(GetSetNameValue, ReadsNamesNumbersAndRefusesWhatDoesNotFit) {
  // On success, end receives the separator that was consumed, or 0 at the end of the text, and
  // rest is what follows it. In the first case "*" sets all ten bits, 1023, then "," is consumed
  // and "x" remains. The number 1024 is bit 10, one above the highest value 9, so it is refused.
  struct Case { const char* caption; const char* json; uint32_t value; bool ok; char end; const char* rest; } cases[] = {
      {"names and star", "[\"sllInfo\",\"*\"],x", 1023, true, ',', "x"},
      {"number", "5}", 5, true, '}', ""},
      {"trimmed names", " [ \"Info\" , \"sllError\" ] ]", (1u << sllInfo) | (1u << sllError), true, ']', ""},
      {"empty array", "[]", 0, true, 0, ""},
      {"all bits as number", "1023", 1023, true, 0, ""},
      {"escaped quote", "[\"sll\\\"Info\"]", 0, false, 0, nullptr},
      // changed: bits above MaxValue were kept
      {"number past MaxValue", "1024", 0, false, 0, nullptr},
      {"number past 32 bits", "4294967296", 0, false, 0, nullptr},
      // changed: unknown names were dropped silently
      {"unknown name", "[\"sllInfo\",\"sllNope\"]", 0, false, 0, nullptr},
      {"unclosed", "[\"sllInfo\"", 0, false, 0, nullptr},
      {"not a string", "[1]", 0, false, 0, nullptr},
      {"no value", "", 0, false, 0, nullptr},
      {"bad separator", "5 x", 0, false, 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const char* p = c.json;
    // A start value that no case expects, so a separator that was not written shows up.
    char end = '?';
    const uint32_t v = GetSetNameValue(&kLogLevelsInfo, p, end);
    EXPECT_EQ(c.value, v);
    // The result 0 is ambiguous, since "[]" also gives it; a null p is what marks a failure.
    if (c.ok) {
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(c.end, end);
      EXPECT_STREQ(c.rest, p);
    } else {
      EXPECT_EQ(nullptr, p);
    }
  }
  // The unknown names, reported when the caller takes them.
  const char* p = "[\"sllInfo\",\"sllNope\",\"Other\"]";
  char end;
  std::vector<RawUTF8> unknown;
  // Passing the list turns unknown names from a failure into a report: parsing goes on, the known
  // bit is kept, and the names arrive in input order.
  EXPECT_EQ(1u << sllInfo, GetSetNameValue(&kLogLevelsInfo, p, end, &unknown));
  EXPECT_NE(nullptr, p);
  EXPECT_EQ((std::vector<RawUTF8>{"sllNope", "Other"}), unknown);
  // changed: a set of more than 32 values shifted names past bit 31
  p = "[\"w32\"]";
  // The name is valid for this set, but bit 32 does not fit the result, so the read fails instead
  // of wrapping to another bit.
  EXPECT_EQ(0u, GetSetNameValue(&kWideSetInfo, p, end));
  EXPECT_EQ(nullptr, p);
  p = "5";
  // An enumeration is not a set, so even a well-formed number gives 0.
  EXPECT_EQ(0u, GetSetNameValue(TypeInfoOf<TLogLevel>(), p, end));
}

TEST(RecordClear, ReleasesManagedFieldsAndKeepsPlainOnes) {
  TSample s{7, "name", 1, 2.5, {1, 2, 3}, TVariant(RawUTF8("x")), {u'a', u'b', u'c'}};
  TSample copy{};
  // The destination comes first and must already hold constructed values, hence the braces on
  // copy. The copy is checked before the source is cleared.
  CopyArray(&copy, &s, TypeInfoOf<TSample>(), 1);
  EXPECT_EQ("name", copy.Name);
  EXPECT_EQ(3u, copy.Items.size());
  // Managed fields are left empty but still valid, because their destructors run again when s goes
  // out of scope.
  RecordClear(&s, TypeInfoOf<TSample>());
  EXPECT_EQ(7, s.Id);
  EXPECT_EQ(2.5, s.Value);
  EXPECT_TRUE(s.Name.empty());
  EXPECT_TRUE(s.Items.empty());
  EXPECT_EQ(varEmpty, s.Extra.VType);
  EXPECT_EQ(u'c', s.Mark[2]);
  RawUTF8 strings[3] = {"a", "b", "c"};
  // The count is 2 of 3, so the last string must survive.
  _FinalizeArray(strings, TypeInfoOf<RawUTF8>(), 2);
  EXPECT_EQ("", strings[1]);
  EXPECT_EQ("c", strings[2]);
  std::array<RawUTF8, 2> arr = {"p", "q"};
  // Takes no count: the number of elements comes from the array's own description.
  _Finalize(&arr, TypeInfoOf<std::array<RawUTF8, 2>>());
  EXPECT_EQ("", arr[1]);
}

TEST(VariantToInteger, AcceptsIntegerKindsInsideTheRange) {
  // The references below are built from the addresses of these locals, which must outlive the
  // cases. Reading twice goes through viaVariant to target and gives 5.
  int32_t inner = 41;
  TVariant target(int64_t{5});
  TVariant viaVariant = TVariant::ByRef(varVariant, &target);
  TVariant twice = TVariant::ByRef(varVariant, &viaVariant);
  TVariant word = TVariant::Of(varWord);
  // All 16 bits are set, so reading it as signed would give -1 instead of 65535.
  word.VWord = 65535;
  TVariant lw = TVariant::Of(varLongWord);
  lw.VLongWord = 0x80000000u;
  // Each value has separate outcomes for the two widths: 2^31 is one above the 32-bit maximum but
  // fits 64 bits, while -2^31 fits both. Empty and null count as 0, whereas strings and doubles
  // are refused even when they hold a whole number.
  struct Case { const char* caption; TVariant v; bool ok32; int32_t v32; bool ok64; int64_t v64; } cases[] = {
      {"empty", TVariant(), true, 0, true, 0},
      {"null", TVariant::Null(), true, 0, true, 0},
      {"Int64 2^31", TVariant(int64_t{1} << 31), false, 0, true, int64_t{1} << 31},
      {"Int64 -2^31", TVariant(-(int64_t{1} << 31)), true, INT32_MIN, true, -(int64_t{1} << 31)},
      {"boolean", TVariant(true), true, 1, true, 1},
      {"string", TVariant("12"), false, 0, false, 0},
      {"double", TVariant(1.0), false, 0, false, 0},
      {"word", word, true, 65535, true, 65535},
      {"long word 2^31", lw, false, 0, true, 0x80000000ll},
      {"UInt64 2^63", TVariant(uint64_t{1} << 63), false, 0, false, 0},
      {"UInt64 small", TVariant(uint64_t{9}), true, 9, true, 9},
      {"by reference", TVariant::ByRef(varInteger, &inner), true, 41, true, 41},
      {"variant by reference twice", twice, true, 5, true, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    int32_t v32 = -99;
    int64_t v64 = -99;
    EXPECT_EQ(c.ok32, VariantToInteger(c.v, v32));
    // The output is compared only after success; what a refused conversion leaves in it is not
    // fixed here.
    if (c.ok32) {
      EXPECT_EQ(c.v32, v32);
    }
    EXPECT_EQ(c.ok64, VariantToInt64(c.v, v64));
    if (c.ok64) {
      EXPECT_EQ(c.v64, v64);
    }
  }
}

TEST(VariantToUTF8, GivesTheTextAndWhetherItWasAString) {
  RawUTF8 referenced = "shared";
  // Currency holds ten-thousandths, so 12345 reads as 1.2345. A date counts days from 1899-12-30:
  // 36526 is 2000-01-01 and the half is noon. Dates report wasString as true although they are not
  // stored as text.
  struct Case { const char* caption; TVariant v; const char* text; bool wasString; } cases[] = {
      {"null", TVariant::Null(), "null", false},
      {"empty", TVariant(), "null", false},
      {"integer", TVariant(int32_t{-12}), "-12", false},
      {"small integer", TVariant(int32_t{999}), "999", false},
      {"UInt64", TVariant(~uint64_t{0}), "18446744073709551615", false},
      {"boolean", TVariant(false), "0", false},
      {"double", TVariant(0.5), "0.5", false},
      {"single", TVariant::Single(0.25f), "0.25", false},
      {"currency", TVariant::Currency(12345), "1.2345", false},
      {"date", TVariant::Date(36526.5), "2000-01-01T12:00:00", true},
      {"string", TVariant("abc"), "abc", true},
      {"wide string", TVariant(WideString(u"\u00e9t\u00e9")), "\xC3\xA9t\xC3\xA9", true},
      {"string by reference", TVariant::ByRef(varString, &referenced), "shared", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    RawUTF8 text;
    // Starts as the opposite of the expected value, so a call that leaves the flag unset fails.
    bool wasString = !c.wasString;
    VariantToUTF8(c.v, text, wasString);
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(c.wasString, wasString);
  }
  // Custom kinds through the hook the document variants set.
  TVariant custom = TVariant::Of(varFirstCustom);
  EXPECT_EQ("null", VariantToUTF8(custom));
  // The hook is global to the process, so it is saved here and put back at the end; otherwise
  // later tests would run with the lambda.
  const TVariantCustomToUTF8 documents = VariantCustomToUTF8;
  VariantCustomToUTF8 = [](const TVariant&, RawUTF8& r) { r = "{\"a\":1}"; };
  EXPECT_EQ("{\"a\":1}", VariantToUTF8(custom));
  VariantCustomToUTF8 = documents;
}

TEST(RawVariantDynArrayClear, ReleasesEveryKind) {
  TVariant v[3] = {TVariant("text"), TVariant(int32_t{3}), TVariant::Of(varFirstCustom)};
  auto payload = std::make_shared<int>(5);
  // The payload now has two owners, the local pointer and the variant. The count of 1 at the end
  // proves that clearing dropped the variant's share, which its kind alone would not show.
  v[2].VCustom = payload;
  RawVariantDynArrayClear(v, 3);
  for (const TVariant& x : v) {
    EXPECT_EQ(varEmpty, x.VType);
    EXPECT_TRUE(x.VString.empty());
  }
  EXPECT_EQ(1, payload.use_count());
}
