// Installed fonts through fontconfig (listing, resolving) and FreeType (tables, character map).
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool LessNoCase(const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }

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

TFontCatalog BuildCatalog() {
  TFontCatalog c;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return c;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT,
                                     static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(config, pattern, os);
  std::vector<std::string> names;
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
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

const TFontCatalog& Catalog() {
  static const TFontCatalog c = BuildCatalog();
  return c;
}

FT_Library FreeTypeLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

}  // namespace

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
    const int score = std::abs(f.Weight - (Bold ? kFcBold : kFcRegular)) + (italic != Italic ? 1000 : 0) +
                      std::abs(f.Width - FC_WIDTH_NORMAL) * 10;
    if (best == nullptr || score < bestScore) {
      best = &f;
      bestScore = score;
    }
  }
  if (best == nullptr) return false;
  Location.File = best->File;
  Location.Index = best->Index;
  Location.SynthBold = Bold && best->Weight < kFcSemiBold;
  Location.SynthItalic = Italic && best->Slant == FC_SLANT_ROMAN;
  return true;
}

// ---------------------------------------------------------------- faces

struct TFontFace::Impl {
  FT_Face face = nullptr;
};

TFontFace::TFontFace(const TFaceLocation& Location) : impl_(std::make_unique<Impl>()), location_(Location) {
  FT_Library lib = FreeTypeLibrary();
  if (lib == nullptr || FT_New_Face(lib, Location.File.c_str(), Location.Index, &impl_->face) != 0)
    throw EFOpenError("Cannot open font file \"" + Location.File + "\"");
}

TFontFace::~TFontFace() {
  if (impl_->face) FT_Done_Face(impl_->face);
}

std::string TFontFace::Table(const char* Tag) const {
  const FT_ULong tag = FT_MAKE_TAG(Tag[0], Tag[1], Tag[2], Tag[3]);
  FT_ULong length = 0;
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
  char head[4] = {};
  f.read(head, 4);
  return std::string(head, 4) == "ttcf";
}

std::uint32_t TFontFace::GlyphOf(std::uint32_t CodePoint) const {
  return FT_Get_Char_Index(impl_->face, CodePoint);
}

int TFontFace::UnitsPerEm() const { return impl_->face->units_per_EM; }

int TFontFace::GlyphCount() const { return static_cast<int>(impl_->face->num_glyphs); }

bool TFontFace::FixedPitch() const { return FT_IS_FIXED_WIDTH(impl_->face); }

std::string TFontFace::PostScriptName() const {
  const char* name = FT_Get_Postscript_Name(impl_->face);
  return name ? name : "";
}

std::shared_ptr<TFontFace> OpenFontFace(const TFaceLocation& Location) {
  static std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<TFontFace>> opened;
  auto key = std::make_tuple(Location.File, Location.Index, Location.SynthBold, Location.SynthItalic);
  auto it = opened.find(key);
  if (it != opened.end()) return it->second;
  auto face = std::make_shared<TFontFace>(Location);
  opened.emplace(std::move(key), face);
  return face;
}

}  // namespace platform
