// Print jobs through QPrinter, the desktop's viewer through QDesktopServices, the clipboard.
#include "platform/PrintJob.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QUrl>
#include <memory>
#include <optional>

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "platform/Files.h"
#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

std::string gPrintToFile;
std::function<bool(const std::string&)> gOpenHook;
TSpoolerCheck gSpooler;
bool gPageTurnRefused = false;

// Resolution of the PDF file a test prints into.
constexpr int kPrintToFileDpi = 600;

}  // namespace

struct TPrintJob::State {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;
  std::string name;
  int copiesToDraw = 1;
  bool ended = false;
  bool queued = false;  // the job goes to a printer's queue (or to the test file standing for one)
};

namespace {

// The paper of that common name ("A4", "Letter"; letter case ignored), or nothing.
std::optional<QPageSize> PaperNamed(const std::string& name) {
  const QString wanted = Q(name).trimmed();
  for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
    const auto size = static_cast<QPageSize::PageSizeId>(id);
    if (QPageSize::key(size).compare(wanted, Qt::CaseInsensitive) == 0 ||
        QPageSize::name(size).compare(wanted, Qt::CaseInsensitive) == 0)
      return QPageSize(size);
  }
  return std::nullopt;
}

// Why the printing system refused the last request on this thread, when it did; empty when the
// request went through. Qt's printer support talks to CUPS through the same libcups, so its
// requests are seen here too.
std::string CupsReason() {
  if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return {};
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? text : ippErrorString(cupsLastError());
}

// The message of the queue's state (the reason it was given when it was set to reject jobs or
// stopped), asked of the server; empty when it has none.
std::string CupsStateMessage(const cups_dest_t& dest) {
  const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
  if (uri == nullptr) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");  // frees the request
  std::string message;
  if (response != nullptr) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
      if (const char* text = ippGetString(a, 0, nullptr)) message = text;
    ippDelete(response);
  }
  return message;
}

// Whether the CUPS queue `printer` takes jobs: "" when it does or when CUPS does not know the
// printer; else why not, with the reason the queue was given when it has one.
std::string CupsQueueRefusal(const std::string& printer) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
  if (dest == nullptr) return {};
  std::string why;
  const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  if (accepting != nullptr && (std::string(accepting) == "false" || std::string(accepting) == "0")) {
    why = "its queue is not accepting jobs";
    const std::string message = CupsStateMessage(*dest);
    if (!message.empty()) why += " (" + message + ")";
  }
  cupsFreeDests(1, dest);
  return why;
}

// The printing system's word on a queue before a job, and on the job once handed over.
std::string QueueRefusal(const std::string& printer) {
  if (gSpooler.Queue) return gSpooler.Queue(printer);
  return gPrintToFile.empty() ? CupsQueueRefusal(printer) : std::string();
}

std::string JobRefusal(const std::string& printer) {
  if (gSpooler.Job) return gSpooler.Job(printer);
  return gPrintToFile.empty() ? CupsReason() : std::string();
}

// One sentence: the text, and the reason after a colon when there is one.
std::string WithReason(const std::string& text, const std::string& reason) {
  if (reason.empty()) return text + ".";
  return text + ": " + reason + (reason.back() == '.' ? "" : ".");
}

}  // namespace

TPrintJob::TPrintJob(const std::string& printerName, const std::string& title, bool landscape)
    : TPrintJob(TPrintSettings{printerName, {}, 1, true, {}, TPageSet::All, TDuplex::None, {}, std::nullopt}, title,
                landscape) {}

TPrintJob::TPrintJob(const TPrintSettings& settings, const std::string& title, bool landscape)
    : state_(new State) {
  std::unique_ptr<State> guard(state_);
  auto& s = *state_;
  s.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& p = *s.printer;
  std::optional<QPageSize> paper;
  if (!settings.PaperName.empty()) {
    paper = PaperNamed(settings.PaperName);
    if (!paper) throw Exception("The paper \"" + settings.PaperName + "\" is not known");
  }
  const std::string file = !settings.OutputFile.empty() ? settings.OutputFile : gPrintToFile;
  // A file made here for the job, removed again when the job cannot start.
  std::string made;
  if (!file.empty()) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(Q(file));
    s.name = settings.OutputFile.empty() ? "PDF file" : settings.OutputFile;
    if (settings.OutputFile.empty()) {
      p.setResolution(kPrintToFileDpi);
      p.setPageSize(QPageSize(QPageSize::A4));
    }
    // Qt's PDF output tells no reason when it cannot open the file: find it first.
    const bool existed = FileExists(file);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw Exception("Cannot print to the file \"" + file + "\": " + SysErrorMessage(errno));
    ::close(fd);
    if (!existed) made = file;
  } else {
    if (!settings.PrinterName.empty()) p.setPrinterName(Q(settings.PrinterName));
    s.name = S(p.printerName());
    if (!p.isValid())
      throw Exception(WithReason("The printer \"" + (settings.PrinterName.empty() ? s.name : settings.PrinterName) +
                                     "\" cannot be used",
                                 CupsReason()));
  }
  s.queued = settings.OutputFile.empty();
  if (s.queued) {
    const std::string why = QueueRefusal(s.name);
    if (!why.empty()) {
      if (!made.empty()) ::unlink(made.c_str());
      throw Exception(WithReason("The printer \"" + s.name + "\" cannot print", why));
    }
  }
  if (paper) p.setPageSize(*paper);
  p.setDocName(Q(title));
  p.setPageOrientation(settings.Landscape.value_or(landscape) ? QPageLayout::Landscape : QPageLayout::Portrait);
  const int copies = std::max(1, settings.Copies);
  p.setCopyCount(copies);
  p.setCollateCopies(settings.Collate);
  switch (settings.Duplex) {
    case TDuplex::None: p.setDuplex(QPrinter::DuplexNone); break;
    case TDuplex::LongSide: p.setDuplex(QPrinter::DuplexLongSide); break;
    case TDuplex::ShortSide: p.setDuplex(QPrinter::DuplexShortSide); break;
  }
  // A PDF file holds what is drawn: its copies are drawn by the caller.
  s.copiesToDraw = p.outputFormat() == QPrinter::PdfFormat || !p.supportsMultipleCopies() ? copies : 1;
  if (s.copiesToDraw > 1) p.setCopyCount(1);
  s.painter = std::make_unique<QPainter>();
  if (!s.painter->begin(&p)) {
    if (!made.empty()) ::unlink(made.c_str());
    throw Exception(WithReason("The printer \"" + s.name + "\" could not start the print job", CupsReason()));
  }
  // Without full-page mode the painter's origin is the printable area's corner, as on a
  // printer's device context.
  guard.release();
}

TPrintJob::~TPrintJob() {
  if (state_ && !state_->ended && state_->painter && state_->painter->isActive()) {
    state_->printer->abort();
    state_->painter->end();
  }
  delete state_;
}

std::string TPrintJob::PrinterName() const { return state_->name; }

int TPrintJob::CopiesToDraw() const { return state_->copiesToDraw; }

TPoint TPrintJob::PxPerInch() const {
  return {state_->printer->logicalDpiX(), state_->printer->logicalDpiY()};
}

TPoint TPrintJob::PhysicalSize() const {
  const QRect paper = state_->printer->paperRect(QPrinter::DevicePixel).toRect();
  return {paper.width(), paper.height()};
}

TPoint TPrintJob::PhysicalOffset() const {
  const QRect paper = state_->printer->paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = state_->printer->pageRect(QPrinter::DevicePixel).toRect();
  return {page.left() - paper.left(), page.top() - paper.top()};
}

void TPrintJob::DrawMetafile(const TMetafile& mf, const TRect& dest) {
  PlayMetafile(mf, *state_->painter, QRectF(dest.Left, dest.Top, dest.Width(), dest.Height()));
}

void TPrintJob::DrawBitmap(const TBitmap& bitmap, const TRect& dest) {
  state_->painter->drawImage(QRect(dest.Left, dest.Top, dest.Width(), dest.Height()), bitmap.Image());
}

bool TPrintJob::SetPageOrientation(bool landscape) {
  if (gPageTurnRefused) return false;
  // Qt's PDF-based engines (the file and CUPS) take a new layout between pages; an engine that
  // cannot answers false and keeps its layout.
  return state_->printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TPrintJob::NewPage() {
  if (!state_->printer->newPage())
    throw Exception(WithReason("The printer \"" + state_->name + "\" could not start a new page", CupsReason()));
}

void TPrintJob::End() {
  state_->ended = true;
  const bool finished = state_->painter->end();
  // Qt hands the job to the queue as the painter ends, and tells no refusal of it.
  const std::string refused = state_->queued ? JobRefusal(state_->name) : std::string();
  if (!finished)
    throw Exception(WithReason("The printer \"" + state_->name + "\" could not finish the print job", refused));
  if (!refused.empty() || state_->printer->printerState() == QPrinter::Error)
    throw Exception(WithReason("The printer \"" + state_->name + "\" refused the print job", refused));
}

void SetPrintToFile(const std::string& pdfPath) { gPrintToFile = pdfPath; }

void SetSpoolerCheck(TSpoolerCheck check) { gSpooler = std::move(check); }
void SetPageTurnRefused(bool refused) { gPageTurnRefused = refused; }

bool OpenDocument(const std::string& path) {
  if (gOpenHook) return gOpenHook(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Q(path)).absoluteFilePath()));
}

void SetOpenDocumentHook(std::function<bool(const std::string& path)> hook) { gOpenHook = std::move(hook); }

void SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

std::string ClipboardText() { return S(QGuiApplication::clipboard()->text()); }

std::optional<std::vector<TPageRange>> ParsePageRanges(const std::string& text, int lastPage) {
  std::vector<TPageRange> ranges;
  std::stringstream in(text);
  std::string part;
  auto number = [](const std::string& t, int& v) {
    if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    v = std::stoi(t);
    return v >= 1;
  };
  auto trim = [](std::string t) {
    const auto a = t.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return t.substr(a, t.find_last_not_of(" \t") - a + 1);
  };
  while (std::getline(in, part, ',')) {
    part = trim(part);
    if (part.empty()) continue;
    TPageRange r;
    const auto dash = part.find('-');
    if (dash == std::string::npos) {
      if (!number(part, r.From)) return std::nullopt;
      r.To = r.From;
    } else {
      if (!number(trim(part.substr(0, dash)), r.From)) return std::nullopt;
      const std::string to = trim(part.substr(dash + 1));
      if (to.empty())
        r.To = std::max(r.From, lastPage);
      else if (!number(to, r.To) || r.To < r.From)
        return std::nullopt;
    }
    ranges.push_back(r);
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

std::vector<int> ChosenPages(const TPrintSettings& settings, int pageCount) {
  std::vector<int> chosen;
  auto add = [&](int from, int to) {
    for (int p = std::max(from, 1); p <= std::min(to, pageCount); ++p) chosen.push_back(p);
  };
  if (settings.PageRanges.empty())
    add(1, pageCount);
  else
    for (const TPageRange& r : settings.PageRanges) add(r.From, r.To);
  if (settings.PageSet == TPageSet::All) return chosen;
  // Odd and even are the pages' own numbers, as the printing system counts them.
  const int keep = settings.PageSet == TPageSet::Odd ? 1 : 0;
  std::vector<int> set;
  for (int p : chosen)
    if (p % 2 == keep) set.push_back(p);
  return set;
}

std::vector<int> PagesWithCopies(const std::vector<int>& pages, int copies, bool collate) {
  std::vector<int> out;
  copies = std::max(copies, 1);
  if (collate) {
    for (int c = 0; c < copies; ++c) out.insert(out.end(), pages.begin(), pages.end());
  } else {
    for (int p : pages) out.insert(out.end(), static_cast<std::size_t>(copies), p);
  }
  return out;
}

}  // namespace platform
