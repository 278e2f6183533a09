// The settings store: exact round trips, damaged files, safe saving and the file's location.
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Env.h"
#include "platform/Errors.h"
#include "platform/Files.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Kestrane";

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("kes_ini_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string() +
           "/";
    fs::remove_all(dir_);
    file_ = dir_ + "cfg/Kestrane.ini";
    OverrideSettingsFile(file_);
  }
  void TearDown() override {
    ResetEnv();
    fs::remove_all(dir_);
  }
  std::string dir_, file_;
};

}  // namespace

TEST_F(SettingsTest, EveryValueRoundTripsExactly) {
  struct Case {
    const char* ident;
    std::string value;
  } cases[] = {
      {"Input path", "/home/op/Drawings"},
      {"Plasma upp down time", "5,5"},
      {"Layer1", "CUT,MARK;X"},
      {"Eq", "a=b=c"},
      {"Lead", "  two leading blanks"},
      {"Trail", "trailing blank "},
      {"Empty", ""},
      {"Brackets", "[Config]"},
      {"Semicolon", ";not a comment"},
      {"Utf8", "Hittar inte s\xc3\xb6kv\xc3\xa4gen"},
      {"Backslash", "C:\\CNC\\"},
      {"  Key with blanks  ", "v"},
  };
  {
    TRegIniFile ini(kKey);
    for (const Case& c : cases) ini.WriteString("Config", c.ident, c.value);
    ini.WriteInteger("Config", "Color2", 16711680);
    ini.WriteInteger("Config", "Negative", -2147483647 - 1);
    ini.WriteBool("Config", "Show list", true);
    ini.WriteBool("Config", "Show stat", false);
  }
  TRegIniFile ini(kKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    EXPECT_EQ(ini.ReadString("Config", c.ident, "default"), c.value);
  }
  EXPECT_EQ(ini.ReadInteger("Config", "Color2", 0), 16711680);
  EXPECT_EQ(ini.ReadInteger("Config", "Negative", 0), -2147483647 - 1);
  EXPECT_TRUE(ini.ReadBool("Config", "Show list", false));
  EXPECT_FALSE(ini.ReadBool("Config", "Show stat", true));
  EXPECT_EQ(ini.ReadString("Config", "Key with blanks", "absent"), "absent");
  EXPECT_EQ(ini.ReadString("Other", "Input path", "absent"), "absent");
  EXPECT_EQ(ini.FileName(), file_);
}

TEST_F(SettingsTest, NamesKeepTheirCaseAndAreFoundInAnyCase) {
  TRegIniFile ini(kKey);
  ini.WriteString("Config", "Load 2dxf", "1");
  ini.WriteString("Config", "LOAD 2DXF", "0");  // the same value name: names are found in any case
  EXPECT_EQ(ini.ReadString("config", "load 2dxf", ""), "0");
  EXPECT_EQ(ReadAllBytes(file_), "[Config]\nLoad 2dxf=0\n");
}

TEST_F(SettingsTest, AbsentOrUnparsableValuesGiveTheDefault) {
  ForceDirectories(dir_ + "cfg");
  WriteAllBytes(file_,
                "[Config]\nOrigin=abc\nInside lead pos= 90 \nCutdirection=2.5\nBig=99999999999\n"
                "Plus=+7\nDword=4294967295\nCheck=2\n");
  TRegIniFile ini(kKey);
  struct Case {
    const char* ident;
    int expected;
  } cases[] = {{"Origin", 1},  {"Inside lead pos", 90}, {"Cutdirection", 1}, {"Big", 1},
               {"Plus", 7},    {"Dword", -1},           {"Check", 2},        {"Missing", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    EXPECT_EQ(ini.ReadInteger("Config", c.ident, 1), c.expected);
  }
  EXPECT_TRUE(ini.ReadBool("Config", "Check", false));
}

TEST_F(SettingsTest, MissingFileReadsDefaultsAndFirstWriteCreatesTheFolders) {
  TRegIniFile ini(kKey);
  EXPECT_EQ(ini.ReadString("Config", "Thickness", "10.0"), "10.0");
  EXPECT_FALSE(DirectoryExists(dir_ + "cfg"));
  ini.WriteString("Config", "Thickness", "12.0");
  EXPECT_EQ(ReadAllBytes(file_), "[Config]\nThickness=12.0\n");
}

TEST_F(SettingsTest, DamagedFileLosesNothingReadable) {
  ForceDirectories(dir_ + "cfg");
  const std::string damaged = std::string("garbage line\r\n[Config]\r\nOrigin=5\r\n\x01\x02 binary\xff\r\n") +
                              "[Broken\r\nColor1=255\r\n[Config]\r\nLayer1=CUT\r\n[Other]\r\nX=1";
  WriteAllBytes(file_, damaged);
  TRegIniFile ini(kKey);
  EXPECT_EQ(ini.ReadInteger("Config", "Origin", 0), 5);
  EXPECT_EQ(ini.ReadInteger("Config", "Color1", 0), 255);  // the broken header is no header
  EXPECT_EQ(ini.ReadString("Config", "Layer1", ""), "CUT");  // a second section of the same name
  EXPECT_EQ(ini.ReadInteger("Other", "X", 0), 1);          // last line without a line break
  ini.WriteInteger("Config", "Origin", 7);
  ini.WriteString("Config", "New", "n");
  TRegIniFile again(kKey);
  EXPECT_EQ(again.ReadInteger("Config", "Origin", 0), 7);
  EXPECT_EQ(again.ReadInteger("Config", "Color1", 0), 255);
  EXPECT_EQ(again.ReadString("Config", "Layer1", ""), "CUT");
  EXPECT_EQ(again.ReadString("Config", "New", ""), "n");
  EXPECT_EQ(again.ReadInteger("Other", "X", 0), 1);
  const std::string text = ReadAllBytes(file_);
  EXPECT_NE(text.find("garbage line\r\n"), std::string::npos);
  EXPECT_NE(text.find("\x01\x02 binary\xff\r\n"), std::string::npos);
}

// The store took one CR off each line when reading and wrote LF, so a save changed the meaning of
// lines ending in two CRs and rewrote every other line (issue 13). A save keeps every line it does
// not change byte for byte, and CRLF, LF and a lone CR each end a line for reading and writing.
TEST_F(SettingsTest, SaveKeepsLineEndsAndReadingAgreesWithWriting) {
  ForceDirectories(dir_ + "cfg");
  const std::string before = std::string("; note\r\n[a]\r\r\nK=2\r\r\n[Config]\r\nOrigin=5\r\n") +
                             "Mac=1\rUnix=2\nTail=3";
  WriteAllBytes(file_, before);
  TRegIniFile ini(kKey);
  EXPECT_EQ(ini.ReadString("a", "K", ""), "2");
  EXPECT_EQ(ini.ReadInteger("Config", "Mac", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Config", "Unix", 0), 2);
  EXPECT_EQ(ini.ReadInteger("Config", "Tail", 0), 3);
  ini.WriteString("Config", "New", "n");  // goes after the last line, which gets an end first
  ini.WriteInteger("Config", "Origin", 7);
  ini.WriteString("", "Top", "t");
  ini.WriteString("a", "Fresh", "f");
  EXPECT_EQ(ReadAllBytes(file_),
            std::string("Top=t\r\n; note\r\n[a]\r\r\nK=2\rFresh=f\r\n\r\n[Config]\r\nOrigin=7\r\n") +
                "Mac=1\rUnix=2\nTail=3\r\nNew=n\r\n");
  TRegIniFile again(kKey);
  EXPECT_EQ(again.ReadString("a", "Fresh", ""), "f");
  EXPECT_EQ(again.ReadString("a", "K", ""), "2");
  EXPECT_EQ(again.ReadString("Config", "New", ""), "n");
  EXPECT_EQ(again.ReadString("", "Top", ""), "t");
  // A file of LF lines stays LF.
  WriteAllBytes(file_, "[x]\nA=1\n");
  again.WriteString("x", "B", "2");
  EXPECT_EQ(ReadAllBytes(file_), "[x]\nA=1\nB=2\n");
}

// A line added to a file whose lines end in a lone CR ends in CR LF where a lone CR would join
// the empty LF line after it into one CR LF line (issue 46: the empty line was lost); every
// other line is kept byte for byte.
TEST_F(SettingsTest, AddedLineNeverSwallowsAnEmptyLineAfterIt) {
  ForceDirectories(dir_ + "cfg");
  struct Case {
    const char* caption;
    std::string before, section, after;
  } cases[] = {
      {"empty LF line after the section", "[Config]\rA=1\n\n[Other]\nX=1\n", "Config",
       "[Config]\rA=1\nNew=n\r\n\n[Other]\nX=1\n"},
      {"empty LF line after a last line without an end", "[Config]\rA=1", "", "New=n\r[Config]\rA=1"},
      {"empty CR line after the section", "[Config]\rA=1\r\r[Other]\r", "Config",
       "[Config]\rA=1\rNew=n\r\r[Other]\r"},
      {"the first line ends in LF", "\n[Config]\r", "", "New=n\n\n[Config]\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    WriteAllBytes(file_, c.before);
    TRegIniFile ini(kKey);
    ini.WriteString(c.section, "New", "n");
    EXPECT_EQ(ReadAllBytes(file_), c.after);
    EXPECT_EQ(ini.ReadString(c.section, "New", ""), "n");
  }
}

TEST_F(SettingsTest, CrashBeforeRenameKeepsTheOldFile) {
  TRegIniFile ini(kKey);
  ini.WriteString("Config", "Output path", "/old/CNC");
  const std::string before = ReadAllBytes(file_);
  SetWriteHook([](WriteStage stage, const std::string&) {
    if (stage == WriteStage::Rename) throw std::runtime_error("process ended");
  });
  EXPECT_THROW(ini.WriteString("Config", "Output path", "/new/CNC"), EFCreateError);
  EXPECT_THROW(ini.WriteInteger("Config", "Origin", 3), EFCreateError);
  SetWriteHook(nullptr);
  EXPECT_EQ(ReadAllBytes(file_), before);
  EXPECT_EQ(ini.ReadString("Config", "Output path", ""), "/old/CNC");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ + "cfg")) ++entries;
  EXPECT_EQ(entries, 1u);
  ini.WriteString("Config", "Output path", "/new/CNC");
  EXPECT_EQ(TRegIniFile(kKey).ReadString("Config", "Output path", ""), "/new/CNC");
}

TEST_F(SettingsTest, UnstorableNamesAndValuesAreRefusedWithoutTouchingTheFile) {
  TRegIniFile ini(kKey);
  ini.WriteString("Config", "Keep", "1");
  const std::string before = ReadAllBytes(file_);
  struct Case {
    const char* ident;
    const char* value;
  } cases[] = {{"a=b", "v"}, {"[x", "v"}, {"line\nbreak", "v"}, {"ok", "two\nlines"}, {"ok", "cr\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    try {
      ini.WriteString("Config", c.ident, c.value);
      FAIL() << "stored";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Failed to set data for '") + c.ident + "'");
    }
  }
  EXPECT_EQ(ReadAllBytes(file_), before);
}

TEST_F(SettingsTest, UnreadableFileIsNeverReplaced) {
  // A folder where the file should be: present, yet unreadable as a file.
  ForceDirectories(file_);
  TRegIniFile blocked(kKey);
  EXPECT_EQ(blocked.ReadString("Config", "Keep", "d"), "d");
  EXPECT_THROW(blocked.WriteString("Config", "Keep", "2"), EFCreateError);
  EXPECT_TRUE(DirectoryExists(file_));
  fs::remove(file_);

  if (::geteuid() == 0) return;  // root reads every file: the permission case cannot be set up
  TRegIniFile ini(kKey);
  ini.WriteString("Config", "Keep", "1");
  fs::permissions(file_, fs::perms::none);
  EXPECT_EQ(ini.ReadString("Config", "Keep", "d"), "d");
  EXPECT_THROW(ini.WriteString("Config", "Other", "2"), EFCreateError);
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ini.ReadString("Config", "Keep", "d"), "1");
}

TEST(SettingsLocation, FollowsXdgConfigHome) {
  ResetEnv();
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/some/where", 1);
  EXPECT_EQ(TRegIniFile(kKey).FileName(), "/some/where/Kestrane/Kestrane.ini");
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(TRegIniFile(kKey).FileName(), std::string(home) + "/.config/Kestrane/Kestrane.ini");
  }
  if (old)
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

// Several values in one replacement of the file: all of them or, on any refusal or failure,
// none; values already stored cost no write.
TEST_F(SettingsTest, WriteStringsStoresAllOrNothing) {
  TRegIniFile ini(kKey);
  ini.WriteString("Config", "Keep", "1");
  ini.WriteString("Other", "Keep", "x");
  const std::string before = ReadAllBytes(file_);

  EXPECT_THROW(ini.WriteStrings("Config", {{"A", "1"}, {"bad=name", "2"}}), Exception);
  SetWriteHook([](WriteStage stage, const std::string&) {
    if (stage == WriteStage::Data) throw std::runtime_error("disk full");
  });
  EXPECT_THROW(ini.WriteStrings("Config", {{"A", "1"}, {"Keep", "2"}}), EFCreateError);
  SetWriteHook(nullptr);
  EXPECT_EQ(ReadAllBytes(file_), before);

  ini.WriteStrings("Config", {{"Keep", "2"}, {"A", "a=b"}, {"New section value", ""}});
  EXPECT_EQ(ini.ReadString("Config", "Keep", ""), "2");
  EXPECT_EQ(ini.ReadString("Config", "A", ""), "a=b");
  EXPECT_EQ(ini.ReadString("Config", "New section value", "d"), "");
  EXPECT_EQ(ini.ReadString("Other", "Keep", ""), "x");

  int writes = 0;
  SetWriteHook([&writes](WriteStage stage, const std::string&) { writes += stage == WriteStage::Create; });
  ini.WriteStrings("Config", {{"Keep", "2"}, {"A", "a=b"}});
  SetWriteHook(nullptr);
  EXPECT_EQ(writes, 0);
}
