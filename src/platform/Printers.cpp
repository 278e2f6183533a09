// The default printer's resolution, as the report lays its pages out for it.
#include "platform/Printers.h"

#include "platform/ReportDevice.h"

namespace platform {

std::optional<TPoint> DefaultPrinterResolution() {
  if (!PrinterDriverExists()) return std::nullopt;
  try {
    const TPoint res = CurrentPrinterParams(false).PxPerInch;
    if (res.X <= 0 || res.Y <= 0) return std::nullopt;
    return res;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace platform
