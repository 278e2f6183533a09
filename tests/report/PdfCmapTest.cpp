// The character map reader on hand-made "cmap" tables: the two glyph forms, symbol maps, and
// malformed tables that must leave the map empty without reading outside the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/KesPdf_internal.h"

namespace kes {
namespace {

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}

struct Segment {
  uint16_t start, end, delta, range;
};

// A cmap table with one subtable (platform 3, the encoding given) of format 4, its segments
// and glyph index array.
std::string Cmap(uint16_t encoding, const std::vector<Segment>& segs, const std::vector<uint16_t>& glyphArray = {},
                 uint16_t format = 4, uint32_t offset = 12) {
  std::string t;
  Put16(t, 0);
  Put16(t, 1);
  Put16(t, 3);
  Put16(t, encoding);
  Put16(t, static_cast<uint16_t>(offset >> 16));
  Put16(t, static_cast<uint16_t>(offset & 0xFFFF));
  Put16(t, format);
  Put16(t, 0);  // length (not read)
  Put16(t, 0);  // language
  Put16(t, static_cast<uint16_t>(2 * segs.size()));
  for (int i = 0; i < 3; ++i) Put16(t, 0);  // search fields
  for (const Segment& s : segs) Put16(t, s.end);
  Put16(t, 0);
  for (const Segment& s : segs) Put16(t, s.start);
  for (const Segment& s : segs) Put16(t, s.delta);
  for (const Segment& s : segs) Put16(t, s.range);
  for (const uint16_t g : glyphArray) Put16(t, g);
  return t;
}

TEST(PdfCmap, DeltasAndGlyphIndexArray) {
  // Segment 0: 'A'..'C' by delta (glyph = code - 62); segment 1: 0x410..0x412 through the glyph
  // index array (range offset 4 from its own entry: past the last range offset), glyph 0 stays 0;
  // segment 2: the closing 0xFFFF.
  const std::string t = Cmap(1, {{'A', 'C', static_cast<uint16_t>(-62), 0}, {0x410, 0x412, 10, 4}, {0xFFFF, 0xFFFF, 1, 0}},
                             {7, 0, 9});
  TCmapFormat4 map;
  ASSERT_TRUE(ReadCmapFormat4(t, map));
  EXPECT_FALSE(map.Symbol);
  EXPECT_EQ(map.Codes, (std::vector<uint16_t>{'A', 'B', 'C', 0x410, 0x411, 0x412, 0xFFFF}));
  EXPECT_EQ(map.Glyphs, (std::vector<uint16_t>{3, 4, 5, 17, 0, 19, 0}));
}

TEST(PdfCmap, SymbolMapIsFlagged) {
  TCmapFormat4 map;
  ASSERT_TRUE(ReadCmapFormat4(Cmap(0, {{0xF020, 0xF021, 3, 0}}), map));
  EXPECT_TRUE(map.Symbol);
  EXPECT_EQ(map.Codes, (std::vector<uint16_t>{0xF020, 0xF021}));
}

TEST(PdfCmap, MalformedTablesGiveNoMapOrOnlyWhatFits) {
  const std::string good = Cmap(1, {{'a', 'b', 1, 0}});
  struct Case {
    const char* caption;
    std::string table;
  };
  const Case refused[] = {
      {"empty", ""},
      {"no Windows subtable", Cmap(1, {{'a', 'b', 1, 0}}).replace(5, 1, "\x01")},
      {"format 6", Cmap(1, {{'a', 'b', 1, 0}}, {}, 6)},
      {"odd offset", Cmap(1, {{'a', 'b', 1, 0}}, {}, 4, 13)},
      {"offset past the end", Cmap(1, {{'a', 'b', 1, 0}}, {}, 4, 4000)},
      {"offset near 4 GB", Cmap(1, {{'a', 'b', 1, 0}}, {}, 4, 0xFFFFFFFE)},
      {"arrays cut short", good.substr(0, good.size() - 1)},
      {"header cut short", good.substr(0, 20)},
  };
  for (const Case& k : refused) {
    SCOPED_TRACE(k.caption);
    TCmapFormat4 map;
    EXPECT_FALSE(ReadCmapFormat4(k.table, map));
    EXPECT_TRUE(map.Codes.empty());
  }
  {
    SCOPED_TRACE("inverted and overlapping segments are left out");
    TCmapFormat4 map;
    ASSERT_TRUE(ReadCmapFormat4(Cmap(1, {{'z', 'a', 1, 0}, {'c', 'e', 1, 0}, {'d', 'f', 2, 0}}), map));
    EXPECT_EQ(map.Codes, (std::vector<uint16_t>{'c', 'd', 'e', 'f'}));
    EXPECT_EQ(map.Glyphs.back(), 'f' + 2);
  }
  {
    SCOPED_TRACE("a range offset pointing past the table reads glyph 0");
    TCmapFormat4 map;
    ASSERT_TRUE(ReadCmapFormat4(Cmap(1, {{'a', 'c', 5, 60000}}), map));
    EXPECT_EQ(map.Glyphs, (std::vector<uint16_t>{0, 0, 0}));
  }
}

}  // namespace
}  // namespace kes
