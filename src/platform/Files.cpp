// Files and folders over POSIX calls; safe writes through a synced temporary file and rename.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Env.h"
#include "platform/Errors.h"

namespace platform {

namespace {

// Reads, writes, lists and creates files and folders, and picks between a program file and the
// user's own copy of it. Writing goes through TSafeFileWriter: its constructor opens a temporary
// file beside the target, Write fills it, and Commit syncs it and renames it over the target, so
// until the rename the old content stays whole. The write hook is run before these stages and
// before a missing folder is made. Reading and writing failures are thrown with the path in the
// message, while the folder functions return false and give the reason through a pointer.
std::string ErrorText(int err) { return SysErrorMessage(err); }

[[noreturn]] void CannotCreate(const std::string& path, const std::string& reason) {
  throw EFCreateError("Cannot create file \"" + path + "\". " + reason, reason);
}

}  // namespace

std::string UserDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') {  // a relative value is to be ignored
    std::string folder = xdg;
    if (folder.back() != '/') folder += '/';
    return folder + "Kestrane/";
  }
  const char* home = std::getenv("HOME");
  std::string h = home != nullptr ? home : "";
  // An unset and an empty HOME are treated alike: the account's home folder is looked up instead.
  if (h.empty())
    if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir;
  return h + "/.local/share/Kestrane/";
}

std::string SysErrorMessage(int code) {
  // The C locale's texts are the untranslated ones.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c ? ::strerror_l(code, c) : std::strerror(code);
}

std::string ProgramFolder() {
  const std::string forced = env_internal::ProgramFolderOverride();
  if (!forced.empty()) return forced;
  // Worked out once, on the first call without an override. The override is tested before it on
  // each call, so it can be set or removed at any time.
  static const std::string folder = [] {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string("./");
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
  }();
  return folder;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The write hook's word on making a missing folder: "" to go on, else the reason it fails with.
std::string FolderRefusal(const std::string& path) {
  // EFCreateError is caught first because its Reason() can leave out the file name that what()
  // includes; callers add the name themselves.
  try {
    env_internal::RunWriteHook(WriteStage::Folder, path);
  } catch (const EFCreateError& e) {
    return e.Reason();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

bool Refused(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

bool ForceDirectories(const std::string& path, std::string* why) {
  if (path.empty()) return Refused(why, "Not a folder name");
  if (DirectoryExists(path)) return true;
  if (const std::string refused = FolderRefusal(path); !refused.empty()) return Refused(why, refused);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path), ec);
  // The outcome is judged by whether the folder is there now, not by ec, so a folder made
  // meanwhile by another process counts as success. ENOTDIR stands in when no error was reported
  // and there is still no folder.
  if (DirectoryExists(path)) return true;
  return Refused(why, ErrorText(ec ? ec.value() : ENOTDIR));
}

bool CreateDir(const std::string& path, std::string* why) {
  if (path.empty()) return Refused(why, "Not a folder name");
  if (const std::string refused = FolderRefusal(path); !refused.empty()) return Refused(why, refused);
  // Unlike ForceDirectories, this makes a single level and fails with EEXIST when the folder is
  // already there. The umask narrows the 0777.
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  return Refused(why, ErrorText(errno));
}

std::string UserFileToRead(const std::string& path) {
  // Only the last part of the path is kept, so files of the same name from different folders share
  // one copy. WriteUserFile builds the name the same way; the two must agree or a saved copy would
  // not be found.
  const std::string copy = UserDataFolder() + ExtractFileName(path);
  return FileExists(copy) ? copy : path;
}

std::string WriteUserFile(const std::string& path, const std::string& data) {
  const std::string folder = UserDataFolder();
  const std::string copy = folder + ExtractFileName(path);
  // A copy the user already has is the one read: it is the one kept up to date.
  if (FileExists(copy)) {
    WriteAllBytes(copy, data);
    return copy;
  }
  std::string inprogram;
  try {
    WriteAllBytes(path, data);
    return path;
  } catch (const EFCreateError& e) {
    // Kept so that, if the fallback fails too, the user sees both failures, one per line.
    inprogram = Sentence(e.Message());
  }
  std::string why;
  if (!ForceDirectories(folder, &why))
    throw EFCreateError(inprogram + "\n" + Sentence("Cannot create folder \"" + folder + "\". " + why), why);
  try {
    WriteAllBytes(copy, data);
  } catch (const EFCreateError& e) {
    throw EFCreateError(inprogram + "\n" + Sentence(e.Message()), e.Reason());
  }
  return copy;
}

std::string Sentence(const std::string& text) {
  if (text.empty() || text.back() == '.' || text.back() == '!' || text.back() == '?') return text;
  return text + ".";
}

bool DeleteFile(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, so a link to a folder can be removed and its target is left
  // alone; a real folder is refused.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

std::string GetCurrentDir() {
  std::error_code ec;
  const std::string dir = std::filesystem::current_path(ec).string();
  return ec ? std::string() : dir;
}

bool SetCurrentDir(const std::string& path) { return !path.empty() && ::chdir(path.c_str()) == 0; }

std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  bool parent = false;
  std::string base = folder.empty() ? "./" : folder;
  if (base.back() != '/') base += '/';
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "..") {
      parent = true;
      continue;
    }
    if (name.empty() || name[0] == '.') continue;
    // d_name is relative to the listed folder, hence the base prefix. The test follows links, so a
    // link to a folder is listed too.
    if (DirectoryExists(base + name)) names.push_back(name);
  }
  ::closedir(dir);
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    // Names that differ only in ASCII case fall back to byte order, which keeps the result the
    // same on each run: "B", "a", "A" sorts to "A", "a", "B".
    return la != lb ? la < lb : a < b;
  });
  // Inserted after sorting so that ".." stays first whatever the other names are.
  if (parent) names.insert(names.begin(), "..");
  return names;
}

std::string ExtractFileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::size_t start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  // A dot before the last "/" belongs to a folder: "/a.b/c" has its dot at 2 and its name at 5, so
  // the extension is empty. "x.tar.gz" gives ".gz", and a name such as ".rc" is all extension.
  const std::size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < start ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const std::string old = ExtractFileExt(path);
  // ext brings its own dot: "a/b.txt" with ".bak" keeps 7 - 4 = 3 characters and becomes
  // "a/b.bak".
  return path.substr(0, path.size() - old.size()) + ext;
}

std::string ReadAllBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + path + "\". " + ErrorText(errno));
  std::string data;
  struct stat st;
  // The size is only a hint to save reallocations; the loop reads until end of file, so a file
  // that reports size 0 or grows meanwhile is still read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(std::size_t(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno.
      const int err = errno;
      ::close(fd);
      throw EFOpenError("Cannot open file \"" + path + "\". " + ErrorText(err));
    }
    if (n == 0) break;
    data.append(buf, std::size_t(n));
  }
  ::close(fd);
  return data;
}

void WriteAllBytes(const std::string& path, const std::string& data) {
  TSafeFileWriter file(path);
  file.Write(data.data(), data.size());
  file.Commit();
}


// ---- TSafeFileWriter ---------------------------------------------------------------------------

TSafeFileWriter::TSafeFileWriter(const std::string& path) : path_(path), target_(path) {
  if (path.empty() || path.back() == '/') CannotCreate(path, "Not a file name");
  std::error_code ec;
  // Renaming onto a link would replace the link itself, so the file it points to becomes the
  // target and the link survives. Messages and hooks keep using the path as the caller gave it.
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) target_ = resolved.string();
  }
  dir_ = ExtractFilePath(target_);
  if (dir_.empty()) dir_ = "./";
  struct stat st;
  mode_t mode;
  if (::stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) CannotCreate(path, "Not a regular file");
    // An existing file's permission bits are carried over to its replacement.
    mode = st.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, so it is put back at once. With a mask of 022 a
    // new file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  try {
    env_internal::RunWriteHook(WriteStage::Create, path_);
  } catch (const std::exception& e) {
    Fail(&e, 0);
  }
  // The temporary file goes into the target's own folder because rename cannot cross file systems.
  std::string pattern = dir_ + "." + ExtractFileName(target_) + ".XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) Fail(nullptr, errno);
  temp_ = pattern;
  // mkstemp creates the file with mode 0600, so the wanted mode has to be set explicitly.
  if (::fchmod(fd_, mode) != 0) Fail(nullptr, errno);
}

TSafeFileWriter::~TSafeFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  // Reached with a name still set when the writer is dropped without a successful Commit: the
  // unfinished file is removed and the target stays as it was.
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void TSafeFileWriter::Fail(const std::exception* cause, int err) {
  // Cleans up here because the destructor does not run when the constructor throws. Clearing both
  // members keeps a later destructor from closing or unlinking a second time. err was copied at
  // the call, so these calls cannot disturb it.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  if (auto* e = dynamic_cast<const EFCreateError*>(cause)) throw *e;
  CannotCreate(path_, cause ? cause->what() : ErrorText(err));
}

void TSafeFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) CannotCreate(path_, "The file is closed");
  // The Data hook runs once per file, before the first bytes, however many Write calls follow.
  if (!dataStarted_) {
    dataStarted_ = true;
    try {
      env_internal::RunWriteHook(WriteStage::Data, path_);
    } catch (const std::exception& e) {
      Fail(&e, 0);
    }
  }
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(nullptr, errno);
    // write may take fewer bytes than asked, so the rest is sent in the next round.
    done += std::size_t(n);
  }
  size_ += size;
}

void TSafeFileWriter::Commit() {
  if (fd_ < 0) CannotCreate(path_, "The file is closed");
  // An empty file still passes through the Data stage, so the hook sees the same order of stages.
  if (!dataStarted_) Write(nullptr, 0);
  // The data must be on disk before the rename; otherwise a crash could leave the target's name on
  // incomplete content.
  if (::fsync(fd_) != 0) Fail(nullptr, errno);
  const int closed = ::close(fd_);
  // Cleared before the result is tested, so that Fail does not close the descriptor again.
  fd_ = -1;
  if (closed != 0) Fail(nullptr, errno);
  try {
    env_internal::RunWriteHook(WriteStage::Rename, path_);
  } catch (const std::exception& e) {
    Fail(&e, 0);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(nullptr, errno);
  // The temporary name no longer exists, so the destructor has nothing to remove.
  temp_.clear();
  // Syncing the folder makes the rename itself durable. Errors are ignored here, as the new file
  // is already in place.
  const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace platform
