// Installed fonts through fontconfig (listing, resolving) and FreeType (tables, character map);
// TrueType files read and written table by table, and faces reduced by HarfBuzz's subsetter.
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

namespace platform {

namespace {

// Windows face names and the installed family that stands in for each.
struct TFaceAlias {
  const char* Windows;
  const char* Family;
};
constexpr TFaceAlias kFaceAliases[] = {
    {"Arial", "Liberation Sans"},        {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},  {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},          {"MS Sans Serif", "DejaVu Sans"},
};

// fontconfig weights and slants (fontconfig.h): regular 80, bold 200; roman 0.
constexpr int kFcRegular = FC_WEIGHT_REGULAR, kFcBold = FC_WEIGHT_BOLD, kFcSemiBold = FC_WEIGHT_DEMIBOLD;

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names outside ASCII pass
// through untouched and must match exactly.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool LessNoCase(const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }

// One usable face. The initial values below stand when fontconfig has no plain integer for a
// property, because a failed lookup leaves its output alone.
struct TFaceEntry {
  std::vector<std::string> Families;  // lower case
  std::string File;
  int Index = 0;
  int Weight = kFcRegular;
  int Slant = FC_SLANT_ROMAN;
  int Width = FC_WIDTH_NORMAL;
};

struct TFontCatalog {
  std::vector<TFaceEntry> Faces;
  std::vector<std::string> Families;
};

// Collects the faces and the names to list in one pass. Without a fontconfig configuration the
// catalog is empty, so no family is listed and every lookup in LocateFontFace fails.
TFontCatalog BuildCatalog() {
  TFontCatalog c;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return c;
  FcPattern* pattern = FcPatternCreate();
  // The argument list is variadic and ends at a null pointer; the cast makes sure a pointer is
  // passed and not an integer.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT,
                                     static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(config, pattern, os);
  std::vector<std::string> names;
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    // The pattern and the strings read from it belong to the set, so everything kept is copied
    // before the set is destroyed.
    FcPattern* p = set->fonts[i];
    FcChar8* format = nullptr;
    FcChar8* file = nullptr;
    // Only faces with TrueType outlines (no CFF, Type 1 or bitmap faces).
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        std::string(reinterpret_cast<char*>(format)) != "TrueType" ||
        FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    TFaceEntry e;
    e.File = reinterpret_cast<char*>(file);
    FcPatternGetInteger(p, FC_INDEX, 0, &e.Index);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &e.Weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &e.Slant);
    FcPatternGetInteger(p, FC_WIDTH, 0, &e.Width);
    FcChar8* family = nullptr;
    // A face can carry several family names, for instance in different languages. Each is listed
    // and each finds the face; a face left without a name is dropped below.
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
      const std::string name = reinterpret_cast<char*>(family);
      if (name.empty() || name[0] == '@') continue;
      names.push_back(name);
      e.Families.push_back(Lower(name));
    }
    if (!e.Families.empty()) c.Faces.push_back(std::move(e));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  for (const TFaceAlias& a : kFaceAliases) {
    const std::string target = Lower(a.Family);
    const bool present = std::any_of(c.Faces.begin(), c.Faces.end(), [&](const TFaceEntry& f) {
      return std::find(f.Families.begin(), f.Families.end(), target) != f.Families.end();
    });
    if (present) names.emplace_back(a.Windows);
  }
  std::stable_sort(names.begin(), names.end(), LessNoCase);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  c.Families = std::move(names);
  // Faces in a stable order, so that equal scores always pick the same file.
  std::sort(c.Faces.begin(), c.Faces.end(),
            [](const TFaceEntry& a, const TFaceEntry& b) { return std::tie(a.File, a.Index) < std::tie(b.File, b.Index); });
  return c;
}

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid. Fonts installed later are not seen.
const TFontCatalog& Catalog() {
  static const TFontCatalog c = BuildCatalog();
  return c;
}

// A failed start is remembered as null, which the TFontFace constructor turns into its exception.
// The library is never released, so faces may be closed as late as program exit.
FT_Library FreeTypeLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// The TrueType file layout (the OpenType specification's "Font file" chapter): a 12-byte offset
// table (version, table count, three search fields), then 16 bytes per table (tag, checksum,
// offset, length), all big-endian; tables start on four-byte boundaries.
constexpr std::size_t kOffsetTableSize = 12, kTableRecordSize = 16;
// Version numbers of a lone TrueType face: 1.0, and "true" of old Apple fonts.
constexpr std::uint32_t kTrueTypeVersion = 0x00010000, kAppleTrueTypeVersion = 0x74727565;
// The whole file sums to this once the "head" table's checksum adjustment is set.
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;
// Where the checksum adjustment lies in the "head" table.
constexpr std::size_t kHeadChecksumAdjustment = 8;
// More tables than any font has: a directory counting more is damaged.
constexpr std::size_t kMaxFontTables = 4096;

// The caller must make sure that four bytes exist at this position. The casts through an unsigned
// byte keep values above 127 from spreading their sign: 00 01 00 00 gives 0x00010000.
std::uint32_t Get32(const std::string& b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}
std::uint16_t Get16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}
void Put32(std::string& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
}
void Put16(std::string& b, std::uint16_t v) {
  b += static_cast<char>(v >> 8);
  b += static_cast<char>(v & 0xFF);
}
// Overwrites four bytes that already exist, where Put32 appends; this is how the checksum
// adjustment is filled in after the fact.
void Set32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// The sum of the big-endian 32-bit words of Length bytes from At, the last word padded with 0.
std::uint32_t TableChecksum(const std::string& b, std::size_t at, std::size_t length) {
  // The sum is meant to wrap at 32 bits. The five bytes 00 01 00 00 80 give 0x00010000 +
  // 0x80000000 = 0x80010000.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < length ? std::uint8_t(b[at + i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// The owner of a HarfBuzz object, destroyed with its own function.
template <class T, void (*Destroy)(T*)>
struct THbPtr {
  // May be null after a failed creation, so users test it first. The destructor still runs then,
  // which HarfBuzz's destroy functions accept.
  T* p;
  explicit THbPtr(T* value) : p(value) {}
  ~THbPtr() { Destroy(p); }
  THbPtr(const THbPtr&) = delete;
  THbPtr& operator=(const THbPtr&) = delete;
};
using THbBlob = THbPtr<hb_blob_t, hb_blob_destroy>;
using THbFace = THbPtr<hb_face_t, hb_face_destroy>;
using THbSubsetInput = THbPtr<hb_subset_input_t, hb_subset_input_destroy>;

// The face of a blob reduced as CreateFontPackage says; `error` is the message of a failure.
std::string Package(hb_blob_t* blob, int index, const std::vector<std::uint32_t>& codePoints,
                    const std::vector<std::uint32_t>& glyphs, const std::string& error) {
  // fontconfig keeps a variable font's named instance in the index's upper half.
  if (index < 0 || static_cast<unsigned>(index & 0xFFFF) >= hb_face_count(blob)) throw EFontFileError(error);
  // Only the lower half chooses the face: index 0x20001 opens face 1.
  THbFace face(hb_face_create(blob, static_cast<unsigned>(index & 0xFFFF)));
  // HarfBuzz hands out an empty face rather than null for data it cannot use, so a count of zero
  // is the sign of failure here.
  const unsigned glyphCount = hb_face_get_glyph_count(face.p);
  if (glyphCount == 0) throw EFontFileError(error);
  THbSubsetInput input(hb_subset_input_create_or_fail());
  if (input.p == nullptr) throw EFontFileError(error);
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.p);
  for (const std::uint32_t c : codePoints) hb_set_add(unicodes, c);
  hb_set_t* kept = hb_subset_input_glyph_set(input.p);
  hb_set_add(kept, 0);
  // Numbers beyond the face are dropped without an error: with 500 glyphs, 499 is kept and 500 is
  // skipped.
  for (const std::uint32_t g : glyphs)
    if (g < glyphCount) hb_set_add(kept, g);
  // Retaining the glyph numbers keeps text already encoded with them valid, at the cost of empty
  // entries for the glyphs removed. Without the second flag glyph 0 would lose its outline.
  hb_subset_input_set_flags(input.p, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  THbFace reduced(hb_subset_or_fail(face.p, input.p));
  if (reduced.p == nullptr) throw EFontFileError(error);
  THbBlob bytes(hb_face_reference_blob(reduced.p));
  unsigned length = 0;
  const char* data = hb_blob_get_data(bytes.p, &length);
  if (data == nullptr || length == 0) throw EFontFileError(error);
  // The bytes belong to the blob, which is released on return, so they are copied out.
  return std::string(data, length);
}

}  // namespace

std::vector<TFontTable> ReadFontTables(const std::string& FontFile) {
  const std::string error = "The bytes are no TrueType font file";
  if (FontFile.size() < kOffsetTableSize) throw EFontFileError(error);
  // The size test above makes this read and the one of the table count valid. A collection or a
  // font with CFF outlines starts with another version and is refused.
  const std::uint32_t version = Get32(FontFile, 0);
  if (version != kTrueTypeVersion && version != kAppleTrueTypeVersion) throw EFontFileError(error);
  const std::size_t count = Get16(FontFile, 4);
  if (count > kMaxFontTables || kOffsetTableSize + count * kTableRecordSize > FontFile.size())
    throw EFontFileError("The font's table directory counts more tables than the file holds");
  std::vector<TFontTable> tables;
  tables.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Within a record the tag is at 0, the checksum at 4, the offset at 8 and the length at 12.
    // The stored checksum is not compared; WriteFontFile computes new ones.
    const std::size_t r = kOffsetTableSize + i * kTableRecordSize;
    TFontTable t;
    t.Tag = FontFile.substr(r, 4);
    // Held in 64 bits so that the sum of two 32-bit values cannot wrap and slip past the bounds
    // test.
    const std::uint64_t offset = Get32(FontFile, r + 8), length = Get32(FontFile, r + 12);
    if (offset + length > FontFile.size())
      throw EFontFileError("The font's table \"" + t.Tag + "\" lies outside the file");
    for (const TFontTable& before : tables)
      if (before.Tag == t.Tag) throw EFontFileError("The font's table directory names \"" + t.Tag + "\" twice");
    // The bounds test also guarantees that the offset is at most the file size, so an empty table
    // at the very end yields an empty string and no exception.
    t.Data = FontFile.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    tables.push_back(std::move(t));
  }
  return tables;
}

std::string WriteFontFile(std::vector<TFontTable> Tables) {
  // Besides giving the directory its order, sorting puts equal tags side by side, so comparing
  // neighbours below finds every duplicate.
  std::sort(Tables.begin(), Tables.end(), [](const TFontTable& a, const TFontTable& b) { return a.Tag < b.Tag; });
  for (std::size_t i = 0; i < Tables.size(); ++i) {
    if (Tables[i].Tag.size() != 4) throw EFontFileError("A font table's tag has four characters, not \"" + Tables[i].Tag + "\"");
    if (i > 0 && Tables[i].Tag == Tables[i - 1].Tag)
      throw EFontFileError("A font file holds the table \"" + Tables[i].Tag + "\" once");
  }
  const std::size_t n = Tables.size();
  if (n > kMaxFontTables) throw EFontFileError("A font file holds at most 4096 tables");
  // Finds the largest power of two not above the table count, for the three search fields. Ten
  // tables give power 8 and log2 3, hence the fields 128, 3 and 160 - 128 = 32. With no tables all
  // three are 0.
  std::uint16_t power = 1, log2 = 0;
  while (power * 2u <= n) {
    power = static_cast<std::uint16_t>(power * 2);
    ++log2;
  }
  std::string out;
  Put32(out, kTrueTypeVersion);
  Put16(out, static_cast<std::uint16_t>(n));
  Put16(out, static_cast<std::uint16_t>(n == 0 ? 0 : power * 16));
  Put16(out, n == 0 ? 0 : log2);
  Put16(out, static_cast<std::uint16_t>(n == 0 ? 0 : n * 16 - power * 16));
  // Table data begins right after the directory: ten tables put the first at 12 + 160 = 172,
  // already a multiple of four.
  std::size_t at = kOffsetTableSize + n * kTableRecordSize;
  std::size_t headAt = std::string::npos;
  for (TFontTable& t : Tables) {
    // The adjustment must be zero before the checksums are taken, both the table's own and the one
    // of the whole file. A "head" table too short to hold the field is left as it is.
    if (t.Tag == "head" && t.Data.size() >= kHeadChecksumAdjustment + 4) Set32(t.Data, kHeadChecksumAdjustment, 0);
    out += t.Tag;
    Put32(out, TableChecksum(t.Data, 0, t.Data.size()));
    Put32(out, static_cast<std::uint32_t>(at));
    Put32(out, static_cast<std::uint32_t>(t.Data.size()));
    if (t.Tag == "head" && t.Data.size() >= kHeadChecksumAdjustment + 4) headAt = at;
    // Rounds up to the next multiple of four, 54 to 56. The directory records the unpadded length,
    // and this step must agree with the padding written below or the later offsets would be wrong.
    at += (t.Data.size() + 3) & ~std::size_t(3);
  }
  for (const TFontTable& t : Tables) {
    out += t.Data;
    // A table of 54 bytes gets two zeros; the outer remainder turns 4 into 0 for one that already
    // fits.
    out.append((4 - t.Data.size() % 4) % 4, '\0');
  }
  // Comes last because it sums the finished file, in which the field is still 0. Storing the
  // difference brings the total to the magic number, modulo 2^32.
  if (headAt != std::string::npos)
    Set32(out, headAt + kHeadChecksumAdjustment, kChecksumMagic - TableChecksum(out, 0, out.size()));
  return out;
}

std::string CreateFontPackage(const std::string& FontBytes, int Index, const std::vector<std::uint32_t>& CodePoints,
                              const std::vector<std::uint32_t>& Glyphs) {
  const std::string error = "The font cannot be reduced to the characters used";
  // HarfBuzz counts blob bytes in an unsigned int, so a larger size would be cut short by the cast
  // below.
  if (FontBytes.empty() || FontBytes.size() > std::numeric_limits<unsigned>::max()) throw EFontFileError(error);
  // The blob points into FontBytes without copying it, which works because the blob is gone before
  // this call returns.
  THbBlob blob(hb_blob_create_or_fail(FontBytes.data(), static_cast<unsigned>(FontBytes.size()),
                                      HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  if (blob.p == nullptr) throw EFontFileError(error);
  return Package(blob.p, Index, CodePoints, Glyphs, error);
}

const std::vector<std::string>& InstalledFontFamilies() { return Catalog().Families; }

bool LocateFontFace(const std::string& Family, bool Bold, bool Italic, TFaceLocation& Location) {
  std::string family = Lower(Family);
  for (const TFaceAlias& a : kFaceAliases)
    if (family == Lower(a.Windows)) family = Lower(a.Family);
  const TFaceEntry* best = nullptr;
  int bestScore = 0;
  for (const TFaceEntry& f : Catalog().Faces) {
    if (std::find(f.Families.begin(), f.Families.end(), family) == f.Families.end()) continue;
    const bool italic = f.Slant != FC_SLANT_ROMAN;
    // The lowest score wins. A wrong slant costs more than any weight difference: for bold italic,
    // a bold upright face scores 1000 and a regular italic one 120, so the latter is taken and its
    // boldness synthesised. A width of 75 instead of 100 adds 250.
    const int score = std::abs(f.Weight - (Bold ? kFcBold : kFcRegular)) + (italic != Italic ? 1000 : 0) +
                      std::abs(f.Width - FC_WIDTH_NORMAL) * 10;
    if (best == nullptr || score < bestScore) {
      // Only a strictly lower score replaces the best, so among equals the first in catalog order
      // stays.
      best = &f;
      bestScore = score;
    }
  }
  // Location is left unchanged when nothing is found.
  if (best == nullptr) return false;
  Location.File = best->File;
  Location.Index = best->Index;
  // A semi-bold face already counts as bold, so it is not thickened again. An oblique face
  // likewise counts as italic in the line after next.
  Location.SynthBold = Bold && best->Weight < kFcSemiBold;
  Location.SynthItalic = Italic && best->Slant == FC_SLANT_ROMAN;
  return true;
}

// ---------------------------------------------------------------- faces

struct TFontFace::Impl {
  FT_Face face = nullptr;
};

// When opening fails the exception leaves the constructor, so the destructor does not run;
// FreeType has then handed over no face to close.
TFontFace::TFontFace(const TFaceLocation& Location) : impl_(std::make_unique<Impl>()), location_(Location) {
  FT_Library lib = FreeTypeLibrary();
  if (lib == nullptr || FT_New_Face(lib, Location.File.c_str(), Location.Index, &impl_->face) != 0)
    throw EFOpenError("Cannot open font file \"" + Location.File + "\"");
}

TFontFace::~TFontFace() {
  if (impl_->face) FT_Done_Face(impl_->face);
}

// Reads exactly four characters, so shorter names need their trailing space, as in "cvt ".
std::string TFontFace::Table(const char* Tag) const {
  const FT_ULong tag = FT_MAKE_TAG(Tag[0], Tag[1], Tag[2], Tag[3]);
  FT_ULong length = 0;
  // With no buffer and a length of 0 FreeType only reports the table's size; the second call then
  // fills a string of that size.
  if (FT_Load_Sfnt_Table(impl_->face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::string bytes(length, '\0');
  if (FT_Load_Sfnt_Table(impl_->face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) return {};
  return bytes;
}

std::string TFontFace::FileBytes() const {
  std::ifstream f(location_.File, std::ios::binary);
  if (!f) throw EFOpenError("Cannot open font file \"" + location_.File + "\"");
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TFontFace::IsCollection() const {
  std::ifstream f(location_.File, std::ios::binary);
  // The zeros remain when the file is missing or shorter than four bytes, so the answer is false.
  // FaceFile then goes on to FileBytes, which raises the error for a file that cannot be opened.
  char head[4] = {};
  f.read(head, 4);
  return std::string(head, 4) == "ttcf";
}

std::string TFontFace::FaceFile() const {
  if (!IsCollection()) return FileBytes();
  FT_ULong count = 0;
  // Without a tag pointer this call returns the number of tables in place of a length.
  if (FT_Sfnt_Table_Info(impl_->face, 0, nullptr, &count) != 0)
    throw EFOpenError("Cannot read the tables of the font file \"" + location_.File + "\"");
  std::vector<TFontTable> tables;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_ULong tag = 0, length = 0;
    if (FT_Sfnt_Table_Info(impl_->face, i, &tag, &length) != 0) continue;
    // Unpacks the tag from its highest byte: 0x68656164 becomes "head". The final zero lets it
    // serve as a C string.
    const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    tables.push_back({name, Table(name)});
  }
  // The offsets and checksums of the collection do not fit a file of one face, so the directory is
  // built anew.
  return WriteFontFile(std::move(tables));
}

std::string TFontFace::Subset(const std::vector<std::uint32_t>& CodePoints,
                              const std::vector<std::uint32_t>& Glyphs) const {
  // Reads the file again by its path, independently of the open FreeType face, so the file must
  // still be there.
  THbBlob blob(hb_blob_create_from_file_or_fail(location_.File.c_str()));
  if (blob.p == nullptr) throw EFOpenError("Cannot open font file \"" + location_.File + "\"");
  return Package(blob.p, location_.Index, CodePoints, Glyphs,
                 "The font file \"" + location_.File + "\" cannot be reduced to the characters used");
}

std::uint32_t TFontFace::GlyphOf(std::uint32_t CodePoint) const {
  return FT_Get_Char_Index(impl_->face, CodePoint);
}

int TFontFace::UnitsPerEm() const { return impl_->face->units_per_EM; }

int TFontFace::GlyphCount() const { return static_cast<int>(impl_->face->num_glyphs); }

bool TFontFace::FixedPitch() const { return FT_IS_FIXED_WIDTH(impl_->face); }

std::string TFontFace::PostScriptName() const {
  const char* name = FT_Get_Postscript_Name(impl_->face);
  // FreeType's string belongs to the face; the caller gets a copy.
  return name ? name : "";
}

std::shared_ptr<TFontFace> OpenFontFace(const TFaceLocation& Location) {
  // The map holds shared ownership, so a face once opened stays open until the program ends, even
  // when no font uses it.
  static std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<TFontFace>> opened;
  // The synthesis flags are part of the key because Location() reports them: one file used both
  // plain and with synthetic bold is opened twice.
  auto key = std::make_tuple(Location.File, Location.Index, Location.SynthBold, Location.SynthItalic);
  auto it = opened.find(key);
  if (it != opened.end()) return it->second;
  // Built before the map is touched, so a file that fails to open leaves no entry and a later call
  // tries again.
  auto face = std::make_shared<TFontFace>(Location);
  opened.emplace(std::move(key), face);
  return face;
}

}  // namespace platform
