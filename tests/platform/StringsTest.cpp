// Line lists: line breaks in and out, checked indexes, search, files.
#include "platform/Strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <utility>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder under the system's temporary directory, named after the process
// id and the running test, so tests run at the same time in separate processes do not share files.
// SetUp makes it, and TearDown removes it with whatever the test left inside. Write and Read open
// files in binary mode, so a test compares the very bytes on disk.
class StringsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kes_strings_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing a folder that is not there is no error, so this serves both a first run and one
    // that follows a run ended before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the test goes on to load it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path dir_;
};

TEST_F(StringsFileTest, LoadFromFileSplitsEveryLineBreakKindWithoutStrayCR) {
  struct Case {
    const char* caption;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // CR LF is one break, LF and a lone CR are one each: "a\r\nb\nc\rd" has three breaks and so four
  // lines, the last without a break of its own. A break at the very end closes its line and starts
  // no new one, which is why "a\nb\n" is two lines and not three.
  const Case cases[] = {
      {"CRLF", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n", {"  0", "SECTION", "  2", "ENTITIES"}},
      {"LF", "a\nb\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"no final break", "last line", {"last line"}},
      {"empty lines kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"CR at the very end of a CRLF file", "a\r\nb\r", {"a", "b"}},
      {"empty file", "", {}},
      {"blanks kept", " x \t\r\n", {" x \t"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    Write("in.txt", c.bytes);
    TStringList list;
    // A load replaces what the list held. With a line already there, a load that only appended
    // would fail, in the empty file's case too.
    list.Add("old content");
    list.LoadFromFile(Path("in.txt"));
    EXPECT_EQ(list.Items(), c.lines);
  }
}

// Every line gets a break, the last one included, and CR LF is used when no break is named.
TEST_F(StringsFileTest, SaveToFileEndsEveryLineWithTheRequestedBreak) {
  TStringList list;
  list.Add("G00 X0");
  list.Add("");
  list.Add("M30");
  list.SaveToFile(Path("crlf.cnc"));
  EXPECT_EQ(Read("crlf.cnc"), "G00 X0\r\n\r\nM30\r\n");
  list.SaveToFile(Path("lf.cnc"), "\n");
  EXPECT_EQ(Read("lf.cnc"), "G00 X0\n\nM30\n");

  // Loading the saved file gives the same three lines, the empty middle one included; the break
  // after M30 adds no fourth.
  TStringList back;
  back.LoadFromFile(Path("crlf.cnc"));
  EXPECT_EQ(back.Items(), list.Items());

  TStringList empty;
  empty.SaveToFile(Path("empty.txt"));
  EXPECT_EQ(Read("empty.txt"), "");
}

// A failed load must leave the old lines alone, so the file has to be opened before the list is
// cleared. Saving creates no folders: a missing one is an error of its own type.
TEST_F(StringsFileTest, MissingFileRaisesEFOpenErrorAndKeepsTheList) {
  TStringList list;
  list.Add("kept");
  try {
    list.LoadFromFile(Path("kestrane.hnt"));
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    // The message ends in the system's own text for a file that does not exist.
    EXPECT_EQ(e.Message(), "Cannot open file \"" + Path("kestrane.hnt") + "\". No such file or directory");
  }
  EXPECT_EQ(list.Items(), std::vector<std::string>{"kept"});
  EXPECT_THROW(list.SaveToFile(Path("no/such/folder/x.txt")), EFCreateError);
}

// The cases run in turn on the same two-line list, so a refused call must also leave it unchanged:
// the later cases still count on a Count of 2.
TEST(TStrings, IndexesAreCheckedWithTheListsMessage) {
  TStringList list;
  list.Add("a");
  list.Add("b");
  struct Case {
    const char* caption;
    std::function<void()> call;
    const char* message;
  };
  // An indexed element is read by calling it and written by assigning to it, so both ways are
  // tried. Reading, writing and deleting stop at Count - 1 = 1, while Insert also takes Count
  // itself: 2 is allowed further down and 3 is refused here.
  const Case cases[] = {
      {"read past the end", [&] { (void)list.Get(2); }, "List index out of bounds (2)"},
      {"read below 0", [&] { (void)list[-1](); }, "List index out of bounds (-1)"},
      {"write past the end", [&] { list[2] = "x"; }, "List index out of bounds (2)"},
      {"delete past the end", [&] { list.Delete(2); }, "List index out of bounds (2)"},
      {"insert beyond Count", [&] { list.Insert(3, "x"); }, "List index out of bounds (3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    try {
      c.call();
      // ADD_FAILURE notes the failure and goes on; FAIL would leave the test and skip the
      // remaining cases.
      ADD_FAILURE() << "no error";
    } catch (const EStringListError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  list.Insert(2, "c");  // at Count appends
  list[0] = "A";
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"A", "b", "c"}));
}

// Assigning to Text cuts the lines and calling it joins them with CR LF, so the kind of break that
// came in is not kept. Empty text means no lines, not one empty line.
TEST(TStrings, TextEndsEveryLineAndSplitsOnAnyBreak) {
  TStringList list;
  list.Text = "one\ntwo\r\nthree";
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\n");
  list.Text = "";
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
}

TEST(SplitLines, AgreesWithAPlainSplitOnAnyText) {
  // The split looks at eight bytes a step: breaks at every offset of a step, next to other
  // control bytes and bytes above 127, in texts shorter and longer than one step. The plain
  // split: every CR LF, then every lone CR, made an LF; then the pieces between LFs, the last one
  // only when it is not empty.
  auto reference = [](std::string text) {
    // After the CR is erased the search goes on from the same place, not from the start. In
    // "\r\r\n" only the second CR goes; the first stays a lone CR and counts as a break of its
    // own, so two breaks remain.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
      lines.push_back(text.substr(from, at - from));
      from = at + 1;
    }
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
  };
  // The control bytes just around CR and LF are here because a test on eight bytes at once could
  // take them for breaks. This is an array of characters, not a string, so sizeof counts exactly
  // its 13 entries.
  const char alphabet[] = {'a', 'Z', ' ', '\t', '\r', '\n', '\x0b', '\x0c', '\x0e', '\0', '\x7f', '\x80', '\xff'};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(14);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 0 to 39: the empty text, texts below one step of eight, and up to four
    // whole steps with seven bytes left over.
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    // ASSERT stops at the first text that differs, and PrintToString makes its control bytes
    // visible.
    ASSERT_EQ(SplitLines(text), reference(text)) << ::testing::PrintToString(text);
  }
}

// A text set whole is kept as it came until its lines are asked for: whatever is asked first,
// the list must answer as one filled line by line with the same lines.
TEST(TStrings, TextSetWholeAnswersAsTheSameLinesAddedOneByOne) {
  const char* const texts[] = {"G00 X1.0\r\nG01 Y2.0\r\n",  // every line already ends in CR LF
                               "a\nb\n",                     // LF only
                               "a\r\nb\nc\rd",              // every kind, no break at the end
                               "\r\n\r\nx\r\n",             // empty lines
                               "a\r\r\nb\r\n",               // a lone CR before a CR LF
                               "one line"};
  using Ask = std::function<std::string(TStrings&)>;
  // Printing the whole vector keeps the borders between lines visible, so differently cut lines
  // cannot compare equal.
  auto joined = [](const std::vector<std::string>& v) { return ::testing::PrintToString(v); };
  // Each text above has at least one line, so index 0 and Count - 1 exist and Insert at 1 is valid
  // even for "one line", where it appends.
  const std::pair<const char*, Ask> asks[] = {
      {"Text", [](TStrings& l) { return l.Text(); }},
      {"text with LF", [](TStrings& l) { return l.GetText("\n"); }},
      {"text with CR", [](TStrings& l) { return l.GetText("\r"); }},
      {"Count", [](TStrings& l) { return std::to_string(l.Count()); }},
      {"last line", [](TStrings& l) { return l.Strings(l.Count() - 1); }},
      {"Items", [&](TStrings& l) { return joined(l.Items()); }},
      {"IndexOf", [](TStrings& l) { return std::to_string(l.IndexOf("B")); }},
      {"Add", [&](TStrings& l) { l.Add("z"); return l.Text(); }},
      {"Insert at 1", [&](TStrings& l) { l.Insert(1, "z"); return joined(l.Items()); }},
      {"Put", [&](TStrings& l) { l[0] = "z"; return l.Text(); }},
      {"Delete", [&](TStrings& l) { l.Delete(0); return l.Text(); }},
      {"AddStrings of itself", [&](TStrings& l) { l.AddStrings(l); return joined(l.Items()); }},
      {"copy", [&](TStrings& l) { TStrings c(l); return c.Text() + joined(c.Items()); }},
      {"Clear", [](TStrings& l) { l.Clear(); return l.Text() + std::to_string(l.Count()); }},
  };
  for (const char* text : texts) {
    for (const auto& [caption, ask] : asks) {
      SCOPED_TRACE(::testing::PrintToString(std::string(text)) + " " + caption);
      TStringList whole, byline;
      // Nothing may touch this list between SetText and the question, or the text might already be
      // cut into lines and the held state would go untested.
      whole.SetText(std::string(text));
      for (const std::string& line : SplitLines(text)) byline.Add(line);
      EXPECT_EQ(ask(whole), ask(byline));
      // Asked again afterwards, because a question may cut the text or change the lines, and the
      // two lists must still agree.
      EXPECT_EQ(whole.Text(), byline.Text());
    }
  }
}

// A held text cannot simply be copied to the file: "N1\nN2" saved with CR LF must come out as
// "N1\r\nN2\r\n", its break changed and the missing last one added.
TEST_F(StringsFileTest, SaveToFileWritesAHeldTextWithTheRequestedBreaks) {
  for (const char* text : {"N1\r\nN2\r\n", "N1\nN2", "N1\r\nN2\nN3\r"}) {
    for (const char* lineBreak : {"\r\n", "\n"}) {
      SCOPED_TRACE(::testing::PrintToString(std::string(text)) + " " + ::testing::PrintToString(std::string(lineBreak)));
      TStringList list;
      list.Text = text;
      list.SaveToFile(Path("out.txt"), lineBreak);
      std::string expected;
      for (const std::string& line : SplitLines(text)) expected += line + lineBreak;
      EXPECT_EQ(Read("out.txt"), expected);
      EXPECT_EQ(list.Count(), static_cast<int>(SplitLines(text).size()));
    }
  }
}

// The four changes are the text set, its extraction, the Add and the second extraction. That
// second call returns an empty string yet still drops the line "c".
TEST(TStrings, ExtractTextEmptiesTheListAndHandsOverAHeldText) {
  TStringList list;
  int changes = 0;
  list.SetChangeHook([&] { ++changes; });
  list.Text = "a\r\nb\r\n";
  EXPECT_EQ(list.ExtractText(), "a\r\nb\r\n");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Text(), "");
  list.Add("c");  // lines added one by one are no text held whole
  EXPECT_EQ(list.ExtractText(), "");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.ExtractText(), "");  // already empty: no change
  EXPECT_EQ(changes, 4);
}

// The second text is shorter and has fewer lines, so anything left over from the first would show.
TEST(TStrings, SettingTextAgainReplacesEveryLine) {
  TStringList list;
  list.Text = "a long first line of the list\r\nb\r\nc\r\n";
  list.Text = "x\r\ny";
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"x", "y"}));
}

// Å and å lie outside ASCII, so ignoring case must work on whole characters, not on single bytes.
// CaseSensitive takes effect at once on lines already in the list.
TEST(TStrings, IndexOfIgnoresLetterCaseUnlessAsked) {
  TStringList list;
  list.Add("Stainless");
  list.Add("Mild steel");
  list.Add("Ålform");
  EXPECT_EQ(list.IndexOf("MILD STEEL"), 1);
  EXPECT_EQ(list.IndexOf("ålform"), 2);
  EXPECT_EQ(list.IndexOf("Alu"), -1);
  list.CaseSensitive = true;
  EXPECT_EQ(list.IndexOf("MILD STEEL"), -1);
}

// The count goes 3 for the single changes, 4 after ten adds inside one update, 5 after the first
// Clear, 6 for the text and 7 for the last Clear.
TEST(TStrings, ChangeHookRunsOncePerChangeAndOncePerUpdate) {
  TStringList list;
  int changes = 0;
  list.SetChangeHook([&] { ++changes; });
  list.Add("a");
  list[0] = "b";
  list.Delete(0);
  EXPECT_EQ(changes, 3);
  list.BeginUpdate();
  for (int i = 0; i < 10; ++i) list.Add("x");
  EXPECT_EQ(changes, 3);
  list.EndUpdate();
  EXPECT_EQ(changes, 4);
  list.Clear();
  list.Clear();  // already empty: no change
  EXPECT_EQ(changes, 5);
  list.Text = "a\r\nb\r\n";
  EXPECT_EQ(list.Count(), 2);  // cutting a held text into lines is no change
  list.Clear();
  EXPECT_EQ(changes, 7);
}

// The order ignores letter case: by byte values "Plasma 2" would come before "marker". Where one
// line begins with the other, the shorter comes first.
TEST(TStringList, SortedAddKeepsOrder) {
  TStringList list;
  list.Sorted = true;
  for (const char* s : {"plasma", "Gas", "marker", "Plasma 2"}) list.Add(s);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"Gas", "marker", "plasma", "Plasma 2"}));
}

}  // namespace
