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

#include "platform/QtBridge_internal.h"

namespace platform {

using bridge::Q;
using bridge::S;

namespace {

std::string gPrintToFile;
std::function<void(const std::string&)> gOpenHook;

// Resolution of the PDF file a test prints into.
constexpr int kPrintToFileDpi = 600;

}  // namespace

struct TPrintJob::State {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;
  std::string name;
  bool ended = false;
};

TPrintJob::TPrintJob(const std::string& printerName, const std::string& title, bool landscape)
    : state_(new State) {
  auto& s = *state_;
  s.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!gPrintToFile.empty()) {
    s.printer->setOutputFormat(QPrinter::PdfFormat);
    s.printer->setOutputFileName(Q(gPrintToFile));
    s.printer->setResolution(kPrintToFileDpi);
    s.printer->setPageSize(QPageSize(QPageSize::A4));
    s.name = "PDF file";
  } else {
    if (!printerName.empty()) s.printer->setPrinterName(Q(printerName));
    s.name = S(s.printer->printerName());
  }
  s.printer->setDocName(Q(title));
  s.printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  s.painter = std::make_unique<QPainter>();
  if (!s.painter->begin(s.printer.get())) {
    delete state_;
    state_ = nullptr;
    throw Exception("The printer could not start the print job");
  }
  // Without full-page mode the painter's origin is the printable area's corner, as on a
  // printer's device context.
}

TPrintJob::~TPrintJob() {
  if (state_ && !state_->ended && state_->painter && state_->painter->isActive()) {
    state_->printer->abort();
    state_->painter->end();
  }
  delete state_;
}

std::string TPrintJob::PrinterName() const { return state_->name; }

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

void TPrintJob::NewPage() {
  if (!state_->printer->newPage()) throw Exception("The printer could not start a new page");
}

void TPrintJob::End() {
  state_->ended = true;
  if (!state_->painter->end()) throw Exception("The printer could not finish the print job");
  if (state_->printer->printerState() == QPrinter::Error) throw Exception("The printer refused the print job");
}

void SetPrintToFile(const std::string& pdfPath) { gPrintToFile = pdfPath; }

bool OpenDocument(const std::string& path) {
  if (gOpenHook) {
    gOpenHook(path);
    return true;
  }
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Q(path)).absoluteFilePath()));
}

void SetOpenDocumentHook(std::function<void(const std::string& path)> hook) { gOpenHook = std::move(hook); }

void SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }

std::string ClipboardText() { return S(QGuiApplication::clipboard()->text()); }

}  // namespace platform
