// Reading JSON in place: values, names, skipping and counting, strict and extended forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "textlib/KesCommons_JsonRead.h"

using namespace kes;

namespace {

// A writable zero-terminated copy of a text (which may hold zero bytes of its own).
std::vector<char> buffer(const std::string& text) {
  std::vector<char> b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

}  // namespace

TEST(GetJSONField, ValuesSeparatorsAndErrors) {
  struct Case {
    const char* caption;
    std::string input;
    bool ok;
    std::string value;  // for null: empty, answered as nil
    bool string;
    char end;           // the separator, 0 at the end of the text
    int next;           // offset of PDest, -1 for nil
  };
  // Offsets count from the start of the input, and next is the one after the separator. In "  123
  // ,x" the digits take 2 to 4, a space 5 and the comma 6, so next is 7. When the text ends after
  // the value there is no separator: end is 0 and next is -1, which is still a success.
  const Case cases[] = {
      {"escaped quote and backslash", R"("a\"b\\c",1)", true, "a\"b\\c", true, ',', 10},
      {"two-byte character", R"("\u00e9"])", true, "\xC3\xA9", true, ']', 9},
      {"a surrogate pair", R"("\ud83d\ude00"})", true, "\xF0\x9F\x98\x80", true, '}', 15},
      {"\\u0000 is a zero byte inside the string", R"("\u0000x")", true, std::string("\0x", 2), true, 0, -1},
      {"a high surrogate alone is U+FFFD", R"("\ud800x")", true, "\xEF\xBF\xBDx", true, 0, -1},
      {"a low surrogate alone is U+FFFD", R"("\udc00" ,)", true, "\xEF\xBF\xBD", true, ',', 10},
      {"the other escapes", R"("\b\f\n\r\t\/\x")", true, "\b\f\n\r\t/x", true, 0, -1},
      {"\\u without four digits", R"("\u12G4")", false, "", false, 0, -1},
      {"unterminated string", R"("abc)", false, "", false, 0, -1},
      {"a control byte inside a string", "\"a\tb\"", false, "", false, 0, -1},
      {"number with spaces around", "  123 ,x", true, "123", false, ',', 7},
      {"number with fraction and exponent", "-0.5e+3}", true, "-0.5e+3", false, '}', 8},
      {"number at the end of the text", "42", true, "42", false, 0, -1},
      {"a leading zero", "01,", false, "", false, 0, -1},
      {"digits run into a minus", "1-2,", false, "", false, 0, -1},
      {"an exponent without digits", "1e,", false, "", false, 0, -1},
      {"a point without digits", "1.,", false, "", false, 0, -1},
      {"two values without a separator", "1 2]", false, "", false, 0, -1},
      {"two strings without a separator", R"("a" "b",)", false, "", false, 0, -1},
      {"true", "true ,", true, "true", false, ',', 6},
      {"false at the end", "false", true, "false", false, 0, -1},
      {"null", "null}", true, "", false, '}', 5},
      {"a misspelt word", "nul,", false, "", false, 0, -1},
      {"a word run into more", "truex,", false, "", false, 0, -1},
      {"an array is no field", "[1,2]", false, "", false, 0, -1},
      {"only spaces", "   ", false, "", false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<char> text = buffer(c.input);
    // The out values start as something the call should not leave behind: a non-nil pointer, the
    // opposite string flag, an 'x' and a negative length. An output that the function forgets to
    // set then fails the checks.
    char* dest = reinterpret_cast<char*>(1);
    bool was = !c.string;
    char end = 'x';
    int len = -1;
    char* v = GetJSONField(text.data(), dest, &was, &end, &len);
    // A refused value is recognised by two nils, the result and PDest. A nil result alone is not
    // enough, because a JSON null gives one too, and a nil PDest alone may just mean the end of
    // the text.
    if (!c.ok) {
      EXPECT_EQ(v, nullptr);
      EXPECT_EQ(dest, nullptr);
      continue;
    }
    if (c.value.empty() && !c.string) {
      EXPECT_EQ(v, nullptr);  // null
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(std::string(v, static_cast<std::size_t>(len)), c.value);
      // The value is zero-terminated inside the caller's buffer, which can overwrite the
      // separator. In "-0.5e+3}" the number fills offsets 0 to 6 and the zero lands on the brace
      // at 7. That is why the separator is reported through end and can't be read back from the
      // text.
      EXPECT_EQ(v[len], 0);
    }
    EXPECT_EQ(len, static_cast<int>(c.value.size()));
    EXPECT_EQ(was, c.string);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(dest == nullptr ? -1 : static_cast<int>(dest - text.data()), c.next);
  }
}

// Walking an array item by item: each GetJSONField goes on from the last one's PDest.
TEST(GetJSONField, WalksAnArrayOfScalars) {
  std::vector<char> text = buffer(R"( 1 , "two" ,true,null, -3.5e2 ] tail)");
  char* p = text.data();
  std::vector<std::string> got;
  char end = 0;
  // Both conditions are needed: a refused item leaves p nil, while the closing bracket leaves p on
  // the text behind the array, which must not be read as another item.
  while (p != nullptr && end != ']') {
    char* next = nullptr;
    int len = 0;
    char* v = GetJSONField(p, next, nullptr, &end, &len);
    // The marker keeps a JSON null, which comes back as nil, apart from an empty string.
    got.push_back(v == nullptr ? "<null>" : std::string(v, static_cast<std::size_t>(len)));
    p = next;
  }
  EXPECT_EQ(got, (std::vector<std::string>{"1", "two", "true", "<null>", "-3.5e2"}));
  EXPECT_EQ(end, ']');
  EXPECT_STREQ(p, " tail");
}

TEST(GetJSONPropName, QuotedSingleQuotedAndBareNames) {
  struct Case {
    const char* caption;
    const char* input;
    const char* name;  // nullptr: refused
    const char* rest;
  };
  // The equals sign is a separator only after a bare name: abc=5 is read, but the same sign after
  // a quoted name is refused. Control bytes are refused in both kinds of quotes.
  const Case cases[] = {
      {"double quotes", R"(  "name" : 1)", "name", " 1"},
      {"escapes in the name", R"("n\"x\u00e9":2)", "n\"x\xC3\xA9", "2"},
      {"single quotes", "'na me':3", "na me", "3"},
      {"bare name with a colon", "abc : 4", "abc", " 4"},
      {"bare name with an equals sign", "abc=5", "abc", "5"},
      {"bare name with a dot and brackets", "a.b[0]:6", "a.b[0]", "6"},
      {"an empty quoted name", R"("":7)", "", "7"},
      {"equals sign after a quoted name", R"("abc"=1)", nullptr, ""},
      {"a comma after a quoted name", R"("abc",1)", nullptr, ""},
      {"an unterminated quoted name", R"("abc)", nullptr, ""},
      {"a control byte in double quotes", "\"a\tb\":1", nullptr, ""},
      {"no separator", "abc 1", nullptr, ""},
      {"a control byte in single quotes", "'a\x01':1", nullptr, ""},
      {"a name may not start with a dot", ".a:1", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<char> text = buffer(c.input);
    char* p = text.data();
    int len = 0;
    char* name = GetJSONPropName(p, &len);
    // The second overload takes const text and copies the name out, so it runs on the untouched
    // literal, while the first one works on the writable copy. Both must agree on the name, the
    // position after the separator and every refusal.
    const char* q = c.input;
    RawUTF8 copied;
    GetJSONPropName(q, copied);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(q, nullptr);
      EXPECT_TRUE(copied.empty());
      continue;
    }
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name, static_cast<std::size_t>(len)), c.name);
    EXPECT_STREQ(p, c.rest);
    EXPECT_EQ(copied, c.name);
    EXPECT_STREQ(q, c.rest);
    // GotoNextJSONPropName also skips the spaces after the separator, so a rest of " 1" is
    // expected as "1". An accepted row needs something other than spaces in its rest, or substr
    // would throw.
    EXPECT_STREQ(GotoNextJSONPropName(c.input), std::string(c.rest).substr(std::string(c.rest).find_first_not_of(' ')).c_str());
  }
}

TEST(GetJSONPropName, CopiedNameLongerThanAShortTextIsRefused) {
  const std::string input = "\"" + std::string(kJsonShortNameMax + 1, 'a') + "\":1";
  const char* p = input.c_str();
  // Starts non-empty to show that a refusal clears the name instead of leaving the previous one.
  RawUTF8 name = "old";
  GetJSONPropName(p, name);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(name.empty());
}

TEST(GotoNextJSONObjectOrArray, SkipsNestedStandardAndExtendedItems) {
  struct Case {
    const char* caption;
    std::string input;
    int end;  // offset of the answer, -1 for nil
  };
  // Exactly kJsonMaxDepth nested arrays must still be skipped; one more pair around them must give
  // nil, although the brackets balance.
  const std::string deep = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  const std::string deeper = "[" + deep + "]";
  // The answer points right behind the closing character and trailing spaces are not skipped: in
  // the escaped quote row the array closes at offset 7, so the answer is 8 even though a space
  // follows.
  const Case cases[] = {
      {"nested with brackets in strings", R"([1,{"a":[2,"]"]},3] tail)", 19},
      {"escaped quote in a string", R"(["a\"]"] )", 8},
      {"extended names and values", R"({a:1,'b':2,c:fn("x"),d:/re\/x/,e:true,f:null})", 45},
      {"spaces before the array", "  [ ]", 5},
      {"mismatched closing", "[1}", -1},
      {"unterminated string", R"([1,"a])", -1},
      {"colon inside an array", "[1:2]", -1},
      {"an identifier that is no name", "[abc]", -1},
      {"not an array", "1", -1},
      {"nesting as deep as allowed", deep, static_cast<int>(deep.size())},
      {"nesting one deeper", deeper, -1},
      {"a hundred thousand open brackets", std::string(100000, '['), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const char* text = c.input.c_str();
    const char* after = GotoNextJSONObjectOrArray(text);
    EXPECT_EQ(after == nullptr ? -1 : static_cast<int>(after - text), c.end);
  }
  // The limit: nothing at or after PMax is read.
  const char* text = "[1,2] ";
  // The closing bracket is at offset 4. A limit of 4 hides it and the array counts as
  // unterminated; a limit of 5 lets it be read, and the answer may equal the limit.
  EXPECT_EQ(GotoNextJSONObjectOrArrayMax(text, text + 4), nullptr);
  EXPECT_EQ(GotoNextJSONObjectOrArrayMax(text, text + 5), text + 5);
  // The form that starts after the opening character.
  EXPECT_STREQ(GotoNextJSONObjectOrArray("1,[2]} x", '}'), " x");
  // The second argument is the closing character to expect, so the same text fails when a square
  // bracket is asked for.
  EXPECT_EQ(GotoNextJSONObjectOrArray("1,[2]} x", ']'), nullptr);
}

TEST(JSONArrayCount, CountsItemsNotCommas) {
  struct Case {
    const char* caption;
    const char* input;  // after the "["
    int count;
  };
  // The first row has six commas but only three separate items, giving 4. An empty array answers
  // 0, so -1 is left to mean malformed or unclosed text.
  const Case cases[] = {
      {"nested object with a comma in a string", R"(1, {"a":"x,y"}, [2,3], "s,t"])", 4},
      {"empty", "]", 0},
      {"empty with spaces", "  ]", 0},
      {"one item", " true ]", 1},
      {"not closed", "1,2", -1},
      {"closed by the wrong character", "1,2}", -1},
      {"a nested array not closed", "[1,2", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(JSONArrayCount(c.input), c.count);
  }
  const char* text = "1,2]";
  // The bracket is at offset 3, so a limit of 3 leaves the array unclosed.
  EXPECT_EQ(JSONArrayCount(text, text + 3), -1);
  EXPECT_EQ(JSONArrayCount(text, text + 4), 2);
}

TEST(JSONObjectPropCount, CountsProperties) {
  // The text starts after the opening brace. The brace inside the string "}" must not end the
  // nested object, and quoted, bare and single-quoted names count alike.
  EXPECT_EQ(JSONObjectPropCount(R"("a":1, b:[1,2], 'c':{"d":"}"}})"), 3);
  EXPECT_EQ(JSONObjectPropCount(" }"), 0);
  EXPECT_EQ(JSONObjectPropCount(R"("a" 1})"), -1);
  // A comma must be followed by another property, so a trailing one makes the whole count fail.
  EXPECT_EQ(JSONObjectPropCount(R"("a":1,})"), -1);
}

TEST(GotoEndJSONItem, StrictAndLoose) {
  struct Case {
    const char* input;
    bool strict;
    const char* rest;  // nullptr: nil
  };
  // Spaces behind the item are skipped, but the separator stays in the rest for the caller to look
  // at. A bare word such as abc passes only in the loose form, while true is a value in the strict
  // one as well.
  const Case cases[] = {
      {"123 , x", true, ", x"},   {"abc ,", true, nullptr},   {"abc ,", false, ","},
      {R"("s" ])", true, "]"},     {"true]", true, "]"},       {"[1,[2]] ,", true, ","},
      {"{\"a\":1}", true, ""},     {"  ", false, nullptr},     {"-", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.strict ? " strict" : " loose"));
    const char* r = GotoEndJSONItem(c.input, c.strict);
    if (c.rest == nullptr) {
      EXPECT_EQ(r, nullptr);
    } else {
      EXPECT_STREQ(r, c.rest);
    }
  }
}

TEST(GotoNextJSONItem, JumpsItemsAndTheirSeparators) {
  char end = 0;
  // The number is how many items to jump. The last separator is consumed and reported through end,
  // so the rest begins behind it.
  EXPECT_STREQ(GotoNextJSONItem(R"(1, "a", [2,3], x)", 3, &end), " x");
  EXPECT_EQ(end, ',');
  EXPECT_STREQ(GotoNextJSONItem("1, 2] y", 2, &end), " y");
  EXPECT_EQ(end, ']');
  // The first item already ends on the closing bracket, so a second one can't be jumped.
  EXPECT_EQ(GotoNextJSONItem("1] , 2", 2, &end), nullptr);  // past the end of the array
  EXPECT_EQ(GotoNextJSONItem("1", 1, &end), nullptr);        // no separator
}

TEST(GetJSONItemAsRawJSON, CopiesOneItem) {
  const char* p = R"(  {"a": [1, 2]} , next)";
  RawUTF8 item;
  char end = 0;
  GetJSONItemAsRawJSON(p, item, &end);
  // Spaces around the item are dropped, while those inside it are copied as they stand.
  EXPECT_EQ(item, R"({"a": [1, 2]})");
  EXPECT_EQ(end, ',');
  EXPECT_STREQ(p, " next");
  GetJSONItemAsRawJSON(p, item, &end);
  EXPECT_EQ(item, "next");
  EXPECT_EQ(end, 0);
  // Here a nil position means the text ended after a good item; for the unclosed array below it
  // means failure. Only the emptied item tells the two apart.
  EXPECT_EQ(p, nullptr);
  p = "[1,2";
  GetJSONItemAsRawJSON(p, item, &end);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(item.empty());
}

TEST(JsonPropNameValid, NamesThatNeedNoQuotes) {
  // Dots, brackets and digits are all fine inside a bare name, and a digit may also come first. A
  // dot or bracket in front is refused, as are the non-ASCII bytes in the last text below.
  for (const char* yes : {"abc", "a.b[0]", "$x", "_1", "1a"}) EXPECT_TRUE(JsonPropNameValid(yes)) << yes;
  for (const char* no : {"", "a-b", "a b", ".a", "[0]", "\xC3\xA9"}) EXPECT_FALSE(JsonPropNameValid(no)) << no;
}

TEST(GetNextFieldProp, ReadsAnIdentifier) {
  const char* p = "  Name : Integer";
  RawUTF8 prop;
  EXPECT_TRUE(GetNextFieldProp(p, prop));
  EXPECT_EQ(prop, "Name");
  // Spaces behind the identifier are skipped, but the colon is left for the caller.
  EXPECT_STREQ(p, ": Integer");
  p = "  ;";
  EXPECT_FALSE(GetNextFieldProp(p, prop));
  // prop still held "Name" from the first call, so a failed read has to clear it.
  EXPECT_TRUE(prop.empty());
}
