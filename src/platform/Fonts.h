// Installed fonts through fontconfig and FreeType (no Qt): the list of face names the report
// and the PDF writer may ask for, the resolution of a face name and style to a font file, and
// read access to a face's TrueType tables, character map and advances.
//
// Windows face names are answered by metric-compatible faces: Arial, Times New Roman and Courier
// New by Liberation Sans, Serif and Mono; Tahoma, Verdana and MS Sans Serif (which have no
// metric twin packaged in Debian) by DejaVu Sans, which is as wide and covers Greek and Cyrillic.
// Only faces with TrueType outlines are listed. A style the family lacks is synthesised.
//
// A face travels inside a PDF as a TrueType file of its own: whole, or reduced to the glyphs a
// document draws (HarfBuzz's subsetter); a face of a collection (.ttc) is taken out by its index.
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

// A font file that cannot be read or reduced; the message names the file when there is one.
class EFontFileError : public Exception {
 public:
  explicit EFontFileError(const std::string& message) : Exception(message) {}
};

// One table of a TrueType file: its four-letter tag ("head", "cvt " ...) and its bytes.
struct TFontTable {
  std::string Tag;
  std::string Data;
};

// The tables of a TrueType file holding one face (not a collection), in the order of its table
// directory. Raises EFontFileError for bytes that are no such file, or whose directory counts
// more tables than the file holds or points outside it.
std::vector<TFontTable> ReadFontTables(const std::string& FontFile);

// A TrueType file of the tables (their tags unique, four characters each): the directory sorted
// by tag, every table's checksum, each table padded to four bytes, and the "head" table's
// checksum adjustment set so that the whole file sums to 0xB1B0AFBA.
std::string WriteFontFile(std::vector<TFontTable> Tables);

// The face Index of the font file FontBytes (a collection, or a lone face at index 0) reduced to
// the glyphs that the characters CodePoints map to and the glyph numbers Glyphs need (composite
// glyphs bring their parts; glyph 0 and its outline are always kept), as a TrueType file of its
// own. Glyphs keep their numbers, so text written with them stays right, and the character map
// keeps the characters given. Raises EFontFileError when the bytes are no font or the face cannot
// be reduced.
std::string CreateFontPackage(const std::string& FontBytes, int Index, const std::vector<std::uint32_t>& CodePoints,
                              const std::vector<std::uint32_t>& Glyphs);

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
  // The face as a TrueType file of its own: the file's bytes for a lone face, the face's tables
  // gathered into one file for a face of a collection. Raises EFOpenError when the file cannot
  // be read.
  std::string FaceFile() const;
  // The face reduced as CreateFontPackage does, read from its file. Raises EFOpenError when the
  // file cannot be read, EFontFileError when the face cannot be reduced.
  std::string Subset(const std::vector<std::uint32_t>& CodePoints, const std::vector<std::uint32_t>& Glyphs) const;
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
