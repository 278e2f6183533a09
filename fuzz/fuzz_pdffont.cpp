// Fuzz target of the PDF writer's readers of font and picture bytes: the TrueType character map
// reader, the reduction of a font file to the tables a reduced face keeps, and the JPEG frame
// scan of embedded JPEG files must answer without reading outside the bytes, and what they
// answer must be consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/KesPdf.h"
#include "report/KesPdf_internal.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // 1. The bytes as a "cmap" table: codes strictly ascending, one glyph per code.
  kes::TCmapFormat4 map;
  const bool read = kes::ReadCmapFormat4(bytes, map);
  check(map.Codes.size() == map.Glyphs.size());
  check(read || map.Codes.empty());
  for (size_t i = 1; i < map.Codes.size(); ++i) check(map.Codes[i - 1] < map.Codes[i]);

  // 2. The bytes as a TrueType file: refused, kept as they are, or written anew holding the
  //    kept tables alone, which read back.
  try {
    const std::string reduced = kes::ReduceTTF(bytes);
    if (reduced != bytes) {
      const auto tables = platform::ReadFontTables(reduced);
      check(tables.size() > 7 && tables.size() <= 10);
    }
  } catch (const platform::EFontFileError&) {
  }

  // 3. The bytes as a JPEG file: a frame found gives its size, none an empty stream.
  static kes::TPdfDocument doc;
  kes::THeapMemoryStream s;
  s.Write(data, static_cast<ptrdiff_t>(size));
  kes::TPdfImage* img = kes::TPdfImage::CreateJpegDirect(&doc, s, true);
  check((img->Attributes()->ValueByName("Width") != nullptr) == (img->Filter() == "DCTDecode"));
  delete img;
  return 0;
}
