// DXF export: the job backup and saved parts, the bump borders ("border.dxf") and traced remnant
// outlines, each an entities-only ASCII DXF written one group code or value per line.
//
// Every file starts with the lines of the window's `DXFout` line buffer (by default "  0",
// "SECTION", "  2", "ENTITIES") and ends with " 0", "ENDSEC", " 0", "EOF"; lines end in CR LF.
// A file is replaced only once the new one is complete; a file that cannot be written raises
// platform::EFCreateError naming it, and the old file stays as it was.
#pragma once
#include <string>

namespace kestrane {

// Writes every contour of the job (its geometry as drawn, else its working ring) to fn, then
// rewrites "border.dxf".
void savedxf(const std::string& fn);
// Writes the border polygons of all contours to `defaultpath` + "border.dxf"; where that cannot be
// written (an installed program's folder), to "border.dxf" in platform::UserDataFolder(), made
// when missing, and there from then on (platform::WriteUserFile). Raises EFCreateError, one line
// for each place with its reason, only when neither can be written.
void writeborder();
// Writes the remnant ring `remanent` to name as lines, then frees it; the ring must not be empty.
void WriteAndEraseRemanent(const std::string& name);
// The DXF colour index of an RGB colour: the last row of `RGBValues` equal to it, else 0.
int colortodxfcolor(int color);
// v with six decimals and "." as the decimal point, whatever the locale: 12.500000, -3.000000.
std::string valtostr(double v);

// The entity writers, appending to the file being written (between the header and the trailer).
void process_line(double xbeg, double ybeg, double xend, double yend, int c, const std::string& l);
void process_circle(double xc, double yc, double radius, int c, const std::string& l);
void process_arc(double xc, double yc, double radius, double startangle, double endangle, int c,
                 const std::string& l);

}  // namespace kestrane
