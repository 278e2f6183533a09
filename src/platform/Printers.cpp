// The default printer's resolution through Qt's print support (CUPS on this system).
#include "platform/Printers.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

std::optional<TPoint> DefaultPrinterResolution() {
  if (QPrinterInfo::availablePrinterNames().isEmpty()) return std::nullopt;
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) info = QPrinterInfo::printerInfo(QPrinterInfo::availablePrinterNames().first());
  if (info.isNull()) return std::nullopt;
  QPrinter printer(info, QPrinter::HighResolution);
  if (!printer.isValid()) return std::nullopt;
  const int x = printer.logicalDpiX(), y = printer.logicalDpiY();
  if (x <= 0 || y <= 0) return std::nullopt;
  return TPoint{x, y};
}

}  // namespace platform
