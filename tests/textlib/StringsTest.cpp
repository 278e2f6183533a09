// String comparison, case folding, search and sorted arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"

using namespace kes;

// Pins down the byte-level text and search helpers with small fixed inputs; each test stands
// alone. Tables hold an input beside its expected result, and a loop runs them with the input or a
// caption in the failure message. Two ways of counting meet here: PosEx counts from 1 and answers
// 0 for no match, while the array searches count from 0 and answer -1. The sorted searches take
// the highest index, not the item count.
TEST(Trim, BlanksBothEnds) {
  EXPECT_EQ("", Trim("   "));
  EXPECT_EQ("a", Trim("a"));
  EXPECT_EQ("a b", Trim("\t a b\r\n"));
  EXPECT_EQ("", Trim(""));
}

TEST(TrimLeftLowerCaseShort, LeadingLowerCaseRun) {
  const std::string a = "sllInfo", b = "lower", c = "Upper";
  EXPECT_EQ("Info", TrimLeftLowerCaseShort(&a));
  // Text that is lower case to its end comes back whole, not empty. "sllInfo" loses its leading
  // "sll" because an upper-case letter follows.
  EXPECT_EQ("lower", TrimLeftLowerCaseShort(&b));
  EXPECT_EQ("Upper", TrimLeftLowerCaseShort(&c));
  EXPECT_EQ("", TrimLeftLowerCaseShort(nullptr));
}

TEST(CaseFolding, Tables) {
  EXPECT_EQ('E', NormToUpper[0xE9]);   // é
  EXPECT_EQ('E', NormToUpper[0xC9]);   // É
  EXPECT_EQ('e', NormToLower[0xE9]);
  EXPECT_EQ(0xC6, NormToUpper[0xE6]);  // æ -> Æ
  EXPECT_EQ(0xC6, NormToLower[0xC6]);  // Æ stays
  EXPECT_EQ(0xDF, NormToUpper[0xDF]);  // ß stays
  EXPECT_EQ('S', NormToUpper[0x9A]);   // š
  EXPECT_EQ('Y', NormToUpper[0xFF]);   // ÿ
  EXPECT_EQ(0x80, NormToUpper[0x80]);
  EXPECT_EQ('A', NormToUpperAnsi7['a']);
  EXPECT_EQ(0xE9, NormToUpperAnsi7[0xE9]);
  RawUTF8 s = "Abc-xyz";
  UpperCaseSelf(s);
  EXPECT_EQ("ABC-XYZ", s);
  LowerCaseSelf(s);
  EXPECT_EQ("abc-xyz", s);
  UpperCaseCopy("ab\xE9", 3, s);
  EXPECT_EQ("AB\xE9", s);
}

// The source is an exact-size heap block: the copy never reads beyond it.
TEST(UpperCopy255Buf, ReadsOnlyTheSourceLength) {
  // Lengths such as 3, 5 and 7 expose a copy that reads whole machine words past the block, which
  // a memory checker reports; 248 is the cap itself and 300 lies beyond it, so n becomes 248.
  for (ptrdiff_t len : {1, 2, 3, 5, 7, 248, 300}) {
    auto src = std::make_unique<char[]>(static_cast<size_t>(len));
    std::memset(src.get(), 'q', static_cast<size_t>(len));
    char dest[260];
    std::memset(dest, '#', sizeof dest);
    char* end = UpperCopy255Buf(dest, src.get(), len);
    const ptrdiff_t n = std::min<ptrdiff_t>(len, 248);
    EXPECT_EQ(dest + n, end) << len;
    EXPECT_EQ(std::string(static_cast<size_t>(n), 'Q'), std::string(dest, end));
    // The byte after the text keeps its filler: no terminator is written, so callers must take the
    // end from the returned pointer.
    EXPECT_EQ('#', dest[n]);
  }
  char dest[4];
  EXPECT_EQ(dest, UpperCopy255BufPas(dest, "abc", 0));
}

TEST(UpperCopy255W, UnitsAbove254BecomeQuestionMarks) {
  char dest[260];
  const std::u16string w = u"ab\u00E9\u20AC";
  char* end = UpperCopy255W(dest, w);
  EXPECT_EQ("AB\xE9?", std::string(dest, end));
  const std::u16string longw(300, u'x');
  EXPECT_EQ(dest + 250, UpperCopy255W(dest, longw));
}

TEST(Compare, ByteWiseAndCaseInsensitive) {
  // The calls run while this table is built, before the loop. UTF8IComp folds the accent, so é
  // equals E, while AnsiICompW keeps them apart and gives 1 for the same word.
  struct Case { const char* caption; int got; int sign; } cases[] = {
      {"StrIComp abc ABD", StrIComp("abc", "ABD"), -1},
      {"StrIComp a[ A{", StrIComp("a[", "A{"), -1},
      {"StrIComp nil a", StrIComp(nullptr, "a"), -1},
      {"StrIComp a nil", StrIComp("a", nullptr), 1},
      {"StrIComp equal", StrIComp("Kerf", "kERF"), 0},
      {"StrIComp prefix", StrIComp("ab", "abc"), -1},
      {"StrCompFast unsigned", StrCompFast("\xE9", "a"), 1},
      {"StrCompFast nil", StrCompFast(nullptr, ""), -1},
      {"StrComp equal", StrComp("x", "x"), 0},
      {"UTF8IComp ecole", UTF8IComp("\xC3\xA9" "cole", "ECOLE"), 0},
      {"UTF8IComp shorter first", UTF8IComp("ab", "abc"), -1},
      {"UTF8IComp longer first", UTF8IComp("abc", "AB"), 1},
      {"UTF8IComp euro after e", UTF8IComp("\xE2\x82\xAC", "e"), 1},
      {"AnsiICompW ecole", AnsiICompW(u"\u00E9cole", u"ECOLE"), 1},
      {"AnsiICompW case", AnsiICompW(u"Plate", u"PLATE"), 0},
      {"AnsiICompW wide", AnsiICompW(u"\u20AC", u"a"), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.sign, (c.got > 0) - (c.got < 0));
  }
  // '[' is 0x5B and '{' is 0x7B, apart by the same 0x20 as a letter's two cases; a comparison that
  // masked that bit would return 0.
  EXPECT_NE(0, StrIComp("a[", "A{"));
}

TEST(IdemPChar, Prefixes) {
  EXPECT_TRUE(IdemPChar("content-type: x", "CONTENT-TYPE:"));
  EXPECT_TRUE(IdemPChar("abc", nullptr));
  EXPECT_FALSE(IdemPChar(nullptr, "A"));
  EXPECT_FALSE(IdemPChar("ab", "ABC"));
  EXPECT_EQ(1, IdemPCharArray("Post x", {"GET", "POST", "PUT"}));
  EXPECT_EQ(-1, IdemPCharArray("HEAD", {"GET", "POST"}));
  EXPECT_EQ(-1, IdemPCharArray(nullptr, {"GET"}));
  EXPECT_TRUE(IdemPropNameU("Thickness", "THICKNESS"));
  EXPECT_FALSE(IdemPropNameU("Thick", "Thickness"));
  EXPECT_TRUE(IdemPropNameU("", ""));
  EXPECT_FALSE(IdemPropNameU("", "a"));
  // Only letters fold: bytes a bit 5 apart that are no letters stay apart.
  EXPECT_FALSE(IdemPropNameU("a@", "a`"));
  EXPECT_FALSE(IdemPropNameU("[x]", "{x}"));
  EXPECT_FALSE(IdemPropNameU("_", "\x7F"));
}

TEST(PosEx, Cases) {
  // off and pos count from 1, and a match may begin at off itself: "a" in "aaa" from 3 gives 3.
  // Starting past the end, an empty sub or one longer than s gives 0.
  struct Case { const char* sub; const char* s; size_t off; ptrdiff_t pos; } cases[] = {
      {"b", "abcb", 3, 4}, {"bc", "abc", 3, 0}, {"", "abc", 1, 0}, {"abc", "", 1, 0},
      {"bc", "abcbc", 1, 2}, {"bc", "abcbc", 3, 4}, {"cb", "abcb", 1, 3}, {"abcd", "abc", 1, 0},
      {"c", "abc", 4, 0}, {"a", "aaa", 3, 3}};
  for (auto c : cases) EXPECT_EQ(c.pos, PosEx(c.sub, c.s, c.off)) << c.sub << " in " << c.s << " from " << c.off;
}

TEST(IntegerScan, FindsFirstEntry) {
  const uint32_t v[11] = {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(v + 0, IntegerScan(v, 11, 5));
  EXPECT_EQ(10, IntegerScanIndex(v, 11, 10));
  EXPECT_EQ(-1, IntegerScanIndex(v, 10, 10));
  EXPECT_FALSE(IntegerScanExists(nullptr, 3, 1));
  EXPECT_TRUE(IntegerScanExists(v, 11, 9));
}

TEST(FindRawUTF8, EmptyAndCaseInsensitive) {
  std::vector<RawUTF8> v = {"abc", "", "ABC", "x"};
  EXPECT_EQ(1, FindRawUTF8(v.data(), "", 4, true));
  EXPECT_EQ(0, FindRawUTF8(v.data(), "ABC", 4, false));
  EXPECT_EQ(2, FindRawUTF8(v.data(), "ABC", 4, true));
  EXPECT_EQ(-1, FindRawUTF8(v.data(), "ab", 4, false));
  EXPECT_FALSE(AddRawUTF8(v, "X", true, false));
  EXPECT_TRUE(AddRawUTF8(v, "X", true, true));
  EXPECT_EQ(5u, v.size());
  EXPECT_TRUE(IsZero("\0\0\0", 3));
  EXPECT_FALSE(IsZero("\0\0a", 3));
}

TEST(SortedWords, LocateFindAndAdd) {
  const uint16_t p[3] = {2, 4, 6};
  // locate encodes two answers in one number: an absent value gives its insertion index, a present
  // one -(index + 1). So 3 gives 1, between 2 and 4, and 4, found at index 1, gives -2; the added
  // 1 keeps "found at 0" apart from "insert at 0".
  struct Case { uint16_t v; ptrdiff_t locate, find; } cases[] = {
      {3, 1, -1}, {4, -2, 1}, {7, 3, -1}, {1, 0, -1}, {2, -1, 0}, {6, -3, 2}};
  for (auto c : cases) {
    EXPECT_EQ(c.locate, FastLocateWordSorted(p, 2, c.v)) << c.v;
    EXPECT_EQ(c.find, FastFindWordSorted(p, 2, c.v)) << c.v;
  }
  EXPECT_EQ(0, FastLocateWordSorted(p, -1, 3));

  TSortedWordArray a;
  EXPECT_EQ(0, a.Add(5));
  EXPECT_EQ(0, a.Add(3));
  EXPECT_EQ(-2, a.Add(5));
  ASSERT_EQ(2, a.Count);
  EXPECT_EQ(3, a.Values[0]);
  EXPECT_EQ(5, a.Values[1]);
  // Many values in scrambled order stay sorted and unique across several growths.
  for (int i = 0; i < 500; ++i) a.Add(static_cast<uint16_t>((i * 7919) % 401));
  for (ptrdiff_t i = 1; i < a.Count; ++i) ASSERT_LT(a.Values[static_cast<size_t>(i - 1)], a.Values[static_cast<size_t>(i)]);
  // 7919 mod 401 is 300, which shares no factor with the prime 401, so 500 steps visit every value
  // from 0 to 400; the 3 and 5 added earlier are among them.
  EXPECT_EQ(401, a.Count);
}

TEST(NextGrow, Steps) {
  // 8 and 9, like 128 and 129, sit on either side of a change of step: +4, +16, then a quarter,
  // 129 / 4 = 32. At 8 << 20 the step is an eighth.
  struct Case { ptrdiff_t cap, next; } cases[] = {
      {0, 4}, {8, 12}, {9, 25}, {128, 144}, {129, 161}, {8 << 20, (8 << 20) + (1 << 20)},
      {128 << 20, (128 << 20) + (16 << 20)}};
  for (auto c : cases) EXPECT_EQ(c.next, NextGrow(c.cap)) << c.cap;
}

TEST(FastFindPUTF8CharSorted, NilEntriesAndComparer) {
  const char* p[4] = {nullptr, "a", "b", "d"};
  EXPECT_EQ(0, FastFindPUTF8CharSorted(p, 3, nullptr));
  EXPECT_EQ(2, FastFindPUTF8CharSorted(p, 3, "b"));
  EXPECT_EQ(-1, FastFindPUTF8CharSorted(p, 3, "c"));
  EXPECT_EQ(-1, FastFindPUTF8CharSorted(p, -1, "a"));
  const char* q[3] = {"A", "b", "C"};
  EXPECT_EQ(2, FastFindPUTF8CharSorted(q, 2, "c", &StrIComp));
  EXPECT_EQ(-1, FastFindPUTF8CharSorted(q, 2, "c", nullptr));
}

TEST(QuickSortRawUTF8, SortsWithCoValues) {
  std::vector<RawUTF8> v = {"pear", "Apple", "fig", "apple", "kiwi", "", "fig"};
  std::vector<int32_t> co = {0, 1, 2, 3, 4, 5, 6};
  const auto orig = v;
  QuickSortRawUTF8(v, static_cast<ptrdiff_t>(v.size()), &co, nullptr);
  EXPECT_EQ((std::vector<RawUTF8>{"", "Apple", "apple", "fig", "fig", "kiwi", "pear"}), v);
  // co began as 0 to 6 and moved with its strings, so co[i] names the original place; checking
  // through orig holds whichever "fig" comes first.
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(orig[static_cast<size_t>(co[i])], v[i]);
  std::vector<RawUTF8> w = {"b", "A", "c"};
  QuickSortRawUTF8(w, 3, nullptr, &StrIComp);
  EXPECT_EQ((std::vector<RawUTF8>{"A", "b", "c"}), w);
}

TEST(SortDynArray, Comparers) {
  const RawUTF8 ab = "ab", abc = "abc", e, a = "a", b = "B";
  EXPECT_LT(SortDynArrayAnsiString(&ab, &abc), 0);
  EXPECT_LT(SortDynArrayAnsiString(&e, &a), 0);
  EXPECT_EQ(0, SortDynArrayAnsiString(&e, &e));
  EXPECT_GT(SortDynArrayRawByteString(&a, &b), 0);
  EXPECT_LT(SortDynArrayAnsiStringI(&a, &b), 0);
  const double nan = NAN, one = 1, two = 2;
  EXPECT_EQ(0, SortDynArrayDouble(&nan, &nan));
  EXPECT_EQ(-1, SortDynArrayDouble(&one, &two));
  const int64_t m = -1, p = 1;
  EXPECT_EQ(-1, SortDynArrayInt64(&m, &p));
  // The same eight bytes read as unsigned: -1 becomes 2^64 - 1, so the order turns round.
  // SortDynArrayCardinal does the same for 32 bits.
  EXPECT_EQ(1, SortDynArrayQWord(&m, &p));
  const int32_t i1 = -3, i2 = 3;
  EXPECT_EQ(-1, SortDynArrayInteger(&i1, &i2));
  EXPECT_EQ(1, SortDynArrayCardinal(&i1, &i2));
}

TEST(UnQuoteSQLStringVar, DoubledQuotes) {
  RawUTF8 v;
  const char* text = "'it''s' rest";
  const char* after = UnQuoteSQLStringVar(text, v);
  EXPECT_EQ("it's", v);
  EXPECT_STREQ(" rest", after);
  // Without a closing quote the result is null and v is emptied, though it still held "it's" from
  // before.
  EXPECT_EQ(nullptr, UnQuoteSQLStringVar("'open", v));
  EXPECT_EQ("", v);
  EXPECT_EQ(nullptr, UnQuoteSQLStringVar(nullptr, v));
}

TEST(GetFileNameWithoutExt, LastPointOnly) {
  std::string ext;
  EXPECT_EQ("dir/part", GetFileNameWithoutExt("dir/part.dxf", &ext));
  EXPECT_EQ(".dxf", ext);
  // The point belongs to the directory, as a slash follows it, so nothing is cut and ext, still
  // ".dxf", is cleared.
  EXPECT_EQ("dir.v2/part", GetFileNameWithoutExt("dir.v2/part", &ext));
  EXPECT_EQ("", ext);
  EXPECT_EQ("a.b", GetFileNameWithoutExt("a.b.c"));
}

TEST(StrLenW, CodeUnits) {
  EXPECT_EQ(3u, StrLenW(u"abc"));
  EXPECT_EQ(0u, StrLenW(nullptr));
}
