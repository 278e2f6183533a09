// The binary form of records and values: varints, strings, arrays, variants, padding, and the
// form read back by a Python struct reader written from the layout alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/Command.h"
#include "textlib/KesCommons.h"

using namespace kes;

namespace {

// Text needs 8-byte alignment, so 4 padding bytes follow Id and the struct takes 8 + 32 = 40
// bytes.
struct TIntText {
  int32_t Id;
  RawUTF8 Text;
};

// The order of fields leaves two gaps: 7 bytes after A, since B starts at 8, and 6 bytes after C,
// since C ends at 18 and the size is 24. The padding test counts on both.
struct TPlain {
  uint8_t A;
  int64_t B;
  uint16_t C;
};

// The layout is shared with the Python reader, so a field added, moved or resized here breaks the
// static_assert below and calls for the same change in record_check.py. Padding lies at bytes 4 to
// 7, at byte 49 between Flag and Mark, and from 234 to the end at 240.
struct TSaved {
  int32_t Id;
  RawUTF8 Name;
  double Value;
  uint8_t Flag;
  char16_t Mark[3];
  WideString Title;
  std::vector<int32_t> Items;
  std::vector<RawUTF8> Tags;
  TVariant Extra;
  int16_t Tail;
};

// A can be saved and Owner can't, which shows that one such field makes the whole record unsaved,
// rather than being skipped.
struct TWithPointer {
  int32_t A;
  TKesObject* Owner;
};

struct TWithInterface {
  RawUTF8 A;
  std::shared_ptr<int> Shared;
};

// Puts records inside a fixed array and inside a dynamic one. Wide stays last because a test looks
// for its zero filling at the very end of the saved bytes.
struct TNested {
  TIntText Inner[2];
  std::vector<TIntText> List;
  long double Wide;
};

}  // namespace

// The specialisations stand outside the unnamed namespace because C++ accepts one for a kes
// template only in a scope that encloses kes.
template <>
struct kes::TypeInfoTraits<TIntText> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TIntText, Id), KES_FIELD(TIntText, Text)};
  static constexpr TTypeInfo info = RecordTypeInfo<TIntText>("TIntText", fields);
};
template <>
struct kes::TypeInfoTraits<TPlain> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TPlain, A), KES_FIELD(TPlain, B), KES_FIELD(TPlain, C)};
  static constexpr TTypeInfo info = RecordTypeInfo<TPlain>("TPlain", fields);
};
template <>
struct kes::TypeInfoTraits<TSaved> {
  // The fields are listed in rising offset order. The writer works out the gap before a field from
  // the end of the one before it, so a field placed earlier than that end raises an exception.
  static constexpr TFieldInfo fields[] = {
      KES_FIELD(TSaved, Id),    KES_FIELD(TSaved, Name), KES_FIELD(TSaved, Value), KES_FIELD(TSaved, Flag),
      KES_FIELD(TSaved, Mark),  KES_FIELD(TSaved, Title), KES_FIELD(TSaved, Items), KES_FIELD(TSaved, Tags),
      KES_FIELD(TSaved, Extra), KES_FIELD(TSaved, Tail)};
  static constexpr TTypeInfo info = RecordTypeInfo<TSaved>("TSaved", fields);
};
template <>
struct kes::TypeInfoTraits<TWithPointer> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TWithPointer, A), KES_FIELD(TWithPointer, Owner)};
  static constexpr TTypeInfo info = RecordTypeInfo<TWithPointer>("TWithPointer", fields);
};
template <>
struct kes::TypeInfoTraits<TWithInterface> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TWithInterface, A), KES_FIELD(TWithInterface, Shared)};
  static constexpr TTypeInfo info = RecordTypeInfo<TWithInterface>("TWithInterface", fields);
};
template <>
struct kes::TypeInfoTraits<TNested> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TNested, Inner), KES_FIELD(TNested, List),
                                          KES_FIELD(TNested, Wide)};
  static constexpr TTypeInfo info = RecordTypeInfo<TNested>("TNested", fields);
};

// Checks the tables while compiling, so a field left overlapping another fails the build. The
// faulty table further down is not put through this check, as it has to reach RecordSave.
static_assert(RecordLayoutIsSound(TypeInfoTraits<TSaved>::info));
static_assert(RecordLayoutIsSound(TypeInfoTraits<TNested>::info));
// The memory layout the Python reader (record_check.py) was written from.
static_assert(offsetof(TSaved, Name) == 8 && offsetof(TSaved, Value) == 40 && offsetof(TSaved, Flag) == 48 &&
              offsetof(TSaved, Mark) == 50 && offsetof(TSaved, Title) == 56 && offsetof(TSaved, Items) == 88 &&
              offsetof(TSaved, Tags) == 112 && offsetof(TSaved, Extra) == 136 && offsetof(TSaved, Tail) == 232 &&
              sizeof(TSaved) == 240 && sizeof(RawUTF8) == 32);

// Takes the half-open range from b to e. The length comes from the pointers, so zero bytes in the
// output take part in the comparison.
std::string bytes(const uint8_t* b, const uint8_t* e) { return std::string(reinterpret_cast<const char*>(b), e - b); }

// Each byte holds seven bits, and its top bit says that another byte follows. For 300 the low
// seven bits are 44, written as 0x2C + 0x80 = 0xAC, and the remaining 300 >> 7 = 2 is written as
// 0x02.
TEST(ToVarUInt32, WritesSevenBitsAByteLowGroupFirst) {
  // The values sit on both sides of each step in length: 127 takes one byte and 128 two, and so on
  // up to the largest value with five. Zero needs the counted constructor, since a literal would
  // end at its zero byte and compare as empty.
  struct Case { uint32_t v; std::string expected; } cases[] = {
      {0, std::string(1, '\0')}, {127, "\x7F"}, {128, "\x80\x01"}, {300, "\xAC\x02"},
      {(1u << 14) - 1, "\xFF\x7F"}, {1u << 14, std::string("\x80\x80\x01", 3)},
      {(1u << 21) - 1, "\xFF\xFF\x7F"}, {1u << 21, std::string("\x80\x80\x80\x01", 4)},
      {(1u << 28) - 1, "\xFF\xFF\xFF\x7F"}, {1u << 28, std::string("\x80\x80\x80\x80\x01", 5)},
      {0xFFFFFFFFu, "\xFF\xFF\xFF\xFF\x0F"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    uint8_t buf[8];
    uint8_t* end = ToVarUInt32(c.v, buf);
    EXPECT_EQ(c.expected, bytes(buf, end));
    // The length function is held to the bytes really written, so the two have to change together.
    EXPECT_EQ(static_cast<int>(c.expected.size()), ToVarUInt32Length(c.v));
  }
}

TEST(ToVarString, PrefixesTheLengthAndRefusesFourGigabytes) {
  uint8_t buf[8];
  // The literal is split because a hex escape takes in as many hex digits as follow, and a, b and
  // c are hex digits too.
  EXPECT_EQ(std::string("\x03" "abc"), bytes(buf, ToVarString("abc", buf)));
  EXPECT_EQ(std::string(1, '\0'), bytes(buf, ToVarString("", buf)));
  // changed: the length was cut to 32 bits; nothing is read or written before the refusal
  const char one = 'x';
  // The view claims 2^32 characters over a single one, so the check on the length has to come
  // before any copying. Cut to 32 bits, that length would be 0 and would pass for an empty string.
  EXPECT_THROW(ToVarString(std::string_view(&one, size_t{1} << 32), buf), EKesException);
}

TEST(RecordSave, IntegerAndTextGiveTheIntegerBytesThenTheText) {
  struct Case { const char* text; std::string expected; } cases[] = {
      {"abc", std::string("\x07\x00\x00\x00\x00\x00\x00\x00\x03" "abc", 12)},
      {"", std::string("\x07\x00\x00\x00\x00\x00\x00\x00\x00", 9)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TIntText r{7, c.text};
    // The Integer, the 4 padding bytes before the string's place (8 in this program), the text.
    std::memset(reinterpret_cast<char*>(&r) + 4, 0xEE, 4);
    int32_t len = 0;
    EXPECT_EQ(c.expected.size(), RecordSaveLength(&r, TypeInfoOf<TIntText>(), &len));
    // len reports how much memory the record takes, 40 bytes here, while the return value is the
    // saved size, 12 bytes for "abc". Code that steps through records in memory needs the first,
    // and code that sizes a buffer the second.
    EXPECT_EQ(static_cast<int32_t>(sizeof(TIntText)), len);
    EXPECT_EQ(c.expected, RecordSave(&r, TypeInfoOf<TIntText>()));
  }
}

TEST(RecordSave, PlainRecordsKeepTheirSizeWithZeroPadding) {
  // changed: padding was copied as it stood in memory
  TPlain a, b;
  // The two records get different rubbish before their fields are set to equal values, so
  // afterwards they differ in their padding alone. Setting the fields first would wipe them out.
  std::memset(&a, 0xAA, sizeof a);
  std::memset(&b, 0x55, sizeof b);
  a.A = b.A = 1;
  a.B = b.B = -2;
  a.C = b.C = 3;
  EXPECT_EQ(sizeof(TPlain), RecordSaveLength(&a, TypeInfoOf<TPlain>()));
  const RawByteString sa = RecordSave(&a, TypeInfoOf<TPlain>());
  EXPECT_EQ(sa, RecordSave(&b, TypeInfoOf<TPlain>()));
  // Bytes 1 to 7 lie between A and B, and bytes 18 to 23 follow C up to the size of 24.
  EXPECT_EQ(std::string(7, '\0'), sa.substr(1, 7));
  EXPECT_EQ(std::string(6, '\0'), sa.substr(18, 6));
}

TEST(RecordSave, WritesExactlyTheComputedLength) {
  // The text of 300 characters needs a two-byte length prefix, and the empty texts need a prefix
  // with nothing after it, so both ends of the length calculation are covered.
  TNested n{{{1, "one"}, {2, std::string(300, 'x')}}, {{3, "three"}, {4, ""}}, 1.5L};
  TSaved s{5, "name", 2.5, 1, {u'a', u'b', u'c'}, u"wide", {1, 2, 3}, {"x", "", "yz"}, TVariant(WideString(u"v")), -7};
  // Sizes the buffer with RecordSaveLength and then compares the end pointer from RecordSave with
  // it. The 16 extra bytes show a write past the computed length, which the end pointer alone
  // might not reveal.
  auto check = [](const void* rec, const TTypeInfo* info) {
    const size_t n = RecordSaveLength(rec, info);
    ASSERT_GT(n, 0u);
    std::vector<char> buf(n + 16, '\x5A');  // a canary after the computed length
    int32_t len;
    char* end = RecordSave(rec, buf.data(), info, len);
    EXPECT_EQ(buf.data() + n, end);
    for (size_t i = n; i < buf.size(); ++i) ASSERT_EQ('\x5A', buf[i]) << i;
  };
  check(&n, TypeInfoOf<TNested>());
  check(&s, TypeInfoOf<TSaved>());
  // The extended value: its 10 bytes, then zeros for the rest of its memory.
  const RawByteString saved = RecordSave(&n, TypeInfoOf<TNested>());
  // Wide is the last field and the struct has no padding after it, so the saved form ends with its
  // filling. With a long double of 16 bytes that is 16 - 10 = 6 zeros.
  EXPECT_EQ(std::string(sizeof(long double) - 10, '\0'), saved.substr(saved.size() - (sizeof(long double) - 10)));
}

TEST(RecordSave, RefusesClassPointerAndInterfaceFields) {
  // changed: the length and the writer disagreed on interface fields (4 / 8 bytes), so the
  // buffer one sized the other overran; such fields are not saved by either
  TWithPointer p{1, nullptr};
  TWithInterface i{"a", std::make_shared<int>(3)};
  // Starts at a value that no record size can have, so the check below proves that len is set even
  // when the saved length is 0.
  int32_t len = -1;
  char buf[64];
  std::memset(buf, 0x5A, sizeof buf);
  EXPECT_EQ(0u, RecordSaveLength(&p, TypeInfoOf<TWithPointer>(), &len));
  EXPECT_EQ(static_cast<int32_t>(sizeof(TWithPointer)), len);
  // A refusal is reported as nullptr from the buffer form, as 0 from the length and as an empty
  // string from the string form. Callers have to test for it, since no exception is raised.
  EXPECT_EQ(nullptr, RecordSave(&p, buf, TypeInfoOf<TWithPointer>(), len));
  EXPECT_EQ(0u, RecordSaveLength(&i, TypeInfoOf<TWithInterface>()));
  EXPECT_EQ(nullptr, RecordSave(&i, buf, TypeInfoOf<TWithInterface>(), len));
  // A, the first field, could have been written before the refused field was met. The untouched
  // first byte shows that the refusal comes before any output.
  EXPECT_EQ('\x5A', buf[0]);
  EXPECT_EQ("", RecordSave(&i, TypeInfoOf<TWithInterface>()));
  // The same 0 answers a null record, type information that does not describe a record, and an
  // interface value passed on its own.
  EXPECT_EQ(0u, RecordSaveLength(nullptr, TypeInfoOf<TPlain>()));
  EXPECT_EQ(0u, RecordSaveLength(&p, TypeInfoOf<int32_t>()));
  EXPECT_EQ(0u, ManagedTypeSaveLength(&i.Shared, TypeInfoOf<std::shared_ptr<int>>(), len));
}

TEST(RecordSave, RaisesForAFieldTableThatDoesNotFit) {
  // Id ends at offset 4 but Text claims offset 2, so the gap before Text comes out as 2 - 4 = -2,
  // which gives the "offset<0" in the message. The tables are static because a constexpr
  // description that refers to them needs a fixed address.
  static constexpr TFieldInfo overlap[] = {{"Id", TypeInfoOf<int32_t>(), 0}, {"Text", TypeInfoOf<RawUTF8>(), 2}};
  static constexpr TTypeInfo bad = RecordTypeInfo<TIntText>("TIntText", overlap);
  TIntText r{1, "a"};
  char buf[64];
  int32_t len;
  try {
    RecordSave(&r, buf, &bad, len);
    FAIL() << "no exception";
  } catch (const EKesException& e) {
    EXPECT_STREQ("RecordSave offset<0", e.what());
  }
}

// Strings are a length and their content. A dynamic array is its element size, a kind byte, the
// count, a 4-byte hash and the items, and an empty array ends after the count. The length of a
// wide string counts bytes, so the single unit 0x00E9 is written as 02 E9 00.
TEST(ManagedTypeSave, WritesEachKindAndReportsItsMemorySize) {
  RawUTF8 s = "abc";
  WideString w = u"\u00e9";
  std::vector<int32_t> v = {1, 2};
  std::vector<int32_t> none;
  // Covers the 8 bytes of the two items and not the array's header, and is computed here because
  // the expected form has to contain it.
  const uint32_t hash = Hash32(v.data(), 8);
  struct Case { const char* caption; const void* data; const TTypeInfo* info; std::string expected; int32_t memory; } cases[] = {
      {"8-bit string", &s, TypeInfoOf<RawUTF8>(), "\x03" "abc", sizeof(RawUTF8)},
      {"wide string", &w, TypeInfoOf<WideString>(), std::string("\x02\xE9\x00", 3), sizeof(WideString)},
      {"dynamic array", &v, TypeInfoOf<std::vector<int32_t>>(),
       std::string("\x04\x00\x02", 3) + std::string(reinterpret_cast<const char*>(&hash), 4) +
           std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8),
       sizeof(v)},
      {"empty dynamic array", &none, TypeInfoOf<std::vector<int32_t>>(), std::string("\x04\x00\x00", 3), sizeof(v)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    int32_t len = 0;
    EXPECT_EQ(c.expected.size(), ManagedTypeSaveLength(c.data, c.info, len));
    // As with records, len receives the size of the value in memory: 32 for a string variable,
    // however long its text.
    EXPECT_EQ(c.memory, len);
    char buf[64];
    char* end = ManagedTypeSave(c.data, buf, c.info, len);
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(c.expected, std::string(buf, end));
  }
}

// The type code takes two bytes, low byte first, so code 0x0100 of an 8-bit string is written as
// 00 01. A variant by reference is saved as the value it points at, with that value's code, so the
// form shows no trace of the reference. The custom type, with no writer of its own, keeps its code
// and gets the text "null" as its value.
TEST(VariantSave, WritesTheTypeCodeThenTheValue) {
  int32_t referenced = 0x01020304;
  TVariant target(RawUTF8("ab"));
  TVariant custom = TVariant::Of(varFirstCustom);
  struct Case { const char* caption; TVariant v; std::string expected; } cases[] = {
      {"null", TVariant::Null(), std::string("\x01\x00", 2)},
      {"integer", TVariant(int32_t{-2}), std::string("\x03\x00\xFE\xFF\xFF\xFF", 6)},
      {"boolean", TVariant(true), std::string("\x0B\x00\xFF\xFF", 4)},
      {"string", TVariant("ab"), std::string("\x00\x01\x02" "ab", 5)},
      {"wide", TVariant(WideString(u"a")), std::string("\x08\x00\x02" "a\x00", 5)},
      {"integer by reference", TVariant::ByRef(varInteger, &referenced), std::string("\x03\x00\x04\x03\x02\x01", 6)},
      {"variant by reference", TVariant::ByRef(varVariant, &target), std::string("\x00\x01\x02" "ab", 5)},
      {"custom without writer", custom, std::string("\x0F\x01\x04null", 7)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    char buf[32];
    EXPECT_EQ(c.expected.size(), VariantSaveLength(c.v));
    EXPECT_EQ(c.expected, std::string(buf, VariantSave(c.v, buf)));
  }
}

namespace {

// Gives the exact bit pattern, so that doubles are compared as integers and no decimal rounding in
// C++ or Python can hide or cause a difference.
uint64_t bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

// The texts hold random bytes, spaces and line breaks among them, which would split the line. An
// empty text becomes "-" so that the number of columns stays the same.
std::string hexs(const std::string& s) {
  if (s.empty()) return "-";
  std::string h;
  BinToHexLower(s.data(), static_cast<ptrdiff_t>(s.size()), h);
  return h;
}

// The line record_check.py prints for a record.
std::string expected_line(const TSaved& r) {
  std::ostringstream o;
  std::string tags, items;
  // An empty tag is written as "=", which keeps a list of one empty tag apart from no tags at all,
  // shown as "-". It also keeps the comma test right, as that takes an empty tags string to mean
  // the first item. The tags "x", "" and "yz" give 78,=,797a.
  for (const auto& t : r.Tags) tags += (tags.empty() ? "" : ",") + (t.empty() ? std::string("=") : hexs(t));
  for (int32_t i : r.Items) items += (items.empty() ? "" : ",") + std::to_string(i);
  // The type code comes before the value, so a variant read back with the right value but the
  // wrong type still fails. A null has no value and gives 1:-.
  std::string extra = std::to_string(r.Extra.VType) + ":";
  switch (r.Extra.VType) {
    case varInteger: extra += std::to_string(r.Extra.VInteger); break;
    case varInt64: extra += std::to_string(r.Extra.VInt64); break;
    case varDouble: extra += std::to_string(bits(r.Extra.VDouble)); break;
    // The form holds a Boolean as two bytes, FF FF for true, which a reader of unsigned 16-bit
    // integers sees as 65535.
    case varBoolean: extra += r.Extra.VBoolean ? "65535" : "0"; break;
    case varString: extra += hexs(r.Extra.VString); break;
    case varOleStr:
      // Wide text is compared as its raw bytes, two for each UTF-16 unit, hence the size times 2.
      extra += hexs(std::string(reinterpret_cast<const char*>(r.Extra.VOleStr.data()), r.Extra.VOleStr.size() * 2));
      break;
    default: extra += "-";
  }
  // Flag is widened to int because a stream would print a uint8_t as a character. The order of the
  // columns has to match the Python script, with Value last although it is the third field.
  o << r.Id << ' ' << hexs(r.Name) << ' ' << int{r.Flag} << ' '
    << hexs(std::string(reinterpret_cast<const char*>(r.Mark), 6)) << ' '
    << hexs(std::string(reinterpret_cast<const char*>(r.Title.data()), r.Title.size() * 2)) << ' '
    << (items.empty() ? "-" : items) << ' ' << (tags.empty() ? "-" : tags) << ' ' << extra << ' ' << r.Tail << ' '
    << bits(r.Value);
  return o.str();
}

std::string run(const std::string& cmd) { return testsupport::run_command(cmd); }

}  // namespace

// Saved records read back by a Python struct reader written from the layout, not from this code.
TEST(RecordSave, ReadsBackWithAnOutsideStructReader) {
  if (std::system("/usr/bin/python3 -c 'import struct' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  // The fixed seed gives the same records in each run of one build, so a failure can be repeated.
  // A draw added or removed anywhere below changes the data that follow it.
  std::mt19937 rng(4109);
  // Draws a length from 0 to max and fills it with arbitrary bytes, zeros and invalid UTF-8
  // included. Saving has to keep them unchanged, since the text is compared byte by byte.
  auto text = [&rng](size_t max) {
    std::string s(rng() % (max + 1), '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
  };
  std::vector<TSaved> records(40);
  std::string file;
  for (size_t k = 0; k < records.size(); ++k) {
    TSaved& r = records[k];
    // Covers Flag and the padding byte 49 behind it. Flag gets its real value further down, so
    // this has to run before that assignment, and only the padding stays stale.
    std::memset(static_cast<void*>(&r.Flag), 0xEE, 2);  // stale bytes where padding lies
    r.Id = static_cast<int32_t>(rng());
    r.Name = text(k == 3 ? 20000 : 200);  // one long enough for a 3-byte varint
    // A 32-bit integer times a power of two from -50 to 49 is exact in a double and can't overflow
    // or become NaN.
    r.Value = std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 100) - 50);
    r.Flag = static_cast<uint8_t>(rng());
    for (char16_t& m : r.Mark) m = static_cast<char16_t>(rng());
    // The count is drawn once, when the loop starts, and gives 0 to 4 units. Lone surrogates can
    // occur, as nothing is converted on the way.
    for (size_t i = rng() % 5; i > 0; --i) r.Title += static_cast<char16_t>(rng());
    for (size_t i = rng() % 6; i > 0; --i) r.Items.push_back(static_cast<int32_t>(rng()));
    for (size_t i = rng() % 4; i > 0; --i) r.Tags.push_back(text(5));
    // Goes through seven kinds of variant in turn, so 40 records meet each kind at least five
    // times. The Booleans fall on k = 6, 13, 20, 27 and 34, which gives both true and false.
    switch (k % 7) {
      case 0: r.Extra = TVariant(static_cast<int32_t>(rng())); break;
      case 1: r.Extra = TVariant(RawUTF8(text(30))); break;
      case 2: r.Extra = TVariant(static_cast<double>(rng()) / 7); break;
      case 3: r.Extra = TVariant::Null(); break;
      case 4: r.Extra = TVariant(WideString(u"w\u00e9")); break;
      case 5: r.Extra = TVariant(static_cast<int64_t>(rng()) << 20); break;
      case 6: r.Extra = TVariant(k % 2 == 0); break;
    }
    r.Tail = static_cast<int16_t>(rng());
    // The records follow each other without a separator or a size, so the reader has to find where
    // each one ends. One wrong length puts the later records out of step as well.
    file += RecordSave(&r, TypeInfoOf<TSaved>());
  }
  // The process id keeps test runs at the same time from writing to one file.
  const std::string path = ::testing::TempDir() + "kes_records_" + std::to_string(getpid()) + ".bin";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << file;
  std::istringstream out(run("/usr/bin/python3 " KES_SOURCE_DIR "/tests/textlib/record_check.py " + path));
  std::vector<std::string> lines;
  for (std::string l; std::getline(out, l);) lines.push_back(l);
  // An assertion rather than an expectation, because the loop below indexes lines by record
  // number. The last line printed goes into the message, as it may hold the script's own error.
  ASSERT_EQ(records.size(), lines.size()) << (lines.empty() ? "" : lines.back());
  for (size_t k = 0; k < records.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(expected_line(records[k]), lines[k]);
  }
}

// ---------------------------------------------------------------------------------------------
// Dynamic arrays: their form, written by TDynArray and for array fields alike, and read back

namespace {

enum class TTint : uint8_t { ttRed, ttGreen };

// The three fields fill 4 bytes without padding. Loading still looks at the values: a Boolean of 2
// and a Tint past the last name are refused further down.
struct TFlagged {
  bool On = false;
  TTint Tint = TTint::ttRed;
  int16_t N = 0;
};

// Plain items without a description: saved as their bytes.
struct TThreeInts {
  int32_t A, B, C;
};

// Managed items without a description: no form.
struct TUndescribed {
  RawUTF8 Text;
};

}  // namespace

template <>
struct kes::TypeInfoTraits<TTint> {
  // The position in this list is the value of the enumeration, so two names make 0 and 1 the valid
  // values.
  static constexpr std::string_view names[] = {"ttRed", "ttGreen"};
  static constexpr TTypeInfo info = EnumTypeInfo<TTint>("TTint", names);
};
template <>
struct kes::TypeInfoTraits<TFlagged> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TFlagged, On), KES_FIELD(TFlagged, Tint), KES_FIELD(TFlagged, N)};
  static constexpr TTypeInfo info = RecordTypeInfo<TFlagged>("TFlagged", fields);
};

namespace {

// The form of an array from its parts, the hash computed (and put off by hashDelta).
std::string array_form(uint32_t size, uint8_t kind, uint32_t count, const std::string& items, uint32_t hashDelta = 0) {
  // Enough for two varints of at most five bytes each and the kind byte, 11 bytes in all.
  uint8_t head[16];
  uint8_t* p = ToVarUInt32(size, head);
  *p++ = kind;
  p = ToVarUInt32(count, p);
  std::string r(reinterpret_cast<char*>(head), reinterpret_cast<char*>(p));
  // An empty array has no hash, so hashDelta has no effect on it.
  if (count == 0) return r;
  // The hash runs over the saved items, string lengths included. A delta of 1 leaves the rest of
  // the form right and spoils the hash alone.
  const uint32_t h = Hash32(items.data(), static_cast<ptrdiff_t>(items.size())) + hashDelta;
  return r + std::string(reinterpret_cast<const char*>(&h), 4) + items;
}

// Loads the form from an exact-size copy (a read past it is caught); the position reached, as an
// offset, or -1 for nullptr.
ptrdiff_t load_from(TDynArray& a, const std::string& form) {
  std::vector<char> src(form.begin(), form.end());
  const char* end = a.LoadFrom(src.data(), src.data() + src.size());
  return end == nullptr ? -1 : end - src.data();
}

// The array's form from TDynArray is the form of the same array as a record field; it reads back
// into an array that held other items, and saves again to the same bytes.
template <class T>
void expect_array_round_trip(std::vector<T> v) {
  TDynArray a(v);
  const RawByteString form = a.SaveTo();
  ASSERT_FALSE(form.empty());
  EXPECT_EQ(form.size(), a.SaveToLength());
  // Needed at compile time, not just when running: an item type without a description, such as
  // TThreeInts, has no type information to name here, so the branch must not be compiled for it.
  if constexpr (kHasTypeInfo<T>) {
    int32_t len = 0;
    std::string field(ManagedTypeSaveLength(&v, TypeInfoOf<std::vector<T>>(), len), '\0');
    ManagedTypeSave(&v, field.data(), TypeInfoOf<std::vector<T>>(), len);
    EXPECT_EQ(field, form) << "one layout for arrays and array fields";
  }
  // The three items have to be replaced, not added to, so that the form of an empty array brings
  // the size from 3 down to 0.
  std::vector<T> back(3);
  TDynArray b(back);
  EXPECT_EQ(static_cast<ptrdiff_t>(form.size()), load_from(b, form));
  EXPECT_EQ(v.size(), back.size());
  // Comparing the saved bytes spares the item types an equality operator. It also suits a variant
  // by reference, which is saved as its target's value and read back as that value.
  EXPECT_EQ(form, b.SaveTo());
}

// Loads the form into an array of T holding one item; the offset reached or -1.
template <class T>
std::function<ptrdiff_t(const std::string&)> load_into() {
  // Hides the item type behind one function type, so that a table can hold loaders for different
  // arrays.
  return [](const std::string& form) {
    std::vector<T> v(1);
    TDynArray a(v);
    const RawByteString before = a.SaveTo();
    const ptrdiff_t r = load_from(a, form);
    if (r < 0) {
      EXPECT_EQ(before, a.SaveTo()) << "the items are kept";
    }
    return r;
  };
}

}  // namespace

TEST(TDynArraySaveTo, EveryItemKindReadsBackToTheSameForm) {
  int32_t referenced = 77;
  TVariant doc;
  ASSERT_TRUE(_Json(R"({"a":[1,2.5,"x"],"b":{"c":null}})", doc));
  // Of gives the type code alone, and the value is set in the next lines.
  TVariant shortint = TVariant::Of(varShortInt), word = TVariant::Of(varWord);
  shortint.VShortInt = -5;
  word.VWord = 65535;
  // Each row is a function because the item type is a template argument, which a table of plain
  // data could not vary.
  const struct {
    const char* caption;
    std::function<void()> check;
  } cases[] = {
      {"no items", [] { expect_array_round_trip(std::vector<int32_t>{}); }},
      {"integers", [] { expect_array_round_trip(std::vector<int32_t>{1, -2, 3}); }},
      {"strings", [] { expect_array_round_trip(std::vector<RawUTF8>{"", "ab", std::string(300, 'x')}); }},
      {"wide strings", [] { expect_array_round_trip(std::vector<WideString>{u"", u"\u00e9t\u00e9"}); }},
      {"variants",
       [&] {
         expect_array_round_trip(std::vector<TVariant>{
             TVariant(), TVariant::Null(), TVariant(int32_t{-7}), TVariant(true), TVariant(false), TVariant(2.5),
             TVariant::Currency(-15000), TVariant::Date(45356.5), TVariant::Single(1.25f), TVariant(int64_t{-1} << 40),
             TVariant(UINT64_MAX), shortint, word, TVariant(RawUTF8("text")), TVariant(WideString(u"wide")), doc,
             TVariant::ByRef(varInteger, &referenced)});
       }},
      {"records with strings, arrays and a variant",
       [] {
         expect_array_round_trip(std::vector<TSaved>{
             {5, "name", 2.5, 1, {u'a', u'b', u'c'}, u"wide", {1, 2, 3}, {"x", "", "yz"}, TVariant(WideString(u"v")), -7},
             {}});
       }},
      {"nested records and arrays, extended values",
       [] { expect_array_round_trip(std::vector<TNested>{{{{1, "one"}, {2, "two"}}, {{3, "three"}}, 1.5L}}); }},
      {"plain records with padding", [] { expect_array_round_trip(std::vector<TPlain>{{1, -2, 3}, {4, 5, 6}}); }},
      {"Booleans and enumerations", [] { expect_array_round_trip(std::vector<TFlagged>{{true, TTint::ttGreen, -3}}); }},
      {"plain items without a description", [] { expect_array_round_trip(std::vector<TThreeInts>{{1, 2, 3}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    c.check();
  }
}

TEST(TDynArraySaveTo, WritesTheCountedItemsInTheFieldLayout) {
  std::vector<int32_t> v;
  int32_t count = 0;
  TDynArray a(v, &count);
  for (int32_t x : {1, 2}) a.Add(&x);
  // The first Add makes room for 64 items while the count is 2. Saving by capacity would write 62
  // items that were never added.
  ASSERT_EQ(64, a.Capacity());
  const std::string ints("\x04\x00\x02\x03\x00\x07\x00\x01\x00\x00\x00\x02\x00\x00\x00", 15);
  EXPECT_EQ(ints, a.SaveTo()) << "the count, not the capacity; Hash32 of the items 0x00070003";
  std::vector<RawUTF8> s{"ab"};
  EXPECT_EQ(std::string("\x20\x0A\x01\x02\x61\x60\x61\x02" "ab", 10), TDynArray(s).SaveTo())
      << "element size 32, kind tkLString";
  // Read back into an array with a count: the count, and the capacity of a first storage.
  std::vector<int32_t> w;
  // The count starts at a wrong value on an empty array, to show that loading sets it instead of
  // adding to it.
  int32_t wcount = 5;
  TDynArray b(w, &wcount);
  EXPECT_EQ(15, load_from(b, ints));
  EXPECT_EQ(2, wcount);
  EXPECT_EQ(64, b.Capacity());
  EXPECT_EQ(2, w[1]);
}

TEST(TDynArrayLoadFrom, RefusesWhatIsNotTheFormOfItsItemsAndKeepsThem) {
  const uint32_t vsize = sizeof(TVariant);
  std::string docCode(2, '\0');
  std::memcpy(docCode.data(), &DocVariantVType, 2);
  // array_form computes a matching hash, so in its rows, apart from the one with a wrong hash, the
  // refusal has to come from the fault named in the caption. The two forms with a faulty count are
  // written out by hand. In the one above 32 bits, the fifth byte 0x10 stands for bit 4 + 28 = 32,
  // the first that does not fit.
  const struct {
    const char* caption;
    std::function<ptrdiff_t(const std::string&)> load;
    std::string form;
  } cases[] = {
      {"string past the end", load_into<RawUTF8>(), array_form(32, 10, 1, "\x05" "ab")},
      {"count beyond the bytes", load_into<RawUTF8>(), array_form(32, 10, 3, "\x01" "a\x01" "b")},
      {"wrong hash", load_into<RawUTF8>(), array_form(32, 10, 1, "\x01" "a", 1)},
      {"element size of another type", load_into<RawUTF8>(), array_form(4, 10, 1, "\x01" "a")},
      {"kind of another type", load_into<RawUTF8>(), array_form(32, 11, 1, "\x01" "a")},
      {"count of six bytes", load_into<RawUTF8>(), std::string("\x20\x0A\x81\x80\x80\x80\x80\x00", 8)},
      {"count above 32 bits", load_into<RawUTF8>(), std::string("\x20\x0A\x80\x80\x80\x80\x10", 7)},
      {"strings read as integers", load_into<int32_t>(), array_form(32, 10, 1, "\x01" "a")},
      {"wide string of an odd length", load_into<WideString>(), array_form(32, 11, 1, "\x03" "abc")},
      {"variant of an unknown type", load_into<TVariant>(), array_form(vsize, 12, 1, std::string("\x09\x00", 2))},
      {"variant value cut", load_into<TVariant>(), array_form(vsize, 12, 1, std::string("\x05\x00\x01\x02", 4))},
      {"document of broken JSON", load_into<TVariant>(), array_form(vsize, 12, 1, docCode + "\x03{a:")},
      {"Boolean of 2", load_into<TFlagged>(), array_form(sizeof(TFlagged), 14, 1, std::string("\x02\x00\x00\x00", 4))},
      {"enumeration past its names",
       load_into<TFlagged>(), array_form(sizeof(TFlagged), 14, 1, std::string("\x01\x02\x00\x00", 4))},
      {"record cut inside",
       load_into<TNested>(), array_form(sizeof(TNested), 14, 1, std::string("\x01\x00\x00\x00\x00", 5))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(-1, c.load(c.form));
  }
  // A sound form cut anywhere is refused; the items stay as they were.
  std::vector<TSaved> src{{5, "name", 2.5, 1, {u'a', u'b', u'c'}, u"wide", {1, 2, 3}, {"x", "yz"}, TVariant(1.5), -7}};
  const RawByteString form = TDynArray(src).SaveTo();
  std::vector<TSaved> kept(1);
  kept[0].Name = "kept";
  TDynArray k(kept);
  // Runs from the empty form to the one that lacks its last byte, always into the same array, so a
  // change made by any single attempt would still show after the loop.
  for (size_t n = 0; n < form.size(); ++n) ASSERT_EQ(-1, load_from(k, form.substr(0, n))) << n;
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ("kept", kept[0].Name);
}

TEST(TDynArraySaveTo, ItemsWithoutAFormAndArraysOfOwnedObjects) {
  // The first type has a description with a class field in it, the second has a string and no
  // description. Both lead to the same answers: length 0, nullptr and an empty string.
  std::vector<TWithPointer> pointers{{1, nullptr}};
  std::vector<TUndescribed> undescribed{{"a"}};
  for (TDynArray a : {TDynArray(pointers), TDynArray(undescribed)}) {
    char buf[64];
    EXPECT_EQ(0u, a.SaveToLength());
    EXPECT_EQ(nullptr, a.SaveTo(buf));
    EXPECT_EQ("", a.SaveTo());
    // The form has a count of 0, so there are no items that could be at fault, and still it is
    // refused.
    EXPECT_EQ(-1, load_from(a, std::string("\x10\x00\x00", 3)));
  }
  // Nothing in this program holds owned objects in a dynamic array; a hook that says so is
  // refused by name.
  DynArrayIsObjArray = [](const TDynArrayTypeInfo&) { return true; };
  std::vector<void*> objects{nullptr};
  for (const bool length : {true, false}) {
    TDynArray a(objects);
    try {
      // Both branches of the conditional need one type, so the string's size is taken and its
      // value dropped.
      length ? a.SaveToLength() : a.SaveTo().size();
      ADD_FAILURE() << "no exception";
    } catch (const EKesException& e) {
      EXPECT_STREQ(length ? "TDynArray.SaveToLength(TPointerDynArray) is a T*ObjArray"
                          : "TDynArray.SaveTo(TPointerDynArray) is a T*ObjArray",
                   e.what());
    }
  }
  // The hook is global. Left in place it would make the arrays of later tests in this process
  // raise as well.
  DynArrayIsObjArray = nullptr;
}
