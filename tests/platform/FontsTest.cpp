// Installed fonts: the listed face names with the Windows stand-ins, resolving a name and style
// to a file, and reading a face's tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Fonts.h"

namespace platform {
namespace {

// Compares names exactly, letter case included, unlike LocateFontFace, which takes a family in any
// case.
bool Listed(const std::string& name) {
  const auto& all = InstalledFontFamilies();
  return std::find(all.begin(), all.end(), name) != all.end();
}

// This is a macro because GTEST_SKIP returns from the function it stands in: inside a helper it
// would leave only the helper and the test would run on.
#define REQUIRE_FACES()                                                \
  if (!Listed("Liberation Sans") || !Listed("DejaVu Sans"))            \
  GTEST_SKIP() << "fonts-liberation2 and fonts-dejavu-core are needed (Debian packages)"

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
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
  // The order ignores letter case, so the comparison lowers both names first.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(),
                             [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); }));
  // Looks for equal neighbours. Names differing only in letter case count as equal in the sort
  // order but not here.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Faces without TrueType outlines (Type 1 and CFF faces) are not offered.
  for (const std::string& name : all) {
    TFaceLocation where;
    // Every name offered must also resolve, so the list and the lookup have to agree on the
    // families they know.
    ASSERT_TRUE(LocateFontFace(name, false, false, where)) << name;
    // Without a dot rfind gives npos, and npos + 1 is 0, so the whole path would be compared and
    // the check below would fail.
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
    // Only the part after the last slash is compared, since the font folder depends on the system.
    EXPECT_EQ(where.File.substr(where.File.rfind('/') + 1), k.file);
    // A real file exists for each style asked for here, so neither bold nor italic may be
    // imitated.
    EXPECT_FALSE(where.SynthBold);
    EXPECT_FALSE(where.SynthItalic);
  }
  TFaceLocation where;
  // An unknown family is reported as not found; no other face is put in its place.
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
  // Compares the pointers, not the contents: a second call for the same location has to return the
  // face already open.
  EXPECT_EQ(OpenFontFace(where), face) << "opened once";
  EXPECT_EQ(face->UnitsPerEm(), 2048);
  EXPECT_EQ(face->Table("head").size(), 54u);
  EXPECT_EQ(face->Table("head").substr(12, 4), "\x5F\x0F\x3C\xF5") << "the head table's magic number";
  // A table the face lacks comes back as an empty string, not as an error.
  EXPECT_TRUE(face->Table("zzzz").empty());
  // Glyph 0 is the missing-glyph box, so a nonzero number means the face has the character. It
  // covers Latin A and Cyrillic U+0416 but not the Braille pattern U+2801.
  EXPECT_NE(face->GlyphOf('A'), 0u);
  EXPECT_NE(face->GlyphOf(0x0416), 0u);
  EXPECT_EQ(face->GlyphOf(0x2801), 0u);
  EXPECT_FALSE(face->FixedPitch());
  EXPECT_FALSE(face->IsCollection());
  EXPECT_EQ(face->PostScriptName(), "LiberationSans");
  // The length is given because the signature starts with a zero byte, which would end a plain C
  // string at once.
  EXPECT_EQ(face->FileBytes().substr(0, 4), std::string("\0\1\0\0", 4));
}

TEST(Fonts, FileThatIsNoFontRaises) {
  const std::string path = ::testing::TempDir() + "kes_not_a_font.ttf";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // face is opened.
  std::ofstream(path) << "plain text";
  TFaceLocation where;
  where.File = path;
  // The object needs a name: TFontFace(where) as a statement would declare a new variable called
  // where.
  EXPECT_THROW(TFontFace face(where), EFOpenError);
}

// ---------------------------------------------------------------- font files

// fontTools' reading of a font file (tests/platform/font_check.py): its lines by their first
// word; empty when python3-fonttools is missing.
std::map<std::string, std::string> FontCheck(const std::string& bytes, const std::string& args = {}) {
  // The counter separates calls within one run and the process id separates runs going on at the
  // same time, so no two checks share a file.
  static int serial = 0;
  const std::string path =
      ::testing::TempDir() + "kes_font_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".ttf";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Error output is merged into the pipe because the message about a missing module arrives there.
  // The arguments stay unquoted so that the shell splits them into separate words.
  const std::string cmd = "/usr/bin/python3 " + std::string(KES_SOURCE_DIR) + "/tests/platform/font_check.py '" + path +
                          "' " + args + " 2>&1";
  std::map<std::string, std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return lines;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  // Waits for the script to end, so the font file can be removed afterwards.
  const int rc = pclose(p);
  std::remove(path.c_str());
  // Tested before the exit code, since a missing module also makes the script fail and should lead
  // to a skip, not a failure.
  if (out.find("No module named 'fontTools'") != std::string::npos) return lines;
  EXPECT_EQ(rc, 0) << out;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first blank: "g0 outline" is stored as "outline" under "g0", and a line
    // without a blank gets an empty value.
    const auto blank = line.find(' ');
    lines[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return lines;
}

#define REQUIRE_FONTTOOLS(lines) \
  if ((lines).empty()) GTEST_SKIP() << "python3-fonttools (Debian package) is needed to read the fonts written"

// Gives the regular face, or null when the family is not installed. The tests here use the result
// unchecked, so they call REQUIRE_FACES first.
std::shared_ptr<TFontFace> Face(const char* family) {
  TFaceLocation where;
  if (!LocateFontFace(family, false, false, where)) return nullptr;
  return OpenFontFace(where);
}

TEST(FontFiles, TablesWrittenAgainReadBackWhole) {
  REQUIRE_FACES();
  const std::string original = Face("Arial")->FileBytes();
  const std::vector<TFontTable> tables = ReadFontTables(original);
  ASSERT_GT(tables.size(), 10u);
  const std::string written = WriteFontFile(tables);
  const std::vector<TFontTable> again = ReadFontTables(written);
  ASSERT_EQ(again.size(), tables.size());
  // Maps by tag make the comparison independent of the order in which the tables are written.
  std::map<std::string, std::string> before, after;
  for (const TFontTable& t : tables) before[t.Tag] = t.Data;
  for (const TFontTable& t : again) after[t.Tag] = t.Data;
  // Only the head table's checksum adjustment is worked out anew.
  before["head"].replace(8, 4, 4, '\0');
  // Bytes 8 to 11 of the head table hold the adjustment; both sides are zeroed so that the rest
  // must match byte for byte.
  after["head"].replace(8, 4, 4, '\0');
  EXPECT_EQ(before, after);
  const auto lines = FontCheck(written, "U+0041");
  REQUIRE_FONTTOOLS(lines);
  // The TrueType format sets the adjustment so that the checksum of the whole file comes to this
  // constant.
  EXPECT_EQ(lines.at("file-sum"), "B1B0AFBA");
  EXPECT_EQ(lines.at("glyphs"), std::to_string(Face("Arial")->GlyphCount()));
  EXPECT_EQ(lines.at("U+0041"), std::to_string(Face("Arial")->GlyphOf('A')));
}

TEST(FontFiles, DamagedFilesAreRefused) {
  REQUIRE_FACES();
  const std::string font = Face("Arial")->FileBytes();
  // The first table record: tag at 12, offset at 20, length at 24.
  std::string outside = font;
  // Sets the length to 0x7FFFFFFF, about 2 GB, far past the end of the file.
  outside.replace(24, 4, "\x7F\xFF\xFF\xFF");
  std::string twice = font;
  // The header takes 12 bytes and each record 16, so the second tag is at 12 + 16 = 28. It is
  // overwritten with the first tag.
  twice.replace(28, 4, font.substr(12, 4));
  // Keeps the header and three records, 60 bytes, while the header still counts all the tables of
  // the full font.
  std::string counted = font.substr(0, 12 + 16 * 3);
  struct Case {
    const char* caption;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "The bytes are no TrueType font file"},
      {"text", "plain text, no font", "The bytes are no TrueType font file"},
      {"a collection", "ttcf" + font.substr(4), "The bytes are no TrueType font file"},
      {"directory cut short", counted, "The font's table directory counts more tables than the file holds"},
      {"table beyond the end", outside, "lies outside the file"},
      {"a tag twice", twice, "twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    try {
      ReadFontTables(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const EFontFileError& e) {
      // A partial match is enough, so a case can name just the fixed part of a message.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FontFiles, SubsetKeepsGlyphNumbersAndTheCharactersAsked) {
  REQUIRE_FACES();
  const auto face = Face("Arial");
  // Three roles: é is asked for by glyph number, U+0416 by code point, and Z not at all, as the
  // counter-check.
  const std::uint32_t eacute = face->GlyphOf(0xE9), zhe = face->GlyphOf(0x0416), z = face->GlyphOf('Z');
  // Characters by code point, and one glyph by its number alone (as shaped text gives it).
  const std::string subset = face->Subset({'A', 'b', 0x0416}, {eacute});
  // The subset has to be smaller than a quarter of the full file.
  EXPECT_LT(subset.size() * 4, face->FileBytes().size());
  const std::vector<TFontTable> tables = ReadFontTables(subset);
  EXPECT_TRUE(std::any_of(tables.begin(), tables.end(), [](const TFontTable& t) { return t.Tag == "glyf"; }));
  // U+ words ask which glyph a character maps to, g words whether that glyph has an outline.
  // Numbers from the full face serve for both, because a subset keeps them; Z's place remains but
  // is empty.
  const auto lines = FontCheck(subset, "U+0041 U+0416 U+005A g" + std::to_string(eacute) + " g" + std::to_string(zhe) +
                                           " g" + std::to_string(z) + " g0");
  REQUIRE_FONTTOOLS(lines);
  EXPECT_EQ(lines.at("U+0041"), std::to_string(face->GlyphOf('A')));
  EXPECT_EQ(lines.at("U+0416"), std::to_string(zhe));
  EXPECT_EQ(lines.at("U+005A"), "0") << "a character not asked for is not mapped";
  EXPECT_EQ(lines.at("g" + std::to_string(eacute)), "outline");
  EXPECT_EQ(lines.at("g" + std::to_string(zhe)), "outline");
  EXPECT_EQ(lines.at("g" + std::to_string(z)), "empty");
  EXPECT_EQ(lines.at("g0"), "outline") << "the missing-glyph box stays";
  // Glyph numbers past the face's last glyph are left out; bytes that are no font raise.
  EXPECT_NO_THROW(CreateFontPackage(face->FileBytes(), 0, {'A'}, {0xFFFF}));
  for (const std::string& bytes : {std::string(), std::string("plain text, no font")}) {
    EXPECT_THROW(CreateFontPackage(bytes, 0, {'A'}, {}), EFontFileError);
  }
  EXPECT_THROW(CreateFontPackage(face->FileBytes(), 1, {'A'}, {}), EFontFileError) << "a lone face has index 0 only";
}

TEST(FontFiles, CollectionFaceIsTakenByItsIndex) {
  TFaceLocation where;
  if (!LocateFontFace("WenQuanYi Micro Hei Mono", false, false, where))
    GTEST_SKIP() << "no font collection installed (Debian package fonts-wqy-microhei)";
  // Indexes start at 0, so 1 is the second face of the collection.
  ASSERT_EQ(where.Index, 1) << where.File;
  const auto face = OpenFontFace(where);
  ASSERT_TRUE(face->IsCollection());
  const std::uint32_t zhong = face->GlyphOf(0x4E2D);
  ASSERT_NE(zhong, 0u);
  // The face is taken out of the collection as a font file of its own, with the signature of a
  // single font instead of "ttcf".
  const std::string whole = face->FaceFile();
  EXPECT_EQ(whole.substr(0, 4), std::string("\0\1\0\0", 4));
  const std::string subset = face->Subset({0x4E2D, 'A'}, {});
  EXPECT_LT(subset.size() * 5, whole.size());
  // Both files must pass the same checks, with the character still on the glyph number it has in
  // the collection's face.
  for (const std::string* file : {&whole, &subset}) {
    SCOPED_TRACE(file == &whole ? "whole face" : "subset");
    const auto lines = FontCheck(*file, "U+4E2D g" + std::to_string(zhong));
    REQUIRE_FONTTOOLS(lines);
    EXPECT_EQ(lines.at("file-sum"), "B1B0AFBA");
    EXPECT_EQ(lines.at("U+4E2D"), std::to_string(zhong));
    EXPECT_EQ(lines.at("g" + std::to_string(zhong)), "outline");
  }
  // The face taken is the second of the collection, not the first.
  EXPECT_EQ(face->PostScriptName(), "WenQuanYiMicroHeiMono");
}

}  // namespace
}  // namespace platform
