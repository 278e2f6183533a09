// The routine table, the processor self-tests, system and program information, the release list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "textlib/KesCommons.h"
#include "textlib/KesCommons_Startup.h"
#include "textlib/KesLZ.h"
#include "textlib/KesTable.h"

using namespace kes;

namespace {

// Puts every routine reference back as the start-up chose it.
struct RestoreRoutines {
  // Works from a destructor so that the routines return even when an assertion leaves the test
  // early. Declare it before the first redirection, or a failure in between leaves the changed
  // table to later tests.
  ~RestoreRoutines() { InitFunctionsRedirection(CpuFeatures); }
};

uint32_t same_value() { return 7; }
// Gives a new number at each call, as a working random source should, while same_value plays the
// one that is stuck.
uint32_t counting_value() {
  static uint32_t n = 0;
  return ++n;
}
// Has the signature of the four-byte CRC step but ignores its input, so it can't agree with a real
// CRC.
uint32_t wrong_crc(uint32_t, uint32_t) { return 1; }

TIntelCpuFeatures with(std::initializer_list<TIntelCpuFeature> list) {
  TIntelCpuFeatures f;
  for (auto x : list) f.include(x);
  return f;
}

}  // namespace

TEST(RoutineTable, NamesEveryReferenceOnce) {
  // insert reports false in second when the name is already there, which is how a duplicate is
  // found.
  std::set<std::string> names;
  for (const auto& c : RoutineTable()) EXPECT_TRUE(names.insert(c.name).second) << c.name;
  // These names have to be present, but the table may hold others, so adding a routine does not
  // break the test.
  for (const char* n : {"crc32c", "crc32cBy4", "crcblock", "crcblocks", "DefaultHasher", "InterningHasher",
                        "GetBitsCountPtrInt", "FillcharFast", "StrLen", "MoveFast", "UpperCopy255Buf", "StrComp",
                        "PosExString"})
    EXPECT_EQ(1u, names.count(n)) << n;
}

TEST(RoutineTable, DefaultHasherFollowsSSE42AndCrcValuesDoNot) {
  RestoreRoutines restore;
  InitFunctionsRedirection(with({cfSSE2, cfSSE42, cfPOPCNT}));
  EXPECT_EQ(crc32c, DefaultHasher);
  EXPECT_EQ(&crc32csse42, crc32c);
  EXPECT_EQ(&GetBitsCountSSE42, GetBitsCountPtrInt);
  // Kept from the SSE4.2 choice and compared at the end with the table-driven routine. Both have
  // to compute the same CRC, because stored values must not depend on the processor.
  const uint32_t withSse = crc32c(0, "123456789", 9);
  InitFunctionsRedirection(TIntelCpuFeatures{});
  // Unlike crc32c, the default hasher becomes another algorithm without SSE4.2, so its values
  // differ between processors and are no basis for stored data.
  EXPECT_EQ(&xxHash32, DefaultHasher);
  EXPECT_EQ(&crc32cfast, crc32c);
  EXPECT_EQ(&FillCharX87, FillcharFast);
  EXPECT_EQ(&StrLenX86, StrLen);
  EXPECT_EQ(&MoveX87, MoveFast);
  EXPECT_EQ(&PosEx, PosExString);
  // Positions count from 1: "lead" begins at the fourth character, after "no" and a space.
  EXPECT_EQ(4, PosExString("lead", "no lead here", 1));
  EXPECT_EQ(DefaultHasher, InterningHasher);
  EXPECT_EQ(withSse, crc32c(0, "123456789", 9));
}

TEST(FilterCpuFeatures, RemovesWhatFailsItsSelfTest) {
  // AVX reported on a system that does not save the YMM registers.
  TIntelCpuFeatures f = FilterCpuFeatures(with({cfOSXS, cfAVX, cfAVX2, cfFMA, cfSSE2}), false, &counting_value,
                                          &crc32cBy4fast);
  // cfOSXS is in the set, yet the second argument, false, decides: AVX, AVX2 and FMA are all
  // dropped, while SSE2 does not need those registers and stays.
  EXPECT_FALSE(f.has(cfAVX));
  EXPECT_FALSE(f.has(cfAVX2));
  EXPECT_FALSE(f.has(cfFMA));
  EXPECT_TRUE(f.has(cfSSE2));
  f = FilterCpuFeatures(with({cfOSXS, cfAVX, cfAVX2}), true, &counting_value, &crc32cBy4fast);
  EXPECT_TRUE(f.has(cfAVX2));
  // An RDRAND that repeats itself is absent.
  EXPECT_FALSE(FilterCpuFeatures(with({cfRAND}), true, &same_value, &crc32cBy4fast).has(cfRAND));
  EXPECT_TRUE(FilterCpuFeatures(with({cfRAND}), true, &counting_value, &crc32cBy4fast).has(cfRAND));
  // A CRC32 instruction with a wrong answer.
  EXPECT_FALSE(FilterCpuFeatures(with({cfSSE42}), true, &counting_value, &wrong_crc).has(cfSSE42));
  // The software routine plays the processor's instruction here. Its answer is right, so the
  // feature is kept.
  EXPECT_TRUE(FilterCpuFeatures(with({cfSSE42}), true, &counting_value, &crc32cBy4fast).has(cfSSE42));
}

TEST(ConversionTables, HexBase64AndClasses) {
  EXPECT_EQ(255, ConvertHexToBin['g']);
  EXPECT_EQ(10, ConvertHexToBin['a']);
  EXPECT_EQ(15, ConvertHexToBin['F']);
  EXPECT_EQ(9, ConvertHexToBin['9']);
  // The ordinary table marks the padding character with 254, apart from 255 for an invalid one.
  // The casts are there because its entries are signed, so these two are stored as -2 and -1.
  EXPECT_EQ(254, static_cast<uint8_t>(ConvertBase64ToBin['=']));
  EXPECT_EQ(255, static_cast<uint8_t>(ConvertBase64ToBin['*']));
  EXPECT_EQ(63, ConvertBase64ToBin['/']);
  EXPECT_EQ(62, ConvertBase64URIToBin['-']);
  // The URI alphabet has no padding, so here '=' is as invalid as any foreign character.
  EXPECT_EQ(-1, ConvertBase64URIToBin['=']);
  // The index is the number and the entry holds its two digits, the tens first, as values and not
  // as characters.
  EXPECT_EQ(4, TwoDigitByteLookupW[47][0]);
  EXPECT_EQ(7, TwoDigitByteLookupW[47][1]);
  // An entry of 0 means that the character needs no escape. Characters with a short escape hold
  // the letter that follows the backslash, such as n for 10, and the zero byte has a mark of its
  // own, different from that of character 1.
  EXPECT_EQ(1, JSON_ESCAPE[0]);
  EXPECT_EQ(2, JSON_ESCAPE[1]);
  EXPECT_EQ('n', JSON_ESCAPE[10]);
  EXPECT_EQ('"', JSON_ESCAPE['"']);
  EXPECT_EQ(0, JSON_ESCAPE['a']);
  EXPECT_TRUE(TEXT_CHARS['_'] & tcIdentifierFirstChar);
  EXPECT_FALSE(TEXT_CHARS['1'] & tcIdentifierFirstChar);
  EXPECT_TRUE(TEXT_CHARS[';'] & tcCtrlNot0Comma);
  EXPECT_FALSE(TEXT_CHARS[10] & tcNot01013);
  EXPECT_TRUE(JSON_CHARS['$'] & jcJsonIdentifierFirstChar);
  // The end of the text counts as the end of a field only under the flag that names 0, so a
  // scanner has to choose the right one of the two.
  EXPECT_TRUE(JSON_CHARS[0] & jcEndOfJSONFieldOr0);
  EXPECT_FALSE(JSON_CHARS[0] & jcEndOfJSONField);
  EXPECT_TRUE(JSON_CHARS['e'] & jcDigitFloatChar);
  EXPECT_FALSE(JSON_CHARS['+'] & jcDigitFirstChar);
}

TEST(ComputeSystemTexts, BuildsTheLinuxForms) {
  TOSVersionInfo os;
  os.sysname = "Linux";
  os.release = "6.1.0-18-amd64";
  os.machine = "x86_64";
  os.dwMajorVersion = 6;
  os.dwMinorVersion = 1;
  // The processor name is taken from the "model name" line, up to its line break, and the empty
  // BIOS part leaves no double space behind.
  ComputeSystemTexts(os, 8, "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU\nflags\t\t: sse2\n", "Dell Inc.",
                     "OptiPlex 7070", "", "1.2.3");
  EXPECT_EQ("Linux 6.1 (6.1.0-18-amd64) x86_64", OSVersionText);
  EXPECT_EQ("8 x Intel(R) Xeon(R) CPU (x86_64)", CpuInfoText);
  EXPECT_EQ("Dell Inc. OptiPlex 7070 1.2.3", BiosInfoText);
  // Without a model name the machine name takes its place, which is why x86_64 shows up twice.
  ComputeSystemTexts(os, 1, "", "", "QEMU", "", "");
  EXPECT_EQ("1 x x86_64 (x86_64)", CpuInfoText);
  EXPECT_EQ("QEMU", BiosInfoText);
  // Fills the same global texts from the real system, replacing the made-up ones. The processor
  // text has to begin with the real count, hence the position 0.
  RetrieveSystemInfo();
  EXPECT_FALSE(OSVersionText.empty());
  EXPECT_GT(SystemInfo.dwNumberOfProcessors, 0u);
  EXPECT_EQ(0u, CpuInfoText.find(std::to_string(SystemInfo.dwNumberOfProcessors) + " x "));
}

TEST(ExeVersion, DescribesTheRunningProgram) {
  ASSERT_NE(nullptr, ExeVersion.Version);
  EXPECT_EQ("test_textlib", ExeVersion.ProgramName);
  EXPECT_EQ('/', ExeVersion.ProgramFilePath.back());
  EXPECT_EQ(ExeVersion.ProgramFilePath + "test_textlib", ExeVersion.ProgramFileName);
  EXPECT_FALSE(ExeVersion.Host.empty());
  EXPECT_FALSE(ExeVersion.User.empty());
  // Without version information: 0.0.0.0 and the file's modification time as build date.
  EXPECT_EQ("0.0.0.0", ExeVersion.Version->Detailed());
  EXPECT_EQ("0.0", ExeVersion.Version->Main);
  EXPECT_DOUBLE_EQ(FileAgeToDateTime(ExeVersion.ProgramFileName), ExeVersion.Version->BuildDateTime());
  EXPECT_GE(ExeVersion.Version->BuildYear, 2020);
  EXPECT_EQ(ExeVersion.ProgramFileName + " 0.0.0.0 (" +
                DateTimeToIso8601(ExeVersion.Version->BuildDateTime(), true, ' ') + ")",
            ExeVersion.ProgramFullSpec);
  const auto hash = ExeVersion.Hash;
  SetExecutableVersion(1, 2, 3, 4);
  EXPECT_EQ("1.2.3.4", ExeVersion.Version->Detailed());
  // The fourth number takes no part: 1 * 65536 + 2 * 256 + 3 = 66051.
  EXPECT_EQ(1u * 65536 + 2 * 256 + 3, ExeVersion.Version->Version32());
  EXPECT_NE(hash, ExeVersion.Hash);
  SetExecutableVersion(0, 0, 0, 0);
  EXPECT_EQ(hash, ExeVersion.Hash);
}

TEST(InitInternalTables, EmojiFromU1F600AndTheCharactersAfterAColon) {
  // Index 0 means no emoji, so the characters begin at index 1 and the block up to U+1F64F fills
  // 80 entries.
  EXPECT_EQ("", EMOJI_UTF8[eNone]);
  EXPECT_EQ("\xF0\x9F\x98\x80", EMOJI_UTF8[1]) << "U+1F600";
  EXPECT_EQ("\xF0\x9F\x99\x8F", EMOJI_UTF8[kEmojiCount]) << "U+1F64F, the end of the block";
  for (int i = 1; i <= kEmojiCount; ++i) {
    const std::string_view e = EMOJI_UTF8[static_cast<size_t>(i)];
    ASSERT_EQ(4u, e.size()) << i;
    EXPECT_TRUE(IsValidUTF8LenPas(e.data(), 4)) << i;
    // Undoes the UTF-8 encoding by hand: 3 bits from the first byte and 6 from each other one. For
    // F0 9F 98 80 that is 0x1F000 + 0x600 + 0 = 0x1F600. The size is asserted first because four
    // bytes are read.
    const uint32_t cp = (uint32_t{static_cast<uint8_t>(e[0]) & 7u} << 18) | ((static_cast<uint8_t>(e[1]) & 63u) << 12) |
                        ((static_cast<uint8_t>(e[2]) & 63u) << 6) | (static_cast<uint8_t>(e[3]) & 63u);
    EXPECT_EQ(kFirstEmoji - 1 + static_cast<uint32_t>(i), cp) << i;
  }
  const struct {
    char after;
    TEmoji emoji;
    const char* utf8;
  } cases[] = {{')', eSmiley, "\xF0\x9F\x98\x83"},          {'(', eFrowning, "\xF0\x9F\x98\xA6"},
               {'/', eConfused, "\xF0\x9F\x98\x95"},        {'|', eExpressionless, "\xF0\x9F\x98\x91"},
               {'D', eLaughing, "\xF0\x9F\x98\x86"},        {'O', eOpen_mouth, "\xF0\x9F\x98\xAE"},
               {'o', eOpen_mouth, "\xF0\x9F\x98\xAE"},      {'P', eYum, "\xF0\x9F\x98\x8B"},
               {'p', eYum, "\xF0\x9F\x98\x8B"},             {'S', eScream, "\xF0\x9F\x98\xB1"},
               {'s', eScream, "\xF0\x9F\x98\xB1"},          {'x', eNone, ""},
               {'-', eNone, ""},                              {'\'', eNone, ""},
               {'}', eNone, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(c.emoji, EmojiAfterDots(c.after));
    EXPECT_EQ(c.utf8, EMOJI_UTF8[EmojiAfterDots(c.after)]);
  }
  EXPECT_EQ(&IsValidUTF8Pas, DoIsValidUTF8);
  EXPECT_EQ(&IsValidUTF8LenPas, DoIsValidUTF8Len);
  EXPECT_EQ("\xEF\xBF\xB1", JSON_SQLDATE_MAGIC_TEXT);
}

// The first routine stops at the zero that ends the text, the second is told the length. They part
// ways on a zero inside: the first sees just "a" and accepts it, the second meets the zero and
// refuses.
TEST(IsValidUTF8, AcceptsWellFormedAndRejectsBrokenSequences) {
  const struct {
    const char* caption;
    std::string text;
    bool valid, validLen;
  } cases[] = {
      {"ascii", "abc", true, true},
      {"two bytes", "caf\xC3\xA9", true, true},
      {"four bytes", "\xF0\x9F\x98\x80", true, true},
      {"stray continuation", "a\x80", false, false},
      {"cut by the end", "a\xC3", false, false},
      {"bad continuation", "\xE2\x28\xA1", false, false},
      {"0xFF", "\xFF", false, false},
      {"zero inside", std::string("a\0b", 3), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.valid, DoIsValidUTF8(c.text.c_str()));
    EXPECT_EQ(c.validLen, DoIsValidUTF8Len(c.text.data(), static_cast<ptrdiff_t>(c.text.size())));
  }
  // A null pointer counts as an empty, valid text, even with a length of 5, so it is not read.
  EXPECT_TRUE(IsValidUTF8Pas(nullptr));
  EXPECT_TRUE(IsValidUTF8LenPas(nullptr, 5));
}

namespace {
std::vector<int>* g_order = nullptr;
class Noted : public TKesObject {
 public:
  explicit Noted(int id) : fId(id) {}
  ~Noted() override {
    // Notes the id at the moment of release, which makes the order visible. The pointer is tested
    // because no list is set outside the child process.
    if (g_order != nullptr) g_order->push_back(fId);
  }
  int fId;
};
Noted* g_first = nullptr;  // registered for release in the child process only
Noted* g_second = nullptr;
}  // namespace

namespace {
// Registers objects and variables, runs the release twice and exits 0 when everything went in
// the right order, once.
void release_and_check() {
  std::vector<int> order;
  g_order = &order;
  GarbageCollector->Add(new Noted(1));
  GarbageCollector->Add(new Noted(2));
  GarbageCollectorFreeAndNil(g_first, new Noted(10));
  GarbageCollectorFreeAndNil(g_second, new Noted(11));
  // Plain objects go first and registered variables after them, each group from last to first,
  // which gives 2, 1, 11, 10. The second call has to find nothing left, or ids would appear twice.
  GarbageCollectorFree();
  GarbageCollectorFree();
  const bool ok = order == std::vector<int>{2, 1, 11, 10} && g_first == nullptr && g_second == nullptr &&
                  GarbageCollector == nullptr && AlgoKesLZ == nullptr && KesCompressAlgos == nullptr &&
                  ExeVersion.Version == nullptr && GarbageCollectorFreeing;
  // Leaves without running static destructors or exit handlers, which could touch the globals just
  // released. The exit code is how the result reaches the parent.
  std::_Exit(ok ? 0 : 1);
}
}  // namespace

// The release itself runs in a child process: it frees the library's globals for good.
TEST(GarbageCollectorDeathTest, FreesRegisteredVariablesLastFirstAndOnce) {
  // In this style the child starts the test program afresh instead of going on from a fork in the
  // middle of the parent, so it does not depend on threads running there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(release_and_check(), testing::ExitedWithCode(0), "");
}
