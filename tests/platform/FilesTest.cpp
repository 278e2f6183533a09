// Files and folders: existence tests, path parts, whole-file reads and safe writes.
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "platform/Errors.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards; the environment seams are reset too.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("kes_files_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string() +
           "/";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ResetEnv();
    fs::remove_all(dir_);
  }
  // Files in the folder other than the ones named.
  std::size_t EntryCount() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }
  std::string dir_;
};

}  // namespace

TEST_F(FilesTest, ExistenceTestsTellFilesFromFolders) {
  WriteAllBytes(dir_ + "a.txt", "x");
  fs::create_directories(dir_ + "sub");
  EXPECT_TRUE(FileExists(dir_ + "a.txt"));
  EXPECT_FALSE(FileExists(dir_ + "sub"));
  EXPECT_FALSE(FileExists(dir_ + "sub/"));
  EXPECT_FALSE(FileExists(dir_ + "missing"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(DirectoryExists(dir_ + "sub"));
  EXPECT_FALSE(DirectoryExists(dir_ + "a.txt"));

  EXPECT_FALSE(DeleteFile(dir_ + "sub"));
  EXPECT_TRUE(DirectoryExists(dir_ + "sub"));
  EXPECT_TRUE(DeleteFile(dir_ + "a.txt"));
  EXPECT_FALSE(DeleteFile(dir_ + "a.txt"));

  EXPECT_TRUE(ForceDirectories(dir_ + "x/y/z"));
  EXPECT_TRUE(DirectoryExists(dir_ + "x/y/z"));
  EXPECT_TRUE(ForceDirectories(dir_ + "x/y/z"));
  WriteAllBytes(dir_ + "f", "");
  EXPECT_FALSE(ForceDirectories(dir_ + "f/g"));
}

TEST_F(FilesTest, FolderBrowsingListsSubFoldersAndMovesTheCurrentFolder) {
  for (const char* d : {"beta", "Alpha", "gamma/inner", ".hidden"}) fs::create_directories(dir_ + d);
  WriteAllBytes(dir_ + "file.dxf", "");
  fs::create_symlink(dir_ + "beta", dir_ + "link");
  EXPECT_EQ(SubFolders(dir_), (std::vector<std::string>{"..", "Alpha", "beta", "gamma", "link"}));
  EXPECT_TRUE(SubFolders(dir_ + "missing").empty());

  EXPECT_TRUE(CreateDir(dir_ + "new"));
  EXPECT_FALSE(CreateDir(dir_ + "new"));          // exists already
  EXPECT_FALSE(CreateDir(dir_ + "no/such/level"));  // only one level is made

  const std::string start = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir_ + "gamma"));
  EXPECT_EQ(GetCurrentDir(), fs::canonical(dir_ + "gamma").string());
  EXPECT_EQ(SubFolders(""), (std::vector<std::string>{"..", "inner"}));
  EXPECT_FALSE(SetCurrentDir(dir_ + "file.dxf"));
  ASSERT_TRUE(SetCurrentDir(start));
}

TEST(FilePathParts, SplitOnSlashAndKeepLetterCase) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
    const char* changed;  // ChangeFileExt(path, ".CNC")
  } cases[] = {
      {"/home/Job/Part.DXF", "Part.DXF", "/home/Job/", ".DXF", "/home/Job/Part.CNC"},
      {"Part", "Part", "", "", "Part.CNC"},
      {"dir.v2/Part", "Part", "dir.v2/", "", "dir.v2/Part.CNC"},
      {"a/b.tar.gz", "b.tar.gz", "a/", ".gz", "a/b.tar.CNC"},
      {"/root", "root", "/", "", "/root.CNC"},
      {"dir/", "", "dir/", "", "dir/.CNC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(ChangeFileExt(c.path, ".CNC"), c.changed);
  }
}

TEST_F(FilesTest, ProgramFolderEndsInSlashAndCanBeRedirected) {
  const std::string real = ProgramFolder();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.back(), '/');
  EXPECT_TRUE(DirectoryExists(real));
  OverrideProgramFolder(dir_ + "prog");
  EXPECT_EQ(ProgramFolder(), dir_ + "prog/");
  OverrideProgramFolder("");
  EXPECT_EQ(ProgramFolder(), real);
}

TEST_F(FilesTest, ReadsBackEveryByteWritten) {
  std::string data;
  for (int i = 0; i < 70000; ++i) data += char(i * 7);
  for (const std::string& content : {std::string(), std::string("\0\r\n\xff", 4), data}) {
    WriteAllBytes(dir_ + "rec.led", content);
    EXPECT_EQ(ReadAllBytes(dir_ + "rec.led"), content);
  }
  EXPECT_EQ(EntryCount(), 1u);  // no temporary files left behind
  try {
    ReadAllBytes(dir_ + "none.led");
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + dir_ + "none.led\""), std::string::npos);
  }
}

TEST_F(FilesTest, FailedWriteAtAnyStageLeavesTheOldFile) {
  const std::string path = dir_ + "table.csv";
  WriteAllBytes(path, "old content");
  for (WriteStage stage : {WriteStage::Create, WriteStage::Data, WriteStage::Rename}) {
    SCOPED_TRACE(int(stage));
    SetWriteHook([stage](WriteStage s, const std::string&) {
      if (s == stage) throw std::runtime_error("No space left on device");
    });
    try {
      WriteAllBytes(path, "new content");
      FAIL() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot create file \"" + path + "\". No space left on device"),
                std::string::npos);
    }
    SetWriteHook(nullptr);
    EXPECT_EQ(ReadAllBytes(path), "old content");
    EXPECT_EQ(EntryCount(), 1u);
  }
  EXPECT_THROW(WriteAllBytes(dir_ + "no/such/folder/x", "a"), EFCreateError);
  EXPECT_THROW(WriteAllBytes(dir_, "a"), EFCreateError);
}

TEST_F(FilesTest, WriteKeepsPermissionsAndFollowsLinks) {
  const std::string path = dir_ + "post.pst";
  WriteAllBytes(path, "a");
  ::chmod(path.c_str(), 0640);
  fs::create_symlink(path, dir_ + "link.pst");
  WriteAllBytes(dir_ + "link.pst", "b");
  EXPECT_TRUE(fs::is_symlink(dir_ + "link.pst"));
  EXPECT_EQ(ReadAllBytes(path), "b");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Clock, NowCanBeRedirected) {
  const TDateTime real = Now();
  EXPECT_GT(real, 45000.0);  // after 2023
  OverrideClock([] { return 46000.5; });
  EXPECT_EQ(Now(), 46000.5);
  ResetEnv();
  EXPECT_NEAR(Now(), real, 1.0);
}

// The date and time as the locale writes them: its short date and its long time without a zone
// name; at midnight the date alone. A fraction that rounds to the next day's midnight is that day.
TEST(DateTimeToStr, FollowsTheLocalesShortDateAndLongTime) {
  constexpr double afternoon = (14 * 3600 + 5 * 60 + 9) / 86400.0;
  struct row {
    const char* locale;
    TDateTime when;
    const char* text;
  };
  const row rows[] = {
      {"de_DE", 46000 + afternoon, "09.12.25 14:05:09"},
      {"sv_SE", 46000 + afternoon, "2025-12-09 14:05:09"},
      {"de_DE", 46000.0, "09.12.25"},
      {"de_DE", 46000.0 + 86399.9996 / 86400.0, "10.12.25"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.locale) + " " + r.text);
    OverrideLocale(r.locale);
    EXPECT_EQ(DateTimeToStr(r.when), r.text);
  }
  ResetEnv();
}

// File errors name the system's reason in English like every other message, also where the
// user's language is another (issue 2: under German the reason came out in German).
TEST(SysErrorMessage, IsEnglishWhateverTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "sv_SE.UTF-8") == nullptr)
    GTEST_SKIP() << "no other language installed";
  const std::string text = SysErrorMessage(ENOENT);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "No such file or directory");
}

// A folder that cannot be made says why: the system's reason, or the write hook's, which stands
// for a read-only place where the tests run as root.
TEST_F(FilesTest, FolderThatCannotBeMadeSaysWhy) {
  WriteAllBytes(dir_ + "file", "x");
  struct Case {
    const char* caption;
    std::string folder;
    const char* refusal;  // the hook's, nullptr for none
    const char* reason;
  };
  const Case cases[] = {
      {"a file in the way", dir_ + "file/sub", nullptr, "Not a directory"},
      {"read-only place", dir_ + "ro/sub", "Read-only file system", "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    SetWriteHook([&c](WriteStage stage, const std::string&) {
      if (c.refusal != nullptr && stage == WriteStage::Folder) throw std::runtime_error(c.refusal);
    });
    std::string why;
    EXPECT_FALSE(ForceDirectories(c.folder, &why));
    EXPECT_EQ(why, c.reason);
    why.clear();
    EXPECT_FALSE(CreateDir(c.folder, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(DirectoryExists(c.folder));
  }
  SetWriteHook(nullptr);
  std::string why;
  EXPECT_FALSE(CreateDir(dir_ + "a/b", &why)) << "one level only";
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_TRUE(ForceDirectories(dir_ + "a/b", &why));
  EXPECT_TRUE(CreateDir(dir_ + "a/c", &why));
}

// A file of the program folder the user changes goes to the user's data folder only where the
// program folder refuses it, and once a copy lies there it is the one read and written. When
// neither place takes it, each is named on a line of its own with the reason of its step.
TEST_F(FilesTest, UserFileGoesWhereItCanBeWrittenAndIsReadFromThere) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("XDG_DATA_HOME", (dir_ + "data").c_str(), 1);
  const std::string program = dir_ + "program/";
  fs::create_directories(program);
  const std::string file = program + "table.led";
  const std::string copy = dir_ + "data/Kestrane/table.led";
  struct Case {
    const char* caption;
    std::vector<std::string> refused;  // paths (files, or the data folder) the system refuses
    bool copybefore;                   // the user has a copy already
    std::string written;               // "" when nothing is
    std::vector<std::string> told;     // lines of the message
  };
  const std::string datafolder = dir_ + "data/Kestrane/";
  const Case cases[] = {
      {"program folder takes it", {}, false, file, {}},
      {"program folder refuses", {file}, false, copy, {}},
      {"the user's copy wins", {}, true, copy, {}},
      {"both refuse the file", {file, copy}, false, "",
       {"Cannot create file \"" + file + "\". Read-only file system.",
        "Cannot create file \"" + copy + "\". Read-only file system."}},
      {"the data folder cannot be made", {file, datafolder}, false, "",
       {"Cannot create file \"" + file + "\". Read-only file system.",
        "Cannot create folder \"" + datafolder + "\". Read-only file system."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    SetWriteHook(nullptr);
    fs::remove_all(dir_ + "data");
    fs::remove(file);
    WriteAllBytes(file, "old");
    if (c.copybefore) {
      fs::create_directories(datafolder);
      WriteAllBytes(copy, "copy");
    }
    SetWriteHook([&c](WriteStage stage, const std::string& path) {
      if ((stage == WriteStage::Create || stage == WriteStage::Folder) &&
          std::find(c.refused.begin(), c.refused.end(), path) != c.refused.end())
        throw std::runtime_error("Read-only file system");
    });
    if (c.written.empty()) {
      try {
        WriteUserFile(file, "new");
        ADD_FAILURE() << "no error";
      } catch (const EFCreateError& e) {
        std::string lines;
        for (const std::string& l : c.told) lines += (lines.empty() ? "" : "\n") + l;
        EXPECT_EQ(e.Message(), lines);
      }
      EXPECT_EQ(ReadAllBytes(UserFileToRead(file)), c.copybefore ? "copy" : "old");
      continue;
    }
    EXPECT_EQ(WriteUserFile(file, "new"), c.written);
    EXPECT_EQ(UserFileToRead(file), c.written);
    EXPECT_EQ(ReadAllBytes(UserFileToRead(file)), "new");
  }
  SetWriteHook(nullptr);
  if (old != nullptr)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}
