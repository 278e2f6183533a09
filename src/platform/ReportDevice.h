// What the report engine asks of the output device: whether a printer exists, the current
// printer's resolution, sheet size and unprintable offset, and the pixels of a bitmap as a
// device-independent picture.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace platform {

// The current printer as the report lays pages out for it: device px per inch, sheet size and
// unprintable offset at left and top in device px.
struct TPrinterParams {
  std::string Name;
  TPoint PxPerInch;
  TPoint PhysicalSize;
  TPoint PhysicalOffset;
};

// Whether a printer driver is installed; any failure answers false.
bool PrinterDriverExists();
// The current printer's parameters for the orientation asked; raises Exception when the printer
// cannot be read.
TPrinterParams CurrentPrinterParams(bool landscape);

// Tests replace the printers the system knows (nullptr functions restore the system's).
struct TPrinterProvider {
  std::function<bool()> Exists;
  std::function<TPrinterParams(bool landscape)> Params;
};
void SetPrinterProvider(TPrinterProvider provider);

// The bitmap's pixels, top-down rows, each pixel 0x00RRGGBB (the little-endian bytes B, G, R, 0
// of a 32-bit DIB).
std::vector<std::uint32_t> BitmapPixels(const TBitmap& bitmap);

}  // namespace platform
