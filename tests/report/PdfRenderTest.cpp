// The metafile-to-PDF renderer: records to content operators, the state stack, mapping and world
// transforms, clipping, the GDI comments, malformed metafiles, and the text output; whole pages
// are judged by qpdf and ghostscript, and pdftoppm's raster is compared with our own replay.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <charconv>
#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EmfBuilder.h"
#include "PdfTestSupport.h"
#include "platform/Metafile.h"
#include "platform/Printers.h"
#include "report/KesGdiPlus.h"
#include "report/KesPdf.h"
#include "report/KesPdf_Render.h"

namespace kes {
namespace {

using platform::TMetafile;
using testing::Emf;

// Page height of the default A4 page, in points.
constexpr double kPageHeight = 842;
// One logical unit of a page rendered at scale 1 is 72 / 96 points.
constexpr double kUnit = 0.75;

// The outcome of one rendering. Both fields can be filled at once: when the renderer throws,
// content still holds the operators written up to that point, and an empty error means the
// rendering ran to its end.
struct Rendered {
  std::string content;  // the page's operators
  std::string error;    // the message of a failed rendering
};

// Renders mf at scale 1 without offset, so that one logical unit comes out as kUnit points.
// Passing a document through into lets the caller inspect its outline, annotations or images
// afterwards; otherwise a temporary document is used. The values 99 and 101 are the percent limits
// between which text is not scaled horizontally.
Rendered Render(const TMetafile& mf, TPdfCanvasRenderMetaFileTextPositioning tp = tpSetTextJustification,
                TPdfCanvasRenderMetaFileTextClipping tc = tcAlwaysClip, TPdfDocument* into = nullptr) {
  TPdfDocument own(true);
  TPdfDocument& doc = into ? *into : own;
  // A page the caller has already added is kept; adding another here would move the canvas away
  // from it.
  if (doc.Canvas()->Page() == nullptr) doc.AddPage();
  Rendered r;
  try {
    doc.Canvas()->RenderMetaFile(mf, 1, 1, 0, 0, tp, 99, 101, tc);
  } catch (const std::exception& e) {
    // The message is kept rather than rethrown, because the tests on malformed input look at both
    // the error and the operators already written.
    r.error = e.what();
  }
  // Read after the catch, so a failed rendering still reports its partial stream.
  r.content = testing::Written(doc.Canvas()->Contents()->Writer());
  return r;
}

// The operators of a content stream, in order, without their operands.
std::string Operators(const std::string& content) {
  // Splitting at white space breaks strings and arrays that contain blanks into several tokens, so
  // two flags carry the "inside" state from one token to the next. For "[4 4 ] 0 d" the token "[4"
  // opens an array, "4" is skipped, "]" closes it, "0" is dropped as a number, and "d" is kept.
  std::istringstream in(content);
  std::string tok, out;
  std::regex number("^-?[0-9.]+$");
  bool inString = false, inArray = false;
  while (in >> tok) {
    if (inString) {
      if (tok.back() == ')' || tok.back() == '>') inString = false;
      continue;
    }
    if (inArray) {
      if (tok.back() == ']') inArray = false;
      continue;
    }
    if (tok[0] == '(' || tok[0] == '<') {
      // A string that opens and closes within one token, such as "(Plate)", must not set the flag,
      // or the operator after it would be swallowed.
      inString = tok.back() != ')' && tok.back() != '>';
      continue;
    }
    if (tok[0] == '[') {
      // The same holds for "[]", the empty dash array of a solid pen, which is a single token.
      inArray = tok.back() != ']';
      continue;
    }
    // Names such as a font or image resource are operands too, so they are dropped together with
    // the numbers.
    if (tok[0] == '/' || std::regex_match(tok, number)) continue;
    if (!out.empty()) out += ' ';
    out += tok;
  }
  return out;
}

// The operands of the first `op` operator at or after `from`.
std::vector<double> Operands(const std::string& content, const std::string& op, std::size_t from = 0) {
  // An offset past the end of content, npos included, makes substr throw, so a search that found
  // nothing fails the test instead of silently starting over at the beginning.
  std::istringstream in(content.substr(from));
  std::vector<std::string> toks;
  std::string tok;
  while (in >> tok) {
    if (tok == op) {
      std::vector<double> v;
      // Walks back from the operator and stops at the first token that is not a number, which is
      // the previous operator or a name. In "/F1 30 Tf" this yields {30}. Inserting at the front
      // restores the written order.
      for (auto it = toks.rbegin(); it != toks.rend(); ++it) {
        // PDF numbers never follow the locale: read them without it.
        double d = 0;
        const auto [end, ec] = std::from_chars(it->data(), it->data() + it->size(), d);
        // The whole token has to be consumed, so one that merely begins with digits ends the
        // operands as well.
        if (ec != std::errc() || end != it->data() + it->size()) break;
        v.insert(v.begin(), d);
      }
      return v;
    }
    toks.push_back(tok);
  }
  // An operator that never occurs gives the same empty result as one without numeric operands,
  // which is why the tests check the size before they index into the result.
  return {};
}

// ---------------------------------------------------------------- comments

TEST(GDIComment, WritersLayTheirBytesAsTheReaderTakesThem) {
  // Checks the byte layout by reading the finished metafile back record by record, independently
  // of the PDF renderer.
  platform::TMetafileCanvas c(100, 100);
  GDICommentOutline(c, "Plate 1", 2);
  GDICommentBookmark(c, "part7");
  GDICommentLink(c, "part7", {10, 20, -30, 0x01020304}, false);
  GDICommentLink(c, "x", {1, 2, 3, 4}, true);
  const TMetafile mf = c.Finish();
  std::vector<std::string> got;
  platform::TEmfReader rd(mf.Bytes);
  while (const auto r = rd.Next())
    if (r->Type() == platform::emr::GDICOMMENT)
      got.emplace_back(reinterpret_cast<const char*>(r->Data()) + 12, r->U32(8));
  // Rectangles are four little-endian 32-bit integers: -30 is 0xFFFFFFE2 and so becomes e2 ff ff
  // ff. The explicit length 16 is needed because the literal contains zero bytes, at which a plain
  // C string would end.
  const std::string rect1("\x0a\0\0\0\x14\0\0\0\xe2\xff\xff\xff\x04\x03\x02\x01", 16);
  const std::string rect2("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0", 16);
  ASSERT_EQ(got.size(), 4u);
  // The first byte is the kind of comment: 0 for an outline entry, followed by a level byte and
  // the title, 1 for a bookmark, and 2 or 3 for a link, followed by its rectangle and target name.
  EXPECT_EQ(got[0], std::string("\x00\x02Plate 1", 9));
  EXPECT_EQ(got[1], std::string("\x01part7", 6));
  EXPECT_EQ(got[2], std::string("\x02", 1) + rect1 + "part7");
  EXPECT_EQ(got[3], std::string("\x03", 1) + rect2 + "x");
}

// Sends the comments through the renderer into a real document and looks at the objects they
// create there, then has the saved file judged by other PDF programs.
TEST(GDIComment, OutlineBookmarkAndLinkReachTheDocument) {
  TPdfDocument doc(true);
  doc.AddPage();
  platform::TMetafileCanvas c(800, 1000);
  // The outline entry takes its destination from the current position, so this move has to come
  // before the outline comment.
  c.MoveTo(0, 400);
  GDICommentOutline(c, "  Plate 1 ", 2);
  GDICommentBookmark(c, "part7");
  GDICommentLink(c, "part7", {100, 100, 200, 120}, false);
  // With true as the last argument the link gets no border. The annotations below are found in the
  // order in which the links are recorded here, so swapping the two calls would swap the
  // expectations.
  GDICommentLink(c, "part7", {100, 200, 200, 220}, true);
  c.Comment(std::string("\x09other producer", 15));  // passes through
  c.Comment(std::string("\x01", 1));                  // too short: ignored
  GDICommentBookmark(c, "part7");                     // duplicated: ignored
  const Rendered r = Render(c.Finish(), tpSetTextJustification, tcAlwaysClip, &doc);
  EXPECT_EQ(r.error, "");
  TPdfOutlineEntry* first = doc.OutlineRoot()->First();
  ASSERT_NE(first, nullptr);
  // Level 2 below the root; its destination at the y of the current position.
  TPdfOutlineEntry* e = first;
  while (e->First()) e = e->First();
  // The blanks around the title in the comment are trimmed off.
  EXPECT_EQ(e->FTitle, "Plate 1");
  EXPECT_EQ(e->FLevel, 2);
  ASSERT_NE(e->Dest(), nullptr);
  // The metafile measures y downwards and PDF upwards: 842 - 400 * 0.75 = 542.
  EXPECT_EQ(e->Dest()->GetElement(1), static_cast<int>(kPageHeight - 400 * kUnit));
  TPdfArray* annots = doc.Canvas()->Page()->ValueAs<TPdfArray>("Annots");
  ASSERT_NE(annots, nullptr);
  ASSERT_EQ(annots->ItemCount(), 2);
  // The bordered link keeps the default solid border of width 1; the other has width 0.
  auto* bordered = dynamic_cast<TPdfDictionary*>(annots->Items(0));
  auto* plain = dynamic_cast<TPdfDictionary*>(annots->Items(1));
  ASSERT_TRUE(bordered && plain);
  // A border style entry is written just for the borderless link; its absence leaves the PDF
  // default in force.
  EXPECT_EQ(bordered->ValueByName("BS"), nullptr);
  auto* bs = plain->ValueAs<TPdfDictionary>("BS");
  ASSERT_NE(bs, nullptr);
  ASSERT_NE(bs->ValueAs<TPdfReal>("W"), nullptr);
  EXPECT_EQ(bs->ValueAs<TPdfReal>("W")->Value(), 0);
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  const std::string pdf(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  testing::CheckWithOutsideReaders(pdf, "comments.pdf");
}

// What is expected depends on the machine: with a default printer any positive resolution will do,
// and without one the fallback is 300 by 300.
TEST(CurrentPrinterRes, DefaultsWithoutAPrinter) {
  const platform::TPoint res = CurrentPrinterRes();
  if (platform::DefaultPrinterResolution()) {
    EXPECT_GT(res.X, 0);
    EXPECT_GT(res.Y, 0);
  } else {
    EXPECT_EQ(res, (platform::TPoint{300, 300}));
  }
}

// ---------------------------------------------------------------- shapes and paths

TEST(RenderMetaFile, RecordsBecomeOperators) {
  namespace emr = platform::emr;
  // One metafile with the operators it should produce. The pen set-up is stripped before the
  // comparison unless ops names it, so most cases can leave it out.
  struct Case {
    const char* caption;
    Emf emf;
    const char* ops;  // between the page's "q" and "Q"
  };
  // Metafile colours keep red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
  const std::uint32_t white = 0xFFFFFF, red = 0x0000FF;
  // A shape drawn with nothing selected is stroked but not filled, as the polygon and ellipse
  // cases show. The 16-bit records pack a point into one word with x in the low half, so 0x90009
  // is (9, 9). Real numbers are given as their bit patterns: 0x40000000 is 2.0.
  std::vector<Case> cases = {
      {"MOVETOEX and LINETO outside a path", Emf().MoveTo(10, 10).LineTo(100, 10), "m l S"},
      {"two LINETO each start from the position", Emf().MoveTo(10, 10).LineTo(100, 10).LineTo(100, 50),
       "m l S m l S"},
      {"null brush and black pen", Emf().Select(platform::NULL_BRUSH).Select(platform::BLACK_PEN).Rect(10, 10, 50, 50),
       "re S"},
      {"white brush without pen", Emf().Select(platform::WHITE_BRUSH).Select(platform::NULL_PEN).Rect(10, 10, 50, 50),
       "rg re f"},
      {"brush and pen", Emf().Brush(1, platform::BS_SOLID, red).Select(1).Rect(10, 10, 50, 50), "rg re B"},
      {"a null brush made by CREATEBRUSHINDIRECT", Emf().Brush(1, platform::BS_NULL, red).Select(1).Rect(1, 1, 5, 5),
       "re S"},
      {"path bracket",
       Emf().Brush(1, platform::BS_SOLID, red).Select(1).MoveTo(10, 10).Rec(emr::BEGINPATH, {}).LineTo(50, 10)
           .LineTo(50, 50).Rec(emr::CLOSEFIGURE, {}).Rec(emr::ENDPATH, {}).Rec(emr::FILLPATH, {0, 0, 0, 0}),
       "n m l l h rg f n"},
      {"stroke and fill path, alternate fill",
       Emf().Brush(1, platform::BS_SOLID, red).Select(1).Rec(emr::BEGINPATH, {}).LineTo(50, 10).Rec(emr::ENDPATH, {})
           .Rec(emr::STROKEANDFILLPATH, {0, 0, 0, 0}),
       "n m l rg B* n"},
      {"a shape inside a bracket only adds to the path",
       Emf().Rec(emr::BEGINPATH, {}).Rect(1, 1, 5, 5).Rec(emr::ENDPATH, {}).Rec(emr::STROKEPATH, {0, 0, 0, 0}),
       "n m re S n"},
      {"pattern blit without a bitmap",
       Emf().Brush(1, platform::BS_SOLID, red).Select(1).Rec(emr::BITBLT, {0, 0, 9, 9, 10, 20, 30, 40, platform::PATCOPY,
                                                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                               0}),
       "rg re f"},
      {"polygon", Emf().Rec(emr::POLYGON, {0, 0, 9, 9, 3, 1, 1, 9, 1, 5, 9}), "m l l h S"},
      {"polyline with a null pen and a brush",
       Emf().Select(platform::NULL_PEN).Select(platform::WHITE_BRUSH).Rec(emr::POLYLINE16, {0, 0, 9, 9, 2, 0x10001, 0x50005}),
       "m l n"},
      {"polyline with neither pen nor brush draws nothing",
       Emf().Select(platform::NULL_PEN).Rec(emr::POLYLINE, {0, 0, 9, 9, 2, 1, 1, 5, 5}), ""},
      {"poly-polygon, even-odd", Emf().Select(platform::WHITE_BRUSH).Rec(emr::POLYPOLYGON, {0, 0, 9, 9, 2, 6, 3, 3, 0, 0, 9, 0, 9, 9, 1, 1, 5, 1, 5, 5}),
       "rg n m l l l m l l l B*"},
      {"poly-polyline", Emf().Rec(emr::POLYPOLYLINE16, {0, 0, 9, 9, 1, 3, 3, 0, 0x9, 0x90009}), "n m l l S"},
      {"bezier", Emf().Rec(emr::POLYBEZIER16, {0, 0, 9, 9, 4, 0, 0x10001, 0x20002, 0x30003}), "m c S"},
      {"poly-draw with a closed figure",
       Emf().Rec(emr::POLYDRAW16, {0, 0, 9, 9, 3, 0x10001, 0x50005, 0x10005, 0x00030206}), "m m l l l S"},
      {"ellipse", Emf().Rec(emr::ELLIPSE, {0, 0, 20, 10}), "m c c c c S"},
      {"round rectangle", Emf().Rec(emr::ROUNDRECT, {0, 0, 40, 30, 8, 8}), "m l c l c l c l c h S"},
      {"arc", Emf().Rec(emr::ARC, {0, 0, 40, 40, 40, 20, 0, 20}), "m c c c c c c c c S"},
      {"pie with a brush", Emf().Select(platform::WHITE_BRUSH).Rec(emr::PIE, {0, 0, 40, 40, 40, 20, 0, 20}),
       "rg m l c c c c c c c c l B"},
      {"pixel", Emf().Rec(emr::SETPIXELV, {5, 5, red}), "RG w re S"},
      {"rectangle gradient fills flat with the fill colour",
       Emf().Select(platform::WHITE_BRUSH).Rec(emr::GRADIENTFILL, {0, 0, 9, 9, 2, 1, 0, 0, 0, 0, 0, 9, 9, 0xFF00, 0, 0, 1}),
       "n m l l l h f"},
      {"triangle gradient takes its first vertex's colour",
       Emf().Rec(emr::GRADIENTFILL, {0, 0, 9, 9, 3, 1, 2, 0, 0, 0xFF00, 0, 9, 0, 0, 0, 0, 9, 0, 0, 0, 1, 2}),
       "n rg m l l l h f"},
      {"a miter limit", Emf().Rec(emr::SETMITERLIMIT, {0x40000000}), "M"},
      {"ignored records", Emf().Rec(emr::SETROP2, {1}).Rec(emr::SETICMMODE, {1}).Rec(200, {1, 2}), ""},
  };
  (void)white;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const Rendered r = Render(c.emf.Finish());
    EXPECT_EQ(r.error, "");
    std::string ops = Operators(r.content);
    // Drop the page's own "q" and "Q" and the pen set-up written before the first stroke.
    ASSERT_GE(ops.size(), 3u);
    // The page's state must be opened and closed even when nothing is drawn; the stream of an
    // ignored record is just "q Q".
    EXPECT_EQ(ops.substr(0, 2), "q ");
    EXPECT_EQ(ops.substr(ops.size() - 2), " Q");
    // Keeps the blank before the closing "Q", so that each remaining operator is followed by one
    // and can be found as "w " or "d ". For example "q m l S Q" has 9 characters, and the 6 taken
    // are "m l S " with its trailing blank, which is removed afterwards.
    ops = ops.substr(2, ops.size() - 3);
    for (const char* setup : {"RG ", "d ", "J ", "w "}) {
      // At most one occurrence of each set-up operator is removed, so a pen set-up that is
      // needlessly repeated still shows up as a difference. The pixel case expects "RG" and "w"
      // itself, so those two stay in place there.
      const std::size_t at = ops.find(setup);
      if (at != std::string::npos && std::string(c.ops).find(setup) == std::string::npos) ops.erase(at, std::strlen(setup));
    }
    while (!ops.empty() && ops.back() == ' ') ops.pop_back();
    EXPECT_EQ(ops, c.ops) << r.content;
  }
}

// Here (100, 200) becomes (75, 692): x is multiplied by 0.75, and y is also turned over, 842 -
// 150.
TEST(RenderMetaFile, LineCoordinatesAreConvertedToPoints) {
  const Rendered r = Render(Emf().MoveTo(100, 200).LineTo(300, 200).Finish());
  EXPECT_EQ(Operands(r.content, "m"), (std::vector<double>{100 * kUnit, kPageHeight - 200 * kUnit}));
  EXPECT_EQ(Operands(r.content, "l"), (std::vector<double>{300 * kUnit, kPageHeight - 200 * kUnit}));
}

// The expected caps are PDF numbers: 0 is butt, 1 round and 2 square. Metafile pens count
// differently: style bits 0x100 mean a square cap, 0x200 a flat one, and neither of them a round
// one, which is why the dashed pens expect 1.
TEST(RenderMetaFile, PenStylesWriteTheirDashPatternsAndCaps) {
  struct Case {
    std::uint32_t style;
    const char* dash;
    int cap;
  };
  const Case cases[] = {{platform::PS_DASH, "[4 4 ] 0 d", 1},
                        {platform::PS_DOT, "[1 1 ] 0 d", 1},
                        {platform::PS_DASHDOT, "[4 1 1 1 ] 0 d", 1},
                        {platform::PS_DASHDOTDOT, "[4 1 1 1 1 1 ] 0 d", 1},
                        {platform::PS_SOLID | 0x100, "[] 0 d", 2},
                        {platform::PS_SOLID | 0x200, "[] 0 d", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dash);
    // The colour 0xFF0000 has its high byte set, which is blue in a metafile, hence the expected
    // "0 0 1 RG".
    const Rendered r = Render(Emf().Pen(1, c.style, 2, 0xFF0000).Select(1).MoveTo(0, 0).LineTo(10, 10).Finish());
    EXPECT_NE(r.content.find(c.dash), std::string::npos) << r.content;
    EXPECT_NE(r.content.find(std::to_string(c.cap) + " J"), std::string::npos) << r.content;
    EXPECT_NE(r.content.find("0 0 1 RG"), std::string::npos) << r.content;
    // Width 2 logical units at 0.75 points each.
    EXPECT_EQ(Operands(r.content, "w"), std::vector<double>{1.5}) << r.content;
  }
}

TEST(RenderMetaFile, ColoursAndWidthsAreWrittenOnlyWhenTheyChange) {
  const Rendered r = Render(Emf().MoveTo(0, 0).LineTo(10, 0).LineTo(10, 10).Select(platform::WHITE_PEN).LineTo(0, 10).Finish());
  // The first line writes the whole pen, the second nothing but its path. The white pen shares
  // width and style with the one before it, so the colour alone is written again.
  EXPECT_EQ(Operators(r.content), "q RG d J w m l S m l S RG m l S Q");
}

// ---------------------------------------------------------------- state

TEST(RenderMetaFile, ThirtyOneNestedSavesRenderAndTheThirtySecondFails) {
  namespace emr = platform::emr;
  // Two metafiles that differ by one save: 31 levels must still render, and the 32nd must raise an
  // error.
  Emf ok, deep;
  for (int i = 0; i < 31; ++i) ok.Rec(emr::SAVEDC, {}), deep.Rec(emr::SAVEDC, {});
  ok.MoveTo(0, 0).LineTo(5, 5);
  // The argument -1 is relative and undoes the latest save, so 31 of them bring the nesting back
  // to zero.
  for (int i = 0; i < 31; ++i) ok.Rec(emr::RESTOREDC, {-1});
  deep.Rec(emr::SAVEDC, {});
  const Rendered good = Render(ok.Finish());
  EXPECT_EQ(good.error, "");
  // One "q" for 31 saves: saving a drawing state writes nothing to the page. The renderer keeps
  // the saved states itself, so their number does not affect the nesting of the PDF's own states.
  EXPECT_EQ(Operators(good.content), "q RG d J w m l S Q");
  const Rendered bad = Render(deep.Finish());
  EXPECT_NE(bad.error.find("saves more than 31 drawing states"), std::string::npos) << bad.error;
  // The error does not leave the page's "q" open, so the stream stays balanced.
  EXPECT_EQ(bad.content, "q\nQ\n");
  // A restore without a save fails the same way.
  const Rendered restore = Render(Emf().Rec(emr::RESTOREDC, {-1}).Finish());
  EXPECT_NE(restore.error.find("restores a drawing state it never saved"), std::string::npos) << restore.error;
}

TEST(RenderMetaFile, RestoreBringsBackPenBrushAndTransform) {
  namespace emr = platform::emr;
  // Between save and restore the pen is removed and the scale doubled. Were the pen not restored
  // there would be no stroke, and were the transform not restored the line would end at (40, 20)
  // instead of (20, 10).
  const Rendered r = Render(Emf()
                                .Rec(emr::SAVEDC, {})
                                .Select(platform::NULL_PEN)
                                .Rec(emr::SETWORLDTRANSFORM, {0x40000000, 0, 0, 0x40000000, 0, 0})
                                .Rec(emr::RESTOREDC, {-1})
                                .MoveTo(10, 10)
                                .LineTo(20, 10)
                                .Finish());
  EXPECT_EQ(Operands(r.content, "l"), (std::vector<double>{20 * kUnit, kPageHeight - 10 * kUnit}));
  EXPECT_EQ(Operators(r.content), "q RG d J w m l S Q");
}

TEST(RenderMetaFile, MappingModesAndWorldTransformsPlaceThePoints) {
  namespace emr = platform::emr;
  // Records hold 32-bit words, so real numbers are passed as their bit patterns: 0x41200000 is
  // 10.0, and 0x7FC00000 is not a number.
  const std::uint32_t two = 0x40000000, half = 0x3F000000, one = 0x3F800000;
  struct Case {
    const char* caption;
    Emf emf;
    std::vector<double> lineTo;
  };
  // The order of multiplication shows in the offset. For x = 100 with scale 2 and offset 10,
  // moving first gives 2 * 110 = 220 units, while scaling first gives 210. In the anisotropic case
  // x is (100 - 100) * 500 / 1000 = 0 and y is 50 * 250 / 1000 = 12.5 units.
  std::vector<Case> cases = {
      {"world scale 2 with an offset", Emf().Rec(emr::SETWORLDTRANSFORM, {two, 0, 0, two, 0x41200000, 0}),
       {(2 * 100 + 10) * kUnit, kPageHeight - 2 * 50 * kUnit}},
      {"left multiply applies the new transform first",
       Emf().Rec(emr::SETWORLDTRANSFORM, {two, 0, 0, two, 0, 0})
           .Rec(emr::MODIFYWORLDTRANSFORM, {one, 0, 0, one, 0x41200000, 0, platform::MWT_LEFTMULTIPLY}),
       {2 * (100 + 10) * kUnit, kPageHeight - 2 * 50 * kUnit}},
      {"right multiply applies it last",
       Emf().Rec(emr::SETWORLDTRANSFORM, {two, 0, 0, two, 0, 0})
           .Rec(emr::MODIFYWORLDTRANSFORM, {one, 0, 0, one, 0x41200000, 0, platform::MWT_RIGHTMULTIPLY}),
       {(2 * 100 + 10) * kUnit, kPageHeight - 2 * 50 * kUnit}},
      {"a transform holding no number is refused (found by the fuzz target, issue 26)",
       Emf().Rec(emr::SETWORLDTRANSFORM, {two, 0, 0, two, 0, 0}).Rec(emr::SETWORLDTRANSFORM, {0x7FC00000, 0, 0, two, 0, 0}),
       {2 * 100 * kUnit, kPageHeight - 2 * 50 * kUnit}},
      {"identity resets", Emf().Rec(emr::SETWORLDTRANSFORM, {half, 0, 0, half, 0, 0})
                              .Rec(emr::MODIFYWORLDTRANSFORM, {0, 0, 0, 0, 0, 0, platform::MWT_IDENTITY}),
       {100 * kUnit, kPageHeight - 50 * kUnit}},
      {"anisotropic window and viewport",
       Emf().Rec(emr::SETMAPMODE, {8}).Rec(emr::SETWINDOWEXTEX, {1000, 1000}).Rec(emr::SETVIEWPORTEXTEX, {500, 250})
           .Rec(emr::SETWINDOWORGEX, {100, 0}),
       {0, kPageHeight - 12.5 * kUnit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The builder is copied because the case is const and appending the line changes it. The line
    // comes last so that the case's mapping is already in force.
    Emf e = c.emf;
    const Rendered r = Render(e.MoveTo(0, 0).LineTo(100, 50).Finish());
    EXPECT_EQ(r.error, "");
    const std::vector<double> got = Operands(r.content, "l");
    ASSERT_EQ(got.size(), 2u) << r.content;
    // The margin leaves room for operands rounded to two decimals; the anisotropic case expects
    // 832.625, which has three.
    EXPECT_NEAR(got[0], c.lineTo[0], 0.011) << r.content;
    EXPECT_NEAR(got[1], c.lineTo[1], 0.011) << r.content;
  }
}

// These modes measure in real lengths, so the renderer needs the printer's pixels per inch to turn
// them into device units.
TEST(RenderMetaFile, MetricMappingModesMeasureFromThePrinterResolution) {
  namespace emr = platform::emr;
  struct Case {
    const char* caption;
    int mode, unitsPerInch;
  };
  const Case cases[] = {{"0.1 mm", 2, 254}, {"0.01 mm", 3, 2540}, {"0.01 inch", 4, 100}, {"0.001 inch", 5, 1000},
                        {"twips", 6, 1440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    TPdfDocument doc;
    // The two axes differ on purpose, so that using one axis's resolution for the other would give
    // a wrong result.
    doc.FPrinterPxPerInch = {300, 600};
    doc.AddPage();
    // One inch right and one inch up (y grows upwards in these modes) from the page's top left.
    const TMetafile mf = Emf().Rec(emr::SETMAPMODE, {c.mode}).MoveTo(0, 0).LineTo(c.unitsPerInch, -c.unitsPerInch).Finish();
    // The scales turn printer pixels into units of 1/96 inch. One inch, 254 units in the 0.1 mm
    // mode, is 300 pixels across, then 300 * 96 / 300 = 96 units, then 72 points.
    doc.Canvas()->RenderMetaFile(mf, 96.0f / 300, 96.0f / 600, 0, 0, tpSetTextJustification, 99, 101, tcAlwaysClip);
    const std::string content = testing::Written(doc.Canvas()->Contents()->Writer());
    const std::vector<double> l = Operands(content, "l");
    ASSERT_EQ(l.size(), 2u) << content;
    EXPECT_NEAR(l[0], 72, 0.011);
    // The negative y leads one inch below the top edge, to 842 - 72 = 770.
    EXPECT_NEAR(l[1], kPageHeight - 72, 0.011);
  }
}

// Compares the combined matrix with applying the two in turn, point by point, rather than checking
// its elements. For (3, -2), a gives (7, 10) and b then gives (13, 34); the other order would give
// (7, 12), so swapped factors are noticed.
TEST(CombineTransform, AppliesTheFirstThenTheSecond) {
  const platform::TXForm a{0, 1, -1, 0, 5, 7}, b{2, 0, 0, 3, -1, 4};
  const platform::TXForm ab = CombineTransform(a, b);
  // Points are row vectors: M21 carries y into the new x, and M12 carries x into the new y.
  auto map = [](const platform::TXForm& m, double x, double y) {
    return std::pair<double, double>{m.M11 * x + m.M21 * y + m.Dx, m.M12 * x + m.M22 * y + m.Dy};
  };
  for (auto [x, y] : {std::pair<double, double>{0, 0}, {3, -2}, {10, 20}}) {
    const auto [ax, ay] = map(a, x, y);
    const auto want = map(b, ax, ay);
    const auto got = map(ab, x, y);
    EXPECT_NEAR(got.first, want.first, 1e-4);
    EXPECT_NEAR(got.second, want.second, 1e-4);
  }
}

// Boxes are held as a corner and a size, not as two corners.
TEST(IntersectClipRect, NarrowsTheBox) {
  struct Case {
    const char* caption;
    TPdfBox clp, curr, want;
  };
  // A clip of zero size means that no clip is set, so the current box is returned as it is. In the
  // overlapping case the clip ends at 15 and the box at 10, which leaves 10 - 5 = 5. Boxes that do
  // not touch keep the clip's corner and get zero width and height rather than negative ones.
  const Case cases[] = {
      {"empty clip leaves it", {5, 5, 0, 0}, {0, 0, 10, 10}, {0, 0, 10, 10}},
      {"inside", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
      {"overlapping", {5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
      {"apart gives no size", {20, 20, 5, 5}, {0, 0, 10, 10}, {20, 20, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const TPdfBox r = IntersectClipRect(c.clp, c.curr);
    EXPECT_EQ(r.Left, c.want.Left);
    EXPECT_EQ(r.Top, c.want.Top);
    EXPECT_EQ(r.Width, c.want.Width);
    EXPECT_EQ(r.Height, c.want.Height);
  }
}

// ---------------------------------------------------------------- malformed metafiles

TEST(RenderMetaFile, MalformedMetafilesEndWithAnErrorAndAClosedState) {
  namespace emr = platform::emr;
  // The message is a fragment that must occur somewhere in the error, so the rest of the wording
  // may change freely.
  struct Case {
    const char* caption;
    Emf emf;
    const char* message;
  };
  // Bytes appends raw data, which allows size fields that Rec would not write; in the third case
  // the bytes 0, 1, 0, 0 claim 256 bytes. A table of 4 holds handles 0 to 3, and 0 cannot be
  // deleted. The count 0x40000000 is chosen because at 8 bytes a point it wraps to 0 in 32-bit
  // arithmetic, so a careless length check would let it pass.
  std::vector<Case> cases = {
      {"record size 0", Emf().MoveTo(0, 0).Bytes({54, 0, 0, 0, 0, 0, 0, 0}), "bad size 0"},
      {"size not a multiple of 4", Emf().Bytes({54, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0}), "bad size 10"},
      {"record past the end", Emf().Bytes({54, 0, 0, 0, 0, 1, 0, 0}), "reaches past the end"},
      {"record too short for its fields", Emf().Rec(emr::LINETO, {5}), "too short"},
      {"selects a handle outside the table", Emf(100, 100, 4).Select(4), "outside its table"},
      {"creates a pen outside the table", Emf(100, 100, 4).Pen(9, 0, 1, 0), "outside its table"},
      {"deletes handle 0", Emf().Rec(emr::DELETEOBJECT, {0}), "outside its table"},
      {"poly point count beyond the record", Emf().Rec(emr::POLYLINE, {0, 0, 9, 9, 0x40000000, 1, 1}), "too short"},
      {"poly-polygon counts beyond its total", Emf().Rec(emr::POLYPOLYGON, {0, 0, 9, 9, 1, 1, 5, 0, 0}),
       "counts more points"},
      {"text longer than its record", Emf().Rec(emr::EXTTEXTOUTW, {0, 0, 9, 9, 1, 0, 0, 0, 0, 500, 76, 0, 0, 0, 0, 0, 0}),
       "too short"},
      {"comment longer than its record", Emf().Rec(emr::GDICOMMENT, {100, 0}), "too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const Rendered r = Render(c.emf.Finish());
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    // The page's graphics state is closed whatever was drawn before.
    EXPECT_EQ(r.content.substr(r.content.size() - 2), "Q\n");
  }
}

// A metafile must start with a header record, and zeros are none. Unlike the malformed cases
// above, the stream stays completely empty: the header is checked before the page's "q" is
// written.
TEST(RenderMetaFile, NotAMetafileRaisesBeforeWriting) {
  TMetafile junk;
  junk.Bytes.assign(100, 0);
  const Rendered r = Render(junk);
  EXPECT_NE(r.error.find("header"), std::string::npos);
  EXPECT_EQ(r.content, "");
}

// ---------------------------------------------------------------- text

// The width the page's font gives `text` at the size of a `height` pixel font, in logical units.
int MeasuredWidth(const std::u16string& text, int height) {
  // Measures in a document of its own with the same font settings the rendering will use, so the
  // tests can ask for advances a known amount wider than the font's natural ones.
  TPdfDocument doc;
  doc.AddPage();
  platform::TLogFont lf;
  // A negative height asks for the character height without the internal leading. It then equals
  // the font size: 40 pixels are 40 * 0.75 = 30 points.
  lf.Height = -height;
  doc.Canvas()->SetFont(lf, height * kUnit, 1);
  // The width comes back in points and is turned into whole logical units, because the advances in
  // a text record are integers.
  return static_cast<int>(std::lround(doc.Canvas()->UnicodeTextWidth(text.c_str()) / kUnit));
}

// Advances summing to `total`, spread over the characters.
std::vector<int> Spread(std::size_t n, int total) {
  // Integer division leaves a remainder, which goes to the last character so that the sum is
  // exact: 206 over 4 characters gives 51, 51, 51, 53. There must be at least one character.
  std::vector<int> dx(n, total / static_cast<int>(n));
  dx.back() += total - total / static_cast<int>(n) * static_cast<int>(n);
  return dx;
}

// The 30 extra units are shared by three spaces, 10 units or 7.5 points each, so word spacing
// alone fills the width and no horizontal scaling appears.
TEST(RenderText, TopLeftTextIsPlacedAtItsBaselineAndJustifiedByWordSpacing) {
  const std::u16string text = u"Cut list for plate";  // three spaces
  const int measured = MeasuredWidth(text, 40);
  const Rendered r = Render(Emf().Font(1, -40).Select(1).Text(100, 200, text, Spread(text.size(), measured + 30)).Finish());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Operators(r.content), "q Tf Tw rg BT Td Tj ET Tw Q");
  const std::vector<double> tw = Operands(r.content, "Tw");
  ASSERT_EQ(tw.size(), 1u);
  EXPECT_NEAR(tw[0], 30 * kUnit / 3, 0.011);
  // Word spacing outlives the text object in PDF, so it has to be set back to 0 or the next text
  // would inherit it.
  EXPECT_NE(r.content.find("0 Tw"), std::string::npos);
  // The baseline lies the font's ascent below the top-left reference point.
  platform::TLogFont lf;
  lf.Height = -40;
  const int ascent = platform::MeasureFont(lf).Ascent;
  const std::vector<double> td = Operands(r.content, "Td");
  ASSERT_EQ(td.size(), 2u);
  EXPECT_NEAR(td[0], 100 * kUnit, 0.011);
  // With the default alignment the record's point is the top of the text, while PDF places text by
  // its baseline, hence the added ascent.
  EXPECT_NEAR(td[1], kPageHeight - (200 + ascent) * kUnit, 0.011);
  EXPECT_EQ(Operands(r.content, "Tf"), std::vector<double>{30});
}

// Without a space there is nothing to widen, so the difference has to go into "Tz". Widths between
// the limits of 99 and 101 percent passed by Render are left as they are.
TEST(RenderText, HorizontalScalingOnlyOutsideTheKerningLimits) {
  const std::u16string text = u"Kerf";  // no space
  const int measured = MeasuredWidth(text, 200);
  // Advances are whole units. Above 200 units, half a percent is at least one unit, so the 100.5 %
  // case really differs from the measured width, and the rounding cannot push it past 101 %.
  ASSERT_GT(measured, 200);
  struct Case {
    const char* caption;
    double percent;
    bool scaled;
  };
  const Case cases[] = {{"100.5 %", 100.5, false}, {"103 %", 103, true}, {"96 %", 96, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const int wanted = static_cast<int>(std::lround(measured * c.percent / 100));
    const Rendered r = Render(Emf().Font(1, -200).Select(1).Text(0, 0, text, Spread(text.size(), wanted)).Finish());
    if (!c.scaled) {
      EXPECT_EQ(r.content.find("Tz"), std::string::npos) << r.content;
      continue;
    }
    EXPECT_EQ(Operators(r.content), "q Tf Tz rg BT Td Tj ET Tz Q");
    const std::vector<double> tz = Operands(r.content, "Tz");
    ASSERT_EQ(tz.size(), 1u);
    EXPECT_NEAR(tz[0], 100.0 * wanted / measured, 0.011);
    // Scaling, like word spacing, stays in force after the text, so it must return to 100.
    EXPECT_NE(r.content.find("\n100 Tz\n"), std::string::npos) << r.content;
  }
}

TEST(RenderText, AlignmentMovesTheStart) {
  const std::u16string text = u"Plate";
  platform::TLogFont lf;
  lf.Height = -20;
  const platform::TTextMetrics tm = platform::MeasureFont(lf);
  struct Case {
    const char* caption;
    std::uint32_t align;
    double x, y;  // logical units of the baseline start
  };
  // The advances add up to 400 units from the reference point (1000, 300). Centring moves the
  // start back by half of that to 800, right alignment by all of it to 600. The baseline lies at
  // 300 itself, an ascent below it for top alignment, or a descent above it for bottom alignment.
  const Case cases[] = {
      {"centred", platform::TA_CENTER, 800, 300.0 + tm.Ascent},
      {"right", platform::TA_RIGHT, 600, 300.0 + tm.Ascent},
      {"baseline", platform::TA_BASELINE, 1000, 300},
      {"bottom", platform::TA_BOTTOM | platform::TA_CENTER, 800, 300.0 - tm.Descent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const Rendered r = Render(Emf(2000, 1000)
                                  .Font(1, -20)
                                  .Select(1)
                                  .Rec(platform::emr::SETTEXTALIGN, {c.align})
                                  .Text(1000, 300, text, Spread(text.size(), 400))
                                  .Finish());
    const std::vector<double> td = Operands(r.content, "Td");
    ASSERT_EQ(td.size(), 2u) << r.content;
    EXPECT_NEAR(td[0], c.x * kUnit, 0.011);
    EXPECT_NEAR(td[1], kPageHeight - c.y * kUnit, 0.011);
  }
}

// At 110 percent the advances lie beyond the limit of 101 and would normally cause scaling. The
// record's bounds, the last argument of Text, are what turns them off here.
TEST(RenderText, AdvancesNarrowerThanTheBoundsAreIgnored) {
  const std::u16string text = u"Kerf";
  const int measured = MeasuredWidth(text, 200);
  // Advances 10 % wider than the font, but the bounds wider still: the measured width holds.
  const Rendered r = Render(Emf()
                                .Font(1, -200)
                                .Select(1)
                                .Text(0, 0, text, Spread(text.size(), measured * 11 / 10), 0, {}, measured * 2)
                                .Finish());
  EXPECT_EQ(r.content.find("Tz"), std::string::npos) << r.content;
  EXPECT_EQ(r.content.find("Tw"), std::string::npos) << r.content;
}

TEST(RenderText, ClipsOpaqueUnderlinedAndUpdatesThePosition) {
  namespace emr = platform::emr;
  // With TA_UPDATECP the text starts at the current position and ignores the point in its record,
  // which is why both texts are recorded at (0, 0) and still follow one another.
  const std::u16string text = u"Part";
  const Rendered r = Render(Emf()
                                .Font(1, -20, "Arial", true)
                                .Select(1)
                                .Brush(2, platform::BS_SOLID, 0x00FFFF)
                                .Select(2)
                                .Rec(emr::SETTEXTCOLOR, {0x0000FF})
                                .Rec(emr::SETTEXTALIGN, {platform::TA_UPDATECP})
                                .MoveTo(50, 60)
                                .Text(0, 0, text, Spread(text.size(), 60), platform::ETO_OPAQUE, {40, 50, 200, 90})
                                .Text(0, 0, text, Spread(text.size(), 60))
                                .Finish());
  EXPECT_EQ(r.error, "");
  // First text: clipped to its rectangle, the background filled with the brush, underlined;
  // after "Q" the second text writes its font again.
  EXPECT_EQ(Operators(r.content),
            "q Tf Tz rg q n re h W f rg BT Td Tj ET RG d w m l S Q Tz Tf Tz rg BT Td Tj ET RG d w m l S Tz Q")
      << r.content;
  // Searching from 2 characters past the first "BT" finds the second text object, so the "Td" read
  // below belongs to the second text.
  const std::size_t second = r.content.find("BT", r.content.find("BT") + 2);
  const std::vector<double> td = Operands(r.content, "Td", second);
  ASSERT_EQ(td.size(), 2u);
  EXPECT_NEAR(td[0], 110 * kUnit, 0.011);  // the position moved past the first text's 60 units
}

// The same metafile is rendered under both clipping settings, so the setting alone accounts for
// the difference in the operators.
TEST(RenderText, ClipRegionClipsWhenAlwaysClipping) {
  namespace emr = platform::emr;
  const std::u16string text = u"Part";
  const TMetafile mf = Emf()
                           .Font(1, -20)
                           .Select(1)
                           .Rec(emr::INTERSECTCLIPRECT, {10, 10, 100, 100})
                           .Text(20, 20, text, Spread(text.size(), 60))
                           .Finish();
  EXPECT_NE(Operators(Render(mf, tpSetTextJustification, tcAlwaysClip).content).find("q n re h W n"),
            std::string::npos);
  EXPECT_EQ(Operators(Render(mf, tpSetTextJustification, tcNeverClip).content).find("W"), std::string::npos);
}

// In this mode each character gets a text object of its own, the space included, so the recorded
// advances hold exactly and no word spacing or scaling is needed.
TEST(RenderText, ExactPositioningPlacesEveryCharacter) {
  const std::u16string text = u"ab c";
  const Rendered r = Render(Emf().Font(1, -20).Select(1).Text(10, 10, text, {30, 40, 50, 60}).Finish(),
                            tpExactTextCharacterPositining);
  EXPECT_EQ(Operators(r.content), "q Tf rg BT Td Tj ET BT Td Tj ET BT Td Tj ET BT Td Tj ET Q") << r.content;
  std::vector<double> xs;
  // Starting the search at a "BT" makes Operands return the "Td" of that object; element 0 is its
  // x.
  for (std::size_t at = r.content.find("BT"); at != std::string::npos; at = r.content.find("BT", at + 2))
    xs.push_back(Operands(r.content, "Td", at)[0]);
  // Each start is the previous one plus its advance: 10, 10 + 30, 40 + 40 and 80 + 50. The last
  // advance, 60, places nothing.
  EXPECT_EQ(xs, (std::vector<double>{10 * kUnit, 40 * kUnit, 80 * kUnit, 130 * kUnit}));
}

// Font angles are in tenths of a degree, so 900 is a quarter turn anticlockwise. The first four
// matrix elements are cos, sin, -sin and cos, that is 0, 1, -1, 0.
TEST(RenderText, RotatedFontsUseATextMatrix) {
  const std::u16string text = u"Up";
  const Rendered r = Render(Emf().Font(1, -20, "Arial", false, 900).Select(1).Text(100, 500, text, {}).Finish());
  const std::vector<double> tm = Operands(r.content, "Tm");
  ASSERT_EQ(tm.size(), 6u) << r.content;
  EXPECT_NEAR(tm[0], 0, 0.011);
  EXPECT_NEAR(tm[1], 1, 0.011);
  EXPECT_NEAR(tm[2], -1, 0.011);
  EXPECT_NEAR(tm[3], 0, 0.011);
}

// The two values are glyph numbers, not characters, so they are written as a hexadecimal string
// and neither word spacing nor scaling is applied.
TEST(RenderText, GlyphIndexTextIsWrittenAsGlyphs) {
  const Rendered r = Render(Emf().Font(1, -20).Select(1).Text(0, 0, u"\x0024\x0025", {10, 10}, platform::ETO_GLYPH_INDEX).Finish());
  EXPECT_EQ(r.content.find("Tw"), std::string::npos);
  EXPECT_EQ(r.content.find("Tz"), std::string::npos);
  EXPECT_NE(r.content.find("> Tj"), std::string::npos) << r.content;
}

// ---------------------------------------------------------------- pictures

// A top-down 32-bit picture of w x h pixels, left half red, right half blue.
std::vector<std::uint32_t> HalfAndHalf(int w, int h) {
  // Pixels are laid out as alpha, red, green, blue from the high byte down, the reverse of the
  // metafile's pen and brush colours: 0xFFFF0000 is opaque red.
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<std::size_t>(y * w + x)] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  return px;
}

TEST(RenderMetaFile, PicturesAreStoredOnceAndDrawnClippedWhenAClipIsSet) {
  platform::TMetafileCanvas c(800, 1000);
  // Both calls carry identical pixels; the second differs in its place and clip alone, so one
  // stored image has to serve both.
  c.StretchDIBits({100, 100, 300, 200}, 8, 4, HalfAndHalf(8, 4));
  c.SaveDC();
  c.IntersectClipRect({0, 0, 400, 400});
  c.StretchDIBits({100, 300, 300, 400}, 8, 4, HalfAndHalf(8, 4));
  c.RestoreDC();
  TPdfDocument doc;
  doc.AddPage();
  const Rendered r = Render(c.Finish(), tpSetTextJustification, tcAlwaysClip, &doc);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(doc.XObjectList()->ItemCount(), 1);
  // The page's meta region is a clip of its own, so both draws are clipped: "re W n" before "cm".
  EXPECT_EQ(Operators(r.content), "q q re W n cm Do Q q re W n cm Do Q Q") << r.content;
  // Searching from the first "Do" skips the matrix of the first picture and finds that of the
  // second.
  const std::size_t second = r.content.find("Do");
  const std::vector<double> cm1 = Operands(r.content, "cm"), cm2 = Operands(r.content, "cm", second);
  ASSERT_EQ(cm1.size(), 6u);
  ASSERT_EQ(cm2.size(), 6u);
  // The box spans the converted first and last pixels (right and bottom edges are exclusive).
  EXPECT_NEAR(cm1[0], 199 * kUnit, 0.01);
  EXPECT_NEAR(cm1[3], 99 * kUnit, 0.01);
  EXPECT_NEAR(cm1[4], 100 * kUnit, 0.01);
  EXPECT_NEAR(cm1[5], kPageHeight - 199 * kUnit, 0.01);
  // The second clip is the intersected box: 400 x 400 logical units at the page's top left.
  const std::vector<double> re2 = Operands(r.content, "re", r.content.find("Q", r.content.find("Do")));
  ASSERT_EQ(re2.size(), 4u);
  // The right edge is left out here too: a clip from 0 to 400 ends at pixel 399.
  EXPECT_NEAR(re2[2], 399 * kUnit, 0.01);
}

// The comment names a file instead of carrying pixels. A file that cannot be found must neither
// raise an error nor leave operators behind.
TEST(RenderMetaFile, JpegCommentEmbedsTheFileOnceAndIgnoresAMissingOne) {
  platform::TBitmap bmp(16, 8);
  bmp.Image().fill(Qt::red);
  TJpegImage jpeg;
  jpeg.Assign(bmp);
  THeapMemoryStream bytes;
  jpeg.SaveAs(bytes, gptJPG, 90);
  // The file has to be on disk before Render runs, because the metafile holds nothing but its
  // name.
  const std::string file = testing::WriteTempFile(
      std::string(static_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size())), "direct.jpg");
  // Builds the comment by hand: kind 4, the four rectangle sides as little-endian integers, then
  // the file name with no terminator. The value 170 becomes AA 00 00 00.
  auto comment = [](const std::string& name, platform::TRect r) {
    std::string d(1, '\x04');
    for (int v : {r.Left, r.Top, r.Right, r.Bottom})
      for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return d + name;
  };
  platform::TMetafileCanvas c(800, 1000);
  c.Comment(comment(file, {10, 10, 170, 90}));
  c.Comment(comment(file, {10, 110, 170, 190}));
  c.Comment(comment(file + ".missing", {10, 210, 170, 290}));
  TPdfDocument doc;
  doc.AddPage();
  const Rendered r = Render(c.Finish(), tpSetTextJustification, tcAlwaysClip, &doc);
  EXPECT_EQ(r.error, "");
  ASSERT_EQ(doc.XObjectList()->ItemCount(), 1);
  // Two draws for three comments, the missing file leaving no trace. No clip is written around
  // these, in contrast to the bitmap pictures of the test before.
  EXPECT_EQ(Operators(r.content), "q q cm Do Q q cm Do Q Q") << r.content;
  EXPECT_NE(r.content.find("/KesImgJpg"), std::string::npos);
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  testing::CheckWithOutsideReaders(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())),
                                   "jpeg_comment.pdf");
}

// ---------------------------------------------------------------- whole pages

// A page of the kinds of records a report page holds, recorded by the recording canvas.
TMetafile ReportLikePage() {
  // A4 at 96 pixels per inch, so at scale 1 the recording fills the page: 794 * 0.75 = 595.5 and
  // 1123 * 0.75 = 842.25 points.
  platform::TMetafileCanvas c(794, 1123);
  platform::TLogFont title;
  title.Height = -32;
  title.Weight = 700;
  platform::TLogFont body;
  body.Height = -16;
  body.Underline = true;
  // Covers the page in white first, so the background is itself something drawn and compared.
  c.FillRect({0, 0, 794, 1123}, platform::clWhite);
  c.SelectObject(c.CreateFont(title));
  c.SetBkMode(platform::TRANSPARENT);
  GDICommentOutline(c, "Job report", 1);
  c.ExtTextOut(60, 60, 0, nullptr, u"Job report");
  c.SelectObject(c.CreateFont(body));
  c.SetTextColor(platform::clNavy);
  const std::u16string line = u"Plate 2500 x 1500, steel 10 mm";
  c.ExtTextOut(60, 120, 0, nullptr, line, c.JustifiedAdvances(line, 40));
  c.SelectObject(c.CreatePen(platform::PS_SOLID, 3, platform::clBlack));
  c.MoveTo(60, 160);
  c.LineTo(734, 160);
  c.SelectObject(c.CreatePen(platform::PS_DASH, 1, platform::clRed));
  // Without this the rectangle would be filled by whatever brush is current; here just its dashed
  // outline is wanted.
  c.SelectObject(platform::NULL_BRUSH);
  c.Rectangle({100, 200, 400, 500});
  c.FillRect({450, 200, 700, 300}, platform::clGreen);
  c.SelectObject(c.CreateBrush(platform::BS_SOLID, platform::clBlue));
  c.Ellipse({450, 350, 700, 500});
  c.Polygon({{100, 600}, {300, 600}, {200, 750}});
  // The 40 x 30 picture is drawn into 200 x 150 units, each pixel five units wide and high, which
  // leaves areas large enough for the raster comparison to find flat.
  std::vector<std::uint32_t> px(40 * 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) px[static_cast<std::size_t>(y * 40 + x)] = x < 20 ? 0xFFFF0000u : 0xFF00FF00u;
  c.StretchDIBits({450, 600, 650, 750}, 40, 30, px);
  // The text is longer than the 140 unit wide box and is cut off at its right edge. Save and
  // restore keep the clip from affecting anything recorded later.
  c.SaveDC();
  c.IntersectClipRect({60, 800, 200, 830});
  c.ExtTextOut(60, 800, 0, nullptr, u"Clipped by the box at its right end");
  c.RestoreDC();
  return c.Finish();
}

std::string SavedDocument(const TMetafile& mf) {
  TPdfDocument doc(true);
  // The size is set before AddPage so that the new page is made with it.
  doc.SetDefaultPageWidth(595);
  doc.SetDefaultPageHeight(842);
  doc.AddPage();
  doc.Canvas()->RenderMetaFile(mf, 1, 1, 0, 0, tpSetTextJustification, 99, 101, tcAlwaysClip);
  THeapMemoryStream out;
  doc.SaveToStream(&out);
  // Copies the bytes with their length, since the stream is destroyed on return and a PDF may
  // contain zero bytes.
  return std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

TEST(RenderMetaFile, AReportPagePassesTheOutsideReaders) {
  const std::string pdf = SavedDocument(ReportLikePage());
  testing::CheckWithOutsideReaders(pdf, "render_page.pdf");
}

// Draws one metafile in two ways, through the PDF and pdftoppm and through PlayMetafile, and
// compares the pixels. This catches errors of place, colour or scale that a merely valid PDF would
// hide.
TEST(RenderMetaFile, RasterMatchesOurOwnReplay) {
  if (!testing::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed (Debian package poppler-utils)";
  const TMetafile mf = ReportLikePage();
  const std::string path = testing::WriteTempFile(SavedDocument(mf), "raster.pdf");
  // 595 x 842 points at 96 pixels per inch: the metafile's own pixels.
  const testing::ToolResult r = testing::RunTool("pdftoppm -r 96 -png -singlefile '" + path + "' '" + path + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  QImage pdf(QString::fromStdString(path + ".png"));
  ASSERT_FALSE(pdf.isNull());
  platform::TBitmap ours(794, 1123);
  ours.Image().fill(Qt::white);
  platform::PlayMetafile(mf, ours, {0, 0, 794, 1123});
  // Both images are brought to the same format without alpha, so that pixels can be compared
  // directly.
  const QImage mine = ours.Image().convertToFormat(QImage::Format_RGB32);
  const QImage theirs = pdf.convertToFormat(QImage::Format_RGB32);
  // The two page sizes may differ by a rounded pixel, so the common area is compared; the limits
  // below refuse a picture of clearly another size.
  const int w = std::min(mine.width(), theirs.width()), h = std::min(mine.height(), theirs.height());
  ASSERT_GE(w, 790);
  ASSERT_GE(h, 1118);
  // Shapes and pictures: compare the pixels away from edges (anti-aliasing and half-pixel
  // strokes differ between the two renderers) and away from text (glyph rasterisers differ).
  long differing = 0, compared = 0;
  // The margin of 2 keeps the 5 x 5 neighbourhood read below inside the image.
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const QColor a = mine.pixelColor(x, y), b = theirs.pixelColor(x, y);
      // A pixel counts as flat when the 24 around it in our replay have the same colour, which
      // leaves out edges, thin lines and glyphs without having to know where they are.
      bool flat = true;
      for (int dy = -2; dy <= 2 && flat; ++dy)
        for (int dx = -2; dx <= 2 && flat; ++dx)
          flat = mine.pixel(x + dx, y + dy) == mine.pixel(x, y);
      if (!flat) continue;
      ++compared;
      // The three channel differences are added up, out of a possible 765, so small differences in
      // colour rounding are tolerated.
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60) ++differing;
    }
  // Guards against passing on next to nothing: at full size about 884,000 pixels are visited, and
  // more than 500,000 of them must be flat.
  EXPECT_GT(compared, 500000);
  // Fewer than one flat pixel in 200 may differ. EXPECT rather than ASSERT lets the test go on
  // after a failure and save the picture that the message names.
  EXPECT_LT(differing, compared / 200) << differing << " of " << compared
                                       << " flat pixels differ; our replay is in " << path << ".ours.png";
  if (differing >= compared / 200) mine.save(QString::fromStdString(path + ".ours.png"));
}

}  // namespace
}  // namespace kes
