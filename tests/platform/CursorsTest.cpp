// Windows cursor files read by hand, hot spot included; anything malformed gives no cursor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/Cursors_internal.h"
#include "platform/Forms.h"

using namespace platform;

namespace {

void Put16(std::string& b, std::uint32_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 4 x 4 cursor with a 1-bit picture: a black top row, white below, the left column see-through,
// hot spot (1, 2). Rows are stored bottom-up, each padded to 4 bytes.
std::string OneBitCursor() {
  std::string b;
  Put16(b, 0);  // reserved
  Put16(b, 2);  // cursor
  Put16(b, 1);  // one picture
  const std::uint32_t headerSize = 40, palette = 8, xorSize = 4 * 4, andSize = 4 * 4;
  b.push_back(4);  // width
  b.push_back(4);  // height
  b.push_back(2);  // colours
  b.push_back(0);
  Put16(b, 1);  // hot spot x
  Put16(b, 2);  // hot spot y
  Put32(b, headerSize + palette + xorSize + andSize);
  Put32(b, 6 + 16);
  Put32(b, headerSize);
  Put32(b, 4);      // width
  Put32(b, 8);      // height: picture and mask
  Put16(b, 1);      // planes
  Put16(b, 1);      // bits per pixel
  Put32(b, 0);      // no compression
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  Put32(b, 0x000000);  // palette 0: black
  Put32(b, 0xFFFFFF);  // palette 1: white
  // Colour rows, bottom row first: rows 3, 2, 1 white but for the left column (0111), row 0
  // black (0000).
  for (int row = 3; row >= 0; --row) {
    b.push_back(static_cast<char>(row == 0 ? 0x00 : 0x70));
    b.append(3, '\0');
  }
  // Mask rows: the left column (bit 7) see-through.
  for (int row = 3; row >= 0; --row) {
    b.push_back(static_cast<char>(0x80));
    b.append(3, '\0');
  }
  return b;
}

TEST(CursorFile, OneBitPictureWithMaskAndHotSpot) {
  const auto img = cursors::ParseCur(OneBitCursor());
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(img->width, 4);
  EXPECT_EQ(img->height, 4);
  EXPECT_EQ(img->hotX, 1);
  EXPECT_EQ(img->hotY, 2);
  const auto at = [&](int x, int y) { return img->argb[static_cast<std::size_t>(y * 4 + x)]; };
  EXPECT_EQ(at(0, 0), 0u);  // see-through
  EXPECT_EQ(at(1, 0), 0xFF000000u);
  EXPECT_EQ(at(2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(at(0, 3), 0u);

  // A see-through pixel with colour inverts the screen; a plain picture shows it black.
  std::string inverting = OneBitCursor();
  inverting[22 + 40 + 8] = static_cast<char>(0xF0);  // bottom row: left column white too
  const auto inv = cursors::ParseCur(inverting);
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(inv->argb[12], 0xFF000000u);
}

TEST(CursorFile, MalformedFilesGiveNoCursor) {
  const std::string good = OneBitCursor();
  struct Case {
    const char* caption;
    std::string bytes;
  };
  std::string icon = good;
  icon[2] = 1;  // an icon, not a cursor
  std::string noEntries = good;
  noEntries[4] = 0;
  std::string offsetPastEnd = good;
  offsetPastEnd[6 + 12] = static_cast<char>(0xF0);
  std::string sizePastEnd = good;
  sizePastEnd[6 + 8] = static_cast<char>(0xFF);
  std::string hugeWidth = good;
  hugeWidth[22 + 5] = 0x10;  // 4096 pixels wide
  std::string badDepth = good;
  badDepth[22 + 14] = 3;
  std::string compressed = good;
  compressed[22 + 16] = 1;
  const Case cases[] = {
      {"empty", ""},
      {"directory only", good.substr(0, 6)},
      {"cut in the mask", good.substr(0, good.size() - 1)},
      {"icon type", icon},
      {"no pictures", noEntries},
      {"offset past the end", offsetPastEnd},
      {"size past the end", sizePastEnd},
      {"huge width", hugeWidth},
      {"3 bits per pixel", badDepth},
      {"compressed", compressed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_FALSE(cursors::ParseCur(c.bytes).has_value());
  }
}

TEST(CursorFile, LoadedCursorFillsAScreenSlotAndABadFileLeavesTheArrow) {
  const auto dir = std::filesystem::temp_directory_path() / ("kes_cur_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string good = (dir / "Bounce.cur").string();
  const std::string bad = (dir / "Broken.cur").string();
  std::ofstream(good, std::ios::binary) << OneBitCursor();
  std::ofstream(bad, std::ios::binary) << "not a cursor";

  HCURSOR h = LoadCursorFromFile(good);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(cursors::ImageOf(h)->hotY, 2);
  Screen->Cursors[crArrow] = h;
  EXPECT_EQ(static_cast<HCURSOR>(Screen->Cursors[crArrow]), h);
  Screen->Cursor = crArrow;
  Screen->Cursor = crDefault;

  EXPECT_EQ(LoadCursorFromFile(bad), nullptr);
  EXPECT_EQ(LoadCursorFromFile((dir / "missing.cur").string()), nullptr);
  Screen->Cursors[crArrow] = LoadCursorFromFile(bad);  // the built-in arrow again
  EXPECT_EQ(static_cast<HCURSOR>(Screen->Cursors[crArrow]), nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
