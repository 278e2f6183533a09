// Installed fonts: the listed face names with the Windows stand-ins, resolving a name and style
// to a file, and reading a face's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/Fonts.h"

namespace platform {
namespace {

bool Listed(const std::string& name) {
  const auto& all = InstalledFontFamilies();
  return std::find(all.begin(), all.end(), name) != all.end();
}

#define REQUIRE_FACES()                                                \
  if (!Listed("Liberation Sans") || !Listed("DejaVu Sans"))            \
  GTEST_SKIP() << "fonts-liberation2 and fonts-dejavu-core are needed (Debian packages)"

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TEST(Fonts, ListHoldsTrueTypeFamiliesAndWindowsStandIns) {
  REQUIRE_FACES();
  const auto& all = InstalledFontFamilies();
  for (const char* name : {"Arial", "Times New Roman", "Courier New", "Tahoma", "Liberation Serif"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Listed(name));
  }
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }));
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Faces without TrueType outlines (Type 1 and CFF faces) are not offered.
  for (const std::string& name : all) {
    TFaceLocation where;
    ASSERT_TRUE(LocateFontFace(name, false, false, where)) << name;
    const std::string ext = Lower(where.File.substr(where.File.rfind('.') + 1));
    EXPECT_TRUE(ext == "ttf" || ext == "ttc") << where.File;
  }
}

TEST(Fonts, NamesAndStylesResolveToFiles) {
  REQUIRE_FACES();
  struct Case {
    const char* caption;
    const char* family;
    bool bold, italic;
    const char* file;
  };
  const Case cases[] = {
      {"Arial regular", "Arial", false, false, "LiberationSans-Regular.ttf"},
      {"any case", "ARIAL", true, false, "LiberationSans-Bold.ttf"},
      {"Times bold italic", "Times New Roman", true, true, "LiberationSerif-BoldItalic.ttf"},
      {"Courier New", "Courier New", false, true, "LiberationMono-Italic.ttf"},
      {"Tahoma's stand-in", "Tahoma", false, false, "DejaVuSans.ttf"},
      {"a family of its own, not its condensed faces", "DejaVu Sans", true, false, "DejaVuSans-Bold.ttf"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    TFaceLocation where;
    ASSERT_TRUE(LocateFontFace(k.family, k.bold, k.italic, where));
    EXPECT_EQ(where.File.substr(where.File.rfind('/') + 1), k.file);
    EXPECT_FALSE(where.SynthBold);
    EXPECT_FALSE(where.SynthItalic);
  }
  TFaceLocation where;
  EXPECT_FALSE(LocateFontFace("No Such Face", false, false, where));
  // A family without a bold face gets it synthesised.
  if (Listed("DejaVu Sans Light")) {
    ASSERT_TRUE(LocateFontFace("DejaVu Sans Light", true, false, where));
    EXPECT_TRUE(where.SynthBold);
  }
}

TEST(Fonts, FaceTablesAndCharacters) {
  REQUIRE_FACES();
  TFaceLocation where;
  ASSERT_TRUE(LocateFontFace("Arial", false, false, where));
  const auto face = OpenFontFace(where);
  EXPECT_EQ(OpenFontFace(where), face) << "opened once";
  EXPECT_EQ(face->UnitsPerEm(), 2048);
  EXPECT_EQ(face->Table("head").size(), 54u);
  EXPECT_EQ(face->Table("head").substr(12, 4), "\x5F\x0F\x3C\xF5") << "the head table's magic number";
  EXPECT_TRUE(face->Table("zzzz").empty());
  EXPECT_NE(face->GlyphOf('A'), 0u);
  EXPECT_NE(face->GlyphOf(0x0416), 0u);
  EXPECT_EQ(face->GlyphOf(0x2801), 0u);
  EXPECT_FALSE(face->FixedPitch());
  EXPECT_FALSE(face->IsCollection());
  EXPECT_EQ(face->PostScriptName(), "LiberationSans");
  EXPECT_EQ(face->FileBytes().substr(0, 4), std::string("\0\1\0\0", 4));
}

TEST(Fonts, FileThatIsNoFontRaises) {
  const std::string path = ::testing::TempDir() + "kes_not_a_font.ttf";
  std::ofstream(path) << "plain text";
  TFaceLocation where;
  where.File = path;
  EXPECT_THROW(TFontFace face(where), EFOpenError);
}

}  // namespace
}  // namespace platform
