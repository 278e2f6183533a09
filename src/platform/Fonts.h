// Installed fonts through fontconfig and FreeType (no Qt): the list of face names the report
// and the PDF writer may ask for, the resolution of a face name and style to a font file, and
// read access to a face's TrueType tables, character map and advances.
//
// Windows face names are answered by metric-compatible faces: Arial, Times New Roman and Courier
// New by Liberation Sans, Serif and Mono; Tahoma, Verdana and MS Sans Serif (which have no
// metric twin packaged in Debian) by DejaVu Sans, which is as wide and covers Greek and Cyrillic.
// Only faces with TrueType outlines are listed. A style the family lacks is synthesised.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Errors.h"

namespace platform {

// Where a face lies: its file, its index inside a collection, the styles to synthesise.
struct TFaceLocation {
  std::string File;
  int Index = 0;
  bool SynthBold = false;
  bool SynthItalic = false;
};

// The installed face names: the TrueType families fontconfig knows and the Windows names that
// have a stand-in, sorted without regard to case (ASCII), no duplicates. Read once.
const std::vector<std::string>& InstalledFontFamilies();

// The face of a listed name (exact family or Windows name, any case) in the style asked; false
// when the name is not installed.
bool LocateFontFace(const std::string& Family, bool Bold, bool Italic, TFaceLocation& Location);

// One face opened with FreeType. Not copyable; shared by the fonts that use it.
class TFontFace {
 public:
  // Raises EFOpenError when the file is no font FreeType reads.
  explicit TFontFace(const TFaceLocation& Location);
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  const TFaceLocation& Location() const { return location_; }
  // The table of that tag ("cmap", "head", "cvt " ...) as stored in the file (big-endian);
  // empty when the face has none.
  std::string Table(const char* Tag) const;
  // The bytes of the whole font file.
  std::string FileBytes() const;
  // Whether the file is a font collection ("ttcf").
  bool IsCollection() const;
  // The glyph of a code point through the face's Unicode map, 0 when it has none.
  std::uint32_t GlyphOf(std::uint32_t CodePoint) const;
  int UnitsPerEm() const;
  int GlyphCount() const;
  bool FixedPitch() const;
  // The PostScript name, empty when the face has none.
  std::string PostScriptName() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  TFaceLocation location_;
};

// The face of a location, opened once per program run and shared.
std::shared_ptr<TFontFace> OpenFontFace(const TFaceLocation& Location);

}  // namespace platform
