// Helpers of the PDF writer that its tests reach directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

// The Windows character map of a TrueType "cmap" table (format 4): codes ascending, each with
// its glyph (0: missing). Symbol is set when the map is the symbol encoding.
struct TCmapFormat4 {
  std::vector<uint16_t> Codes;
  std::vector<uint16_t> Glyphs;
  bool Symbol = false;
};

// Reads the map of platform 3, encoding 1 (or else 0); false, with no codes, when there is none,
// its offset is odd or outside the table, it is not format 4, or its arrays do not fit.
bool ReadCmapFormat4(const std::string& cmap, TCmapFormat4& map);

}  // namespace kes
