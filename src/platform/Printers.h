// The system's printers as the report and the PDF writer see them: the default printer's
// resolution.
#pragma once
#include <optional>

#include "platform/Graphics.h"

namespace platform {

// Pixels per inch of the default printer (or of the first one listed when none is the default),
// horizontal in X and vertical in Y; nothing when the system lists no printer or the printer
// answers no usable resolution.
std::optional<TPoint> DefaultPrinterResolution();

}  // namespace platform
