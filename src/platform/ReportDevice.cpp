// The report's view of printers (Qt's print support over CUPS) and of bitmap pixels.
#include "platform/ReportDevice.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/QtBridge_internal.h"

namespace platform {

namespace {

// Both functions start empty, which means the system's printers are asked. SetPrinterProvider
// replaces the pair at once, so a provider with only one function set leaves the other question to
// the system.
TPrinterProvider& Provider() {
  static TPrinterProvider p;
  return p;
}

}  // namespace

void SetPrinterProvider(TPrinterProvider provider) { Provider() = std::move(provider); }

bool PrinterDriverExists() {
  if (Provider().Exists) return Provider().Exists();
  try {
    return !QPrinterInfo::availablePrinterNames().isEmpty();
  } catch (...) {
    return false;
  }
}

TPrinterParams CurrentPrinterParams(bool landscape) {
  if (Provider().Params) return Provider().Params(landscape);
  // Without a default printer the first listed one is used. With an empty list, value(0) yields an
  // empty name, the info is null and the exception below follows.
  const QPrinterInfo info = QPrinterInfo::defaultPrinter().isNull()
                                ? QPrinterInfo::printerInfo(QPrinterInfo::availablePrinterNames().value(0))
                                : QPrinterInfo::defaultPrinter();
  if (info.isNull()) throw Exception("No printer is installed");
  QPrinter printer(info, QPrinter::HighResolution);
  // The orientation must be set before the rectangles are read, as it decides which side of the
  // sheet is the width.
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!printer.isValid()) throw Exception("The printer " + bridge::S(info.printerName()) + " cannot be used");
  TPrinterParams p;
  p.Name = bridge::S(info.printerName().trimmed());
  p.PxPerInch = {printer.logicalDpiX(), printer.logicalDpiY()};
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
  p.PhysicalSize = {paper.width(), paper.height()};
  // The difference holds wherever Qt puts the origin: paper from 0 and page from 100 give an
  // offset of 100.
  p.PhysicalOffset = {page.left() - paper.left(), page.top() - paper.top()};
  if (p.PxPerInch.X <= 0 || p.PxPerInch.Y <= 0 || p.PhysicalSize.X <= 0 || p.PhysicalSize.Y <= 0)
    throw Exception("The printer " + p.Name + " reports no page size");
  return p;
}

// A null image has no rows and gives an empty vector.
std::vector<std::uint32_t> BitmapPixels(const TBitmap& bitmap) {
  const QImage img = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint32_t> px;
  px.reserve(static_cast<std::size_t>(img.width()) * static_cast<std::size_t>(std::max(0, img.height())));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // Format_RGB32 keeps 0xFF in the top byte, which is cleared here: 0xFFFF8000 becomes
    // 0x00FF8000.
    for (int x = 0; x < img.width(); ++x) px.push_back(row[x] & 0x00FFFFFFu);
  }
  return px;
}

}  // namespace platform
