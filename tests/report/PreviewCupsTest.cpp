// Printing through a real CUPS print queue: a cupsd of the test's own (its own configuration,
// socket and spool in a temporary folder) with a cups-pdf queue as the default printer; the
// PDF that cups-pdf writes (through ghostscript, whose fonts carry no text map, so only its
// pages are judged) is read by poppler. Skipped where cupsd or cups-pdf is missing.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "GdiPagesTestSupport.h"
#include "PdfTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/PrintJob.h"
#include "platform/PrintSettings.h"

namespace kes {
namespace {

namespace fs = std::filesystem;
using kes::testing::HaveTool;
using kes::testing::RunTool;

constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
// How long the test waits for cupsd to start and for cups-pdf to finish a job.
constexpr auto kWait = std::chrono::milliseconds(30000);

// Waits until `done` holds, looking again whenever something in `dir` is created, written or
// moved in; false when `limit` passes first. Event-driven: nothing is polled on a timer.
bool WaitInFolder(const fs::path& dir, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return done();
  inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
  const auto until = std::chrono::steady_clock::now() + limit;
  bool ok = done();
  while (!ok) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ok = done();
      break;
    }
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    ok = done();
  }
  close(fd);
  return ok;
}

// Points libcups (and so Qt's printer support) at another server, also when it already
// talked to the system's one.
void UseCupsServer(const std::string& socket) {
  if (socket.empty())
    unsetenv("CUPS_SERVER");
  else
    setenv("CUPS_SERVER", socket.c_str(), 1);
  // Qt's printer plug-in loads libcups privately: reach it by its name when it is loaded.
  void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (cups == nullptr) return;
  using SetServer = void (*)(const char*);
  if (auto f = reinterpret_cast<SetServer>(dlsym(cups, "cupsSetServer"))) f(socket.empty() ? nullptr : socket.c_str());
  dlclose(cups);
}

// A cupsd of the test's own, stopped and removed at the end.
class CupsServer {
 public:
  CupsServer() {
    dir_ = fs::temp_directory_path() / ("kes-cups-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    for (const char* d : {"spool", "tmp", "cache", "state", "log", "ppd"}) fs::create_directories(dir_ / d);
    // The filters run as the unprivileged user cupsd switches to: they need the way in, and
    // room for their temporary files.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* d : {"spool", "tmp", "cache"})
      fs::permissions(dir_ / d, fs::perms::all | fs::perms::sticky_bit);
    socket_ = (dir_ / "cups.sock").string();
    std::ofstream(dir_ / "cupsd.conf") << "Listen " << socket_ << "\nLogLevel warn\nBrowsing No\nWebInterface No\nDirtyCleanInterval 0\n"
                                       << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                       << "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                       << "  </Limit>\n</Policy>\n";
    std::ofstream(dir_ / "cups-files.conf")
        << "ServerRoot " << dir_.string() << "\nRequestRoot " << (dir_ / "spool").string() << "\nTempDir "
        << (dir_ / "tmp").string() << "\nCacheDir " << (dir_ / "cache").string() << "\nStateDir "
        << (dir_ / "state").string() << "\nErrorLog " << (dir_ / "log/error_log").string() << "\nAccessLog "
        << (dir_ / "log/access_log").string() << "\nPageLog " << (dir_ / "log/page_log").string()
        << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n";
    pid_ = fork();
    if (pid_ == 0) {
      execlp("cupsd", "cupsd", "-f", "-c", (dir_ / "cupsd.conf").c_str(), "-s", (dir_ / "cups-files.conf").c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    WaitInFolder(dir_, [&] { return fs::exists(socket_); }, kWait);
  }
  ~CupsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }
  bool Running() const { return pid_ > 0 && fs::exists(socket_); }
  const std::string& Socket() const { return socket_; }
  const fs::path& Dir() const { return dir_; }
  // The job control files cupsd keeps (the job's attributes as it was sent, IPP-encoded).
  std::string JobControls() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "spool", ec))
      if (e.path().filename().string().rfind("c", 0) == 0) all += platform::ReadAllBytes(e.path().string());
    return all;
  }
  std::string Log() const { return platform::FileExists((dir_ / "log/error_log").string()) ? platform::ReadAllBytes((dir_ / "log/error_log").string()) : ""; }
  std::string Run(const std::string& command) const { return RunTool("CUPS_SERVER='" + socket_ + "' " + command).output; }

 private:
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

std::set<fs::path> PdfFiles(const fs::path& dir) {
  std::set<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".pdf") files.insert(e.path());
  return files;
}

// A cupsd of the test's own with the cups-pdf queue "KesPDF" as the default printer, and the
// folder where cups-pdf writes; `skip` says why when it cannot be had.
struct CupsPdfQueue {
  std::unique_ptr<CupsServer> cups;
  fs::path out;
  std::string skip;

  CupsPdfQueue() {
    // cups-pdf writes every job of the user into one folder: one queue at a time on this
    // machine (other test runs too), held until the queue goes.
    lock_ = open("/tmp/kes-cups-pdf.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    if (!HaveTool("cupsd") || !HaveTool("lpadmin") || !fs::exists(kBackend) || !fs::exists(kPpd)) {
      skip = "cupsd or the cups-pdf printer (Debian cups-daemon, printer-driver-cups-pdf) is not installed";
      return;
    }
    if (!HaveTool("pdfinfo")) {
      skip = "pdfinfo (poppler-utils) is not installed";
      return;
    }
    if (geteuid() != 0) {
      skip = "cups-pdf runs only from a cupsd started by root";
      return;
    }
    cups = std::make_unique<CupsServer>();
    if (!cups->Running()) {
      skip = "cupsd could not be started: " + cups->Log();
      return;
    }
    // The cups-pdf printer description, with printing on both sides offered as a duplex
    // printer offers it (the PDF printer itself writes one side per page either way).
    const std::string ppd = (cups->Dir() / "KesPDF.ppd").string();
    std::ofstream(ppd) << platform::ReadAllBytes(kPpd)
                       << "\n*OpenUI *Duplex/2-Sided Printing: PickOne\n*OrderDependency: 20 AnySetup *Duplex\n"
                          "*DefaultDuplex: None\n*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
                          "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
                          "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
                          "*CloseUI: *Duplex\n";
    cups->Run("lpadmin -p KesPDF -E -v cups-pdf:/ -P '" + ppd + "'");
    cups->Run("lpadmin -d KesPDF");
    // cups-pdf writes into the PDF folder of the job's user.
    out = fs::path(getpwuid(geteuid())->pw_dir) / "PDF";
    fs::create_directories(out);
  }

  ~CupsPdfQueue() {
    cups.reset();
    if (lock_ >= 0) close(lock_);
  }
  CupsPdfQueue(const CupsPdfQueue&) = delete;
  CupsPdfQueue& operator=(const CupsPdfQueue&) = delete;

  // The one PDF file named after the job `title` that appears in `out` beside those of
  // `before`, once whole; empty when none came.
  std::string Await(const std::set<fs::path>& before, const std::string& title) const {
    std::set<fs::path> added;
    WaitInFolder(out, [&] {
      added.clear();
      for (const auto& f : PdfFiles(out))
        if (!before.count(f) && f.filename().string().find(title) != std::string::npos) added.insert(f);
      if (added.size() != 1) return !added.empty();
      // Whole once the file ends with its end-of-file marker.
      const std::string bytes = platform::ReadAllBytes(added.begin()->string());
      const auto end = bytes.find_last_not_of(" \r\n");
      return end != std::string::npos && end >= 4 && bytes.compare(end - 4, 5, "%%EOF") == 0;
    }, kWait);
    return added.size() == 1 ? added.begin()->string() : std::string();
  }

 private:
  int lock_ = -1;
};

// A job title of this run alone (cups-pdf names its file after it).
std::string JobTitle(const char* what) { return std::string("kes") + what + std::to_string(getpid()); }

// A report whose page n reads "Page n".
std::unique_ptr<TGDIPages> NumberedReport(int pages) {
  auto r = std::make_unique<TGDIPages>();
  r->BeginDoc();
  for (int p = 1; p <= pages; ++p) {
    r->DrawTitle(u"Page " + kes::testing::U(std::to_string(p)), true);
    if (p < pages) r->NewPage();
  }
  r->EndDoc();
  return r;
}

TEST(PrintThroughCups, CupsPdfQueueWritesThePrintedPages) {
  CupsPdfQueue queue;
  if (!queue.skip.empty()) GTEST_SKIP() << queue.skip;
  ASSERT_NE(queue.cups->Run("lpstat -d").find("KesPDF"), std::string::npos) << queue.cups->Log();
  const std::set<fs::path> before = PdfFiles(queue.out);
  UseCupsServer(queue.cups->Socket());
  bool printed = false;
  {
    kes::testing::ScopedPrinter printer({"KesPDF", {600, 600}, {4960, 7016}, {94, 94}});
    auto r = NumberedReport(2);
    r->Caption = JobTitle("pages");
    printed = r->PrintPages(1, 0);
  }
  UseCupsServer("");
  ASSERT_TRUE(printed);
  const std::string pdf = queue.Await(before, JobTitle("pages"));
  ASSERT_FALSE(pdf.empty()) << queue.cups->Log();
  const auto info = RunTool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("(A4)"), std::string::npos) << info.output;
  fs::remove(pdf);
}

// The print dialog's choices reach the queue: the pages of the list, the paper, and the copies
// and sides the job asks the printing system for (cupsd writes its job files at once here).
TEST(PrintThroughCups, DialogChoicesReachTheQueue) {
  CupsPdfQueue queue;
  if (!queue.skip.empty()) GTEST_SKIP() << queue.skip;
  const std::set<fs::path> before = PdfFiles(queue.out);
  UseCupsServer(queue.cups->Socket());
  bool printed = false;
  {
    kes::testing::ScopedPrinter printer({"KesPDF", {600, 600}, {4960, 7016}, {94, 94}});
    auto r = NumberedReport(3);
    r->Caption = JobTitle("choices");
    platform::TPrintSettings choice;
    choice.PrinterName = "KesPDF";
    choice.Copies = 2;
    choice.PageRanges = {{1, 1}, {3, 3}};
    choice.Duplex = platform::TDuplex::LongSide;
    choice.PaperName = "A5";
    platform::DialogScript script;
    script.PrintWith(choice);
    printed = r->PrintPages();
  }
  UseCupsServer("");
  ASSERT_TRUE(printed);
  const std::string pdf = queue.Await(before, JobTitle("choices"));
  ASSERT_FALSE(pdf.empty()) << queue.cups->Log();
  // The two pages of the list, twice: the copies are the printing system's.
  const auto info = RunTool("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.output.find("Pages:           4"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("(A5)"), std::string::npos) << info.output;
  // What the job asked the printing system for, as cupsd keeps it.
  const std::string job = queue.cups->JobControls();
  EXPECT_NE(job.find(std::string("copies\0\4\0\0\0\2", 12)), std::string::npos) << "two copies";
  EXPECT_NE(job.find("two-sided-long-edge"), std::string::npos) << "both sides";
  EXPECT_NE(job.find(std::string("media\0\2A5", 9)), std::string::npos) << "A5 paper";
  // The program chose the pages; the printing system must not choose again.
  EXPECT_EQ(job.find("page-ranges"), std::string::npos);
  EXPECT_EQ(job.find("page-set"), std::string::npos);
  fs::remove(pdf);
}

// A queue that rejects jobs (cupsreject) is told as the printing system tells it: asked before
// the job starts, and, when that question is left out, by the refusal of the job handed over;
// nothing is printed either way.
TEST(PrintThroughCups, RejectingQueueIsToldWithItsReason) {
  CupsPdfQueue queue;
  if (!queue.skip.empty()) GTEST_SKIP() << queue.skip;
  queue.cups->Run("cupsreject -r 'Out of paper' KesPDF");
  const std::set<fs::path> before = PdfFiles(queue.out);
  struct Case {
    const char* caption;
    bool askqueue;
    std::vector<std::string> told;  // pieces of the message
  };
  const Case cases[] = {
      {"the queue asked first", true, {"The printer \"KesPDF\" cannot print", "not accepting jobs", "Out of paper"}},
      // The printing system words this reason itself, in the language of the locale.
      {"the job handed over", false, {"The printer \"KesPDF\" refused the print job: "}},
  };
  UseCupsServer(queue.cups->Socket());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    if (!c.askqueue) platform::SetSpoolerCheck({[](const std::string&) { return std::string(); }, nullptr});
    std::string message;
    {
      kes::testing::ScopedPrinter printer({"KesPDF", {600, 600}, {4960, 7016}, {94, 94}});
      auto r = NumberedReport(1);
      r->Caption = JobTitle("rejected");
      try {
        r->PrintPages(1, 0);
      } catch (const std::exception& e) {
        message = e.what();
      }
    }
    platform::SetSpoolerCheck({});
    for (const std::string& piece : c.told) EXPECT_NE(message.find(piece), std::string::npos) << message;
    if (!c.askqueue) {
      const std::size_t colon = message.find(": ");
      EXPECT_TRUE(colon != std::string::npos && message.find("KesPDF", colon) != std::string::npos)
          << "the system's reason, naming the queue, follows: " << message;
    }
  }
  UseCupsServer("");
  EXPECT_EQ(PdfFiles(queue.out), before) << "nothing was printed";
}

}  // namespace
}  // namespace kes
