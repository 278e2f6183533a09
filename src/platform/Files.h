// Files and folders: existence tests, folder creation, deletion, path parts, whole-file
// reading and safe whole-file writing. Paths use "/" and keep their letter case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The folder of the running executable, ending in "/" (tests may point it elsewhere, Env.h).
std::string ProgramFolder();

// The user's data folder of the program, ending in "/": $XDG_DATA_HOME/Kestrane/, or
// ~/.local/share/Kestrane/ when that variable is unset or not an absolute path. Not created here.
std::string UserDataFolder();

// True only for an existing regular file (a symbolic link counts as what it points to);
// false for a folder, a missing path or "".
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder with every missing parent; true when the folder exists afterwards. When
// it cannot be made, `why` (when given) gets the operating system's reason (or the write hook's,
// Env.h: the hook is asked at WriteStage::Folder before a missing folder is made).
bool ForceDirectories(const std::string& path, std::string* why = nullptr);
// Creates one folder level (its parent must exist); true when it was created, else the reason in
// `why` as for ForceDirectories.
bool CreateDir(const std::string& path, std::string* why = nullptr);

// Files of the program folder that the user keeps changing (the lead and technology tables) or
// that are written for the user (border.dxf) follow one rule, as an installed program's folder is
// not the user's to write: they are written into the program folder, or, where that cannot be
// written, into UserDataFolder(); and once a copy lies there, it is the one read and written.
// The file to read for `path` (a file of the program folder): the user's copy when there is one.
std::string UserFileToRead(const std::string& path);
// Writes `data` safely (WriteAllBytes) as `path` by the rule above, the data folder made when
// missing; answers the file written. When neither place takes it, raises EFCreateError with one
// sentence per place on its own line, each with the reason of the step that failed (the file
// that could not be written, or the folder that could not be made).
std::string WriteUserFile(const std::string& path, const std::string& data);
// The text as a sentence: a full stop added unless it ends in one (or in "!" or "?").
std::string Sentence(const std::string& text);
// Deletes a file (never a folder); true when it was deleted.
bool DeleteFile(const std::string& path);

// The process's current folder (no trailing "/" except for "/" itself).
std::string GetCurrentDir();
// Makes `path` the current folder; false when it is no folder that can be entered.
bool SetCurrentDir(const std::string& path);
// The names of the folders inside `folder`, ".." (the parent) first, then the others sorted by
// name without regard to letter case; "." and hidden folders (names starting with ".") are left
// out, as are entries that are no folders. Empty when the folder cannot be listed.
std::vector<std::string> SubFolders(const std::string& folder);

// "dir/sub/name.ext" -> "name.ext"
std::string ExtractFileName(const std::string& path);
// "dir/sub/name.ext" -> "dir/sub/" (with the trailing "/"; "" when there is no folder part)
std::string ExtractFilePath(const std::string& path);
// "dir/sub/name.ext" -> ".ext" (the last "." of the name; "" when the name has none)
std::string ExtractFileExt(const std::string& path);
// Replaces the name's extension (or appends one): ("a/b.dxf", ".cnc") -> "a/b.cnc".
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// The file's bytes; raises EFOpenError naming the file when it cannot be read.
std::string ReadAllBytes(const std::string& path);
// Replaces the file with `data` safely: the data goes to a temporary file in the same folder,
// is synced to disk and then renamed over the target, so the target holds either its old or its
// new content, never a part. A symbolic link is followed (its target is replaced); an existing
// file keeps its permissions. Raises EFCreateError naming the file on failure, leaving the
// target as it was and no temporary file behind.
void WriteAllBytes(const std::string& path, const std::string& data);

// The same safe replacement for a file written piece by piece (a large export never needs a
// whole copy in memory): the pieces go into a temporary file beside the target, Commit syncs it
// and renames it over the target. A writer dropped before Commit, or one whose write failed,
// removes its temporary file and leaves the target as it was. Failures raise EFCreateError
// naming the target, as WriteAllBytes does; the write hook runs at the same stages.
class TSafeFileWriter {
 public:
  explicit TSafeFileWriter(const std::string& path);
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  void Write(const void* data, std::size_t size);
  // Bytes written so far.
  std::uint64_t Size() const { return size_; }
  void Commit();
  // The temporary file's path while one exists (tests look for leftovers).
  const std::string& TempPath() const { return temp_; }

 private:
  [[noreturn]] void Fail(const std::exception* cause, int err);
  std::string path_, target_, dir_, temp_;
  int fd_ = -1;
  bool dataStarted_ = false;
  std::uint64_t size_ = 0;
};

}  // namespace platform
