// JSON layouts of records: text definitions, their check against the C++ layout, the registry,
// and records read and written through them.
#include "textlib/KesCommons_JsonRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "textlib/KesCommons_Dates.h"
#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_TextWriter.h"
#include "textlib/KesTable.h"

using namespace kes;

// ---------------------------------------------------------------------------------------------
// Fixture records

enum class TShade : uint8_t { shLight, shDark, shMatt };

// Nested record used by the larger fixtures. Most definitions here spell its fields inline, which
// needs no registration. A definition that names it, such as "P:TAllSub" or
// "Parts:TAllSubDynArray", needs TAllSub registered first.
struct TAllSub {
  int32_t X = 0;
  RawUTF8 Y;
};

// One field of every kind a text definition knows.
struct TAll {
  bool Flag = false;
  uint8_t B = 0;
  uint16_t W = 0;
  uint32_t C = 0;
  int32_t I = 0;
  int64_t I64 = 0;
  uint64_t Q = 0;
  // An integer counting ten-thousandths, so 12345678 stands for 1234.5678 and is written with up
  // to four decimals.
  int64_t Cur = 0;
  float S = 0;
  double D = 0;
  long double E = 0;
  RawUTF8 U;
  RawUTF8 Str;
  RawByteString Blob;
  // JSON text that goes into the output unquoted, so the content must itself be valid JSON or the
  // surrounding object breaks.
  RawUTF8 Raw;
  KesUnicode KU;
  WideString WS;
  // Days as a floating-point number, with the time of day as the fraction. DT and DTMS have the
  // same C++ type; their kinds in the definition decide whether milliseconds are written.
  double DT = 0;
  double DTMS = 0;
  TGUID G{};
  int64_t Id = 0;
  int64_t TL = 0;
  TVariant V;
  TAllSub Sub;
  std::vector<int32_t> Ints;
  std::vector<TAllSub> Subs;
  TShade Shade = TShade::shLight;
  // A set held as bits, where bit k stands for the enumerator with value k. 0b101 is shLight and
  // shMatt.
  uint8_t Shades = 0;
  std::array<int32_t, 3> Triple{};
  // Bound to THash8, a registered name with a size of 8 bytes and no type description, and written
  // as hexadecimal text with the highest digit first.
  uint64_t Hash = 0;
};

// A tree: a record holding an array of itself.
struct TNode {
  RawUTF8 Name;
  // A vector may name its own enclosing, still incomplete type as long as the type is complete
  // before the vector's members are used.
  std::vector<TNode> Children;
};

// Names and forms of the definition grammar, over one record.
struct TJob {
  // A and B are neighbours of one type, so a definition can declare them together as
  // "A,B:Integer".
  int32_t A = 0, B = 0;
  RawUTF8 Title;
  struct TAt {
    double X = 0, Y = 0;
  } At;
  std::vector<TAllSub> Parts;
  std::vector<RawUTF8> Tags;
};

// The underscore is the point of this record: it is the non-letter on which name matching without
// regard to case is tested.
struct TUnder {
  int32_t A_1 = 0;
};

// Laid out from its own description, without a definition.
struct TByRTTI {
  // Pair and Tiny are narrow signed kinds, whose range limits are tested through the layout made
  // from the type description.
  int32_t N = 0;
  RawUTF8 S;
  TGUID G{};
  std::vector<int32_t> L;
  TShade Shade = TShade::shLight;
  std::array<int16_t, 2> Pair{};
  int8_t Tiny = 0;
  TAllSub Sub;
};

// Two different kinds of 8 bytes each, 16 bytes without padding. A bad definition therefore fails
// either on the total size or, with the size right, on the kinds alone.
struct TTwo {
  int64_t L = 0;
  double F = 0;
};

namespace kes {
// These specialisations must precede the first use of a type's description, and those for nested
// types come before the records that contain them: TShade and TAllSub before TAll, TJob::TAt
// before TJob.
template <>
struct TypeInfoTraits<TShade> {
  // The position of a name is the enumerator's value, so the order must follow TShade: index 2
  // gives "shMatt".
  static constexpr std::string_view names[] = {"shLight", "shDark", "shMatt"};
  static constexpr TTypeInfo info = EnumTypeInfo<TShade>("TShade", names);
};
template <>
struct TypeInfoTraits<TAllSub> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TAllSub, X), KES_FIELD(TAllSub, Y)};
  static constexpr TTypeInfo info = RecordTypeInfo<TAllSub>("TAllSub", fields);
};
template <>
struct TypeInfoTraits<TAll> {
  // The null test builds its JSON keys from this table, so the names here must also match the
  // field names in kAllDefinition.
  static constexpr TFieldInfo fields[] = {
      KES_FIELD(TAll, Flag), KES_FIELD(TAll, B),    KES_FIELD(TAll, W),     KES_FIELD(TAll, C),
      KES_FIELD(TAll, I),    KES_FIELD(TAll, I64),  KES_FIELD(TAll, Q),     KES_FIELD(TAll, Cur),
      KES_FIELD(TAll, S),    KES_FIELD(TAll, D),    KES_FIELD(TAll, E),     KES_FIELD(TAll, U),
      KES_FIELD(TAll, Str),  KES_FIELD(TAll, Blob), KES_FIELD(TAll, Raw),   KES_FIELD(TAll, KU),
      KES_FIELD(TAll, WS),   KES_FIELD(TAll, DT),   KES_FIELD(TAll, DTMS),  KES_FIELD(TAll, G),
      KES_FIELD(TAll, Id),   KES_FIELD(TAll, TL),   KES_FIELD(TAll, V),     KES_FIELD(TAll, Sub),
      KES_FIELD(TAll, Ints), KES_FIELD(TAll, Subs), KES_FIELD(TAll, Shade), KES_FIELD(TAll, Shades),
      KES_FIELD(TAll, Triple), KES_FIELD(TAll, Hash)};
  static constexpr TTypeInfo info = RecordTypeInfo<TAll>("TAll", fields);
};
// TNode's description refers to itself through its array: declared first, defined below.
template <>
struct TypeInfoTraits<TNode> {
  static const TTypeInfo info;
};
// The table can refer to the node's own description because the declaration above is enough to
// take its address; the description is then defined from this table.
constexpr TFieldInfo kNodeFields[] = {KES_FIELD(TNode, Name), KES_FIELD(TNode, Children)};
constexpr TTypeInfo TypeInfoTraits<TNode>::info = RecordTypeInfo<TNode>("TNode", kNodeFields);
template <>
struct TypeInfoTraits<TJob::TAt> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TJob::TAt, X), KES_FIELD(TJob::TAt, Y)};
  static constexpr TTypeInfo info = RecordTypeInfo<TJob::TAt>("TAt", fields);
};
template <>
struct TypeInfoTraits<TJob> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TJob, A),     KES_FIELD(TJob, B),     KES_FIELD(TJob, Title),
                                          KES_FIELD(TJob, At),    KES_FIELD(TJob, Parts), KES_FIELD(TJob, Tags)};
  static constexpr TTypeInfo info = RecordTypeInfo<TJob>("TJob", fields);
};
template <>
struct TypeInfoTraits<TUnder> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TUnder, A_1)};
  static constexpr TTypeInfo info = RecordTypeInfo<TUnder>("TUnder", fields);
};
template <>
struct TypeInfoTraits<TByRTTI> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TByRTTI, N),     KES_FIELD(TByRTTI, S),    KES_FIELD(TByRTTI, G),
                                          KES_FIELD(TByRTTI, L),     KES_FIELD(TByRTTI, Shade), KES_FIELD(TByRTTI, Pair),
                                          KES_FIELD(TByRTTI, Tiny),  KES_FIELD(TByRTTI, Sub)};
  static constexpr TTypeInfo info = RecordTypeInfo<TByRTTI>("TByRTTI", fields);
};
template <>
struct TypeInfoTraits<TTwo> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TTwo, L), KES_FIELD(TTwo, F)};
  static constexpr TTypeInfo info = RecordTypeInfo<TTwo>("TTwo", fields);
};
}  // namespace kes

// Evaluated while compiling, so a field table that RecordLayoutIsSound rejects stops the build
// before a test can run.
static_assert(RecordLayoutIsSound(TypeInfoTraits<TAll>::info));
static_assert(RecordLayoutIsSound(TypeInfoTraits<TJob>::info));

namespace {

// The text for TAll, in member order. TShade, TShades, TTriple and THash8 are not built-in names,
// so they must be registered before this text is parsed; otherwise parsing raises for an
// unregistered type. Sub and Subs describe their records in place, with braces for one record and
// brackets for an array of them.
constexpr const char* kAllDefinition =
    "Flag:Boolean B:Byte W:Word C:Cardinal I:Integer I64:Int64 Q:QWord Cur:Currency S:Single D:Double "
    "E:Extended U:RawUTF8 Str:string Blob:RawByteString Raw:RawJSON KU:KesUnicode WS:WideString DT:TDateTime "
    "DTMS:TDateTimeMS G:TGUID Id:TID TL:TTimeLog V:Variant Sub:{X:Integer Y:RawUTF8} Ints:array of Integer "
    "Subs:[X:Integer Y:RawUTF8] Shade:TShade Shades:TShades Triple:TTriple Hash:THash8";

// The simple types of kAllDefinition, registered once for the whole test program.
void register_all() {
  // The initialiser of a local static runs once, however many tests call this function. That
  // matters because adding a simple type under a name already present raises an exception.
  static const bool done = [] {
    // Static because the registry is handed its address and uses the description after this lambda
    // has returned.
    static constexpr TTypeInfo shades = SetTypeInfo<uint8_t, TShade>("TShades");
    TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(TypeInfoOf<TShade>());
    TTextWriter::RegisterCustomJSONSerializerFromTextSimpleType(&shades);
    // With a type description the sizes can be left at 0. The next line is the opposite case: no
    // description, so the size of 8 bytes has to be given.
    JSONSerializerFromTextSimpleTypeAdd("TTriple", TypeInfoOf<std::array<int32_t, 3>>(), 0, 0);
    JSONSerializerFromTextSimpleTypeAdd("THash8", nullptr, 8, 0);
    // Comes after the four simple types, because the definition is parsed during this call and its
    // names must be known by then.
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TAll>(), kAllDefinition);
    // TNodeDynArray is an array of the very record being registered, so this layout refers to
    // itself and its depth depends on the data, not on the definition.
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TNode>(), "Name:RawUTF8 Children:TNodeDynArray");
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TUnder>(), "A_1:Integer");
    return true;
  }();
  (void)done;
}

// Writes with whatever layout the type has at the moment of the call, so the same value gives
// other text after a new registration. A record without a layout comes out in its binary form,
// without field names.
template <class T>
RawUTF8 to_json(const T& v) {
  auto W = TTextWriter::CreateOwnedStream();
  W->AddTypedJSON(&v, TypeInfoOf<T>());
  return W->Text();
}

// Reads a record through its registered reader; the JSON is copied (it is read in place).
template <class T>
bool from_json(const RawUTF8& json, T& v) {
  TDynArrayJSONCustomReader reader;
  // This search by type description also makes a layout from the fields of an unregistered record,
  // so a missing registration alone does not lead to false here.
  if (!GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<T>(), reader)) return false;
  std::string copy = json;
  bool valid = false;
  char* end = reader(copy.data(), &v, valid, nullptr);
  // Three conditions make a success: the reader returned a position, it set valid, and the
  // position is the terminating zero. Text left over after the record therefore counts as a
  // failure.
  return end != nullptr && valid && *end == 0;
}

// Reads a JSON array of registered records.
template <class T>
bool array_from_json(const RawUTF8& json, std::vector<T>& v) {
  // Walks the items itself, handing each one to the record reader. The text must start with an
  // opening bracket after optional spaces, and whatever follows the closing bracket is not looked
  // at.
  TDynArrayJSONCustomReader reader;
  if (!GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<T>(), reader)) return false;
  std::string copy = json;
  char* p = copy.data();
  while (*p == ' ') ++p;
  if (*p++ != '[') return false;
  v.clear();
  // The reader stores here the character that ended the item. A comma asks for another item and a
  // closing bracket ends the array; with other values the loop ends and the result is false.
  char sep = 0;
  while (*p == ' ') ++p;
  // An empty array has to be caught before the loop, which would otherwise add an item and try to
  // read a record from the bracket.
  if (*p == ']') return true;
  do {
    bool valid = false;
    // The item is added first so that the reader fills it in place. After a failure the vector
    // keeps the items read so far and the one that was being read.
    v.emplace_back();
    p = reader(p, &v.back(), valid, &sep);
    if (p == nullptr) return false;
  } while (sep == ',');
  return sep == ']';
}

// Gives the fields values that differ from their defaults, many at the edge of their range. Tests
// also start from it as a target, so that a field the reader leaves untouched shows up as a
// difference.
TAll filled() {
  TAll a;
  a.Flag = true;
  a.B = 200;
  a.W = 65000;
  a.C = 4000000000u;
  // The lowest value is written as a subtraction because the literal 2147483648 does not fit an
  // int and the minus sign is applied afterwards. The 64-bit value below is built the same way.
  a.I = -2147483647 - 1;
  a.I64 = -9223372036854775807LL - 1;
  a.Q = 18446744073709551615ULL;
  a.Cur = -9223372036854775807LL;  // -922337203685477.5807
  a.S = 0.1f;
  // The sum is not the double nearest to 0.3. Its shortest exact text is 0.30000000000000004, so a
  // writer that used fewer digits would lose the last bits.
  a.D = 0.1 + 0.2;
  a.E = 1234.5L;
  a.U = "caf\xC3\xA9 \"quoted\" \\ tab\t";
  // A zero inside a literal would end the text when it is assigned from a character pointer, so it
  // is appended as a single character. It checks that text is handled by length.
  a.U += '\0';
  a.U += "after zero";
  a.Str = "plain";
  // Puts the 256 byte values in once each, including zero, quotes and bytes that are not valid
  // UTF-8. That is why a blob goes through JSON as base64.
  for (int k = 0; k < 256; ++k) a.Blob += static_cast<char>(k);
  a.Raw = "{\"a\":[1,2,{\"b\":null}]}";
  // The second character lies outside the basic plane, so it takes two UTF-16 units here and four
  // bytes in the UTF-8 output.
  a.KU = u"\u03C0 \U0001F600 end";
  a.WS = u"wide";
  // The time is seconds since midnight divided by the 86400 seconds of a day: 10:20:30 is 37230
  // seconds, about 0.4309 of a day.
  a.DT = EncodeDateKes(2026, 12, 13) + (10 * 3600 + 20 * 60 + 30) / 86400.0;
  a.DTMS = EncodeDateKes(1999, 1, 2) + (1 * 3600 + 2 * 60 + 3 + 0.456) / 86400.0;
  a.G = TGUID{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  a.Id = 42;
  a.TL = 135081415558LL;
  a.V = TVariant(RawUTF8("vari\xC3\xA9"));
  a.Sub = {7, "seven"};
  a.Ints = {1, -2, 3};
  a.Subs = {{1, "one"}, {2, "two"}};
  a.Shade = TShade::shMatt;
  // Bits 0 and 2, expected in JSON as ["shLight","shMatt"].
  a.Shades = 0b101;
  a.Triple = {4, 5, 6};
  a.Hash = 0x0123456789ABCDEFULL;
  return a;
}

// Floating-point fields are compared exactly, because the written text must bring back the same
// bits. The two dates are the exception, since their text holds whole seconds or milliseconds.
void expect_same(const TAll& a, const TAll& b) {
  EXPECT_EQ(a.Flag, b.Flag);
  EXPECT_EQ(a.B, b.B);
  EXPECT_EQ(a.W, b.W);
  EXPECT_EQ(a.C, b.C);
  EXPECT_EQ(a.I, b.I);
  EXPECT_EQ(a.I64, b.I64);
  EXPECT_EQ(a.Q, b.Q);
  EXPECT_EQ(a.Cur, b.Cur);
  EXPECT_EQ(a.S, b.S);
  EXPECT_EQ(a.D, b.D);
  EXPECT_EQ(a.E, b.E);
  EXPECT_EQ(a.U, b.U);
  EXPECT_EQ(a.Str, b.Str);
  EXPECT_EQ(a.Blob, b.Blob);
  EXPECT_EQ(a.Raw, b.Raw);
  EXPECT_EQ(a.KU, b.KU);
  EXPECT_EQ(a.WS, b.WS);
  // A billionth of a day is about 0.09 milliseconds. That allows for rounding in the day fraction
  // and still catches an error of one millisecond, which is about 1.2e-8 of a day.
  EXPECT_NEAR(a.DT, b.DT, 1e-9);
  EXPECT_NEAR(a.DTMS, b.DTMS, 1e-9);
  EXPECT_EQ(a.G, b.G);
  EXPECT_EQ(a.Id, b.Id);
  EXPECT_EQ(a.TL, b.TL);
  // Covers the type and the text of a variant. Numbers and documents are not compared here, so
  // tests that use them compare the written JSON.
  EXPECT_EQ(a.V.VType, b.V.VType);
  EXPECT_EQ(a.V.VString, b.V.VString);
  EXPECT_EQ(a.Sub.X, b.Sub.X);
  EXPECT_EQ(a.Sub.Y, b.Sub.Y);
  EXPECT_EQ(a.Ints, b.Ints);
  // A failed ASSERT leaves this function, which keeps the loop below from indexing past the
  // shorter array. The comparisons after it are then skipped, but the calling test goes on.
  ASSERT_EQ(a.Subs.size(), b.Subs.size());
  for (size_t k = 0; k < a.Subs.size(); ++k) {
    EXPECT_EQ(a.Subs[k].X, b.Subs[k].X);
    EXPECT_EQ(a.Subs[k].Y, b.Subs[k].Y);
  }
  EXPECT_EQ(a.Shade, b.Shade);
  EXPECT_EQ(a.Shades, b.Shades);
  EXPECT_EQ(a.Triple, b.Triple);
  EXPECT_EQ(a.Hash, b.Hash);
}

// Turns a raised library exception into its text so that it can be compared in one expectation.
// The fallback text differs from the expected messages, so a call that raises nothing fails the
// comparison. Exceptions of other types pass through to the test framework.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKesException& e) {
    return e.Message();
  }
  return "(no exception)";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

TEST(DynArrayItemTypeLen, CutsDynArrayOrAFinalS) {
  // The result is the length of the item type's name, or 0 if there is none. TFindFilesDynArray
  // has 18 characters, less 8 for the ending gives 10. The ending is matched in either letter
  // case. TaDynArray and Tss would leave 2 characters, which is too short, and TPoint has no
  // ending to cut.
  struct Case { const char* name; int expected; } cases[] = {
      {"TFindFilesDynArray", 10}, {"TabcDdynarray", 5},  {"TaDynArray", 0}, {"TPoints", 6},
      {"TPointS", 6},             {"Tss", 0},           {"TPoint", 0},     {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, DynArrayItemTypeLen(c.name));
  }
}

TEST(TypeNameToSimpleRTTIType, ReadsTheTableWithoutCaseAndLeavesOtherNamesCustom) {
  // The whole name must match: RawUTF is one character short and RawUTF8x one too long, so both
  // stay custom. PtrInt follows the pointer size of the target, hence the expected value is chosen
  // while compiling.
  struct Case { const char* name; TJSONCustomParserRTTIType expected; } cases[] = {
      {"rawutf8", ptRawUTF8},      {"UTF8String", ptRawUTF8},  {"TModTime", ptTimeLog},
      {"TRecordVersion", ptInt64}, {"TSQLRawBlob", ptRawByteString}, {"KesUnicode", ptKesUnicode},
      {"word", ptWord},            {"PtrInt", sizeof(void*) == 8 ? ptInt64 : ptInteger},
      {"RawUTF", ptCustom},        {"RawUTF8x", ptCustom},     {"", ptCustom}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, TJSONCustomParserRTTI::TypeNameToSimpleRTTIType(c.name));
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up registrations

// Issue 44: the layout of TFindFiles was computed with a 32-bit target's sizes and failed its
// own size check, which stopped start-up.
TEST(StartupRegistrations, LayTFindFilesOverItsCppFields) {
  // No registration is made in this test; the entry must already be there from program start.
  TJSONCustomParsers& p = GlobalJSONCustomParsers();
  const TJSONCustomParserRegistration* r = p.Registration(p.RecordSearch(RawUTF8("TFindFiles")));
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(RawUTF8(kFindFilesDefinition), r->RecordTextDefinition);
  EXPECT_EQ(TypeInfoOf<TFindFilesDynArray>(), r->DynArrayTypeInfo);
  ASSERT_NE(nullptr, r->RecordCustomParser);
  const TJSONCustomParserRTTI* root = r->RecordCustomParser->Root();
  // The size and offsets are taken from the C++ record itself, so the expectations hold on targets
  // with other pointer sizes and alignment.
  EXPECT_EQ(static_cast<int>(sizeof(TFindFiles)), root->fDataSize);
  ASSERT_EQ(4u, root->fNestedProperty.size());
  EXPECT_EQ(offsetof(TFindFiles, Name), root->fNestedProperty[0]->fOffset);
  EXPECT_EQ(offsetof(TFindFiles, Attr), root->fNestedProperty[1]->fOffset);
  EXPECT_EQ(offsetof(TFindFiles, Size), root->fNestedProperty[2]->fOffset);
  EXPECT_EQ(offsetof(TFindFiles, Timestamp), root->fNestedProperty[3]->fOffset);
  ASSERT_NE(nullptr, GlobalCustomJSONSerializerFromTextSimpleType);
  EXPECT_GE(GlobalCustomJSONSerializerFromTextSimpleType->Find("TGUID"), 0);

  // The two items cover a whole day, written without a time part, and a date of 0, written as an
  // empty string. The quotes in the second name must come out escaped.
  TFindFilesDynArray files = {{"a.dxf", 32, 1234567890123LL, EncodeDateKes(2020, 2, 29)}, {"b \"c\"", 0, 0, 0}};
  auto W = TTextWriter::CreateOwnedStream();
  W->AddDynArrayJSON(TypeInfoOf<TFindFilesDynArray>(), &files);
  const RawUTF8 json = W->Text();
  EXPECT_EQ(R"([{"Name":"a.dxf","Attr":32,"Size":1234567890123,"Timestamp":"2020-02-29"},)"
            R"({"Name":"b \"c\"","Attr":0,"Size":0,"Timestamp":""}])",
            json);
  TFindFilesDynArray back;
  ASSERT_TRUE(array_from_json(json, back));
  ASSERT_EQ(2u, back.size());
  EXPECT_EQ("b \"c\"", back[1].Name);
  EXPECT_EQ(1234567890123LL, back[0].Size);
  // An exact comparison works here because a date without a time is a whole number of days.
  EXPECT_EQ(EncodeDateKes(2020, 2, 29), back[0].Timestamp);
}

// ---------------------------------------------------------------------------------------------
// Text definitions

// The second unit's two layouts, registered at start-up: what they write reads back.
TEST(StartupRegistrations, DiskPartitionAndSystemUseRecordsGoThroughJSON) {
  // The size is the largest unsigned 64-bit value, which would be written as -1 if it were treated
  // as signed.
  const TDiskPartition disk{"/dev/nvme0n1p2", "/home \"data\"", UINT64_MAX};
  const RawUTF8 diskJson = to_json(disk);
  EXPECT_EQ(R"({"name":"/dev/nvme0n1p2","mounted":"/home \"data\"","size":18446744073709551615})", diskJson);
  TDiskPartition d;
  ASSERT_TRUE(from_json(diskJson, d));
  EXPECT_EQ(disk.mounted, d.mounted);
  EXPECT_EQ(disk.size, d.size);
  TSystemUseData use;
  // The fraction 0.58829861111 of a day is 50829 seconds, which is 14:07:09.
  use.Timestamp = 45356.58829861111;
  use.Kernel = 12.5f;
  use.User = 3.4028235e38f;
  use.WorkDB = UINT32_MAX;
  use.VirtualKB = 7;
  const RawUTF8 useJson = to_json(use);
  EXPECT_EQ(R"({"Timestamp":"2024-03-05T14:07:09","Kernel":12.5,"User":3.4028235e+38,"WorkDB":4294967295,)"
            R"("VirtualKB":7})",
            useJson);
  TSystemUseData u;
  ASSERT_TRUE(from_json(useJson, u));
  EXPECT_EQ(use.User, u.User);
  EXPECT_EQ(use.WorkDB, u.WorkDB);
  // The timestamp is checked through its text, because whole seconds need not give back the same
  // last bits as the constant above.
  EXPECT_EQ(useJson, to_json(u));
}

TEST(TJSONRecordTextDefinition, ReadsEveryFormOfTheGrammarToTheSameLayout) {
  register_all();
  // Three spellings of one layout. The first uses name lists, braces and brackets; the second uses
  // semicolons and record with end; the third mixes letter case, puts spaces around commas and
  // names array types instead of describing their items.
  const char* definitions[] = {
      "A,B:Integer 'my title':RawUTF8 At:{X,Y:Double} Parts:[X:Integer Y:RawUTF8] Tags:array of RawUTF8",
      "A:Integer; B:Integer; \"my title\":RawUTF8; At: record X:Double; Y:Double end; "
      "Parts: array of record X:Integer; Y:RawUTF8 END; Tags: array of RawUTF8",
      "A , B:integer ' my title ':rawutf8 At:RECORD X , Y : double End Parts:TAllSubDynArray Tags:TRawUTF8DynArray",
  };
  const RawUTF8 json =
      R"({"A":1,"B":-2,"my title":"T","At":{"X":0.5,"Y":-1.25},"Parts":[{"X":3,"Y":"p"}],"Tags":["a","b"]})";
  // Needed by the third definition, where TAllSubDynArray leads to TAllSub by name.
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TAllSub>(), "X:Integer Y:RawUTF8");
  for (const char* d : definitions) {
    SCOPED_TRACE(d);
    // A new registration for the same type replaces the earlier layout, so the loop needs no
    // clean-up between definitions.
    TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TJob>(), d);
    RawUTF8 text = json;
    // Spaces inside a quoted name belong to the name. The JSON key for the third definition must
    // therefore carry them too, or the field would be unknown and the read would fail.
    if (std::strstr(d, "' my title '") != nullptr) text.replace(text.find("my title"), 8, " my title ");
    TJob j;
    ASSERT_TRUE(from_json(text, j));
    EXPECT_EQ(1, j.A);
    EXPECT_EQ(-2, j.B);
    EXPECT_EQ("T", j.Title);
    EXPECT_EQ(-1.25, j.At.Y);
    ASSERT_EQ(1u, j.Parts.size());
    EXPECT_EQ("p", j.Parts[0].Y);
    EXPECT_EQ((std::vector<RawUTF8>{"a", "b"}), j.Tags);
    EXPECT_EQ(text, to_json(j));
  }
  // An empty definition removes the registration. The registry is shared by the whole program, so
  // without this later tests would find these layouts.
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TJob>(), "");
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TAllSub>(), "");
}

TEST(TJSONRecordTextDefinition, QuotedNamesTakeAnyTextAndADoubledQuote) {
  // Inside quotes a doubled quote of the same kind stands for one: 'it''s' names the field it's,
  // and the second name is a "b", c. Neither resembles the C++ names L and F, since fields are
  // bound by position.
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TTwo>(), R"('it''s':Int64 "a ""b"", c":Double)");
  TTwo t{5, 2.5};
  EXPECT_EQ(R"({"it's":5,"a \"b\", c":2.5})", to_json(t));
  TTwo back;
  ASSERT_TRUE(from_json(to_json(t), back));
  EXPECT_EQ(5, back.L);
  EXPECT_EQ(2.5, back.F);
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TTwo>(), "");
}

TEST(TJSONRecordTextDefinition, RefusesBadDefinitionsWithTheirMessage) {
  register_all();
  // Syntax errors come first, then unknown types, then the check against TTwo. The sizes follow
  // alignment: Int64, Double and Byte take 17 bytes, rounded up to 24. The last case expects 32
  // bytes for a string, the size of std::string in the GNU C++ library on 64-bit targets.
  struct Case { const char* definition; const char* message; } cases[] = {
      {"L:", "TJSONRecordTextDefinition.Parse: missing field type"},
      {"L", "TJSONRecordTextDefinition.Parse: missing field type"},
      {"L:Int64 F", "TJSONRecordTextDefinition.Parse: missing field type"},
      {"L:array Int64", R"(TJSONRecordTextDefinition.Parse: expected syntax is "array of record" or "array of SimpleType")"},
      {"L:array of", R"(TJSONRecordTextDefinition.Parse: expected syntax is "array of record" or "array of SimpleType")"},
      {"L:array of array of Int64", R"(TJSONRecordTextDefinition.Parse: expected syntax is "array of record" or "array of SimpleType")"},
      {"L:{A:Int64", "TJSONRecordTextDefinition.Parse: missing }"},
      {"L:[A:Int64", "TJSONRecordTextDefinition.Parse: missing ]"},
      {"L:record A:Int64", "TJSONRecordTextDefinition.Parse: missing END"},
      {":Int64", "TJSONRecordTextDefinition.Parse: missing field name"},
      {"'L:Int64", "TJSONRecordTextDefinition.Parse: missing field name"},
      {"L:TNoSuchType F:Double", "Unregistered ptCustom for TJSONRecordTextDefinition.AddItem(L: TNoSuchType)"},
      // 32-bit sizes once made such a definition pass: here an Integer and a Single cover 8 bytes.
      {"L:Integer F:Single",
       "TJSONRecordTextDefinition.Create: TTwo text definition is not accurate, or the type has not been defined as "
       "PACKED record: RTTI size is 16 bytes but text definition covers 8 bytes"},
      {"L:Int64 F:Double G:Byte",
       "TJSONRecordTextDefinition.Create: TTwo text definition is not accurate, or the type has not been defined as "
       "PACKED record: RTTI size is 16 bytes but text definition covers 24 bytes"},
      // Right size, wrong kinds: a double read into an integer's place.
      {"L:Double F:Int64",
       "TJSONRecordTextDefinition.Create: TTwo text definition is not accurate: L (ptDouble, 8 bytes at offset 0) "
       "does not match the type's field there"},
      {"L:RawUTF8",
       "TJSONRecordTextDefinition.Create: TTwo text definition is not accurate, or the type has not been defined as "
       "PACKED record: RTTI size is 16 bytes but text definition covers 32 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    EXPECT_EQ(c.message, message_of([&] { TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TTwo>(), c.definition); }));
    // A refused definition leaves no registration behind.
    EXPECT_LT(GlobalJSONCustomParsers().RecordSearch(RawUTF8("TTwo")), 0);
  }
  // 601 opened records without a single closing brace. The expected message is the one about depth
  // and not "missing }", so the limit has to act on the way down.
  std::string deep = "L:{";
  for (int k = 0; k < 600; ++k) deep += "a:{";
  EXPECT_EQ("TJSONRecordTextDefinition.Parse: nesting deeper than 512 levels",
            message_of([&] { TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TTwo>(), deep); }));
}

TEST(RegisterCustomJSONSerializerFromText, RefusesWhatIsNotATypeAndDefinitionPair) {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TTwo, L), KES_FIELD(TTwo, F)};
  // A second description of TTwo that differs in having no name. Lookups go by name, so
  // registering it has to be refused.
  static constexpr TTypeInfo nameless = RecordTypeInfo<TTwo>("", fields);
  // Covers calls that fail before a layout is stored. In the pairs form a type pointer must be
  // followed by text, so a lone pointer or the number 5 is refused. The simple type messages show
  // the name in upper case: "tguid" clashes with the TGUID registered at start-up.
  struct Case { const char* caption; std::function<void()> call; const char* message; } cases[] = {
      {"odd count", [] { TTextWriter::RegisterCustomJSONSerializerFromText({static_cast<const void*>(TypeInfoOf<TTwo>())}); },
       "RegisterCustomJSONSerializerFromText[?]"},
      {"definition not text",
       [] { TTextWriter::RegisterCustomJSONSerializerFromText({static_cast<const void*>(TypeInfoOf<TTwo>()), 5}); },
       "RegisterCustomJSONSerializerFromText[?]"},
      {"not a record", [] { TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<int32_t>(), "A:Integer"); },
       "TJSONCustomParsers.Search: Integer not a tkDynArray/tkRecord"},
      {"no name", [] { TTextWriter::RegisterCustomJSONSerializerFromText(&nameless, "L:Int64 F:Double"); },
       "TJSONCustomParsers.Search(tkRecord) has no type name"},
      {"duplicated simple type", [] { JSONSerializerFromTextSimpleTypeAdd("tguid", nullptr, 0, 0); },
       "JSONSerializerFromTextSimpleTypeAdd(TGUID) duplicated"},
      {"field larger than data", [] { JSONSerializerFromTextSimpleTypeAdd("TBig", nullptr, 4, 8); },
       "JSONSerializerFromTextSimpleTypeAdd(TBIG) fieldsize=8>4"},
      {"class field", [] {
         // An object pointer is described as a class field, a kind the layout maker does not
         // support. The call goes to TryToGetFromRTTI directly, so no definition text is involved.
         struct TObj { TKesObject* O; };
         static constexpr TFieldInfo f[] = {KES_FIELD(TObj, O)};
         static constexpr TTypeInfo obj = RecordTypeInfo<TObj>("TObj", f);
         GlobalJSONCustomParsers().TryToGetFromRTTI(nullptr, &obj);
       },
       "TJSONCustomParserRTTI.CreateFromRTTI(\"O\") unsupported tkClass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.message, message_of(c.call));
  }
  // The pairs form registers every pair.
  TTextWriter::RegisterCustomJSONSerializerFromText(
      {static_cast<const void*>(TypeInfoOf<TTwo>()), "L:Int64 F:Double", static_cast<const void*>(TypeInfoOf<TUnder>()),
       RawUTF8("A_1:Integer")});
  // A zero double is written as 0, without a decimal point.
  EXPECT_EQ(R"({"L":0,"F":0})", to_json(TTwo{}));
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TTwo>(), "");
  EXPECT_LT(GlobalJSONCustomParsers().RecordSearch(RawUTF8("TTwo")), 0);
}

TEST(TJSONCustomParserCustomRecord, RaisesWhenItsRecordWasUnregistered) {
  // The outer layout refers to TAllSub by name instead of describing it. That dependency outlives
  // the registration call, so removing TAllSub affects a layout that was already built.
  struct TPair { TAllSub P; };
  static constexpr TFieldInfo f[] = {KES_FIELD(TPair, P)};
  static constexpr TTypeInfo pair = RecordTypeInfo<TPair>("TPair", f);
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TAllSub>(), "X:Integer Y:RawUTF8");
  TTextWriter::RegisterCustomJSONSerializerFromText(&pair, "P:TAllSub");
  TPair v{{1, "a"}};
  auto W = TTextWriter::CreateOwnedStream();
  W->AddTypedJSON(&v, &pair);
  EXPECT_EQ(R"({"P":{"X":1,"Y":"a"}})", W->Text());
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TAllSub>(), "");
  // Removing TAllSub is accepted while TPair still depends on it; the error appears when the outer
  // record is next written.
  EXPECT_EQ("TJSONCustomParserCustomRecord: [TAllSub] type should not have been un-registered",
            message_of([&] { W->AddTypedJSON(&v, &pair); }));
  TTextWriter::RegisterCustomJSONSerializerFromText(&pair, "");
}

// ---------------------------------------------------------------------------------------------
// Reading and writing

TEST(JSONRecord, EveryKindGoesThroughJSONAndBack) {
  register_all();
  const TAll a = filled();
  const RawUTF8 json = to_json(a);
  TAll b;
  ASSERT_TRUE(from_json(json, b)) << json;
  expect_same(a, b);
  // Comparing the second output with the first also covers what expect_same treats loosely, such
  // as the exact text of the dates and the order of the fields.
  EXPECT_EQ(json, to_json(b));
  // Written fields in their forms.
  for (const char* part : {R"("Cur":-922337203685477.5807)", R"("D":0.30000000000000004)", R"("Shade":"shMatt")",
                           R"("Shades":["shLight","shMatt"])", R"("Triple":[4,5,6])", R"("Hash":"0123456789abcdef")",
                           R"("G":"12345678-9ABC-DEF0-0102-030405060708")", R"("Raw":{"a":[1,2,{"b":null}]})",
                           R"(after zero)", R"("DT":"2026-12-13T10:20:30")", R"("DTMS":"1999-01-02T01:02:03.456")"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(std::string::npos, json.find(part)) << json;
  }
}

// Issue 58: FLT_MAX was written as its shortest text, 3.4028235e+38, which lies above FLT_MAX
// and was refused by a range test made before rounding.
TEST(JSONRecord, RangeEndsOfEveryNarrowKindReadBackAsWritten) {
  register_all();
  using F = std::numeric_limits<float>;
  using D = std::numeric_limits<double>;
  // Each entry changes one field of a default record, so a failure points at a single kind and a
  // single end of its range.
  const struct {
    const char* caption;
    std::function<void(TAll&)> set;
  } ends[] = {
      {"single max", [](TAll& a) { a.S = F::max(); }},
      {"single lowest", [](TAll& a) { a.S = F::lowest(); }},
      {"single smallest normal", [](TAll& a) { a.S = F::min(); }},
      {"single smallest denormal", [](TAll& a) { a.S = -F::denorm_min(); }},
      {"single below max", [](TAll& a) { a.S = std::nextafter(F::max(), 0.0f); }},
      {"double max", [](TAll& a) { a.D = D::max(); }},
      {"double lowest", [](TAll& a) { a.D = D::lowest(); }},
      {"double smallest denormal", [](TAll& a) { a.D = D::denorm_min(); }},
      {"byte max", [](TAll& a) { a.B = UINT8_MAX; }},
      {"word max", [](TAll& a) { a.W = UINT16_MAX; }},
      {"cardinal max", [](TAll& a) { a.C = UINT32_MAX; }},
      {"integer min", [](TAll& a) { a.I = INT32_MIN; }},
      {"integer max", [](TAll& a) { a.I = INT32_MAX; }},
      {"int64 min", [](TAll& a) { a.I64 = INT64_MIN; }},
      {"int64 max", [](TAll& a) { a.I64 = INT64_MAX; }},
      {"qword max", [](TAll& a) { a.Q = UINT64_MAX; }},
      {"currency min", [](TAll& a) { a.Cur = INT64_MIN; }},
      {"currency max", [](TAll& a) { a.Cur = INT64_MAX; }},
  };
  for (const auto& c : ends) {
    SCOPED_TRACE(c.caption);
    TAll a;
    c.set(a);
    const RawUTF8 json = to_json(a);
    // The target starts with other values, so a field the reader skipped would differ in the
    // second output.
    TAll b = filled();
    ASSERT_TRUE(from_json(json, b)) << json;
    EXPECT_EQ(json, to_json(b));
  }
  // Texts past the largest finite value that round to it are read; from half a step past it on
  // (ties go to the even neighbour, infinity) they are refused.
  const struct {
    // Fields not named in the text stay 0, which is why each entry expects 0 for the other kind.
    // The largest float is about 3.40282347e38 and half a step above it lies at about
    // 3.40282357e38. So 3.40282356e38 rounds back to the maximum, while the tie itself and
    // 3.4028236e38 are refused. Likewise 1.7976931348623158e308 reads and a last digit of 9 does
    // not.
    const char* caption;
    const char* json;
    bool reads;
    float single;
    double dbl;
  } texts[] = {
      {"single max's shortest text", R"({"S":3.4028235e+38})", true, F::max(), 0},
      {"single between max and half a step", R"({"S":-3.40282356e38})", true, F::lowest(), 0},
      {"single half a step past max", R"({"S":340282356779733661637539395458142568448})", false, 0, 0},
      {"single past half a step", R"({"S":3.4028236e38})", false, 0, 0},
      {"double above max", R"({"D":1.7976931348623158e308})", true, 0, D::max()},
      {"double past half a step", R"({"D":-1.7976931348623159e308})", false, 0, 0},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.caption);
    TAll a;
    EXPECT_EQ(t.reads, from_json(t.json, a));
    // After a refused read the contents of the record are not part of the expectation.
    if (!t.reads) continue;
    EXPECT_EQ(t.single, a.S);
    EXPECT_EQ(t.dbl, a.D);
  }
}

TEST(JSONRecord, WriteOptionsLeaveDefaultsOutAndIndent) {
  register_all();
  TGUID g{};
  (void)g;
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TJob>(), "A,B:Integer Title:RawUTF8 At:{X,Y:Double} "
                                                                          "Parts:[X:Integer Y:RawUTF8] Tags:array of RawUTF8");
  // A, Title, At and Parts keep their defaults and should vanish from the output. The nested
  // record At goes as a whole, because both of its fields are 0.
  TJob j;
  j.B = 3;
  j.Tags = {"t"};
  auto W = TTextWriter::CreateOwnedStream();
  // The flag is added to the writer's existing options, so the others stay as they were. It
  // belongs to this writer, unlike the option set on the layout below.
  W->SetCustomOptions(W->CustomOptions() | twoIgnoreDefaultInRecord);
  W->AddTypedJSON(&j, TypeInfoOf<TJob>());
  EXPECT_EQ(R"({"B":3,"Tags":["t"]})", W->Text());

  TJSONRecordAbstract* layout = nullptr;
  TDynArrayJSONCustomReader reader;
  ASSERT_TRUE(GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<TJob>(), reader, &layout));
  // This changes the layout held in the registry and so affects each later write of TJob. It is
  // put back right after the one call that needs it, before an expectation can end the test.
  layout->fOptions = soWriteHumanReadable;
  const RawUTF8 human = to_json(j);
  layout->fOptions = TJSONCustomParserSerializationOptions::None;
  // Indentation is one tab per level: fields of the record get one, items of its array get two,
  // and the closing bracket returns to one.
  EXPECT_NE(std::string::npos, human.find("\r\n\t\"A\": 0,")) << human;
  EXPECT_NE(std::string::npos, human.find("\"Tags\": [\r\n\t\t\"t\"\r\n\t]\r\n}")) << human;
  TJob back;
  ASSERT_TRUE(from_json(human, back));
  // Both sides are written in the compact form here, so the comparison shows that the added white
  // space had no effect on the values read.
  EXPECT_EQ(to_json(j), to_json(back));
  TTextWriter::RegisterCustomJSONSerializerFromText(TypeInfoOf<TJob>(), "");
}

// Issue 44: null left the old value in place; now it resets the field to its kind's default.
TEST(JSONRecord, NullResetsEveryFieldToItsDefault) {
  register_all();
  RawUTF8 json = "{";
  // Gives {"Flag": null ,"B": null , and so on; the last comma is then overwritten with the
  // closing brace. The spaces around null also check that white space is skipped there.
  for (const TFieldInfo& f : TypeInfoOf<TAll>()->FieldList()) json += "\"" + RawUTF8(f.Name) + "\": null ,";
  json.back() = '}';
  TAll a = filled();
  ASSERT_TRUE(from_json(json, a)) << json;
  EXPECT_EQ(to_json(TAll{}), to_json(a));
  TAll b = filled();
  // A null in place of the whole record must reset the fields in the same way as a null for each
  // of them.
  ASSERT_TRUE(from_json("null", b));
  EXPECT_EQ(to_json(TAll{}), to_json(b));
}

// Issue 44: a bad float or date stored 0 and a Byte of 300 wrapped, all reported as success.
TEST(JSONRecord, ValuesTheFieldCannotHoldFailTheRead) {
  register_all();
  // 100000 opened brackets. A reader that recursed without a limit could run out of stack here, so
  // reaching the expectation is already part of the test.
  const std::string deep(100000, '[');
  // Apart from the malformed texts, the values sit just outside what a field accepts:
  // 922337203685477.5808 is 2^63 ten-thousandths, one more than a signed 64-bit integer holds.
  // Reading is strict about kinds too: 1.0 is not an integer, "1.5" in quotes is not a number, and
  // 12 is not text.
  struct Case { const char* caption; std::string json; } cases[] = {
      {"byte 300", R"({"B":300})"},
      {"byte -1", R"({"B":-1})"},
      {"byte 1.0", R"({"B":1.0})"},
      {"word 65536", R"({"W":65536})"},
      {"cardinal 2^32", R"({"C":4294967296})"},
      {"integer 2^31", R"({"I":2147483648})"},
      {"int64 2^63", R"({"I64":9223372036854775808})"},
      {"qword -1", R"({"Q":-1})"},
      {"qword 2^64", R"({"Q":18446744073709551616})"},
      {"currency exponent", R"({"Cur":1e5})"},
      {"currency too large", R"({"Cur":922337203685477.5808})"},
      {"double text", R"({"D":"abc"})"},
      {"double cut exponent", R"({"D":1e})"},
      {"double 1-2", R"({"D":1-2})"},
      {"double quoted number", R"({"D":"1.5"})"},
      {"double overflow", R"({"D":1e400})"},
      {"single overflow", R"({"S":1e39})"},
      {"date text", R"({"DT":"not a date"})"},
      {"date number", R"({"DT":12})"},
      {"text number", R"({"U":12})"},
      {"guid short", R"({"G":"12345678-9ABC"})"},
      {"base64 without magic", R"({"Blob":"AAEC"})"},
      {"boolean 2", R"({"Flag":2})"},
      {"enumeration name", R"({"Shade":"shNone"})"},
      {"enumeration number", R"({"Shade":3})"},
      {"set name", R"({"Shades":["shNone"]})"},
      {"static array short", R"({"Triple":[1,2]})"},
      {"static array long", R"({"Triple":[1,2,3,4]})"},
      {"binary hex", R"({"Hash":"zz"})"},
      {"array item", R"({"Ints":[1,"a"]})"},
      {"array unclosed", R"({"Ints":[1,2})"},
      {"unknown field", R"({"Nope":1})"},
      {"unknown nested field", R"({"Sub":{"X":1,"Zed":2}})"},
      {"two values", R"({"B":1 2})"},
      {"unclosed object", R"({"B":1)"},
      {"trailing comma", R"({"B":1,})"},
      {"missing colon", R"({"B" 1})"},
      {"raw json", R"({"Raw":[1,}]})"},
      {"deep raw json", "{\"Raw\":" + deep + "}"},
      {"deep variant", "{\"V\":" + deep + "}"},
      {"deep unknown field", "{\"Zed\":" + deep + "}"},
      {"deep array", "{\"Ints\":" + deep + "}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TAll a = filled();
    EXPECT_FALSE(from_json(c.json, a));
  }
  // The array being built is released.
  TAll a = filled();
  // The first two items are read before "x" fails. Neither they nor the items that filled() had
  // put there may remain.
  EXPECT_FALSE(from_json(R"({"Ints":[7,8,"x"]})", a));
  EXPECT_TRUE(a.Ints.empty());
}

TEST(JSONRecord, FieldNamesMatchInAnyOrderAndLetterCase) {
  register_all();
  TAll a;
  // The keys are out of order and in another letter case, in the nested object as well. Fields
  // absent from the text simply keep their values.
  ASSERT_TRUE(from_json(R"({"w":2,"FLAG":true,"b":1,"sub":{"y":"s","x":4}})", a));
  EXPECT_EQ(2, a.W);
  EXPECT_TRUE(a.Flag);
  EXPECT_EQ(1, a.B);
  EXPECT_EQ(4, a.Sub.X);
  EXPECT_EQ("s", a.Sub.Y);
  TUnder u;
  ASSERT_TRUE(from_json(R"({"a_1":5})", u));
  EXPECT_EQ(5, u.A_1);
  // Issue 44: bytes that are not letters are compared exactly: DEL is not "_" with bit 5 set.
  EXPECT_FALSE(from_json(R"({"A\u007f1":6})", u));
  // The escape decodes to two bytes in UTF-8, so this name has four bytes where A_1 has three.
  EXPECT_FALSE(from_json(R"({"A\u00df1":6})", u));
}

TEST(JSONRecord, UnknownFieldsAreSkippedWhenAsked) {
  register_all();
  TJSONRecordAbstract* layout = nullptr;
  TDynArrayJSONCustomReader reader;
  ASSERT_TRUE(GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<TAll>(), reader, &layout));
  // Set on the outer layout alone, yet it must also cover the unknown field inside Sub.
  layout->fOptions = soReadIgnoreUnknownFields;
  TAll a;
  // The skipped value holds a closing brace within a string. Counting brackets without following
  // strings would end the skip too early.
  const bool ok = from_json(R"({"Zed":[1,{"x":"}"}],"B":3,"Sub":{"Q":null,"X":2}})", a);
  // Restored before the assertion, because a failed one leaves the test, and the shared layout
  // would then ignore unknown fields in later tests.
  layout->fOptions = TJSONCustomParserSerializationOptions::None;
  ASSERT_TRUE(ok);
  EXPECT_EQ(3, a.B);
  EXPECT_EQ(2, a.Sub.X);
}

// Issue 44: nesting was unbounded; a record holding an array of itself now stops at 512 levels.
TEST(JSONRecord, NestingIsBoundedOnReadAndWrite) {
  register_all();
  // Builds a chain in which a node has at most one child, so the depth is the given count.
  auto tree = [](int levels) {
    TNode root{"0", {}};
    // Stays valid while the chain grows: a node's vector receives one item and is not touched
    // again, so the child that n points to does not move.
    TNode* n = &root;
    for (int k = 1; k < levels; ++k) {
      n->Children.push_back({std::to_string(k), {}});
      n = &n->Children.back();
    }
    return root;
  };
  // Each node is an object and an array: 255 nodes are 510 levels.
  const TNode ok = tree(255);
  const RawUTF8 json = to_json(ok);
  TNode back;
  ASSERT_TRUE(from_json(json, back));
  EXPECT_EQ(json, to_json(back));

  // 300 nodes make 600 levels, well past the limit. Writing raises an exception, whereas reading
  // reports failure through its result.
  const TNode deep = tree(300);
  EXPECT_EQ("TJSONCustomParserRTTI.WriteOneLevel: nesting deeper than 512 levels",
            message_of([&] { to_json(deep); }));
  std::string text;
  // The text is never closed, so it would fail in the end anyway; what matters is that the reader
  // returns instead of exhausting the stack.
  for (int k = 0; k < 100000; ++k) text += R"({"Name":"n","Children":[)";
  TNode t;
  EXPECT_FALSE(from_json(text, t));
}

// Records written here, read by Python's json, changed and dumped by it (its escapes: \uXXXX for
// every character past ASCII, surrogate pairs), and read back here.
TEST(JSONRecord, PythonReadsChangesAndDumpsWhatTheRecordWriterWrote) {
  if (std::system("/usr/bin/python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  register_all();
  // A fixed seed gives the same sequence in each run, so a failure can be repeated.
  std::mt19937 rng(44);
  std::vector<TAll> records(20);
  for (size_t k = 0; k < records.size(); ++k) {
    TAll& r = records[k];
    r = filled();
    r.I = static_cast<int32_t>(rng());
    // A 32-bit integer scaled by a power of two from -100 to 99. The result is far from overflow,
    // so doubling it in Python and in C++ is exact and gives the same bits.
    r.D = std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 200) - 100);
    r.U.clear();
    // Characters 1 to 127, so control characters, quotes and backslashes occur and must be
    // escaped. Zero is left out.
    for (int n = 0; n < 40; ++n) r.U += static_cast<char>(1 + rng() % 127);
    r.U += "\xE2\x82\xAC\xF0\x9F\x98\x80";  // a BMP and a non-BMP character
    // Gives 0 to 4 copies of one number. An empty array matters because Python then appends to an
    // empty list.
    r.Ints.assign(rng() % 5, static_cast<int32_t>(rng()));
    r.Cur = 12345678;  // 1234.5678: Python reads it as a float, which keeps these digits
  }
  auto W = TTextWriter::CreateOwnedStream();
  W->AddDynArrayJSON(TypeInfoOf<std::vector<TAll>>(), &records);
  const RawUTF8 json = W->Text();
  const std::string in = testing::TempDir() + "jsonrecords_in.json";
  const std::string out = testing::TempDir() + "jsonrecords_out.json";
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // Python opens it.
  std::ofstream(in, std::ios::binary) << json;
  // Python integers do not wrap, so the script adds 1 and folds the result into the signed 32-bit
  // range: 2147483647 becomes -2147483648. The dump uses Python's default escaping, so the reader
  // has to join surrogate pairs.
  const std::string script =
      "import json,sys\n"
      "rs=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "for r in rs:\n"
      "  r['I']=(r['I']+1+2**31)%2**32-2**31\n"
      "  r['D']=r['D']*2\n"
      "  r['U']=r['U']+'\\u00e9\\U0001F601'\n"
      "  r['Ints'].append(len(r['Ints']))\n"
      "  r['Sub']['Y']=r['Sub']['Y'].upper()\n"
      "open(sys.argv[2],'w').write(json.dumps(rs))\n";
  const std::string py = testing::TempDir() + "jsonrecords.py";
  std::ofstream(py) << script;
  // A script that raises ends with a status other than 0, which stops the test before it would
  // read a missing or half-written output file.
  ASSERT_EQ(0, std::system(("/usr/bin/python3 " + py + " " + in + " " + out).c_str()));
  std::stringstream dumped;
  dumped << std::ifstream(out, std::ios::binary).rdbuf();
  std::vector<TAll> back;
  ASSERT_TRUE(array_from_json(dumped.str(), back));
  ASSERT_EQ(records.size(), back.size());
  for (size_t k = 0; k < records.size(); ++k) {
    SCOPED_TRACE(k);
    TAll expected = records[k];
    // Added as unsigned, where overflow wraps by definition; signed overflow would be undefined.
    // This matches the folding done in the script.
    expected.I = static_cast<int32_t>(static_cast<uint32_t>(expected.I) + 1);
    expected.D *= 2;
    expected.U += "\xC3\xA9\xF0\x9F\x98\x81";
    // The size is taken before the item is added, as len() is in the script: a list of three gets
    // a 3.
    expected.Ints.push_back(static_cast<int32_t>(expected.Ints.size()));
    expected.Sub.Y = "SEVEN";
    expected.Raw = R"({"a": [1, 2, {"b": null}]})";  // re-dumped by Python
    expect_same(expected, back[k]);
  }
}

TEST(JSONRecord, VariantFieldsHoldNumbersTextAndDocuments) {
  register_all();
  // The expected fragment includes the key, so a number written as a string, or a document written
  // as quoted text, would not match.
  struct Case { const char* json; const char* written; } cases[] = {
      {R"({"V":{"a":[1,2.5,"x"],"b":{"c":null}}})", R"("V":{"a":[1,2.5,"x"],"b":{"c":null}})"},
      {R"({"V":[]})", R"("V":[])"},
      {R"({"V":12.5})", R"("V":12.5)"},
      {R"({"V":-7})", R"("V":-7)"},
      {R"({"V":"t"})", R"("V":"t")"},
      {R"({"V":true})", R"("V":true)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TAll a;
    ASSERT_TRUE(from_json(c.json, a));
    const RawUTF8 json = to_json(a);
    EXPECT_NE(std::string::npos, json.find(c.written)) << json;
    TAll b;
    ASSERT_TRUE(from_json(json, b));
    // The texts are compared because they show the content of documents and numbers as well as the
    // type.
    EXPECT_EQ(json, to_json(b));
  }
}

TEST(TryToGetFromRTTI, LaysOutAnUnregisteredRecordFromItsOwnFields) {
  register_all();
  // Written as its binary form until a layout is asked for.
  TByRTTI v;
  // Has to come before the search below. Writing does not create a layout, but searching by type
  // description does, and that layout stays in use for later writes.
  EXPECT_EQ(RawUTF8::npos, to_json(v).find("\"N\""));
  TDynArrayJSONCustomReader reader;
  TJSONRecordAbstract* layout = nullptr;
  ASSERT_TRUE(GlobalJSONCustomParsers().RecordSearch(TypeInfoOf<TByRTTI>(), reader, &layout));
  // The class name shows where the layout came from: the type's own fields and not a definition
  // text.
  EXPECT_STREQ("TJSONRecordRTTI", layout->ClassName());
  const RawUTF8 json = R"({"N":-3,"S":"s","G":"12345678-9ABC-DEF0-0102-030405060708","L":[1,2],"Shade":"shDark",)"
                       R"("Pair":[-32768,32767],"Tiny":-128,"Sub":{"X":1,"Y":"y"}})";
  ASSERT_TRUE(from_json(json, v));
  EXPECT_EQ(-3, v.N);
  EXPECT_EQ((std::array<int16_t, 2>{-32768, 32767}), v.Pair);
  EXPECT_EQ(-128, v.Tiny);
  EXPECT_EQ(TShade::shDark, v.Shade);
  // The text above is already in the writer's form and in field order, so it must come back
  // unchanged.
  EXPECT_EQ(json, to_json(v));
  // One past the largest signed 8-bit value; the next line does the same for 16 bits, inside a
  // static array. These ranges come from the field descriptions, since no definition names a kind
  // here.
  EXPECT_FALSE(from_json(R"({"Tiny":128})", v));
  EXPECT_FALSE(from_json(R"({"Pair":[0,32768]})", v));
}
