// PDF fonts: the document's installed faces, TrueType fonts as WinAnsi / Unicode pairs with their
// widths, the character map reader, base font names, and the dictionaries written at the end
// (Widths, W, ToUnicode, the embedded font file).
#include <cmath>

#include "report/KesPdf_internal.h"
#include "textlib/KesCommons_Encoding.h"
#include "textlib/KesCommons_Hash.h"

namespace kes {

// Turns installed faces and the standard PDF fonts into font dictionaries, and tracks which
// characters a document draws so that the dictionaries can be finished at saving. A face name
// becomes an index into a sorted list, and that index a WinAnsi font whose widths come from the
// face's tables. Its Unicode companion is made on the first need and holds the whole character
// map, while the used characters of both gather in the WinAnsi half. PrepareForSaving then writes
// widths, embedded file and ToUnicode map; the WinAnsi half must go first, because embedding may
// rename the pair.
const char* const SHOWTEXTCMD[2] = {" Tj\n", " '\n"};
// Four styles per family, in the order regular, bold, italic, bold italic, so an index is the
// family's start plus 1 for bold and 2 for italic: Helvetica-BoldOblique is 4 + 1 + 2 = 7. The
// width arrays further down follow the same order.
const char* const STANDARDFONTS[12] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                                       "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                       "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique"};
// Tags are four characters long, so "cvt " keeps its trailing space; without it the table would
// not match and would be dropped. The tables behind names, PostScript data and OS/2 metrics are
// not listed, as the PDF's own dictionaries carry what a viewer needs of them.
const char* const TTF_SUBSET[10] = {"head", "cvt ", "fpgm", "prep", "hhea", "maxp", "hmtx", "cmap", "loca", "glyf"};

namespace {

// Faces tried, in order, as the fall-back for characters missing from a face. DejaVu Sans, the
// stand-in of faces without a metric twin, covers most scripts a report meets.
constexpr const char* kFallBackFaces[] = {"Arial Unicode MS", "Lucida Sans Unicode"};
// Tried after the faces above and after any family with "Unicode" in its name.
constexpr const char* kLastFallBackFace = "DejaVu Sans";
// Units per em TrueType allows (the "head" table).
constexpr int kMinUnitsPerEm = 16, kMaxUnitsPerEm = 16384;
// Fixed values of the font descriptor.
constexpr int32_t kCapHeight = 666, kStemV = 87;
// Bits 3 and 6 of the descriptor's Flags entry. PDF wants exactly one of the two set, which is why
// they are chosen between and not combined.
constexpr int32_t kFlagsSymbolic = 4, kFlagsNonSymbolic = 32;
// The Windows SYMBOL_CHARSET value, as found in a logical font's lfCharSet.
constexpr int32_t kSymbolCharSet = 2;
// Used characters grow by this many entries at a time.
constexpr size_t kUsedWideGrow = 100;
// Characters per bfchar block of a ToUnicode map.
constexpr size_t kBfCharBlock = 99;
// A reduced font keeps only the tables of TTF_SUBSET when it has more than this many of them.
constexpr size_t kMinReducedTables = 7;

// Orders names with ASCII letters folded to upper case and other bytes compared as they are, so
// accented letters in UTF-8 stay case-sensitive. Folding upwards matters for the order too: '_'
// (95) sorts after the letters, not before them. The face list has to be sorted by this same rule
// for the binary search to work. A name that is the start of another sorts before it.
int CompareNoCase(const RawUTF8& a, const RawUTF8& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Big-endian reads inside a table; 0 outside it.
uint16_t U16(const std::string& t, size_t at) {
  // Readers below lean on this: a truncated or missing table gives zeros instead of a read past
  // its end.
  if (at + 2 > t.size()) return 0;
  return static_cast<uint16_t>((static_cast<uint8_t>(t[at]) << 8) | static_cast<uint8_t>(t[at + 1]));
}
// The same two bytes taken as two's complement: FF 38 reads as -200, as descents are stored.
int16_t S16(const std::string& t, size_t at) { return static_cast<int16_t>(U16(t, at)); }
// Built from two halves that are bounds-checked one by one, so a value cut after its first two
// bytes keeps its high half and gets a zero low half.
uint32_t U32(const std::string& t, size_t at) { return (static_cast<uint32_t>(U16(t, at)) << 16) | U16(t, at + 2); }

// The metrics of a face in 1/1000 em, read from its tables.
struct TFaceMetrics {
  // Doubles as the validity mark: Scale and Width give 0 while it is 0, so a face without usable
  // metrics leads to zero widths and not to a division by zero.
  int UnitsPerEm = 0;  // 0 when the "head" table is missing or out of range
  uint32_t NumberOfHMetrics = 0;
  std::string hmtx;
  int32_t Ascent = 0, Descent = 0;
  int32_t BBox[4] = {0, 0, 0, 0};
  double ItalicAngle = 0;

  // Rounds to the nearest unit. With 2048 units per em, an advance of 1139 becomes 1139 x 1000 /
  // 2048 = 556.15, so 556.
  int32_t Scale(int v) const { return UnitsPerEm ? static_cast<int32_t>(std::lround(v * 1000.0 / UnitsPerEm)) : 0; }
  // Advance of a glyph in 1/1000 em: glyphs past the long metrics share the last advance.
  uint16_t Width(uint32_t glyph) const {
    // The second test also protects the subtraction below, which would wrap round to a huge index
    // when there are no metrics.
    if (UnitsPerEm == 0 || NumberOfHMetrics == 0) return 0;
    // With 3 long metrics, glyph 10 reads entry 2. Monospaced faces may store a single advance
    // this way.
    const uint32_t i = std::min(glyph, NumberOfHMetrics - 1);
    // An entry is four bytes, the advance and then the left side bearing, hence the step of 4.
    return static_cast<uint16_t>(std::clamp(Scale(U16(hmtx, 4 * size_t(i))), 0, 65535));
  }
};

// Collects the metrics from fixed offsets of the TrueType tables, each behind a size check, so a
// short table leaves its fields at zero. The units per em come first because the other design-unit
// values are scaled by them.
TFaceMetrics ReadMetrics(const platform::TFontFace& face) {
  TFaceMetrics m;
  const std::string head = face.Table("head"), hhea = face.Table("hhea"), os2 = face.Table("OS/2"),
                    post = face.Table("post");
  if (head.size() >= 54) {
    const int upm = U16(head, 18);
    if (upm >= kMinUnitsPerEm && upm <= kMaxUnitsPerEm) m.UnitsPerEm = upm;
  }
  // Nothing can be scaled without units per em, so the rest stays zero. Callers see this from
  // UnitsPerEm.
  if (m.UnitsPerEm == 0) return m;
  // xMin, yMin, xMax and yMax lie next to each other from offset 36, in the order FontBBox
  // expects.
  for (int k = 0; k < 4; ++k) m.BBox[k] = m.Scale(S16(head, 36 + 2 * size_t(k)));
  if (hhea.size() >= 36) {
    m.NumberOfHMetrics = U16(hhea, 34);
    m.hmtx = face.Table("hmtx");
    // The count in "hhea" may promise more than "hmtx" holds. Cutting it to the entries present
    // keeps the shared last advance a real one; otherwise glyphs past the end would read as width
    // 0.
    m.NumberOfHMetrics = std::min<uint32_t>(m.NumberOfHMetrics, static_cast<uint32_t>(m.hmtx.size() / 4));
    m.Ascent = m.Scale(S16(hhea, 4));
    m.Descent = m.Scale(S16(hhea, 6));
  }
  // The outline metrics' ascent and descent are the typographic ones when the face has them.
  if (os2.size() >= 72) {
    // Replaces the "hhea" values set above, so this block has to come after that one.
    m.Ascent = m.Scale(S16(os2, 68));
    m.Descent = m.Scale(S16(os2, 70));
  }
  // The italic angle is a 16.16 fixed number of degrees, counter-clockwise from the vertical.
  if (post.size() >= 8) m.ItalicAngle = static_cast<int32_t>(U32(post, 4)) / 65536.0;
  return m;
}

// The UTF-8 text of a UTF-16 big-endian name.
RawUTF8 Utf16BEToUtf8(const std::string& t, size_t at, size_t len) {
  // Steps by whole UTF-16 units; an odd byte at the end is ignored.
  KesUnicode w;
  for (size_t i = 0; i + 1 < len; i += 2) w.push_back(static_cast<char16_t>(U16(t, at + i)));
  RawUTF8 r;
  RawUnicodeToUtf8(w.data(), static_cast<ptrdiff_t>(w.size()), r, TCharConversionFlags::ccfNoTrailingZero);
  return r;
}

// Accepts bytes up to 126, so 127 and every byte of a multi-byte UTF-8 character make a name not
// plain. An empty name counts as plain.
bool Plain7Bit(const RawUTF8& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) <= 126; });
}

}  // namespace

// ---------------------------------------------------------------- document: faces

void TPdfDocument::InitTrueTypeFonts() {
  // The list has to be in CompareNoCase order, since the lookups just below already search it by
  // halves. Indexes into it are kept by fonts and by the fall-back setting, so its order must not
  // change while they are in use.
  FTrueTypeFonts = platform::InstalledFontFamilies();
  // Stays at -1 until a step finds a face; each later step runs just when the ones before it
  // failed. If all fail, -1 remains and there is no fall-back face.
  fFontFallBackIndex = -1;
  for (const char* name : kFallBackFaces)
    if (fFontFallBackIndex < 0) fFontFallBackIndex = GetTrueTypeFontIndex(name);
  // Takes the first family in list order whose name contains "Unicode", matched with its case.
  for (size_t i = 0; fFontFallBackIndex < 0 && i < FTrueTypeFonts.size(); ++i)
    if (FTrueTypeFonts[i].find("Unicode") != RawUTF8::npos) fFontFallBackIndex = static_cast<int32_t>(i);
  // May still give -1 when this face is not installed either.
  if (fFontFallBackIndex < 0) fFontFallBackIndex = GetTrueTypeFontIndex(kLastFallBackFace);
}

// Binary search over the sorted families, ignoring ASCII case. Gives the zero-based index, or -1
// for an unknown name.
int32_t TPdfDocument::GetTrueTypeFontIndex(const RawUTF8& AName) {
  // Runs of text tend to ask for the same face again, so the last hit is remembered and answered
  // without a search.
  if (FTrueTypeFontLastIndex >= 0 && CompareNoCase(AName, FTrueTypeFontLastName) == 0) return FTrueTypeFontLastIndex;
  // Signed bounds are needed: an empty list starts with R = -1 and skips the loop, and R may also
  // drop to -1 when the name sorts before the first face.
  ptrdiff_t L = 0, R = static_cast<ptrdiff_t>(FTrueTypeFonts.size()) - 1;
  while (L <= R) {
    const ptrdiff_t i = (L + R) >> 1;
    const int c = CompareNoCase(FTrueTypeFonts[static_cast<size_t>(i)], AName);
    if (c == 0) {
      FTrueTypeFontLastName = AName;
      FTrueTypeFontLastIndex = static_cast<int32_t>(i);
      return FTrueTypeFontLastIndex;
    }
    if (c < 0)
      L = i + 1;
    else
      R = i - 1;
  }
  // A miss is not remembered and leaves the last hit in place, so an unknown name is searched anew
  // each time.
  return -1;
}

// An unknown name sets the index to -1, which turns the fall-back off; FontFallBackName then gives
// an empty name.
void TPdfDocument::SetFontFallBackName(const RawUTF8& AName) { fFontFallBackIndex = GetTrueTypeFontIndex(AName); }

RawUTF8 TPdfDocument::FontFallBackName() const {
  // Checks both ends, as the index may be -1 or exceed the present list.
  if (fFontFallBackIndex < 0 || static_cast<size_t>(fFontFallBackIndex) >= FTrueTypeFonts.size()) return {};
  return FTrueTypeFonts[static_cast<size_t>(fFontFallBackIndex)];
}

// Gives the font the resource name that content streams refer to.
void TPdfDocument::RegisterFont(TPdfFont* AFont) {
  // Numbered from the list size before the font is added, so the first font is F0 and the next F1.
  // The names stay unique as long as fonts are not taken out of the list.
  AFont->fShortCut = "F" + std::to_string(FFontList.size());
  AFont->Data()->AddItemName("Name", AFont->fShortCut);
  FFontList.emplace_back(AFont);
}

// Opens the file behind a family and style. Throws EPdfInvalidValue for an index outside the list
// or a face that cannot be located, so callers need no null check for these cases.
std::shared_ptr<platform::TFontFace> TPdfDocument::FontFace(int32_t AFontIndex, TPdfFontStyles AStyle) {
  if (AFontIndex < 0 || static_cast<size_t>(AFontIndex) >= FTrueTypeFonts.size())
    throw EPdfInvalidValue("FontFace: no face " + std::to_string(AFontIndex));
  platform::TFaceLocation where;
  if (!platform::LocateFontFace(FTrueTypeFonts[static_cast<size_t>(AFontIndex)], Has(AStyle, TPdfFontStyles::pfsBold),
                                Has(AStyle, TPdfFontStyles::pfsItalic), where))
    throw EPdfInvalidValue("FontFace: " + FTrueTypeFonts[static_cast<size_t>(AFontIndex)] + " is not installed");
  return platform::OpenFontFace(where);
}

// ---------------------------------------------------------------- base fonts

TPdfFont::TPdfFont(TPdfXref* AXref, const RawUTF8& AName) : fName(AName) {
  auto* dict = new TPdfDictionary(AXref);
  AXref->AddObject(dict);
  SetData(dict);
}

// The base has no metrics; font kinds with a width table override this.
int32_t TPdfFont::GetAnsiCharWidth(const RawByteString&, size_t) const { return 0; }

int32_t TPdfFontWinAnsi::GetAnsiCharWidth(const RawByteString& AText, size_t APos) const {
  // A position past the end reads as byte 0 and so gets the default width.
  const uint8_t c = APos < AText.size() ? static_cast<uint8_t>(AText[APos]) : 0;
  // The table starts at the space, so byte 65 ('A') is entry 33. Control bytes have no entry and
  // fall through to the default width.
  if (c > 31 && fWinAnsiWidth) return (*fWinAnsiWidth)[c - 32];
  return fDefaultWidth;
}

// Builds a standard font that viewers supply themselves, so no file is embedded. AWidthArray holds
// ascent, descent and then 224 widths; null stands for the Courier family, whose glyphs share one
// width.
TPdfFontType1::TPdfFontType1(TPdfXref* AXref, const RawUTF8& AName, const int16_t* AWidthArray)
    : TPdfFontWinAnsi(AXref, AName) {
  FData->AddItemName("Type", "Font");
  FData->AddItemName("Subtype", "Type1");
  FData->AddItemName("Encoding", "WinAnsiEncoding");
  FData->AddItem("FirstChar", 32);
  FData->AddItem("LastChar", 255);
  FData->AddItemName("BaseFont", AName);
  fWinAnsiWidth = std::make_unique<std::array<uint16_t, 224>>();
  // The first two entries shift the widths by 2: 'A' is byte 65, i = 33, and reads
  // AWidthArray[35], which is 667 for Helvetica.
  if (AWidthArray != nullptr) {
    fAscent = AWidthArray[0];
    fDescent = AWidthArray[1];
    auto* widths = new TPdfArray(AXref);
    for (size_t i = 0; i < 224; ++i) {
      (*fWinAnsiWidth)[i] = static_cast<uint16_t>(AWidthArray[i + 2]);
      widths->AddItem(new TPdfNumber(AWidthArray[i + 2]));
    }
    // Entry 0 is the space, whose width also serves the bytes below 32.
    fDefaultWidth = (*fWinAnsiWidth)[0];
    FData->AddItem("Widths", widths, true);
  } else {
    // No Widths entry is written on this path; the internal table is still filled so that text can
    // be measured.
    constexpr uint16_t kCourierWidth = 600;
    fDefaultWidth = kCourierWidth;
    fAscent = 833;
    fDescent = -300;
    fWinAnsiWidth->fill(kCourierWidth);
  }
}

// The published metrics of the standard faces (Adobe's font metrics files of the core fonts):
// the widths of the bytes 32 to 255 in code page 1252 order, in 1/1000 em. A byte that code page
// 1252 leaves unassigned (127, 129, 141, 143, 144, 157) shows the bullet, as the PDF's
// WinAnsiEncoding has it. The oblique Helvetica faces are as wide as the upright ones. Ascent and
// descent are those of the families' Windows twins (Arial, Times New Roman) for every style.
namespace {

// Times-Roman: ascent, descent, then bytes 32 to 255.
constexpr int16_t TIMES_ROMAN_W_ARRAY[226] = {
    891, -216,
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278,  // 32-47
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444,  // 48-63
    921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,  // 64-79
    556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500,  // 80-95
    333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,  // 96-111
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541, 350,  // 112-127
    500, 350, 333, 500, 444, 1000, 500, 500, 333, 1000, 556, 333, 889, 350, 611, 350,  // 128-143
    350, 333, 333, 444, 444, 350, 500, 1000, 333, 980, 389, 333, 722, 350, 444, 722,  // 144-159
    250, 333, 500, 500, 500, 500, 200, 500, 333, 760, 276, 500, 564, 333, 760, 333,  // 160-175
    400, 564, 300, 300, 333, 500, 453, 250, 333, 300, 310, 500, 750, 750, 750, 444,  // 176-191
    722, 722, 722, 722, 722, 722, 889, 667, 611, 611, 611, 611, 333, 333, 333, 333,  // 192-207
    722, 722, 722, 722, 722, 722, 722, 564, 722, 722, 722, 722, 722, 722, 556, 500,  // 208-223
    444, 444, 444, 444, 444, 444, 667, 444, 444, 444, 444, 444, 278, 278, 278, 278,  // 224-239
    500, 500, 500, 500, 500, 500, 500, 564, 500, 500, 500, 500, 500, 500, 500, 500,  // 240-255
};

// Times-Bold: ascent, descent, then bytes 32 to 255.
constexpr int16_t TIMES_BOLD_W_ARRAY[226] = {
    891, -216,
    250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250, 278,  // 32-47
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500,  // 48-63
    930, 722, 667, 722, 722, 667, 611, 778, 778, 389, 500, 778, 667, 944, 722, 778,  // 64-79
    611, 778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333, 278, 333, 581, 500,  // 80-95
    333, 500, 556, 444, 556, 444, 333, 500, 556, 278, 333, 556, 278, 833, 556, 500,  // 96-111
    556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520, 350,  // 112-127
    500, 350, 333, 500, 500, 1000, 500, 500, 333, 1000, 556, 333, 1000, 350, 667, 350,  // 128-143
    350, 333, 333, 500, 500, 350, 500, 1000, 333, 1000, 389, 333, 722, 350, 444, 722,  // 144-159
    250, 333, 500, 500, 500, 500, 220, 500, 333, 747, 300, 500, 570, 333, 747, 333,  // 160-175
    400, 570, 300, 300, 333, 556, 540, 250, 333, 300, 330, 500, 750, 750, 750, 500,  // 176-191
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 389, 389, 389, 389,  // 192-207
    722, 722, 778, 778, 778, 778, 778, 570, 778, 722, 722, 722, 722, 722, 611, 556,  // 208-223
    500, 500, 500, 500, 500, 500, 722, 444, 444, 444, 444, 444, 278, 278, 278, 278,  // 224-239
    500, 556, 500, 500, 500, 500, 500, 570, 500, 556, 556, 556, 556, 500, 556, 500,  // 240-255
};

// Times-Italic: ascent, descent, then bytes 32 to 255.
constexpr int16_t TIMES_ITALIC_W_ARRAY[226] = {
    891, -216,
    250, 333, 420, 500, 500, 833, 778, 214, 333, 333, 500, 675, 250, 333, 250, 278,  // 32-47
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 675, 675, 675, 500,  // 48-63
    920, 611, 611, 667, 722, 611, 611, 722, 722, 333, 444, 667, 556, 833, 667, 722,  // 64-79
    611, 722, 611, 500, 556, 722, 611, 833, 611, 556, 556, 389, 278, 389, 422, 500,  // 80-95
    333, 500, 500, 444, 500, 444, 278, 500, 500, 278, 278, 444, 278, 722, 500, 500,  // 96-111
    500, 500, 389, 389, 278, 500, 444, 667, 444, 444, 389, 400, 275, 400, 541, 350,  // 112-127
    500, 350, 333, 500, 556, 889, 500, 500, 333, 1000, 500, 333, 944, 350, 556, 350,  // 128-143
    350, 333, 333, 556, 556, 350, 500, 889, 333, 980, 389, 333, 667, 350, 389, 556,  // 144-159
    250, 389, 500, 500, 500, 500, 275, 500, 333, 760, 276, 500, 675, 333, 760, 333,  // 160-175
    400, 675, 300, 300, 333, 500, 523, 250, 333, 300, 310, 500, 750, 750, 750, 500,  // 176-191
    611, 611, 611, 611, 611, 611, 889, 667, 611, 611, 611, 611, 333, 333, 333, 333,  // 192-207
    722, 667, 722, 722, 722, 722, 722, 675, 722, 722, 722, 722, 722, 556, 611, 500,  // 208-223
    500, 500, 500, 500, 500, 500, 667, 444, 444, 444, 444, 444, 278, 278, 278, 278,  // 224-239
    500, 500, 500, 500, 500, 500, 500, 675, 500, 500, 500, 500, 500, 444, 500, 444,  // 240-255
};

// Times-BoldItalic: ascent, descent, then bytes 32 to 255.
constexpr int16_t TIMES_BOLDITALIC_W_ARRAY[226] = {
    891, -216,
    250, 389, 555, 500, 500, 833, 778, 278, 333, 333, 500, 570, 250, 333, 250, 278,  // 32-47
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570, 570, 500,  // 48-63
    832, 667, 667, 667, 722, 667, 667, 722, 778, 389, 500, 667, 611, 889, 722, 722,  // 64-79
    611, 722, 667, 556, 611, 722, 667, 889, 667, 611, 611, 333, 278, 333, 570, 500,  // 80-95
    333, 500, 500, 444, 500, 444, 333, 500, 556, 278, 278, 500, 278, 778, 556, 500,  // 96-111
    500, 500, 389, 389, 278, 556, 444, 667, 500, 444, 389, 348, 220, 348, 570, 350,  // 112-127
    500, 350, 333, 500, 500, 1000, 500, 500, 333, 1000, 556, 333, 944, 350, 611, 350,  // 128-143
    350, 333, 333, 500, 500, 350, 500, 1000, 333, 1000, 389, 333, 722, 350, 389, 611,  // 144-159
    250, 389, 500, 500, 500, 500, 220, 500, 333, 747, 266, 500, 606, 333, 747, 333,  // 160-175
    400, 570, 300, 300, 333, 576, 500, 250, 333, 300, 300, 500, 750, 750, 750, 500,  // 176-191
    667, 667, 667, 667, 667, 667, 944, 667, 667, 667, 667, 667, 389, 389, 389, 389,  // 192-207
    722, 722, 722, 722, 722, 722, 722, 570, 722, 722, 722, 722, 722, 611, 611, 500,  // 208-223
    500, 500, 500, 500, 500, 500, 722, 444, 444, 444, 444, 444, 278, 278, 278, 278,  // 224-239
    500, 556, 500, 500, 500, 500, 500, 570, 500, 556, 556, 556, 556, 444, 500, 444,  // 240-255
};

// Helvetica: ascent, descent, then bytes 32 to 255.
constexpr int16_t ARIAL_W_ARRAY[226] = {
    905, -212,
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 48-63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 80-95
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // 96-111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 350,  // 112-127
    556, 350, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,  // 128-143
    350, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 350, 500, 667,  // 144-159
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,  // 160-175
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,  // 176-191
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,  // 192-207
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,  // 208-223
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,  // 224-239
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,  // 240-255
};

// Helvetica-Bold: ascent, descent, then bytes 32 to 255.
constexpr int16_t ARIAL_BOLD_W_ARRAY[226] = {
    905, -212,
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  // 48-63
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  // 80-95
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  // 96-111
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 350,  // 112-127
    556, 350, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,  // 128-143
    350, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 350, 500, 667,  // 144-159
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,  // 160-175
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,  // 176-191
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,  // 192-207
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,  // 208-223
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,  // 224-239
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,  // 240-255
};

// Helvetica-Oblique: ascent, descent, then bytes 32 to 255.
constexpr int16_t ARIAL_ITALIC_W_ARRAY[226] = {
    905, -212,
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 48-63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 80-95
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // 96-111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584, 350,  // 112-127
    556, 350, 222, 556, 333, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,  // 128-143
    350, 222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500, 333, 944, 350, 500, 667,  // 144-159
    278, 333, 556, 556, 556, 556, 260, 556, 333, 737, 370, 556, 584, 333, 737, 333,  // 160-175
    400, 584, 333, 333, 333, 556, 537, 278, 333, 333, 365, 556, 834, 834, 834, 611,  // 176-191
    667, 667, 667, 667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,  // 192-207
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,  // 208-223
    556, 556, 556, 556, 556, 556, 889, 500, 556, 556, 556, 556, 278, 278, 278, 278,  // 224-239
    556, 556, 556, 556, 556, 556, 556, 584, 611, 556, 556, 556, 556, 500, 556, 500,  // 240-255
};

// Helvetica-BoldOblique: ascent, descent, then bytes 32 to 255.
constexpr int16_t ARIAL_BOLDITALIC_W_ARRAY[226] = {
    905, -212,
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,  // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,  // 48-63
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,  // 80-95
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,  // 96-111
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584, 350,  // 112-127
    556, 350, 278, 556, 500, 1000, 556, 556, 333, 1000, 667, 333, 1000, 350, 611, 350,  // 128-143
    350, 278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333, 944, 350, 500, 667,  // 144-159
    278, 333, 556, 556, 556, 556, 280, 556, 333, 737, 370, 556, 584, 333, 737, 333,  // 160-175
    400, 584, 333, 333, 333, 611, 556, 278, 333, 333, 365, 556, 834, 834, 834, 611,  // 176-191
    722, 722, 722, 722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278, 278, 278,  // 192-207
    722, 722, 778, 778, 778, 778, 778, 584, 778, 722, 722, 722, 722, 667, 667, 611,  // 208-223
    556, 556, 556, 556, 556, 556, 889, 556, 556, 556, 556, 556, 278, 278, 278, 278,  // 224-239
    611, 611, 611, 611, 611, 611, 611, 584, 611, 611, 611, 611, 611, 556, 611, 556,  // 240-255
};

// Must stay in step with the first eight names of STANDARDFONTS, as one index serves both; a
// swapped pair would measure text with another style's widths.
constexpr const int16_t* kStandardWidths[8] = {TIMES_ROMAN_W_ARRAY, TIMES_BOLD_W_ARRAY,    TIMES_ITALIC_W_ARRAY,
                                               TIMES_BOLDITALIC_W_ARRAY, ARIAL_W_ARRAY,  ARIAL_BOLD_W_ARRAY,
                                               ARIAL_ITALIC_W_ARRAY,     ARIAL_BOLDITALIC_W_ARRAY};

}  // namespace

// Gives null outside 0 to 7. The Courier names at 8 to 11 therefore get null, which the
// TPdfFontType1 constructor takes as its fixed-width case.
const int16_t* StandardFontWidthArray(int aIndex) {
  return aIndex >= 0 && aIndex < 8 ? kStandardWidths[aIndex] : nullptr;
}

// ---------------------------------------------------------------- TrueType pairs

RawUTF8 TTFFontPostcriptName(int32_t, TPdfFontStyles AStyle, const RawUTF8& AFaceName,
                             const platform::TFontFace* AFace) {
  // A plain name is used as it stands. Just a name with other characters needs the face's own
  // PostScript name, because those characters are dropped further down.
  if (!Plain7Bit(AFaceName) && AFace != nullptr) {
    const std::string name = AFace->Table("name");
    // Header of the "name" table: the record count at 2 and the start of the string storage at 4.
    // A missing table reads as no records.
    const size_t count = U16(name, 2), strings = U16(name, 4);
    for (size_t i = 0; i < count; ++i) {
      // Records of 12 bytes follow the 6-byte header, so record 3 starts at 42.
      const size_t r = 6 + 12 * i;
      if (r + 12 > name.size()) break;
      // Windows platform, Unicode encoding, US English, name 6 (the PostScript name). This
      // encoding is what makes the text UTF-16 big-endian.
      if (U16(name, r) == 3 && U16(name, r + 2) == 1 && U16(name, r + 4) == 1033 && U16(name, r + 6) == 6) {
        // The record's offset counts from the string storage, not from the start of the table.
        const size_t len = U16(name, r + 8), at = strings + U16(name, r + 10);
        if (at + len <= name.size()) {
          // Returned without a style suffix, since the table belongs to the face already opened
          // for that style.
          RawUTF8 ps = Utf16BEToUtf8(name, at, len);
          if (!ps.empty()) return ps;
        }
        break;
      }
    }
    // A face without a PostScript name is named from its face name, as a plain one is.
  }
  // PDF names are kept free of spaces: "Times New Roman" in bold becomes "TimesNewRoman,Bold".
  RawUTF8 result;
  for (const char c : AFaceName)
    if (static_cast<uint8_t>(c) > 32 && static_cast<uint8_t>(c) <= 126) result += c;
  // Faces named wholly in another script would all shrink to an empty name. The checksum of the
  // full UTF-8 name keeps them apart and stays the same from run to run.
  if (!Plain7Bit(AFaceName)) {
    // Eight hex digits and the closing zero.
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08x", crc32c(0, AFaceName.data(), AFaceName.size()));
    result += hex;
  }
  const bool bold = Has(AStyle, TPdfFontStyles::pfsBold), italic = Has(AStyle, TPdfFontStyles::pfsItalic);
  if (bold && italic)
    result += ",BoldItalic";
  else if (italic)
    result += ",Italic";
  else if (bold)
    result += ",Bold";
  return result;
}

namespace {

// Runs before the constructor's body because the base class needs the name at once. A companion
// takes its partner's name, so both halves name the same face; otherwise the face is opened to
// look for its PostScript name.
RawUTF8 PairName(TPdfDocument* ADoc, int32_t AFontIndex, TPdfFontStyles AStyle, const TPdfLogFont& AFont,
                 TPdfFontTrueType* AWinAnsiFont) {
  if (AWinAnsiFont != nullptr) return AWinAnsiFont->fName;
  const auto face = ADoc->FontFace(AFontIndex, AStyle);
  return TTFFontPostcriptName(AFontIndex, AStyle, AFont.lfFaceName, face.get());
}

}  // namespace

// Builds either half of a pair: without AWinAnsiFont the WinAnsi font, with its own widths and
// descriptor; with it the Unicode companion, which borrows face, metrics and name from its
// partner. Either way the font registers itself with the document at the end.
TPdfFontTrueType::TPdfFontTrueType(TPdfDocument* ADoc, int32_t AFontIndex, TPdfFontStyles AStyle,
                                   const TPdfLogFont& AFont, TPdfFontTrueType* AWinAnsiFont)
    : TPdfFontWinAnsi(ADoc->Xref(), PairName(ADoc, AFontIndex, AStyle, AFont, AWinAnsiFont)),
      fStyle(AStyle),
      fDoc(ADoc),
      fLogFont(AFont) {
  // Stored one-based; CreateAssociatedUnicodeFont takes the 1 off again when it passes the index
  // on.
  fTrueTypeFontsIndex = AFontIndex + 1;
  FData->AddItemName("Type", "Font");
  FData->AddItemName("BaseFont", fName);
  if (AWinAnsiFont != nullptr) {
    // The Unicode companion: the same face, glyph numbers as two-byte codes.
    fHGDI = AWinAnsiFont->fHGDI;
    // Each half points to the WinAnsi half through fWinAnsiFont, so methods can be called on
    // either and still work on one shared set of used characters.
    fUnicode = true;
    fWinAnsiFont = AWinAnsiFont;
    fUnicodeFont = this;
    FData->AddItemName("Subtype", "Type0");
    FData->AddItemName("Encoding", "Identity-H");
    // Copied before the map is read, because TPdfTTF looks at fFixedWidth to choose the widths.
    fFixedWidth = AWinAnsiFont->fFixedWidth;
    fDefaultWidth = AWinAnsiFont->fDefaultWidth;
    fAscent = AWinAnsiFont->fAscent;
    fDescent = AWinAnsiFont->fDescent;
    // Used for its constructor alone, which fills this font's characters, glyphs and widths; the
    // object itself is not needed afterwards.
    TPdfTTF map(this);
    ADoc->RegisterFont(this);
    return;
  }
  fHGDI = ADoc->FontFace(AFontIndex, AStyle);
  // The WinAnsi half is its own partner, which spares the shared methods a special case.
  fWinAnsiFont = this;
  FData->AddItemName("Subtype", "TrueType");
  FData->AddItemName("Encoding", "WinAnsiEncoding");
  const TFaceMetrics m = ReadMetrics(*fHGDI);
  // Widths of the bytes 32 to 255 through their code page 1252 characters.
  fWinAnsiWidth = std::make_unique<std::array<uint16_t, 224>>();
  // Goes from byte to character to glyph to advance: byte 128 is U+20AC, the euro sign, and gets
  // the width of the face's euro glyph.
  const std::vector<uint16_t>& winAnsi = WinAnsiConvert->AnsiToWide();
  for (int b = 32; b < 256; ++b)
    (*fWinAnsiWidth)[static_cast<size_t>(b - 32)] = m.Width(fHGDI->GlyphOf(winAnsi[static_cast<size_t>(b)]));
  fDefaultWidth = (*fWinAnsiWidth)[0];
  fFixedWidth = fHGDI->FixedPitch();
  // Bytes without a glyph of their own would otherwise have the width of the missing-glyph box and
  // upset the columns of a fixed-pitch face.
  if (fFixedWidth) fWinAnsiWidth->fill(fDefaultWidth);
  fAscent = m.Ascent;
  fDescent = m.Descent;
  fItalicAngle = m.ItalicAngle;
  std::copy(std::begin(m.BBox), std::end(m.BBox), std::begin(fBBox));

  // Kept in a field because EmbedFontFile later adds the font file and may change FontName. Saving
  // it at the end leaves it open for those changes.
  fFontDescriptor = new TPdfDictionary(ADoc->Xref());
  ADoc->Xref()->AddObject(fFontDescriptor);
  fFontDescriptor->FSaveAtTheEnd = true;
  fFontDescriptor->AddItemName("Type", "FontDescriptor");
  fFontDescriptor->AddItemName("FontName", fName);
  fFontDescriptor->AddItem("Ascent", fAscent);
  fFontDescriptor->AddItem("CapHeight", kCapHeight);
  fFontDescriptor->AddItem("Descent", fDescent);
  fFontDescriptor->AddItemReal("ItalicAngle", fItalicAngle);
  fFontDescriptor->AddItem("StemV", kStemV);
  // Follows the character set asked for in the logical font, not the face's own map, which has not
  // been read at this point.
  fFontDescriptor->AddItem("Flags", AFont.lfCharSet == kSymbolCharSet ? kFlagsSymbolic : kFlagsNonSymbolic);
  fFontDescriptor->AddItem("FontBBox", new TPdfArray(ADoc->Xref(), {fBBox[0], fBBox[1], fBBox[2], fBBox[3]}));
  FData->AddItem("FontDescriptor", fFontDescriptor);
  ADoc->RegisterFont(this);
}

TPdfFontTrueType::~TPdfFontTrueType() = default;

// Creates the companion on the first need, so text that stays within code page 1252 costs no
// second font. It may be called on either half, and a second call does nothing.
void TPdfFontTrueType::CreateAssociatedUnicodeFont() {
  TPdfFontTrueType* w = fWinAnsiFont;
  if (w->fUnicodeFont == nullptr)
    w->fUnicodeFont = new TPdfFontTrueType(fDoc, fTrueTypeFontsIndex - 1, fStyle, fLogFont, w);
}

// Records a character as used and gives its place in fUsedWideChar and fUsedWide. These two run in
// parallel: entry i of one belongs to entry i of the other, so an insertion has to hit both at the
// same index.
ptrdiff_t TPdfFontTrueType::FindOrAddUsedWideChar(char16_t aWideChar) {
  TPdfFontTrueType* w = fWinAnsiFont;
  const ptrdiff_t added = w->fUsedWideChar.Add(aWideChar);
  // A negative result means the character was there already, coded as -(index + 1) so that index 0
  // can be told from a new entry: -4 stands for index 3.
  if (added < 0) return -(added + 1);
  if (w->fUsedWide.size() == w->fUsedWide.capacity()) w->fUsedWide.reserve(w->fUsedWide.size() + kUsedWideGrow);
  if (w->fUnicodeFont == nullptr) w->CreateAssociatedUnicodeFont();
  // The companion's lists hold the whole character map of the face, those of the WinAnsi half just
  // what was used. The glyph and width are looked up in the former and copied to the latter.
  const TPdfFontTrueType* u = w->fUnicodeFont;
  // Takes the index of the last entry, so an empty map passes -1 and finds nothing.
  const auto find = [u](uint16_t c) {
    return FastFindWordSorted(u->fUsedWideChar.Values.data(), u->fUsedWideChar.Count - 1, c);
  };
  ptrdiff_t j = find(aWideChar);
  if (j < 0 && u->fIsSymbolFont) {
    // A symbol face maps its characters at U+F000 plus their byte.
    const RawByteString a = TKesAnsiConvert::Engine(fDoc->CodePage())->UnicodeBufferToAnsi(&aWideChar, 1);
    // 'A' is byte 0x41 and is looked for at U+F041. A '?' is what the conversion puts for a
    // character outside the code page, so it is not taken as a match.
    if (a.size() == 1 && a[0] != '?') j = find(static_cast<uint16_t>(0xF000 + static_cast<uint8_t>(a[0])));
  }
  // Left at its defaults when the face lacks the character. It is inserted all the same, which
  // keeps the two lists in step and saves later lookups.
  TUsedWide entry;
  if (j >= 0) entry = u->fUsedWide[static_cast<size_t>(j)];
  w->fUsedWide.insert(w->fUsedWide.begin() + added, entry);
  return added;
}

// Width of a character outside ASCII. Characters of code page 1252 are answered from the byte
// widths; the others go through FindOrAddUsedWideChar, so merely measuring such a character marks
// it as used and may create the companion.
uint16_t TPdfFontTrueType::NonAsciiCharWidth(char16_t aWideChar) {
  TPdfFontTrueType* w = fWinAnsiFont;
  const int b = WinAnsiConvert->WideCharToAnsiChar(aWideChar);
  if (b >= 0) return w->WinAnsiByteWidth(static_cast<uint8_t>(b));
  return w->fUsedWide[static_cast<size_t>(FindOrAddUsedWideChar(aWideChar))].Width;
}

// For text that arrives as glyph numbers. Gives the glyph back once it is recorded with a
// character, or 0 when no character of the map leads to it, as with many ligatures; asking for
// glyph 0 gives 0 too.
uint16_t TPdfFontTrueType::GetAndMarkGlyphAsUsed(uint16_t aGlyph) {
  TPdfFontTrueType* w = fWinAnsiFont;
  // Glyphs already recorded are found here without going through the whole map.
  for (const TUsedWide& e : w->fUsedWide)
    if (e.Glyph == aGlyph && e.Int() != 0) return aGlyph;
  if (w->fUnicodeFont == nullptr) w->CreateAssociatedUnicodeFont();
  const TPdfFontTrueType* u = w->fUnicodeFont;
  // Searches the map backwards, from glyph to character. When several characters share a glyph,
  // the lowest code wins, and that is the one ToUnicode will report for it.
  for (ptrdiff_t i = 0; i < u->fUsedWideChar.Count; ++i)
    if (u->fUsedWide[static_cast<size_t>(i)].Glyph == aGlyph && aGlyph != 0) {
      // Recorded through the character, so that the glyph gets a width, a place in the subset and
      // a ToUnicode entry like any other.
      FindOrAddUsedWideChar(static_cast<char16_t>(u->fUsedWideChar.Values[static_cast<size_t>(i)]));
      return aGlyph;
    }
  return 0;
}

// ---------------------------------------------------------------- character map

bool ReadCmapFormat4(const std::string& cmap, TCmapFormat4& map) {
  map = {};
  // Platform 3 (Windows): encoding 1 (Unicode) wins, encoding 0 (symbol) otherwise.
  size_t sub = 0;
  bool found = false;
  const size_t tables = U16(cmap, 2);
  // The second test stops at the last record the table really holds, whatever count it states.
  for (size_t i = 0; i < tables && 4 + 8 * i + 8 <= cmap.size(); ++i) {
    const size_t r = 4 + 8 * i;
    if (U16(cmap, r) != 3) continue;
    const uint16_t encoding = U16(cmap, r + 2);
    if (encoding == 1) {
      sub = U32(cmap, r + 4);
      found = true;
      map.Symbol = false;
      // Stops here, whereas a symbol map lets the search go on, since a Unicode one may still
      // follow.
      break;
    }
    if (encoding == 0) {
      sub = U32(cmap, r + 4);
      found = true;
      map.Symbol = true;
    }
  }
  // Format 4 header: format, length, language, segCountX2, searchRange, entrySelector, rangeShift;
  // then the end codes, a pad, the start codes, the deltas and the range offsets.
  if (!found || (sub & 1) != 0 || sub + 14 > cmap.size() || U16(cmap, sub) != 4) return false;
  // The header stores twice the segment count.
  const size_t segCount = U16(cmap, sub + 6) / 2;
  // The extra 2 is the pad after the end codes. With the subtable at 12 and 2 segments, the end
  // codes start at 26, the start codes at 32, the deltas at 36 and the range offsets at 40.
  const size_t endCode = sub + 14, startCode = endCode + 2 * segCount + 2, idDelta = startCode + 2 * segCount,
               idRangeOffset = idDelta + 2 * segCount;
  // Covers the four arrays. The glyph indexes behind them are checked read by read in U16.
  if (idRangeOffset + 2 * segCount > cmap.size()) return false;
  // Starts below 0 so that code 0 is accepted.
  int32_t last = -1;
  for (size_t s = 0; s < segCount; ++s) {
    const uint16_t start = U16(cmap, startCode + 2 * s), end = U16(cmap, endCode + 2 * s);
    const uint16_t delta = U16(cmap, idDelta + 2 * s), range = U16(cmap, idRangeOffset + 2 * s);
    if (end < start) continue;
    // The counter is wider than the codes on purpose: the closing segment ends at 0xFFFF, and a
    // 16-bit counter would wrap to 0 and loop for ever.
    for (uint32_t code = start; code <= end; ++code) {
      // Codes out of order (a malformed map) are left out, so the codes stay sorted.
      if (static_cast<int32_t>(code) <= last) continue;
      uint16_t glyph;
      if (range == 0) {
        // The sum is taken modulo 65536, which lets a delta act as a negative number: code 0x41
        // with delta 0xFFE3 (-29) is glyph 36.
        glyph = static_cast<uint16_t>(code + delta);
      } else {
        // A glyph index outside the table reads as 0 (missing).
        glyph = U16(cmap, idRangeOffset + 2 * s + range + 2 * (code - start));
        // A 0 here means a missing glyph and must stay 0; adding the delta would turn it into some
        // unrelated glyph.
        if (glyph != 0) glyph = static_cast<uint16_t>(glyph + delta);
      }
      last = static_cast<int32_t>(code);
      // Codes with glyph 0 are kept as well, so users of the lists test the glyph and not just
      // whether a code is present.
      map.Codes.push_back(static_cast<uint16_t>(code));
      map.Glyphs.push_back(glyph);
    }
  }
  return true;
}

// Loads the face's whole character map into the Unicode companion, then gives each glyph its
// width. FindOrAddUsedWideChar later copies entries from here.
TPdfTTF::TPdfTTF(TPdfFontTrueType* AUnicodeFont) {
  TPdfFontTrueType& f = *AUnicodeFont;
  const platform::TFontFace& face = f.Face();
  TCmapFormat4 map;
  const bool read = ReadCmapFormat4(face.Table("cmap"), map);
  f.fIsSymbolFont = map.Symbol;
  // Without a readable map the companion keeps its empty lists, and characters looked up in it get
  // no glyph.
  if (!read) return;
  f.fUsedWideChar = {};
  f.fUsedWideChar.Values = std::move(map.Codes);
  f.fUsedWideChar.Count = static_cast<ptrdiff_t>(f.fUsedWideChar.Values.size());
  // Sized from the glyphs, which ReadCmapFormat4 adds one for one with the codes, so both lists
  // have the same length.
  f.fUsedWide.assign(map.Glyphs.size(), TUsedWide{});
  for (size_t i = 0; i < map.Glyphs.size(); ++i) f.fUsedWide[i].Glyph = map.Glyphs[i];
  // Widths: advance x 1000 / unitsPerEm for every face, whatever its units per em.
  const TFaceMetrics m = ReadMetrics(face);
  // The glyphs remain usable when the metrics are missing; just their widths are left unset.
  if (m.UnitsPerEm == 0 || m.NumberOfHMetrics == 0) return;
  // Glyph 0, the missing-glyph box. In a fixed-pitch face its advance is given to all entries,
  // those without a glyph included.
  f.fDefaultWidth = m.Width(0);
  for (TUsedWide& e : f.fUsedWide)
    if (f.fFixedWidth)
      e.Width = f.fDefaultWidth;
    else if (e.Glyph != 0)
      e.Width = m.Width(e.Glyph);
}

// ---------------------------------------------------------------- saving

RawByteString ReduceTTF(const RawByteString& AFont) {
  std::vector<platform::TFontTable> kept;
  for (platform::TFontTable& t : platform::ReadFontTables(AFont))
    if (std::find(std::begin(TTF_SUBSET), std::end(TTF_SUBSET), t.Tag) != std::end(TTF_SUBSET))
      kept.push_back(std::move(t));
  // The hinting tables "cvt ", "fpgm" and "prep" are optional. A face without them keeps the other
  // 7 at most and is returned unchanged, while one with all ten is rewritten.
  if (kept.size() <= kMinReducedTables) return AFont;
  return platform::WriteFontFile(std::move(kept));
}

// Adds the font file to the descriptor, cut down to what was used unless the document asks for
// whole faces. It works on the WinAnsi half, which owns the descriptor and the lists of used
// characters.
void TPdfFontTrueType::EmbedFontFile() {
  std::string bytes;
  bool subset = !fDoc->fEmbeddedWholeTTF;
  if (subset) {
    // The characters of the bytes drawn as strings, and those drawn as glyphs with their glyphs.
    std::vector<uint32_t> chars, glyphs;
    for (int b = 32; b < 256; ++b)
      if (fWinAnsiUsed[static_cast<size_t>(b)]) chars.push_back(WinAnsiConvert->AnsiToWide()[static_cast<size_t>(b)]);
    for (ptrdiff_t i = 0; i < fUsedWideChar.Count; ++i) {
      const TUsedWide& e = fUsedWide[static_cast<size_t>(i)];
      // A character the face lacks has nothing to embed.
      if (e.Glyph == 0) continue;
      chars.push_back(fUsedWideChar.Values[static_cast<size_t>(i)]);
      // Passed beside the characters because the companion's text addresses glyphs by number, and
      // these have to survive in the reduced file.
      glyphs.push_back(e.Glyph);
    }
    try {
      bytes = ReduceTTF(fHGDI->Subset(chars, glyphs));
    } catch (const platform::EFontFileError&) {
      // A face the subsetter cannot reduce travels whole.
      subset = false;
    }
  }
  // Reached by request or after a failed reduction; clearing the flag above also keeps the name
  // below without a prefix, as fits a whole face.
  if (!subset) bytes = fHGDI->FaceFile();
  fFontFile2 = new TPdfStream(fDoc);
  // PDF asks for the length of the font program before any compression of the stream.
  fFontFile2->Attributes()->AddItem("Length1", static_cast<int32_t>(bytes.size()));
  fFontFile2->Writer().Add(bytes);
  fFontDescriptor->AddItem("FontFile2", fFontFile2);
  if (!subset) return;
  // A reduced face is named with a prefix of its own, the same in every font of the pair.
  fName = fFontDescriptor->ValueAs<TPdfName>("FontName")->AppendPrefix();
  // FontName and both BaseFont entries have to agree, or a viewer may not connect the font with
  // its embedded file.
  FData->ValueAs<TPdfName>("BaseFont")->SetValue(fName);
  // There is no companion when nothing outside the byte strings was needed.
  if (fUnicodeFont != nullptr) {
    fUnicodeFont->fName = fName;
    fUnicodeFont->Data()->ValueAs<TPdfName>("BaseFont")->SetValue(fName);
  }
}

// Completes the dictionaries once all text is drawn, when the used characters are known. The
// WinAnsi half writes its byte widths and decides on embedding; the companion writes its
// descendant font and the ToUnicode map.
void TPdfFontTrueType::PrepareForSaving() {
  TPdfXref* xref = fDoc->Xref();
  if (!fUnicode) {
    // Marks that no used byte has been met yet; the loop then sets the first one once and moves
    // the last one along.
    fFirstChar = -1;
    for (int b = 32; b < 256; ++b)
      if (fWinAnsiUsed[static_cast<size_t>(b)]) {
        if (fFirstChar < 0) fFirstChar = b;
        fLastChar = b;
      }
    // Widths has to run from FirstChar to LastChar without gaps, so unused bytes get 0. With 'A'
    // (65, width 667) and 'C' (67, width 722) used, the entry is "[667 0 722 ]".
    if (fFirstChar >= 0) {
      FData->AddItem("FirstChar", fFirstChar);
      FData->AddItem("LastChar", fLastChar);
      RawUTF8 widths = "[";
      for (int b = fFirstChar; b <= fLastChar; ++b)
        widths += fWinAnsiUsed[static_cast<size_t>(b)] ? std::to_string((*fWinAnsiWidth)[static_cast<size_t>(b - 32)]) + " "
                                                       : RawUTF8("0 ");
      widths += "]";
      FData->AddItem("Widths", new TPdfRawText(widths));
    } else {
      // No byte strings were drawn, so the three entries are left out and the field returns to a
      // valid value.
      fFirstChar = 0;
    }
    // Glyph numbers only mean something with the face they come from: a pair whose Unicode
    // companion drew glyphs of the face carries it, as PDF/A asks of every font. (Glyph 0, the
    // missing-glyph box, is the same in every face.)
    const bool drawsGlyphs = fUnicodeFont != nullptr && std::any_of(fUsedWide.begin(), fUsedWide.end(),
                                                                    [](const TUsedWide& e) { return e.Glyph != 0; });
    // The list of faces to ignore counts just against the general wish to embed; PDF/A and drawn
    // glyphs override it.
    const bool embed = fDoc->PDFA() != pdfaNone || drawsGlyphs ||
                       (fDoc->fEmbeddedTTF && fDoc->fEmbeddedTTFIgnore.IndexOf(fLogFont.lfFaceName) < 0);
    // The check on fFontFile2 avoids a second file and a second prefix if the font is prepared
    // again.
    if (embed && fFontFile2 == nullptr) EmbedFontFile();
    return;
  }
  // The Unicode companion: its descendant, the glyph widths and the ToUnicode map.
  TPdfFontTrueType* w = fWinAnsiFont;
  const bool pdfa = fDoc->PDFA() != pdfaNone;
  auto* descendant = new TPdfDictionary(xref);
  xref->AddObject(descendant);
  descendant->FSaveAtTheEnd = true;
  descendant->AddItemName("Type", "Font");
  descendant->AddItemName("Subtype", "CIDFontType2");
  // Takes the name after a possible prefix was added, which is why the WinAnsi half has to be
  // prepared before its companion.
  descendant->AddItemName("BaseFont", w->fName);
  // Character identifiers are glyph numbers here. Viewers assume this mapping by default, but
  // PDF/A wants it stated for embedded fonts.
  if (pdfa) descendant->AddItemName("CIDToGIDMap", "Identity");
  auto* info = new TPdfDictionary(xref);
  info->AddItem("Supplement", 0);
  info->AddItemText("Ordering", "Identity");
  info->AddItemText("Registry", "Adobe");
  descendant->AddItem("CIDSystemInfo", info);
  // The width for glyphs without an entry in W.
  descendant->AddItem("DW", static_cast<int32_t>(w->fDefaultWidth));
  const size_t used = static_cast<size_t>(w->fUsedWideChar.Count);
  // In a fixed-pitch face DW already covers the glyphs, so W is left out; PDF/A output gets it
  // anyway.
  if (!fFixedWidth || pdfa) {
    RawUTF8 widths = "[";
    for (size_t i = 0; i < used; ++i) {
      const TUsedWide& e = w->fUsedWide[i];
      if (e.Glyph == 0) continue;
      // One group per glyph, such as "36[667]" for glyph 36 with width 667.
      widths += std::to_string(e.Glyph) + "[" + std::to_string(e.Width) + "]";
    }
    widths += "]";
    descendant->AddItem("W", new TPdfRawText(widths));
  }
  // Shared with the WinAnsi half, so one embedded file serves both fonts.
  descendant->AddItem("FontDescriptor", w->fFontDescriptor);
  auto* descendants = new TPdfArray(xref);
  descendants->AddItem(descendant);
  FData->AddItem("DescendantFonts", descendants);
  if (used > 0) {
    // These hold glyph numbers in the order of the characters, so the first need not be the
    // smaller one.
    fFirstChar = w->fUsedWide.front().Glyph;
    fLastChar = w->fUsedWide[used - 1].Glyph;
  }
  // The text of this font consists of glyph numbers, from which a viewer cannot tell the
  // characters. This map leads back to them for searching and copying.
  auto* toUnicode = new TPdfStream(fDoc);
  TPdfWrite& t = toUnicode->Writer();
  t.Add("/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n/Registry (")
      .Add(fShortCut)
      .Add("+0)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName/")
      .Add(fShortCut)
      .Add("+0 def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
  // PDF allows at most 100 entries in a bfchar block. With 250 used characters the blocks cover
  // entries 0-98, 99-197 and 198-249.
  for (size_t from = 0; from < used; from += kBfCharBlock) {
    const size_t to = std::min(used, from + kBfCharBlock);
    // The count has to stand before the block's lines, so entries with a glyph are counted in a
    // pass of their own; the test must match the one in the writing loop.
    int32_t withGlyph = 0;
    for (size_t i = from; i < to; ++i)
      if (w->fUsedWide[i].Glyph != 0) ++withGlyph;
    // A block that announces no entries is left out altogether.
    if (withGlyph == 0) continue;
    t.Add(withGlyph).Add(" beginbfchar\n");
    for (size_t i = from; i < to; ++i) {
      const TUsedWide& e = w->fUsedWide[i];
      if (e.Glyph == 0) continue;
      // Glyph first, then character: 'A' drawn as glyph 36 gives "<0024> <0041>".
      t.Add('<').AddHex4(e.Glyph).Add("> <").AddHex4(w->fUsedWideChar.Values[i]).Add(">\n");
    }
    t.Add("endbfchar\n");
  }
  t.Add("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
  FData->AddItem("ToUnicode", toUnicode);
}

}  // namespace kes
