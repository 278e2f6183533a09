// Document variants: the number guess, parsing, access by name and index, the named property and
// method calls, copies, casts and JSON output; jq and Python's json as outside readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "textlib/KesCommons.h"
#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_JsonRead.h"
#include "textlib/KesCommons_RecordSave.h"

using namespace kes;

namespace {

using O = TDocVariantOptions;

std::string json_of(const TVariant& v) { return VariantSaveJSON(v); }

// Expects the call to raise an exception of type E with exactly this message.
template <class E, class F>
void expect_raises(F&& f, const std::string& message) {
  // An exception that is not derived from E passes through here uncaught and fails the test in
  // GoogleTest itself.
  try {
    f();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_EQ(message, e.Message());
  }
}

// Throws where a test would use ASSERT, because ASSERT needs a function that returns void. The
// reference points at the document held by v, so v must stay alive and unchanged in kind while it
// is used.
TDocVariantData& doc_of(const TVariant& v) {
  TDocVariantData* d = DocVariantData(v);
  if (d == nullptr) throw std::runtime_error("not a document");
  return *d;
}

}  // namespace

TEST(TextToVariantNumberType, GuessesTheTypeWithAndWithoutDoubles) {
  struct Case {
    const char* text;
    uint16_t withDoubles;
    uint16_t withoutDoubles;
  };
  // Currency is a 64-bit count of ten-thousandths. It therefore takes at most four decimals and
  // ends at 922337203685477.5807, which is the largest int64 divided by 10000. A number beyond
  // int64 or currency needs a double, and where doubles are not allowed it stays text, so no digit
  // is lost without notice. Leading zeros make "01" text, while "-01" is still taken as a number.
  const Case cases[] = {
      {"123", varInt64, varInt64},
      {"12345678901", varInt64, varInt64},
      {"1.5", varCurrency, varCurrency},
      {"1.23456", varDouble, varString},
      {"01", varString, varString},
      {"-01", varInt64, varInt64},
      {"0", varInt64, varInt64},
      {"-0", varInt64, varInt64},
      {"0.5", varCurrency, varCurrency},
      {"-0.0", varDouble, varCurrency},  // changed: the written -0.0 reads back as itself (was currency 0)
      {"0.0", varCurrency, varCurrency},
      {"1.5e3", varDouble, varString},
      {"1e5", varDouble, varString},  // changed: an exponent without a fraction is a double too
      {"1e400", varString, varString},
      {"1.5e1234", varString, varString},
      {"1e-400", varString, varString},  // rounds to zero: not the number written
      {"1e308", varDouble, varString},   // changed: every finite value is a double (was text past 307)
      {"0e5", varDouble, varString},     // changed: an RFC 8259 number (was text)
      {"1.23x4", varString, varString},
      {"9223372036854775807", varInt64, varInt64},
      {"9223372036854775808", varDouble, varString},    // changed: was read with a wrong value
      {"-9223372036854775808", varInt64, varInt64},     // changed: was a double (20 characters)
      {"-9223372036854775809", varDouble, varString},
      {"123456789012345678901234", varDouble, varString},
      {"922337203685477.5807", varCurrency, varCurrency},
      {"922337203685477.5808", varDouble, varString},   // changed: was read with a wrong value
      {"-922337203685477.5808", varCurrency, varCurrency},
      {"99999999999999999.5", varDouble, varString},    // changed: was read with a wrong value
      {"", varString, varString},
      {"-", varString, varString},
      {"+1", varString, varString},
      {"1.", varString, varString},
      {".5", varString, varString},
      {"1e", varString, varString},
      {"1e+", varString, varString},
      {"1E-5", varDouble, varString},
      {"12 ", varString, varString},
      {"abc", varString, varString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.withDoubles, TextToVariantNumberType(c.text));
    EXPECT_EQ(c.withoutDoubles, TextToVariantNumberTypeNoDouble(c.text));
  }
}

TEST(GetNumericVariantFromJSON, ReadsTheValueOfTheGuessedType) {
  TVariant v;
  ASSERT_TRUE(GetNumericVariantFromJSON("123", v, false));
  // The guess for "123" is varInt64, yet the value is stored as varInteger because it fits in 32
  // bits. Code that switches on VType has to handle both.
  EXPECT_EQ(varInteger, v.VType);
  EXPECT_EQ(123, v.VInteger);
  ASSERT_TRUE(GetNumericVariantFromJSON("12345678901", v, false));
  EXPECT_EQ(varInt64, v.VType);
  EXPECT_EQ(12345678901LL, v.VInt64);
  ASSERT_TRUE(GetNumericVariantFromJSON("-01", v, false));
  EXPECT_EQ(varInteger, v.VType);
  EXPECT_EQ(-1, v.VInteger);
  ASSERT_TRUE(GetNumericVariantFromJSON("-9223372036854775808", v, false));
  EXPECT_EQ(varInt64, v.VType);
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), v.VInt64);
  ASSERT_TRUE(GetNumericVariantFromJSON("1.5", v, false));
  EXPECT_EQ(varCurrency, v.VType);
  // VCurrency holds ten-thousandths: 1.5 is 15000, and -0.0001 below is -1.
  EXPECT_EQ(15000, v.VCurrency);
  ASSERT_TRUE(GetNumericVariantFromJSON("-0.0001", v, false));
  EXPECT_EQ(-1, v.VCurrency);
  ASSERT_TRUE(GetNumericVariantFromJSON("-922337203685477.5808", v, false));
  // The lowest currency is the lowest int64, whose magnitude has no positive counterpart, so the
  // digits cannot be gathered as a positive int64 and then negated.
  EXPECT_EQ(std::numeric_limits<int64_t>::min(), v.VCurrency);
  ASSERT_TRUE(GetNumericVariantFromJSON("1e308", v, true));
  EXPECT_EQ(varDouble, v.VType);
  EXPECT_EQ(1e308, v.VDouble);
  ASSERT_TRUE(GetNumericVariantFromJSON("9223372036854775808", v, true));
  EXPECT_EQ(varDouble, v.VType);
  EXPECT_EQ(9223372036854775808.0, v.VDouble);
  ASSERT_TRUE(GetNumericVariantFromJSON("0.30000000000000004", v, true));
  // Seventeen digits must give back exactly the double that 0.1 + 0.2 produces, so the comparison
  // is exact and not approximate.
  EXPECT_EQ(0.1 + 0.2, v.VDouble);
  // Found by fuzzing: a document holding -0.0 wrote "-0.0" and read it back as currency 0.
  ASSERT_TRUE(GetNumericVariantFromJSON("-0.0", v, true));
  EXPECT_EQ(varDouble, v.VType);
  // -0.0 compares equal to 0, so only the sign bit tells whether the minus survived.
  EXPECT_TRUE(v.VDouble == 0 && std::signbit(v.VDouble));
  const TVariant doc = _Json("[-0e5]", O::dvoAllowDoubleValue);
  // Writing, reading and writing again must give the same text, also for a negative zero that came
  // with an exponent.
  EXPECT_EQ(VariantSaveJSON(doc), VariantSaveJSON(_Json(VariantSaveJSON(doc), O::dvoAllowDoubleValue)));
  // Text leaves the value alone.
  v = TVariant(int32_t(7));
  // A refusal answers false and leaves v as it was, so a caller may put its default there
  // beforehand.
  EXPECT_FALSE(GetNumericVariantFromJSON("9223372036854775808", v, false));
  EXPECT_FALSE(GetNumericVariantFromJSON("1.23x4", v, true));
  EXPECT_EQ(7, v.VInteger);
}

TEST(GetVariantFromJSON, PlainValues) {
  TVariant v;
  // A null pointer gives the null value, not an empty one and not an empty text.
  GetVariantFromJSON(nullptr, false, v);
  EXPECT_EQ(varNull, v.VType);
  GetVariantFromJSON("true", false, v);
  EXPECT_EQ(varBoolean, v.VType);
  EXPECT_TRUE(v.VBoolean);
  GetVariantFromJSON("false", false, v);
  EXPECT_FALSE(v.VBoolean);
  GetVariantFromJSON("123", true, v);  // a quoted number stays text
  EXPECT_EQ(varString, v.VType);
  EXPECT_EQ("123", v.VString);
  // The explicit length 3 carries the text past its zero byte; without a length it would end at
  // "a".
  GetVariantFromJSON("a\0b", true, v, nullptr, false, 3);
  EXPECT_EQ(std::string("a\0b", 3), v.VString);
  GetVariantFromJSON("1.23456", false, v);
  EXPECT_EQ(varString, v.VType);
  GetVariantFromJSON("1.23456", false, v, nullptr, true);
  EXPECT_EQ(varDouble, v.VType);
  const O opts = O::None;
  // It is the pointer to options that asks for documents; options without a single flag are
  // enough.
  GetVariantFromJSON("[1,2]", false, v, &opts);
  ASSERT_NE(nullptr, DocVariantData(v));
  EXPECT_EQ(2, doc_of(v).Count());
}

TEST(TDocVariantData, ParsesArraysObjectsAndNull) {
  struct Case {
    const char* caption;
    const char* json;
    TDocVariantKind kind;
    int count;
    const char* written;
  };
  // The reader takes more than strict JSON: names in single quotes or bare, "=" in place of ":",
  // null in capitals and spaces between the parts. The writer puts each of these back as strict,
  // compact JSON, so the last column differs from the input wherever the input was loose.
  const Case cases[] = {
      {"empty array", "[]", dvArray, 0, "[]"},
      {"empty object", " { } ", dvObject, 0, "{}"},
      // changed: null gives a document of undefined kind, written back as null (was {})
      {"null with spaces around", "  null  ", dvUndefined, 0, "null"},
      {"null in capitals", "NULL", dvUndefined, 0, "null"},
      {"nested", R"({"a":[1,{"b":null}],"c":"x"})", dvObject, 2, R"({"a":[1,{"b":null}],"c":"x"})"},
      {"all plain kinds", R"([1,12345678901,1.5,"s",true,false,null])", dvArray, 7,
       R"([1,12345678901,1.5,"s",true,false,null])"},
      {"names in single quotes and bare", R"({'a b':1, c:2, d=3})", dvObject, 3, R"({"a b":1,"c":2,"d":3})"},
      {"spaces everywhere", " [ 1 , [ ] , { } ] ", dvArray, 3, "[1,[],{}]"},
      {"escapes", R"(["a\"b\\c\n\u00e9\ud83d\ude00"])", dvArray, 1, "[\"a\\\"b\\\\c\\n\xC3\xA9\xF0\x9F\x98\x80\"]"},
      {"a zero byte kept", R"(["a\u0000b"])", dvArray, 1, R"(["a\u0000b"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    TDocVariantData d;
    ASSERT_TRUE(d.InitJSON(c.json));
    EXPECT_EQ(c.kind, d.Kind());
    EXPECT_EQ(c.count, d.Count());
    EXPECT_EQ(c.written, d.ToJSON());
  }
}

TEST(TDocVariantData, RefusesMalformedTextAndLeavesItCleared) {
  // The texts are cut off, have commas, colons or brackets out of place, or go on after the value.
  // "1" and "\"text\"" are good JSON but are refused too, because a document can only be an array,
  // an object or null.
  const char* bad[] = {"",        "[",        "[1,]",      "[1 2]",       "{\"a\"1}",    "{\"a\":1",
                       "{\"a\":}", "[,1]",     "[1]]",      "[1] x",       "{-1:2}",     "nul",
                       "nullx",   "1",        "\"text\"",  "[01]",        "[1-2]",      "[\"a]",
                       "[1}",     "{\"a\":1]", "{\"a\" 1}", "[tru]",       "[1,,2]",     "{\"a\":1,}"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    TDocVariantData d;
    // The document holds three items first, so the checks below see whether a refused text cleared
    // them.
    d.InitJSON("[1,2,3]");
    EXPECT_FALSE(d.InitJSON(text));
    EXPECT_EQ(0, d.Count());
    EXPECT_EQ(dvUndefined, d.Kind());
  }
}

TEST(TDocVariantData, InitJSONInPlaceAnswersThePositionAfterTheValue) {
  // InitJSONInPlace takes a writable char pointer, so the text has to be the test's own string and
  // not a literal.
  std::string text = R"([1,"a"]  ,next)";
  TDocVariantData d;
  char end = 0;
  char* after = d.InitJSONInPlace(text.data(), O::None, &end);
  ASSERT_NE(nullptr, after);
  EXPECT_EQ(',', end);
  // The spaces after the value are skipped, and the answer points at the comma itself, not past
  // it. The same comma is handed out in end.
  EXPECT_EQ(std::string(",next"), std::string(after));
  EXPECT_EQ(2, d.Count());
}

// A stack overflow from deep nesting was possible; nesting now stops at kJsonMaxDepth (issue 44).
TEST(TDocVariantData, BoundsTheNesting) {
  auto nested = [](int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); };
  TDocVariantData d;
  // The bound is inclusive: kJsonMaxDepth levels are read, and one more is refused.
  EXPECT_TRUE(d.InitJSON(nested(kJsonMaxDepth)));
  // The writer must manage the same depth as the reader, or a document could be loaded and then
  // not saved.
  EXPECT_EQ(nested(kJsonMaxDepth), d.ToJSON());
  EXPECT_FALSE(d.InitJSON(nested(kJsonMaxDepth + 1)));
  // A hundred thousand brackets that are never closed: the reader has to give up at the bound and
  // not recurse to the end of the text to find that it is incomplete. The loop below tries the
  // same through objects.
  EXPECT_FALSE(d.InitJSON(std::string(100000, '[')));
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(d.InitJSON(objects));
}

TEST(TDocVariantData, OptionsOfParsing) {
  TDocVariantData d;
  ASSERT_TRUE(d.InitJSON("[1.23456,1e5]"));
  // Without dvoAllowDoubleValue both numbers stay text: 1.23456 has five decimals, one more than
  // currency holds, and 1e5 has an exponent.
  EXPECT_EQ(varString, d.VValue[0].VType);
  EXPECT_EQ(varString, d.VValue[1].VType);
  ASSERT_TRUE(d.InitJSON("[1.23456,1e5]", O::dvoAllowDoubleValue));
  EXPECT_EQ(varDouble, d.VValue[0].VType);
  EXPECT_EQ(1e5, d.VValue[1].VDouble);
  // The options reach nested documents.
  ASSERT_TRUE(d.InitJSON(R"({"a":{"b":1.23456}})", O::dvoAllowDoubleValue));
  EXPECT_EQ(varDouble, doc_of(d.VValue[0]).VValue[0].VType);

  // Repeated names are accepted unless the option forbids them. With the check on, "a" and "A"
  // count as the same name until dvoNameCaseSensitive is added.
  ASSERT_TRUE(d.InitJSON(R"({"a":1,"a":2})"));
  EXPECT_FALSE(d.InitJSON(R"({"a":1,"A":2})", O::dvoCheckForDuplicatedNames));
  EXPECT_TRUE(d.InitJSON(R"({"a":1,"A":2})", O::dvoCheckForDuplicatedNames | O::dvoNameCaseSensitive));

  // Only strings that parse as an array or object turn into documents. "[not json" begins like
  // one, fails to parse and stays the string it was, without failing the whole text.
  ASSERT_TRUE(d.InitJSON(R"(["[1,2]","{\"a\":\"x\"}","[not json","plain"])", O::dvoJSONObjectParseWithinString));
  EXPECT_EQ("[1,2]", VariantSaveJSON(d.VValue[0]));
  EXPECT_EQ(R"({"a":"x"})", VariantSaveJSON(d.VValue[1]));
  EXPECT_EQ("[not json", d.VValue[2].VString);
  EXPECT_EQ("plain", d.VValue[3].VString);

  // With interning asked for, the names and values must still come out as they went in, including
  // a value that occurs twice.
  ASSERT_TRUE(d.InitJSON(R"({"name":"value","other":"value"})", O::dvoInternNames | O::dvoInternValues));
  EXPECT_EQ(R"({"name":"value","other":"value"})", d.ToJSON());
  EXPECT_EQ("value", VariantToUTF8(d.VValue[1]));
}

TEST(TDocVariantData, WritesExtendedNamesWhenAsked) {
  TDocVariantData d;
  ASSERT_TRUE(d.InitJSON(R"({"a":1,"b c":2,"d.e[0]":3,"1x":4})", O::dvoSerializeAsExtendedJson));
  // Names made of letters, digits, dots and brackets are written bare, even when they start with a
  // digit; the space in "b c" forces quotes.
  EXPECT_EQ(R"({a:1,"b c":2,d.e[0]:3,1x:4})", d.ToJSON());
  // What it writes reads back.
  TDocVariantData back;
  // Read with the default options: bare names are understood without dvoSerializeAsExtendedJson,
  // which matters only for writing.
  ASSERT_TRUE(back.InitJSON(d.ToJSON()));
  EXPECT_EQ(4, back.Count());
  EXPECT_EQ("({\"a\":1})", [] {
    TDocVariantData x;
    x.InitJSON("{a:1}");
    return x.ToJSON("(", ")");
  }());
}

TEST(TDocVariantData, ToJSONWrapsAndLaysOut) {
  TDocVariantData d;
  ASSERT_TRUE(d.InitJSON(R"({"a":[1,2],"b":{}})"));
  // The two texts are put around the JSON as they are, without quoting or escaping.
  EXPECT_EQ(R"(x={"a":[1,2],"b":{}};)", d.ToJSON("x=", ";"));
  const RawUTF8 readable = d.ToJSON({}, {}, jsonHumanReadable);
  EXPECT_NE(std::string::npos, readable.find('\n'));
  TDocVariantData back;
  // The laid-out text has to hold the same values, so it is read again and compared in its compact
  // form.
  ASSERT_TRUE(back.InitJSON(readable));
  EXPECT_EQ(d.ToJSON(), back.ToJSON());
}

// A text of a few hundred kilobytes leaves the writer in many flushes of uneven size: it must
// come back whole and in order, however the pieces fall.
TEST(TDocVariantData, LongTextsComeBackWhole) {
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i > 0) text += ',';
    // The string length runs through 0 to 36 and the letter through the alphabet, so neighbouring
    // records differ in size and content. Pieces lost, doubled or exchanged would change the text.
    text += "{\"id\":" + std::to_string(i) + ",\"s\":\"" + std::string(static_cast<size_t>(i % 37), 'a' + i % 26) +
            "\\n\"}";
  }
  text += ']';
  TDocVariantData d;
  ASSERT_TRUE(d.InitJSON(text));
  EXPECT_EQ(text, d.ToJSON());
  EXPECT_EQ("(" + text + ")", d.ToJSON("(", ")"));
  const TVariant v = _Json(text);
  EXPECT_EQ(text, VariantSaveJSON(v));
  // The length function must agree exactly with the writer, since callers may reserve room by it.
  EXPECT_EQ(text.size(), VariantSaveJSONLength(v));
}

TEST(TDocVariantData, WritesSoundJSON) {
  TDocVariantData d;
  d.Init(O::None, dvArray);
  d.AddItem(TVariant(0.1 + 0.2));
  // JSON has no number for NaN or infinity, so these are written as strings; read back, they are
  // text and no longer doubles.
  d.AddItem(TVariant(std::numeric_limits<double>::quiet_NaN()));
  d.AddItem(TVariant(-std::numeric_limits<double>::infinity()));
  d.AddItem(TVariant::Currency(15000));
  // Currency is written without trailing zeros: 20000 ten-thousandths come out as 2, 15000 as 1.5.
  d.AddItem(TVariant::Currency(20000));
  d.AddItem(TVariant::Currency(-1));
  // Bytes that are not UTF-8 are replaced one by one with U+FFFD, so the three bytes of the
  // encoded surrogate give three of them. The "(" after the cut pair is kept, because only the
  // byte 0xC3 is wrong.
  d.AddItem(TVariant(RawUTF8("a\x80z\xC3(\xED\xA0\x80!")));  // a lone continuation, a cut pair, a surrogate
  d.AddItem(TVariant(RawUTF8("\x01\x1f\t", 3)));
  d.AddItem(TVariant(WideString(u"\xD800x")));  // a lone surrogate
  // Written as an unsigned number; taken as a signed one it would come out as -1.
  d.AddItem(TVariant(uint64_t(18446744073709551615ULL)));
  // The digits are those that identify the 32-bit value. Widened to a double first, 0.1f would be
  // written as 0.10000000149011612.
  d.AddItem(TVariant::Single(0.1f));
  d.AddItem(TVariant::Null());
  // JSON has no word for a value that was never set, so it is written as null, like the item
  // before it.
  d.AddItem(TVariant());
  EXPECT_EQ(
      "[0.30000000000000004,\"NaN\",\"-Infinity\",1.5,2,-0.0001,"
      "\"a\xEF\xBF\xBDz\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!\",\"\\u0001\\u001F\\t\","
      "\"\xEF\xBF\xBDx\",18446744073709551615,0.1,null,null]",
      d.ToJSON());
}

TEST(TDocVariantData, AddDeleteAndLookUp) {
  TDocVariantData d;
  // The first addition settles the kind of an undefined document: with a name it becomes an
  // object, without one an array. After that the other form raises, as both halves of this test
  // show.
  EXPECT_EQ(0, d.InternalAdd("a"));
  EXPECT_EQ(dvObject, d.Kind());
  expect_raises<EDocVariant>([&] { d.InternalAdd(); }, "Add: Unexpected array item in an object");
  d.AddValue("Name", TVariant("x"));
  d.AddValue("", TVariant(int32_t(3)));  // an empty name is a name
  d.AddValue("name", TVariant("y"));     // the same name, case ignored: replaced
  EXPECT_EQ(3, d.Count());
  // The replaced value stays at its old place under the spelling that came first: "Name", not
  // "name".
  EXPECT_EQ(R"({"a":null,"Name":"y","":3})", d.ToJSON());

  TDocVariantData a;
  EXPECT_EQ(0, a.InternalAdd());
  EXPECT_EQ(dvArray, a.Kind());
  expect_raises<EDocVariant>([&] { a.InternalAdd("x"); }, "Add: Unexpected [x] object property in an array");

  TDocVariantData u;
  // InternalAdd compares names only when this option asks for it, and then without regard to case,
  // so "K" clashes with "k". AddValue above replaced the value without the option.
  u.Init(O::dvoCheckForDuplicatedNames, dvObject);
  u.InternalAdd("k");
  expect_raises<EDocVariant>([&] { u.InternalAdd("K"); }, "Add: Duplicated [K] name");

  EXPECT_FALSE(d.Delete(-1));
  EXPECT_FALSE(d.Delete(3));
  EXPECT_TRUE(d.Delete(0));
  EXPECT_EQ(R"({"Name":"y","":3})", d.ToJSON());
  // Deleting moves the later items down, so the empty name goes from 2 to 1. Indexes taken before
  // a Delete are not valid after it.
  EXPECT_EQ(1, d.GetValueIndex(""));
}

// Case-insensitive look-ups folded bit 5 of every byte, so "@" matched "`" (issue 44).
TEST(TDocVariantData, GetValueIndexFoldsLettersOnly) {
  TDocVariantData d;
  ASSERT_TRUE(d.InitJSON(R"({"Name":1,"a@":2,"x[":3,"\u00e9":4,"_1":5})"));
  struct Case {
    const char* name;
    bool caseSensitive;
    int index;
  };
  // The pairs that must not match differ in bit 5 alone, just as "A" and "a" do: "@" is 0x40 and
  // "`" is 0x60, "[" is 0x5B and "{" is 0x7B, and the second bytes of the two accented letters are
  // 0x89 and 0xA9. Folding is limited to the ASCII letters, so an accented name matches only in
  // its own case.
  const Case cases[] = {
      {"Name", true, 0},  {"name", true, -1}, {"NAME", false, 0}, {"a@", false, 1}, {"A`", false, -1},
      {"A@", false, 1},   {"x{", false, -1},  {"X[", false, 2},   {"\xC3\x89", false, -1},
      {"\xC3\xA9", false, 3}, {"_1", false, 4}, {"\x7f\x31", false, -1}, {"Nam", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.index, d.GetValueIndex(c.name, std::strlen(c.name), c.caseSensitive));
  }
  const RawUTF8 names[] = {"ab", "AB", ""};
  // The exact search passes over "ab" and finds "AB" at 1; the search that ignores case stops at
  // the first match, 0.
  EXPECT_EQ(1, FindNonVoidRawUTF8(names, "AB", 2, 3));
  EXPECT_EQ(0, FindNonVoidRawUTF8I(names, "Ab", 2, 3));
  EXPECT_EQ(-1, FindNonVoidRawUTF8I(names, "A\x02", 2, 3));
  EXPECT_EQ(2, FindNonVoidRawUTF8(names, "", 0, 3));
}

TEST(TDocVariantData, RetrieveRaisesOrAnswersNull) {
  TDocVariantData d;
  ASSERT_TRUE(d.InitJSON(R"({"a":1,"b":"x"})"));
  TVariant v;
  RawUTF8 name;
  d.RetrieveNameOrRaiseException(1, name);
  EXPECT_EQ("b", name);
  d.RetrieveValueOrRaiseException(1, v, false);
  EXPECT_EQ("x", v.VString);
  d.RetrieveValueOrRaiseException(1, v, true);
  // With true the answer refers to the text inside the document and copies nothing, so v may not
  // be used after d is changed or destroyed.
  EXPECT_EQ(varString | varByRef, v.VType);
  EXPECT_EQ("x", VariantToUTF8(v));
  EXPECT_TRUE(d.RetrieveValueOrRaiseException("A", 1, false, v, false));
  EXPECT_EQ(1, v.VInteger);
  expect_raises<EDocVariant>([&] { d.RetrieveNameOrRaiseException(2, name); }, "Out of range Names[2] (count=2)");
  expect_raises<EDocVariant>([&] { d.RetrieveValueOrRaiseException(-1, v, false); },
                             "Out of range Values[-1] (count=2)");
  expect_raises<EDocVariant>([&] { d.RetrieveValueOrRaiseException("A", 1, true, v, false); },
                             "[A] property not found");

  ASSERT_TRUE(d.InitJSON(R"({"a":1})", O::dvoReturnNullForUnknownProperty));
  name = "stale";
  d.RetrieveNameOrRaiseException(5, name);
  EXPECT_EQ("", name);
  v = TVariant(int32_t(9));
  d.RetrieveValueOrRaiseException(5, v, false);
  // With unknown properties tolerated, an index out of range gives an empty variant, while an
  // unknown name gives null together with the answer false. In both cases the old value 9 is gone.
  EXPECT_EQ(varEmpty, v.VType);
  EXPECT_FALSE(d.RetrieveValueOrRaiseException("zz", 2, false, v, false));
  EXPECT_EQ(varNull, v.VType);
}

TEST(DocVariant, RegisteredAtStartUp) {
  ASSERT_NE(nullptr, DocVariantType);
  EXPECT_EQ(DocVariantVType, DocVariantType->VarType());
  EXPECT_GE(DocVariantVType, static_cast<uint16_t>(varFirstCustom));
  // Registering a class again answers the instance that exists already and does not give it a
  // second type number.
  EXPECT_EQ(DocVariantType, KesRegisterCustomVariantType<TDocVariant>());
  // The by-reference bit is left out of the look-up, so a reference finds the handler of the value
  // it refers to. Built-in types such as varString have no handler and answer null.
  EXPECT_EQ(DocVariantType, FindCustomVariantType(DocVariantVType | varByRef));
  EXPECT_EQ(nullptr, FindCustomVariantType(varString));
}

namespace {

// A custom type that keeps every default.
class TPlainType : public TKesInvokeableVariantType {
 public:
  using TKesInvokeableVariantType::TKesInvokeableVariantType;
  // The default methods put this name into their messages, so the texts expected in the next test
  // depend on it.
  const char* ClassName() const override { return "TPlainType"; }
};

}  // namespace

TEST(TKesInvokeableVariantType, DefaultsRaiseOrDoNothing) {
  TPlainType* t = KesRegisterCustomVariantType<TPlainType>();
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(t, KesRegisterCustomVariantType<TPlainType>());
  EXPECT_NE(DocVariantVType, t->VarType());
  // Gives a variant the number of the new type without any content, which is enough to make the
  // calls reach that type's handler.
  TVariant v = TVariant::Of(t->VarType());
  TVariant dest;
  expect_raises<EKesException>([&] { Get(v, "x"); },
                               "Unexpected TPlainType.IntGet(x): this kind of custom variant does not support sub-fields");
  expect_raises<EKesException>([&] { Set(v, "y", TVariant(int32_t(1))); },
                               "Unexpected TPlainType.IntSet(y): this kind of custom variant is read-only");
  expect_raises<EKesException>([&] { VariantSaveJSON(v); }, "TPlainType.ToJSON: unimplemented variant type");
  expect_raises<EDocVariant>([&] { Call(v, "Add", {TVariant(int32_t(1))}); }, "Unknown method TPlainType.Add");
  // -1 says that the value cannot be iterated, which is different from 0 items. Iterate then
  // leaves dest alone, as the 5 shows.
  EXPECT_EQ(-1, t->IterateCount(v));
  dest = TVariant(int32_t(5));
  t->Iterate(dest, v, 0);
  EXPECT_EQ(5, dest.VInteger);
  RawUTF8 ident = "Name";
  t->FixupIdent(ident);
  EXPECT_EQ("Name", ident);
  char text[] = "123";
  char* p = text;
  EXPECT_FALSE(t->TryJSONToVariant(p, dest, nullptr));
  t->CopyByValue(dest, v);
  EXPECT_EQ(t->VarType(), dest.VType);
  t->Clear(dest);
  EXPECT_EQ(varEmpty, dest.VType);
  // Type 3 is varInteger, which no custom type handles, so the call fails before any handler is
  // asked.
  expect_raises<EKesException>([] { Get(TVariant(int32_t(1)), "x"); }, "Invalid variant operation on type 3");
}

TEST(DocVariant, NamedPropertiesAndPseudoProperties) {
  TVariant v = _Json("[1,2,3]");
  // Names with the leading underscore are answered by the document itself, in any case of letters,
  // and without a member of that name.
  EXPECT_EQ(3, Get(v, "_count").VInteger);
  EXPECT_EQ(3, Get(v, "_COUNT").VInteger);
  EXPECT_EQ(static_cast<int>(dvArray), Get(v, "_Kind").VInteger);
  EXPECT_EQ("[1,2,3]", Get(v, "_json").VString);
  // Setting "_" appends an item, which is how an array grows through a property; a real name is
  // refused there, as the next check shows.
  Set(v, "_", TVariant("four"));
  EXPECT_EQ(R"([1,2,3,"four"])", json_of(v));
  expect_raises<EDocVariant>([&] { Set(v, "name", TVariant(int32_t(1))); },
                             "Add: Unexpected [name] object property in an array");
  expect_raises<EDocVariant>([&] { Get(v, "x"); }, "[x] property not found");

  TVariant o = _Json(R"({"a":{"b":1},"_count":"mine"})");
  EXPECT_EQ(2, Get(o, "_COUNT").VInteger);  // the pseudo-property wins
  EXPECT_EQ(static_cast<int>(dvObject), Get(o, "_KIND").VInteger);
  EXPECT_EQ(1, Get(Get(o, "A"), "b").VInteger);
  // A nested document comes shared: a change through it lands in the parent.
  TVariant inner = Get(o, "a");
  Set(inner, "c", TVariant(WideString(u"wide")));
  EXPECT_EQ(R"({"a":{"b":1,"c":"wide"},"_count":"mine"})", json_of(o));
  EXPECT_EQ(varString, Get(inner, "c").VType);  // wide text is stored as UTF-8

  // Documents made by _JsonFast answer null for an unknown name, where those made by _Json raise.
  TVariant lenient = _JsonFast(R"({"a":1})");
  EXPECT_EQ(varNull, Get(lenient, "missing").VType);
  TVariant undefinedDoc;
  TDocVariant::New(undefinedDoc);
  EXPECT_EQ(static_cast<int>(dvUndefined), Get(undefinedDoc, "_kind").VInteger);
}

TEST(DocVariant, MethodCalls) {
  TVariant a = _Json("[]");
  // Add answers the index of the new item, so the first call gives 0 and the second 1.
  EXPECT_EQ(0, Call(a, "Add", {TVariant(int32_t(10))}).VInteger);
  EXPECT_EQ(1, Call(a, "add", {TVariant("x")}).VInteger);
  // Two arguments are a name and a value, which an array refuses. The next checks still find two
  // items, so the failed call added nothing.
  expect_raises<EDocVariant>([&] { Call(a, "Add", {TVariant("k"), TVariant(int32_t(1))}); },
                             "Add: Unexpected [k] object property in an array");
  EXPECT_EQ("x", Call(a, "Value", {TVariant(int32_t(1))}).VString);
  // "_" as a method does the same as Value: it answers the item at the index given.
  EXPECT_EQ(10, Call(a, "_", {TVariant(int32_t(0))}).VInteger);
  expect_raises<EDocVariant>([&] { Call(a, "Value", {TVariant(int32_t(2))}); }, "Out of range Values[2] (count=2)");
  // An integer argument is an index; further down a text argument makes the same method look for a
  // name. The answer tells whether something was deleted.
  EXPECT_TRUE(Call(a, "Delete", {TVariant(int32_t(0))}).VBoolean);
  EXPECT_EQ(R"(["x"])", json_of(a));

  TVariant o = _Json("{}");
  Call(o, "Add", {TVariant("k"), TVariant(int32_t(1))});
  Call(o, "Add", {TVariant("m"), TVariant("v")});
  expect_raises<EDocVariant>([&] { Call(o, "Add", {TVariant(int32_t(1))}); }, "Add: Unexpected array item in an object");
  EXPECT_TRUE(Call(o, "Exists", {TVariant("K")}).VBoolean);
  EXPECT_FALSE(Call(o, "Exists", {TVariant("z")}).VBoolean);
  EXPECT_EQ(1, Call(o, "NameIndex", {TVariant("m")}).VInteger);
  EXPECT_EQ(-1, Call(o, "NameIndex", {TVariant("z")}).VInteger);
  EXPECT_EQ("m", Call(o, "Name", {TVariant(int32_t(1))}).VString);
  expect_raises<EDocVariant>([&] { Call(o, "Name", {TVariant(int32_t(2))}); }, "Out of range Names[2] (count=2)");
  EXPECT_EQ("v", Call(o, "VALUE", {TVariant("m")}).VString);
  EXPECT_TRUE(Call(o, "Delete", {TVariant("k")}).VBoolean);
  EXPECT_FALSE(Call(o, "Delete", {TVariant("k")}).VBoolean);
  EXPECT_EQ(R"({"m":"v"})", json_of(o));
  Call(o, "Clear");
  EXPECT_EQ("{}", json_of(o));
  // Clear removes the members but keeps the kind, so the emptied object is still written as {} and
  // not as null.
  EXPECT_EQ(static_cast<int>(dvObject), Get(o, "_kind").VInteger);
  // A method is recognised by its name together with the number of arguments: Clear with one
  // argument is as unknown as Sort.
  expect_raises<EDocVariant>([&] { Call(o, "Clear", {TVariant(int32_t(1))}); }, "Unknown method TDocVariant.Clear");
  expect_raises<EDocVariant>([&] { Call(o, "Sort"); }, "Unknown method TDocVariant.Sort");
}

TEST(DocVariant, CopiesByValueOrByReference) {
  TVariant source = _Json(R"({"a":{"b":1}})");
  TVariant copy;
  // false leaves it to the options of the document whether the copy is real or shared. Documents
  // from _Json are copied with everything nested in them, and those from _JsonFast below are
  // shared.
  DocVariantType->Copy(copy, source, false);
  Set(copy, "z", TVariant(int32_t(2)));
  // inner shares the nested document of copy, so the change to b shows in copy and must not show
  // in source.
  TVariant inner = Get(copy, "a");
  Set(inner, "b", TVariant(int32_t(5)));
  EXPECT_EQ(R"({"a":{"b":1}})", json_of(source));  // the nested document was copied too
  EXPECT_EQ(R"({"a":{"b":5},"z":2})", json_of(copy));

  TVariant fast = _JsonFast(R"({"a":{"b":1}})");
  TVariant shared;
  DocVariantType->Copy(shared, fast, false);
  Set(shared, "z", TVariant(int32_t(2)));
  EXPECT_EQ(R"({"a":{"b":1},"z":2})", json_of(fast));

  TVariant byValue;
  // SetVariantByValue copies even a document whose options ask for sharing, so adding y afterwards
  // leaves fast as it was.
  SetVariantByValue(fast, byValue);
  Set(byValue, "y", TVariant(int32_t(3)));
  EXPECT_EQ(R"({"a":{"b":1},"z":2})", json_of(fast));
  EXPECT_EQ(3, Get(byValue, "y").VInteger);

  // Adding a document to another copies it as its options say.
  TVariant parent = _Json("[]");
  Call(parent, "Add", {source});
  Set(source, "later", TVariant(int32_t(1)));
  EXPECT_EQ(R"([{"a":{"b":1}}])", json_of(parent));
}

// A number is as cheap to copy as to refer to and stays plain. Strings and documents become
// references, marked by varByRef, which are good only while the variant they refer to lives.
TEST(SetVariantByRef, SimpleValuesCopiedOthersReferenced) {
  TVariant n(int32_t(4)), s("text"), w(WideString(u"w")), d = _Json("[1]");
  TVariant r;
  SetVariantByRef(n, r);
  EXPECT_EQ(varInteger, r.VType);
  SetVariantByRef(s, r);
  EXPECT_EQ(varString | varByRef, r.VType);
  s.VString = "changed";
  // The reference holds no text of its own, so a change made to s after r was set is visible
  // through r.
  EXPECT_EQ("changed", VariantToUTF8(r));
  SetVariantByRef(w, r);
  EXPECT_EQ(varOleStr | varByRef, r.VType);
  SetVariantByRef(d, r);
  EXPECT_EQ(DocVariantVType | varByRef, r.VType);
  // Original and reference lead to the same document object; by-value assignment below must give a
  // different one.
  EXPECT_EQ(DocVariantData(d), DocVariantData(r));
  EXPECT_EQ("[1]", json_of(r));
  EXPECT_EQ("[1]", VariantToUTF8(r));

  TVariant v;
  SetVariantByValue(r, v);  // the reference followed, the document copied
  EXPECT_EQ(DocVariantVType, v.VType);
  EXPECT_NE(DocVariantData(d), DocVariantData(v));
  SetVariantByRef(s, r);
  SetVariantByValue(r, v);
  EXPECT_EQ(varString, v.VType);
  EXPECT_EQ("changed", v.VString);
  // Copying by value also settles the string kind: wide text turns into UTF-8 and its type into
  // varString.
  SetVariantByValue(w, v);
  EXPECT_EQ(varString, v.VType);
  EXPECT_EQ("w", v.VString);
  // A reference to a whole variant is followed to the value inside, so v gets the integer and not
  // another reference.
  TVariant ref = TVariant::ByRef(varVariant, &n);
  SetVariantByValue(ref, v);
  EXPECT_EQ(varInteger, v.VType);
}

TEST(RawUTF8ToVariant, StringKinds) {
  TVariant v;
  RawUTF8ToVariant("\xC3\xA9", v);
  EXPECT_EQ(varString, v.VType);
  RawUTF8ToVariant("\xC3\xA9", v, varOleStr);
  EXPECT_EQ(varOleStr, v.VType);
  EXPECT_EQ(u"\u00e9", v.VOleStr);
  // Only string kinds can be asked for; 3 is varInteger, and the number appears in the message.
  expect_raises<EDocVariant>([&] { RawUTF8ToVariant("x", v, varInteger); }, "RawUTF8ToVariant(ExpectedValueType=3)");
}

// Casting text that is not JSON cleared the document silently; it raises now (issue 44).
TEST(TDocVariant, CastsTextToDocumentsAndBack) {
  TVariant d;
  DocVariantType->Cast(d, TVariant(R"({"a":[1,2]})"));
  EXPECT_EQ(R"({"a":[1,2]})", json_of(d));
  DocVariantType->Cast(d, TVariant(WideString(u"[\"\u00e9\"]")));
  EXPECT_EQ("[\"\xC3\xA9\"]", json_of(d));
  // 256 is varString, the type of the source. The number of the document type is given out at
  // registration, so the test puts it into the expected message from the variable.
  expect_raises<EDocVariant>([&] { DocVariantType->Cast(d, TVariant("not json")); },
                             "Could not convert variant of type (256) into type (" + std::to_string(DocVariantVType) + ")");
  expect_raises<EDocVariant>([&] { DocVariantType->Cast(d, TVariant(int32_t(1))); },
                             "Could not convert variant of type (3) into type (" + std::to_string(DocVariantVType) + ")");
  TVariant text;
  DocVariantType->CastTo(text, _Json("[1]"), varString);
  EXPECT_EQ(varString, text.VType);
  EXPECT_EQ("[1]", text.VString);
  DocVariantType->CastTo(text, _Json("[1]"), varOleStr);
  EXPECT_EQ(varOleStr, text.VType);
  EXPECT_EQ(u"[1]", text.VOleStr);
  // CastTo goes from a document to text. A source that is already text is refused even though the
  // type asked for is the same.
  expect_raises<EDocVariant>([&] { DocVariantType->CastTo(text, TVariant("x"), varString); },
                             "Could not convert variant of type (256) into type (256)");
}

// Both sides are written as JSON and the texts compared, so spaces in the source do not count. The
// answer is -1, 0 or 1: "3" sorts after "2", and "b" after "a".
TEST(TDocVariant, ComparesTheJSONTexts) {
  EXPECT_EQ(0, DocVariantType->Compare(_Json("[1,2]"), _Json(" [ 1 , 2 ] ")));
  EXPECT_EQ(-1, DocVariantType->Compare(_Json("[1,2]"), _Json("[1,3]")));
  EXPECT_EQ(1, DocVariantType->Compare(_Json(R"({"b":1})"), _Json(R"({"a":1})")));
}

// Only arrays can be iterated: an object answers -1 although it has a member. Iterate empties item
// when the index lies past the end or the source is an object, so an old value cannot be taken for
// a new one.
TEST(TDocVariant, IteratesArraysOnly) {
  TVariant a = _Json(R"([10,"x"])"), o = _Json(R"({"a":1})");
  EXPECT_EQ(2, DocVariantType->IterateCount(a));
  EXPECT_EQ(-1, DocVariantType->IterateCount(o));
  TVariant item;
  DocVariantType->Iterate(item, a, 1);
  EXPECT_EQ("x", item.VString);
  DocVariantType->Iterate(item, a, 2);
  EXPECT_EQ(varEmpty, item.VType);
  DocVariantType->Iterate(item, o, 0);
  EXPECT_EQ(varEmpty, item.VType);
}

// A document holding itself made the writer recurse for ever; the nesting bound stops it.
TEST(TDocVariant, WritingADocumentThatHoldsItselfRaises) {
  TVariant a = _JsonFast("[]");
  // The cycle needs a document made by _JsonFast, which is added as a shared reference. One made
  // by _Json would be copied on the way in and would not contain itself.
  Call(a, "Add", {a});
  EXPECT_THROW(json_of(a), EDocVariant);
  Call(a, "Clear");  // breaks the cycle, so nothing leaks
}

TEST(JsonText, ValuesAndDocumentsThroughTheVariantHelpers) {
  TVariant v;
  EXPECT_TRUE(_Json("  [1, {\"a\": \"b\"}]  ", v));
  EXPECT_EQ(R"([1,{"a":"b"}])", json_of(v));
  EXPECT_FALSE(_Json("[1]]", v));
  // A refused text leaves v empty, not with the document of the previous call.
  EXPECT_EQ(varEmpty, v.VType);
  EXPECT_FALSE(_Json("\"text\"", v));
  EXPECT_EQ(varEmpty, v.VType);
  // changed: null gives null back (was {})
  EXPECT_TRUE(_Json("null", v));
  EXPECT_EQ("null", json_of(v));

  // The hook of VariantToUTF8 and of the binary variant form.
  TVariant d = _Json(R"({"k":[true]})");
  EXPECT_EQ(R"({"k":[true]})", VariantToUTF8(d));
  // The length has to be asked for first, because VariantSave is given no buffer size. It answers
  // the position after the last byte written, which must be exactly at that length.
  const size_t len = VariantSaveLength(d);
  std::string saved(len, '\0');
  ASSERT_EQ(saved.data() + len, VariantSave(d, saved.data()));
  // The binary form carries a document as its JSON text, so that text can be found in the bytes.
  EXPECT_NE(std::string::npos, saved.find(R"({"k":[true]})"));
  EXPECT_EQ(VariantSaveJSON(d).size(), VariantSaveJSONLength(d));

  // Loading one value; arrays and objects stay JSON text unless documents are asked for.
  EXPECT_EQ(varString, VariantLoadJSON("[1,2]").VType);
  EXPECT_EQ("[1,2]", VariantLoadJSON(" [1,2] ").VString);
  const O opts = O::None;
  EXPECT_EQ(DocVariantVType, VariantLoadJSON("[1,2]", &opts).VType);
  EXPECT_EQ(varDouble, VariantLoadJSON("1.23456", nullptr, true).VType);
  EXPECT_EQ(varString, VariantLoadJSON("\"1\"").VType);
  EXPECT_EQ(varNull, VariantLoadJSON("null").VType);
  EXPECT_EQ(varEmpty, VariantLoadJSON("nope").VType);

  std::string text = R"( 12 , "x" ])";
  char* p = text.data();
  char end = 0;
  // Reads one value and moves p past the delimiter after it, which is handed out in end. The calls
  // can therefore follow one another: 12 ends at the comma, and the next call starts at the
  // string.
  GetJSONToAnyVariant(v, p, &end, O::None, false);
  EXPECT_EQ(12, v.VInteger);
  EXPECT_EQ(',', end);
  GetJSONToAnyVariant(v, p, &end, O::None, false);
  EXPECT_EQ("x", v.VString);
  EXPECT_EQ(']', end);
  std::string last = "true";
  p = last.data();
  GetJSONToAnyVariant(v, p, &end, O::None, false);
  EXPECT_TRUE(v.VBoolean);
  EXPECT_EQ(nullptr, p);  // the text ended after the value
  EXPECT_EQ(0, end);
}

// ---------------------------------------------------------------------------------------------
// Outside readers: jq accepts every text written, Python's json reads the same values.

namespace {

// Python's float.hex text of a double.
std::string float_hex(double d) {
  // Python writes zero with a single digit after the point, whereas 13 digits of precision would
  // give thirteen zeros; and -0.0 == 0 is true, so the sign has to be looked up.
  if (d == 0) return std::signbit(d) ? "-0x0.0p+0" : "0x0.0p+0";
  // to_chars, not printf's %a: the test runs under a comma-decimal locale too.
  char buf[64];
  // Thirteen hexadecimal digits are the 52 bits stored after the point of a double, so the text is
  // exact. The sign is taken off first because it has to stand before the "0x", which to_chars
  // does not write.
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::hex, 13);
  return std::string(std::signbit(d) ? "-0x" : "0x") + std::string(buf, r.ptr);
}

std::string hex_bytes(const std::string& s) {
  std::string h;
  BinToHexLower(s.data(), static_cast<ptrdiff_t>(s.size()), h);
  return h;
}

// The canonical form document_check.py prints for the value the JSON text holds.
std::string canonical(const TVariant& v) {
  // A letter in front of each value tells its kind, so the integer 1, the double 1 and the string
  // "1" stay different. Names and strings are in hexadecimal, which keeps commas, colons and
  // brackets inside them from being taken for structure.
  if (const TDocVariantData* d = DocVariantData(v)) {
    std::string r = d->Kind() == dvObject ? "{" : "[";
    for (int i = 0; i < d->Count(); ++i) {
      if (i > 0) r += ",";
      if (d->Kind() == dvObject) r += "s" + hex_bytes(d->VName[static_cast<size_t>(i)]) + ":";
      r += canonical(d->VValue[static_cast<size_t>(i)]);
    }
    return r + (d->Kind() == dvObject ? "}" : "]");
  }
  switch (v.VType) {
    case varNull: return "n";
    case varBoolean: return v.VBoolean ? "t" : "f";
    case varInteger: return "i" + std::to_string(v.VInteger);
    case varInt64: return "i" + std::to_string(v.VInt64);
    case varDouble: return "d" + float_hex(v.VDouble);
    // Python reads 1.5 as a float, so currency is compared as a double. One division by 10000
    // rounds correctly to the double nearest to the decimal text: 15000 becomes 1.5.
    case varCurrency: return "d" + float_hex(static_cast<double>(v.VCurrency) / 10000.0);
    case varString:
    case varOleStr: return "s" + hex_bytes(VariantToUTF8(v));
    // For kinds that have no canonical form. The script prints no such value, so the comparison
    // fails instead of passing by accident.
    default: return "?";
  }
}

std::string temp_path(const char* what) {
  return ::testing::TempDir() + "kes_docvariant_" + what + "_" + std::to_string(getpid()) + ".json";
}

}  // namespace

TEST(DocVariantOutside, JqAndPythonReadWhatIsWritten) {
  if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq missing";
  if (std::system("/usr/bin/python3 -c 'import json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  // The order matters: the loop over the answers treats document 0, the texts, and document 1, the
  // doubles, in special ways, so a new document belongs at the end.
  std::vector<TVariant> docs;
  // Every code point class: controls, the zero byte, two- to four-byte characters.
  {
    TVariant d;
    // New turns d into a document and answers its data; what is added through the reference lands
    // in d.
    TDocVariantData& data = TDocVariant::New(d, O::dvoAllowDoubleValue, dvObject);
    std::string all;
    for (int c = 0; c < 128; ++c) all += static_cast<char>(c);
    all += "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF";
    data.AddValue("all", TVariant(all));
    // The explicit length keeps zero bytes at the end of the name, which would be cut off if the
    // literal were read up to its first zero.
    data.AddValue(std::string("name \"quoted\" \\ \x01\0", 19), TVariant(int32_t(1)));
    std::string high;  // each byte 128..255 alone, which is no UTF-8: read back as U+FFFD
    // The "a" after each byte keeps neighbouring high bytes from forming a valid UTF-8 character
    // together.
    for (int c = 128; c < 256; ++c) (high += static_cast<char>(c)) += 'a';
    data.AddValue("high", TVariant(high));
    data.AddValue("wide", TVariant(WideString(u"\U0001F600\xD800z")));
    data.AddValue("nested", _Json(R"({"a":[1,-2147483648,9223372036854775807,-9223372036854775808,1.5,-0.0001]})"));
    docs.push_back(d);
  }
  // Random doubles of every magnitude, subnormals included.
  {
    TVariant d;
    TDocVariantData& data = TDocVariant::New(d, O::dvoAllowDoubleValue, dvArray);
    std::mt19937_64 rng(44);
    for (int i = 0; i < 2000; ++i) {
      double x;
      do {
        const uint64_t bits = rng();
        // Random bit patterns spread over all exponents, where random values from a range would
        // hardly reach the very small ones. Patterns that are NaN or infinite are drawn again,
        // because they would be written as strings.
        std::memcpy(&x, &bits, sizeof x);
      } while (!std::isfinite(x));
      data.AddItem(TVariant(x));
    }
    for (double x : {0.1 + 0.2, 5e-324, 1.7976931348623157e308, -0.0, 1e21, 1e-7, 123456789012345680.0})
      data.AddItem(TVariant(x));
    docs.push_back(d);
  }
  docs.push_back(_Json(R"({"deep":[[[[[[[[[[{"x":[]}]]]]]]]]]],"empty":{},"u":"\u0000"})"));

  const std::string path = temp_path("outside");
  {
    // The inner block closes the file before jq and Python open it. Each document takes one line,
    // and the script is expected to answer with one line for each.
    std::ofstream out(path, std::ios::binary);
    for (const auto& d : docs) out << VariantSaveJSON(d) << "\n";
  }
  // With -e jq exits with 1 when the last value is false or null, which is no error here. A text
  // it cannot parse gives a higher status, so anything up to 1 passes.
  EXPECT_EQ(0, std::system(("jq -e . " + path + " >/dev/null 2>&1; test $? -le 1").c_str())) << "jq refused " << path;
  std::istringstream answers(
      testsupport::run_command("/usr/bin/python3 " KES_SOURCE_DIR "/tests/textlib/document_check.py " + path));
  std::string line;
  for (size_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(std::getline(answers, line));
    // Built from the values in memory, not from the written text, so an error of the writer cannot
    // hide on both sides of the comparison.
    std::string expected = canonical(docs[i]);
    if (i == 0) {
      // What Python reads for the texts the writer had to mend.
      std::string high;
      for (int c = 128; c < 256; ++c) high += "\xEF\xBF\xBD" "a";
      auto mend = [&](const std::string& name, const std::string& text) {
        // Rebuilds the piece of the canonical text that belongs to this member and exchanges it
        // for what an outside reader sees. The values in memory still hold the broken bytes, which
        // were replaced only in the written text.
        const std::string old = "s" + hex_bytes(name) + ":" + canonical(Get(docs[i], name));
        ASSERT_NE(std::string::npos, expected.find(old));
        expected.replace(expected.find(old), old.size(), "s" + hex_bytes(name) + ":s" + hex_bytes(text));
      };
      mend("high", high);
      mend("wide", "\xF0\x9F\x98\x80\xEF\xBF\xBDz");
    }
    if (i == 1) {
      // Python reads a double written without fraction or exponent as an integer: compare it
      // as Python's float of it.
      std::istringstream items(line.substr(1, line.size() - 2));
      std::string got, want;
      const TDocVariantData& d = doc_of(docs[i]);
      for (int k = 0; std::getline(items, got, ','); ++k) {
        // Stops before an index past the last double if the answer has more items than the
        // document.
        ASSERT_LT(k, d.Count());
        want = "d" + float_hex(d.VValue[static_cast<size_t>(k)].VDouble);
        if (got[0] == 'i') {
          double x = 0;
          // from_chars does not depend on the locale, and it rounds the integer to the nearest
          // double as Python's float would. An integer of any length can be read this way, beyond
          // int64 too.
          std::from_chars(got.data() + 1, got.data() + got.size(), x);
          got = "d" + float_hex(x);
        }
        EXPECT_EQ(want, got) << "item " << k;
      }
      // The items have been compared one by one, and the whole line would differ wherever Python
      // answered with an integer.
      continue;
    }
    EXPECT_EQ(expected, line);
  }
  std::remove(path.c_str());
}
