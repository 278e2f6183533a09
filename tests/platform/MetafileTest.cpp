// Metafiles: recorded bytes read back as the same records, malformed bytes refused without a read
// outside the buffer, and the player's pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Metafile.h"

using namespace platform;

namespace {

// Walks the metafile from its header to its end record and lists the type of each one, both ends
// included. Next gives an empty result after the last record, which stops the loop; a malformed
// record throws out of here instead.
std::vector<std::uint32_t> Types(const TMetafile& mf) {
  std::vector<std::uint32_t> types;
  TEmfReader reader(mf.Bytes);
  while (auto r = reader.Next()) types.push_back(r->Type());
  return types;
}

// Paints the metafile over a white image, so a pixel no record touches reads as white. The
// destination is the whole image: a size equal to the metafile's plays one to one, a larger one
// scales it. Pass antialiased as false where a test compares exact pixels at an edge.
// EMetafileError from the player reaches the caller.
QImage Play(const TMetafile& mf, int w, int h, bool antialiased = true) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  PlayMetafile(mf, p, QRectF(0, 0, w, h), TPlayOptions{antialiased});
  return img;
}

// Overwrites four bytes at byte offset `at`, lowest byte first, the order in which EMF stores its
// fields. Nothing checks the offset, so at + 4 must not exceed the vector's size.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

// Records one call of many kinds, then walks the bytes in the same order. The bare reader.Next()
// calls below step over records whose fields are not looked at, so adding or moving a canvas call
// means adjusting them as well as the list of types.
TEST(MetafileCanvas, RecordsReadBackAsTheSameRecords) {
  TMetafileCanvas c(200, 100);
  const std::uint32_t pen = c.CreatePen(PS_DASH, 3, clRed);
  c.SelectObject(pen);
  c.MoveTo(10, 20);
  c.LineTo(150, 20);
  TLogFont f;
  f.Height = -20;
  f.FaceName = "Times New Roman";
  f.Underline = true;
  const std::uint32_t font = c.CreateFont(f);
  c.SelectObject(font);
  c.SetTextAlign(TA_BASELINE | TA_CENTER);
  // The two advances, 11 and 13, are checked again below, both singly and as the 24 units of width
  // that the record's bounds must have.
  c.ExtTextOut(100, 50, 0, nullptr, u"Hé", {11, 13});
  c.SaveDC();
  c.SetWorldTransform({2, 0, 0, 2, 5, 6});
  c.RestoreDC();
  c.Comment("outline");
  c.DeleteObject(pen);
  const TMetafile mf = c.Finish();

  EXPECT_EQ(Types(mf), (std::vector<std::uint32_t>{emr::HEADER, emr::CREATEPEN, emr::SELECTOBJECT, emr::MOVETOEX,
                                                   emr::LINETO, emr::EXTCREATEFONTINDIRECTW, emr::SELECTOBJECT,
                                                   emr::SETTEXTALIGN, emr::EXTTEXTOUTW, emr::SAVEDC,
                                                   emr::SETWORLDTRANSFORM, emr::RESTOREDC, emr::GDICOMMENT,
                                                   emr::DELETEOBJECT, emr::EOF_}));
  TEmfReader reader(mf.Bytes);
  // EMF bounds include their right and bottom edges, so a canvas of 200 by 100 ends at 199 and 99.
  EXPECT_EQ(reader.Bounds(), (TRect{0, 0, 199, 99}));
  // The pen and the font make two; the third is index 0, which the format reserves for the
  // metafile itself.
  EXPECT_EQ(reader.Handles(), 3u);
  // Header counts: total bytes at 48, records at 52.
  TEmfRecord head = *reader.Next();
  EXPECT_EQ(head.U32(48), mf.Bytes.size());
  // The count takes in the header and the end record, as the list of 15 types above does.
  EXPECT_EQ(head.U32(52), 15u);
  // Every record starts with its type at byte 0 and its size at byte 4, so its own fields begin at
  // 8: here the handle, then style, width and colour. Bytes 20 to 23 hold the unused y part of the
  // width.
  TEmfRecord r = *reader.Next();
  EXPECT_EQ(r.U32(8), pen);
  EXPECT_EQ(r.U32(12), PS_DASH);
  EXPECT_EQ(r.I32(16), 3);
  EXPECT_EQ(r.U32(24), clRed);
  reader.Next();
  r = *reader.Next();
  EXPECT_EQ(r.Point(8), (TPoint{10, 20}));
  reader.Next();
  r = *reader.Next();
  EXPECT_EQ(r.LogFont(12), f);
  reader.Next();
  reader.Next();
  r = *reader.Next();
  EXPECT_EQ(r.Point(36), (TPoint{100, 50}));
  // The text record stores where its string and its advances lie, counted from the start of the
  // record: the character count is at 44, the string's offset at 48 and the offset of the advances
  // at 72.
  EXPECT_EQ(r.Utf16(r.U32(48), r.U32(44)), u"Hé");
  EXPECT_EQ(r.I32(r.U32(72)), 11);
  EXPECT_EQ(r.I32(r.U32(72) + 4), 13);
  // The bounds are never wider than the advances' sum.
  EXPECT_EQ(r.Rect(8).Right - r.Rect(8).Left, 24);
  reader.Next();
  r = *reader.Next();
  EXPECT_EQ(r.XForm(8), (TXForm{2, 0, 0, 2, 5, 6}));
  reader.Next();
  r = *reader.Next();
  // A comment record holds its byte count at 8 and the bytes from 12 on, without a terminating
  // zero, hence the explicit length of 7 below.
  EXPECT_EQ(r.U32(8), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Data() + 12), 7), "outline");
}

// The pen stays alive while the brush before it is deleted, so the free index is a gap below a
// used one. The next object must fill that gap rather than extend the table.
TEST(MetafileCanvas, ReusesTheIndexOfADeletedObject) {
  TMetafileCanvas c(10, 10);
  const std::uint32_t a = c.CreateBrush(BS_SOLID, clRed);
  const std::uint32_t b = c.CreatePen(PS_SOLID, 1, clRed);
  c.DeleteObject(a);
  EXPECT_EQ(c.CreateBrush(BS_SOLID, clBlue), a);
  EXPECT_NE(a, b);
}

TEST(MetafileCanvas, MeasuresWithTheSelectedFont) {
  TMetafileCanvas c(100, 100);
  TLogFont f;
  // A negative height asks for the size of the characters themselves, without the font's internal
  // leading. The checks below are loose or relative because the installed font decides the exact
  // figures.
  f.Height = -40;
  c.SelectObject(c.CreateFont(f));
  const TTextMetrics tm = c.TextMetrics();
  EXPECT_GT(tm.Ascent, 20);
  EXPECT_EQ(tm.Height, tm.Ascent + tm.Descent);
  const auto dx = c.CharAdvances(u"Wi i");
  ASSERT_EQ(dx.size(), 4u);
  EXPECT_GT(dx[0], dx[1]);
  EXPECT_EQ(c.TextExtent(u"Wi i"), dx[0] + dx[1] + dx[2] + dx[3]);
  // A width equal to the sum of two advances still fits both characters, so the limit is
  // inclusive; one unit less than the first advance fits none.
  EXPECT_EQ(c.FitCount(u"Wi i", dx[0] + dx[1]), 2);
  EXPECT_EQ(c.FitCount(u"Wi i", dx[0] - 1), 0);
  // The text has two spaces and 7 units to share, which do not divide evenly. The sum must still
  // grow by exactly 7, so the remainder may not be lost, and the first letter keeps its own
  // advance.
  const auto just = c.JustifiedAdvances(u"a b c", 7);
  const auto plain = c.CharAdvances(u"a b c");
  long long sum = 0, base = 0;
  for (std::size_t i = 0; i < just.size(); ++i) sum += just[i], base += plain[i];
  EXPECT_EQ(sum, base + 7);
  EXPECT_EQ(just[0], plain[0]);
}

// Width and height are read from the loaded bytes, so they also show that the inclusive bounds 0
// to 49 and 0 to 39 turn back into 50 and 40.
TEST(MetafileFile, SavesAndLoadsTheSameBytes) {
  TMetafileCanvas c(50, 40);
  c.Rectangle({1, 2, 30, 20});
  const TMetafile mf = c.Finish();
  const std::string path = (std::filesystem::temp_directory_path() / "kes_metafile_test.emf").string();
  mf.SaveToFile(path);
  TMetafile back;
  back.LoadFromFile(path);
  std::filesystem::remove(path);
  EXPECT_EQ(back.Bytes, mf.Bytes);
  EXPECT_EQ(back.Width(), 50);
  EXPECT_EQ(back.Height(), 40);
}

// Header bounds from one end of the 32-bit range to the other overflowed the size's arithmetic,
// and a left or top edge at the range's very end its negation when played (both found by the
// metafile fuzz target).
TEST(MetafileFile, SizeOfBoundsAcrossTheWholeRangeIsKeptInRange) {
  // The first value is -2147483647 and the second the lowest 32-bit integer, whose negation does
  // not fit. With the right edge at 2147483647 the inclusive width would be 4294967295 or
  // 4294967296, so both must come back as INT32_MAX.
  for (std::uint32_t low : {0x80000001u, 0x80000000u}) {
    SCOPED_TRACE(low);
    TMetafile mf = TMetafileCanvas(50, 40).Finish();
    Put32(mf.Bytes, 8, low);           // Left
    Put32(mf.Bytes, 12, low);          // Top
    Put32(mf.Bytes, 16, 0x7FFFFFFFu);  // Right
    Put32(mf.Bytes, 20, 0x7FFFFFFFu);  // Bottom
    EXPECT_EQ(mf.Width(), INT32_MAX);
    EXPECT_EQ(mf.Height(), INT32_MAX);
    EXPECT_NO_THROW(Play(mf, 10, 10));
  }
}

// Each case damages one field of a good file, so a refusal can be put down to that field. The
// reader and the player are both tried on the same bytes.
TEST(MetafileReader, RefusesMalformedRecords) {
  TMetafileCanvas c(20, 20);
  c.MoveTo(1, 1);
  c.LineTo(5, 5);
  const TMetafile good = c.Finish();
  // The MOVETOEX record follows the 108-byte header.
  constexpr std::size_t move = 108;
  struct Case {
    const char* caption;
    // Changes the copied bytes in place; it may shorten them too.
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // The values are picked to fail one check each: 18 lies within the file but is not a multiple of
  // 4, while 0x7FFFFFF0 is a multiple of 4 and merely too long. The cut leaves 6 bytes of the
  // second record, less than the 8 that its type and size need.
  const Case cases[] = {
      {"size 0", [](auto& b) { Put32(b, move + 4, 0); }},
      {"size not a multiple of 4", [](auto& b) { Put32(b, move + 4, 18); }},
      {"size past the end", [](auto& b) { Put32(b, move + 4, 0x7FFFFFF0); }},
      {"cut inside a record", [](auto& b) { b.resize(move + 6); }},
      {"no header", [](auto& b) { Put32(b, 0, emr::LINETO); }},
      {"no signature", [](auto& b) { Put32(b, 40, 0x12345678); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.caption);
    TMetafile bad = good;
    k.damage(bad.Bytes);
    // Asks for the spare capacity to be given up, so that a read past the last byte would leave
    // the allocation, where a memory checker can notice it.
    bad.Bytes.shrink_to_fit();
    // The reader is built inside the checked block because the constructor and Next are both
    // allowed to be the one that throws.
    EXPECT_THROW(
        {
          TEmfReader reader(bad.Bytes);
          while (reader.Next()) {
          }
        },
        EMetafileError);
    EXPECT_THROW(Play(bad, 20, 20), EMetafileError);
  }
}

// A MOVETOEX record has 16 bytes: type, size, x and y. Reading four bytes at 12 takes the last
// ones, and at 13 would need byte 16, one past the end.
TEST(MetafileReader, FieldReadsStayInsideTheRecord) {
  TMetafileCanvas c(20, 20);
  c.MoveTo(1, 1);
  const TMetafile mf = c.Finish();
  TEmfReader reader(mf.Bytes);
  reader.Next();
  const TEmfRecord r = *reader.Next();
  EXPECT_EQ(r.Size(), 16u);
  EXPECT_NO_THROW(r.U32(12));
  EXPECT_THROW(r.U32(13), EMetafileError);
  // Five UTF-16 units from byte 8 would end at byte 18; four would have ended exactly at 16.
  EXPECT_THROW(r.Utf16(8, 5), EMetafileError);
  // The sum must be checked without overflow: with 64-bit sizes, 8 + (SIZE_MAX / 2) * 4 wraps
  // round to 4, which would seem to fit into 16 bytes.
  EXPECT_THROW(r.Need(8, SIZE_MAX / 2, 4), EMetafileError);
}

// No object was created, so index 5 has no entry. The canvas records the selection as given,
// outside the checked statement, and the failure is expected afterwards.
TEST(MetafilePlayer, FailsOnAHandleOutsideTheTable) {
  TMetafileCanvas c(20, 20);
  c.SelectObject(5);
  EXPECT_THROW(Play(c.Finish(), 20, 20), EMetafileError);
}

TEST(MetafilePlayer, ThirtyOneNestedSavesPlayAndTheThirtySecondFails) {
  // The state in use before the first save takes one place of the depth, so one save fewer than
  // kMetafileStateDepth still plays and the full number does not.
  for (int saves : {kMetafileStateDepth - 1, kMetafileStateDepth}) {
    SCOPED_TRACE(saves);
    TMetafileCanvas c(20, 20);
    for (int i = 0; i < saves; ++i) c.SaveDC();
    // Recorded after the saves, so its red pixel proves that the player got through all of them.
    // The saves are left without restores on purpose.
    c.FillRect({0, 0, 10, 10}, clRed);
    const TMetafile mf = c.Finish();
    if (saves < kMetafileStateDepth) {
      EXPECT_EQ(Play(mf, 20, 20).pixel(5, 5), qRgb(255, 0, 0));
    } else {
      EXPECT_THROW(Play(mf, 20, 20), EMetafileError);
    }
  }
}

// Played without antialiasing and at its own size, so each shape's edge falls on whole pixels.
// Pens and brushes stay selected until replaced, which makes the order of the selections part of
// the test.
TEST(MetafilePlayer, DrawsFillsLinesAndNullPens) {
  TMetafileCanvas c(100, 100);
  c.FillRect({10, 10, 30, 30}, clBlue);
  c.SelectObject(c.CreatePen(PS_SOLID, 1, clRed));
  c.MoveTo(0, 50);
  c.LineTo(100, 50);
  c.SelectObject(NULL_PEN);
  c.SelectObject(c.CreateBrush(BS_SOLID, clLime));
  c.Rectangle({60, 60, 90, 90});
  c.SelectObject(BLACK_PEN);
  c.SelectObject(NULL_BRUSH);
  c.Rectangle({40, 5, 50, 15});
  const QImage img = Play(c.Finish(), 100, 100, false);
  EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(30, 30), qRgb(255, 255, 255));  // right and bottom excluded
  EXPECT_EQ(img.pixel(70, 50), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(70, 49), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(60, 60), qRgb(0, 255, 0));  // null pen: no outline
  // The box ends at 90, and its last filled pixel is 89 even with no pen to draw the edge.
  EXPECT_EQ(img.pixel(89, 89), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(40, 10), qRgb(0, 0, 0));  // null brush: outline only
  EXPECT_EQ(img.pixel(44, 10), qRgb(255, 255, 255));
}

TEST(MetafilePlayer, ScalesOntoTheDestinationAndAntialiases) {
  TMetafileCanvas c(50, 50);
  c.SelectObject(c.CreatePen(PS_SOLID, 1, clBlack));
  c.MoveTo(0, 0);
  // The slope of 37 to 50 makes the line cross pixels partly, which smoothing has to show as grey.
  c.LineTo(50, 37);
  // On the doubled destination this box covers x from 0 to 49 and y from 80 to 99, so (20, 90)
  // lies inside and (60, 90) to the right of it.
  c.FillRect({0, 40, 25, 50}, clRed);
  const TMetafile mf = c.Finish();
  const QImage img = Play(mf, 100, 100);
  EXPECT_EQ(img.pixel(20, 90), qRgb(255, 0, 0));   // scaled by 2
  EXPECT_EQ(img.pixel(60, 90), qRgb(255, 255, 255));
  bool grey = false;  // antialiased edges hold intermediate shades
  // Stops above y = 80, where the red box begins: qGray of pure red is 87, inside the range
  // accepted as grey, and would pass the test without any smoothing.
  for (int x = 0; x < 100 && !grey; ++x)
    for (int y = 0; y < 80 && !grey; ++y) {
      const int g = qGray(img.pixel(x, y));
      grey = g > 20 && g < 235;
    }
  EXPECT_TRUE(grey);
}

TEST(MetafilePlayer, DrawsTextAtItsAlignment) {
  TMetafileCanvas c(300, 100);
  TLogFont f;
  f.Height = -40;
  c.SelectObject(c.CreateFont(f));
  c.SetBkMode(TRANSPARENT);
  c.SetTextColor(clBlack);
  c.SetTextAlign(TA_RIGHT | TA_BASELINE);
  // Capital H has a flat foot and no descender, so its lowest ink marks the baseline.
  c.ExtTextOut(200, 60, 0, nullptr, u"HH");
  const QImage img = Play(c.Finish(), 300, 100);
  // Finds the box around pixels darker than half, leaving out the faint fringe of smoothing. The
  // starting values are outside the image, so a picture without ink fails the checks on maxX.
  int minX = 300, maxX = -1, maxY = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x)
      if (qGray(img.pixel(x, y)) < 128) minX = std::min(minX, x), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  // Right-aligned on the baseline: the ink ends at the reference point and sits on it.
  EXPECT_LE(maxX, 200);
  EXPECT_GE(maxX, 190);
  // Two letters 40 units high should take less than 80 units together; ink further left would mean
  // a wrong size or alignment.
  EXPECT_GT(minX, 120);
  EXPECT_LE(maxY, 60);
  EXPECT_GE(maxY, 58);
}

TEST(MetafilePlayer, DrawsAStretchedPicture) {
  TMetafileCanvas c(40, 40);
  // The colours are 0x00RRGGBB, left to right from the top row down: red and green, then blue and
  // white. Each source pixel fills a block of 20 by 20, and the checks look well inside the
  // blocks.
  c.StretchDIBits({0, 0, 40, 40}, 2, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF});
  const QImage img = Play(c.Finish(), 40, 40, false);
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(img.pixel(35, 5), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(5, 35), qRgb(0, 0, 255));
}

// Regression: a picture stretched far past what an int holds overflowed the size check of the
// smoothed preview; it plays, and its corner shows.
TEST(MetafilePlayer, PictureStretchedBeyondIntPlays) {
  TMetafileCanvas c(40, 40);
  // The width fits a 32-bit int, but multiplied by the height of 40 it is about 43 thousand
  // million, which does not. One source pixel is then over 500 million units wide, so the visible
  // part shows the left column alone.
  c.StretchDIBits({0, 0, 1073741852, 40}, 2, 2, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF});
  const QImage img = Play(c.Finish(), 40, 40, true);
  EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
}

// A plate picture ten times larger than its place in the preview: its one-pixel edges and a
// one-pixel line inside stay visible (darker than the white around them), as they do in a PDF
// viewer, instead of falling between the painter's samples.
TEST(MetafilePlayer, ShrunkPictureKeepsItsThinLines) {
  const int w = 2000, h = 1000;
  std::vector<std::uint32_t> px(std::size_t(w) * h, 0x00FFFFFF);
  // Draws the top and bottom rows in black; the next loop adds the left and right columns and
  // column 1003, which lands in destination column 100 because ten source columns share one pixel.
  for (int x = 0; x < w; ++x) px[std::size_t(x)] = px[std::size_t(h - 1) * w + x] = 0;
  for (int y = 0; y < h; ++y) px[std::size_t(y) * w] = px[std::size_t(y) * w + w - 1] = px[std::size_t(y) * w + 1003] = 0;
  TMetafileCanvas c(200, 100);
  c.StretchDIBits({0, 0, 200, 100}, w, h, px);
  const QImage img = Play(c.Finish(), 200, 100, true);
  struct Case {
    const char* name;
    int x0, y0, dx, dy;  // a run of pixels along the line
  };
  const Case cases[] = {
      {"left edge", 0, 10, 0, 1}, {"right edge", 199, 10, 0, 1}, {"top edge", 10, 0, 1, 0},
      {"bottom edge", 10, 99, 1, 0}, {"line inside", 100, 10, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int seen = 0;
    // Averaging one black column with nine white ones gives 255 * 0.9, about 229, so 235 accepts
    // the faintest correct line and rejects plain white. The run covers positions 10 to 89, clear
    // of the corners where two edges meet.
    for (int i = 0; i < 80; ++i) seen += qGray(img.pixel(k.x0 + i * k.dx, k.y0 + i * k.dy)) < 235;
    EXPECT_EQ(seen, 80);
  }
  // Away from the lines the picture stays white.
  EXPECT_EQ(img.pixel(50, 50), qRgb(255, 255, 255));
}

// Another metafile played into a box of a page: its objects take free slots (the page's font
// keeps its own), they are deleted afterwards, its drawing lands in the box, and the page's
// state (its font among it) is back after.
TEST(MetafileCanvas, PlaysAnotherMetafileIntoABox) {
  TMetafileCanvas picture(10, 10);
  picture.SelectObject(picture.CreatePen(PS_SOLID, 1, clRed));
  picture.SelectObject(picture.CreateBrush(BS_SOLID, clRed));
  picture.Rectangle({0, 0, 10, 10});
  const TMetafile mf = picture.Finish();

  TMetafileCanvas page(100, 100);
  TLogFont font;
  font.FaceName = "Courier New";
  const std::uint32_t fontSlot = page.CreateFont(font);
  page.SelectObject(fontSlot);
  // The picture of 10 by 10 is stretched to the box of 20 by 20. Its records are appended to the
  // page with handles renumbered, since both canvases number their objects independently.
  page.PlayMetafile(mf, {40, 40, 60, 60});
  EXPECT_EQ(page.SelectedFont().FaceName, "Courier New");
  const TMetafile out = page.Finish();

  std::vector<std::uint32_t> created, deleted;
  int saves = 0, restores = 0;
  TEmfReader reader(out.Bytes);
  while (const auto r = reader.Next()) {
    if (r->Type() == emr::CREATEPEN || r->Type() == emr::CREATEBRUSHINDIRECT) created.push_back(r->U32(8));
    // Collects deletions of any kind of object. Their equality with the created pens and brushes
    // therefore also shows that the page's font was not deleted, and that the order is the order
    // of creation.
    if (r->Type() == emr::DELETEOBJECT) deleted.push_back(r->U32(8));
    saves += r->Type() == emr::SAVEDC;
    restores += r->Type() == emr::RESTOREDC;
  }
  ASSERT_EQ(created.size(), 2u);
  EXPECT_NE(created[0], fontSlot);
  EXPECT_NE(created[1], fontSlot);
  EXPECT_NE(created[0], created[1]);
  EXPECT_EQ(deleted, created);
  EXPECT_EQ(saves, restores);
  const QImage img = Play(out, 100, 100, false);
  EXPECT_EQ(img.pixel(50, 50), qRgb(255, 0, 0)) << "inside the box";
  EXPECT_EQ(img.pixel(30, 50), qRgb(255, 255, 255)) << "left of the box";
  EXPECT_EQ(img.pixel(50, 70), qRgb(255, 255, 255)) << "below the box";

  // A malformed picture adds nothing at all.
  TMetafile bad = mf;
  // The first record's size is where the second begins, and its size field lies 4 bytes further
  // on. A size of 6 is no multiple of 4 and too small for the type and size themselves.
  Put32(bad.Bytes, TEmfReader(bad.Bytes).Next()->Size() + 4, 6);
  TMetafileCanvas tried(100, 100), untouched(100, 100);
  EXPECT_THROW(tried.PlayMetafile(bad, {0, 0, 50, 50}), EMetafileError);
  // Byte equality with a canvas that was left alone rules out stray records, raised counts and
  // used handles, so the picture has to be refused before anything of it is kept.
  EXPECT_EQ(tried.Finish().Bytes, untouched.Finish().Bytes);
}

// emf2svg, written by others, reads our .emf files: the same line, box and text come out.
TEST(MetafileFile, EmfToSvgReadsOurRecords) {
  // The shell answers nonzero when the converter is not on the path; the test is then skipped, not
  // failed.
  if (std::system("command -v emf2svg-conv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "emf2svg-conv is not installed (Debian package emf2svg)";
  TMetafileCanvas c(300, 200);
  c.SelectObject(c.CreatePen(PS_SOLID, 1, clRed));
  c.MoveTo(10, 20);
  c.LineTo(150, 20);
  c.SelectObject(c.CreateBrush(BS_SOLID, clBlue));
  c.Rectangle({30, 40, 80, 90});
  TLogFont f;
  f.Height = -18;
  c.SelectObject(c.CreateFont(f));
  c.ExtTextOut(20, 120, 0, nullptr, u"Cut list");
  const auto dir = std::filesystem::temp_directory_path();
  const std::string emf = (dir / "kes_emf2svg.emf").string(), svg = (dir / "kes_emf2svg.svg").string();
  c.Finish().SaveToFile(emf);
  // The single quotes keep a temporary path with spaces in one argument.
  ASSERT_EQ(std::system(("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1").c_str()), 0);
  std::ifstream in(svg);
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(emf);
  std::filesystem::remove(svg);
  EXPECT_NE(text.find("M 10.0000,20.0000 L 150.0000,20.0000"), std::string::npos) << text;
  // The box from (30, 40) to (80, 90) becomes a width and height of 50. The comparison is literal,
  // down to the two spaces before fill, so it depends on how the converter formats its output.
  EXPECT_NE(text.find("<rect x=\"30.0000\" y=\"40.0000\" width=\"50.0000\" height=\"50.0000\"  fill=\"#0000FF\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<![CDATA[Cut list]]>"), std::string::npos) << text;
}

TEST(MetafilePlayer, IgnoresATransformThatCannotBeInverted) {
  TMetafileCanvas c(20, 20);
  // An all-zero matrix would squeeze every shape into one point. The fill appearing at its usual
  // place shows that the player kept the transform it had before.
  c.SetWorldTransform({0, 0, 0, 0, 0, 0});
  c.FillRect({0, 0, 10, 10}, clRed);
  EXPECT_EQ(Play(c.Finish(), 20, 20, false).pixel(5, 5), qRgb(255, 0, 0));
}
