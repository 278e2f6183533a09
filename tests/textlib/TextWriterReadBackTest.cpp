// What the text writer's smaller adders write, the JSON of it read back by RapidJSON: packed
// dates, records as Base64, class and instance names, wide and code-page text, and documents
// forced to standard JSON.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "textlib/KesCommons_Base64.h"
#include "textlib/KesCommons_DocVariant.h"
#include "textlib/KesCommons_RecordSave.h"
#include "textlib/KesCommons_TextWriter.h"

#ifdef KES_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#endif

using namespace kes;

namespace {

// Runs the writer's adders through written, which gives every set of calls a fresh writer, and
// compares the text with literals. With RapidJSON built in, the output is also parsed as strict
// JSON, and a TPoint3 written as Base64 is decoded and loaded back field by field. TPoint3 can
// travel that way because the TypeInfoTraits specialisation after it describes its fields to both
// the writer and RecordLoad. Without RapidJSON the read-back test is a skipped placeholder.
struct TPoint3 {
  int32_t Id = 0;
  RawUTF8 Name;
  double Z = 0;
};

}  // namespace

// A specialisation has to stand in a namespace that encloses kes, so the unnamed namespace closes
// before it and opens again after.
template <>
struct kes::TypeInfoTraits<TPoint3> {
  static constexpr TFieldInfo fields[] = {KES_FIELD(TPoint3, Id), KES_FIELD(TPoint3, Name), KES_FIELD(TPoint3, Z)};
  static constexpr TTypeInfo info = RecordTypeInfo<TPoint3>("TPoint3", fields);
};

namespace {

RawUTF8 written(const std::function<void(TTextWriter&)>& calls, TTextWriterOptions options = 0) {
  auto W = TTextWriter::CreateOwnedStream();
  W->SetCustomOptions(options);
  calls(*W);
  return W->Text();
}

// The lower-case hexadecimal digits of an address, leading zero bytes left out.
std::string address_text(const void* p) {
  auto a = reinterpret_cast<uintptr_t>(p);
  std::string r;
  // Each round puts one byte's two digits in front, so 0xABC gives "bc", then "0abc". The test
  // comes last so that a null address still gives "00".
  do {
    static const char* d = "0123456789abcdef";
    r.insert(0, {d[(a >> 4) & 15], d[a & 15]});
    a >>= 8;
  } while (a != 0);
  return r;
}

#ifdef KES_HAVE_RAPIDJSON
// The JSON text parsed by RapidJSON, as strict JSON; the test fails on an error.
rapidjson::Document parsed(const RawUTF8& json) {
  rapidjson::Document d;
  d.Parse(json.c_str(), json.size());
  // EXPECT, because ASSERT needs a function returning void; after a bad parse the caller still
  // gets d and must check it before indexing.
  EXPECT_FALSE(d.HasParseError()) << json << " at " << d.GetErrorOffset();
  return d;
}
#endif

}  // namespace

TEST(AddTimeLog, DateTimeDateAloneAndTimeAlone) {
  // Year, month and day start at bits 26, 22 and 17, with month and day counted from 0: 2 << 22 is
  // March and 4 << 17 the 5th. Hour, minute and second start at bits 12, 6 and 0 and are stored as
  // they are.
  const int64_t date = (int64_t{2024} << 26) | (2 << 22) | (4 << 17);
  const int64_t time = (14 << 12) | (7 << 6) | 9;
  const struct {
    const char* caption;
    int64_t value;
    const char* text;
  } cases[] = {{"date and time", date | time, "2024-03-05T14:07:09"},
               {"date alone", date, "2024-03-05"},
               {"time alone", time, "T14:07:09"},
               {"nothing", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.text, written([&](TTextWriter& W) { W.AddTimeLog(c.value); }));
  }
}

TEST(TextWriterNames, ClassInstanceAndPointer) {
  const EKesException e("x");
  // The cast takes the address of the TKesObject part, the one expected in the writer's text; it
  // need not equal the address of e itself.
  const std::string at = address_text(static_cast<const TKesObject*>(&e));
  const struct {
    const char* caption;
    std::function<void(TTextWriter&)> add;
    std::string text;
  } cases[] = {
      {"class name", [&](TTextWriter& W) { W.AddClassName(&e); }, "EKesException"},
      {"no class name", [](TTextWriter& W) { W.AddClassName(nullptr); }, ""},
      {"instance name", [&](TTextWriter& W) { W.AddInstanceName(&e, ','); }, "\"EKesException(" + at + ")\","},
      {"no instance", [](TTextWriter& W) { W.AddInstanceName(nullptr, 0); }, "\"void(00)\""},
      {"instance pointer", [&](TTextWriter& W) { W.AddInstancePointer(&e, ';'); }, "EKesException(" + at + ");"},
      {"instance without its pointer", [&](TTextWriter& W) { W.AddInstancePointer(&e, 0, false); }, "EKesException"},
      {"no instance pointer", [](TTextWriter& W) { W.AddInstancePointer(nullptr, 0); }, "void(00)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.text, written(c.add));
  }
}

TEST(TextWriterText, WideCodePageAndShortTextsAsTheyAre) {
  const std::u16string wide = u"a\"b\u00e9\U0001F600";
  // D800 opens a surrogate pair that y does not complete, so U+FFFD (EF BF BD) replaces it; y also
  // ends the escape, being no hex digit.
  const std::u16string lone = u"x\xD800y";
  const struct {
    const char* caption;
    std::function<void(TTextWriter&)> add;
    std::string text;
  } cases[] = {
      {"wide text unescaped",
       [&](TTextWriter& W) { W.AddNoJSONEscapeW(wide.data(), static_cast<ptrdiff_t>(wide.size())); },
       "a\"b\xC3\xA9\xF0\x9F\x98\x80"},
      {"wide text with a lone surrogate",
       [&](TTextWriter& W) { W.AddNoJSONEscapeW(lone.data(), static_cast<ptrdiff_t>(lone.size())); },
       "x\xEF\xBF\xBDy"},
      {"system code page escaped", [](TTextWriter& W) { W.AddJSONEscapeAnsiString("\x80\"\t\xE9"); },
       "\xE2\x82\xAC\\\"\\t\xC3\xA9"},
      {"string as it is", [](TTextWriter& W) { W.AddString("a\"b\\"); }, "a\"b\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.text, written(c.add));
  }
}

#ifdef KES_HAVE_RAPIDJSON

// Everything above that is meant as JSON, inside one array, read by RapidJSON.
TEST(TextWriterReadBack, RapidJSONReadsWhatTheAddersWrite) {
  TPoint3 p{7, "se\"ven", -2.5};
  const EKesException e("x");
  const RawUTF8 json = written([&](TTextWriter& W) {
    W.Add('[');
    W.Add('"');
    W.AddTimeLog((int64_t{2024} << 26) | (2 << 22) | (4 << 17) | (14 << 12) | (7 << 6) | 9);
    // AddTimeLog writes bare text, so the quotes are added by hand; this call adds the closing
    // quote and then the comma.
    W.Add('"', ',');
    W.WrRecord(&p, TypeInfoOf<TPoint3>());
    W.Add(',');
    W.AddInstanceName(&e, ',');
    W.Add('"');
    W.AddJSONEscapeAnsiString("\x80\"\t");
    W.Add('"', ',');
    W.AddNull();
    W.Add(']');
  });
  const rapidjson::Document d = parsed(json);
  ASSERT_TRUE(d.IsArray());
  ASSERT_EQ(5u, d.Size());
  EXPECT_STREQ("2024-03-05T14:07:09", d[0].GetString());
  // The record: the Base64 marker U+FFF0, then its binary form, which reads back to the record.
  const std::string record(d[1].GetString(), d[1].GetStringLength());
  ASSERT_EQ(0u, record.find(JSON_BASE64_MAGIC_TEXT));
  RawByteString bin;
  // The marker takes three bytes in UTF-8, so the Base64 starts at 3; the assertion on the marker
  // makes sure they are there.
  ASSERT_TRUE(Base64ToBinSafe(record.data() + 3, static_cast<ptrdiff_t>(record.size() - 3), bin));
  TPoint3 back;
  // RecordLoad returns the place where it stopped; being the end of bin shows that the whole
  // binary form was used.
  EXPECT_EQ(bin.data() + bin.size(), RecordLoad(&back, bin.data(), bin.data() + bin.size(), TypeInfoOf<TPoint3>()));
  EXPECT_EQ(p.Id, back.Id);
  EXPECT_EQ(p.Name, back.Name);
  EXPECT_EQ(p.Z, back.Z);
  EXPECT_EQ("EKesException(" + address_text(static_cast<const TKesObject*>(&e)) + ")",
            std::string(d[2].GetString()));
  EXPECT_EQ("\xE2\x82\xAC\"\t", std::string(d[3].GetString()));
  EXPECT_TRUE(d[4].IsNull());
  // No record: null.
  EXPECT_TRUE(parsed(written([](TTextWriter& W) { W.WrBase64(nullptr, 0, true); })).IsNull());
}

// A document that asks to be written as extended JSON (names without quotes) is written as
// standard JSON under twoForceJSONStandard.
TEST(TextWriterReadBack, ForceJSONStandardQuotesTheNamesOfExtendedDocuments) {
  TVariant doc;
  ASSERT_TRUE(_Json(R"({"a":1,"b":[2,{"c":"d"}]})", doc, TDocVariantOptions::dvoSerializeAsExtendedJson));
  const RawUTF8 extended = written([&](TTextWriter& W) { W.AddVariant(doc); });
  EXPECT_EQ(R"({a:1,b:[2,{c:"d"}]})", extended);
  rapidjson::Document strict;
  strict.Parse(extended.c_str());
  EXPECT_TRUE(strict.HasParseError()) << "not standard JSON";
  // The same doc, still carrying its own option: the writer's option wins over it.
  const RawUTF8 standard = written([&](TTextWriter& W) { W.AddVariant(doc); }, twoForceJSONStandard);
  EXPECT_EQ(R"({"a":1,"b":[2,{"c":"d"}]})", standard);
  const rapidjson::Document d = parsed(standard);
  EXPECT_EQ(1, d["a"].GetInt());
  EXPECT_STREQ("d", d["b"][1]["c"].GetString());
}

#else

// Same test name as in the other branch, so that the run lists it as skipped instead of dropping
// it.
TEST(TextWriterReadBack, RapidJSONReadsWhatTheAddersWrite) {
  GTEST_SKIP() << "RapidJSON is not installed (rapidjson-dev; scripts/install-deps.sh installs it)";
}

#endif
