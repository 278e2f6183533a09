// Painting of the main window's pictures. Glyphs are drawn in a 20 x 20 box with plain
// lines, arcs and polygons (no antialiasing), so every state of a button is pixel-stable.
#include "app/KestraneForm_Pictures.h"

#include <array>
#include <cmath>
#include <vector>

#include "model/KestraneVar.h"
#include "platform/Graphics.h"

namespace kestrane::pictures {

namespace {

using platform::RGB;
using platform::TBitmap;
using platform::TCanvas;
using platform::TColor;
using platform::TPoint;

constexpr TColor faceoff = RGB(252, 252, 250);  // raised button face
constexpr TColor faceon = RGB(255, 226, 220);   // pressed (tool on) face
constexpr TColor edgelight = RGB(255, 255, 255);
constexpr TColor edgedark = RGB(138, 146, 160);
constexpr TColor frame = RGB(92, 100, 116);
constexpr TColor inkoff = RGB(24, 72, 176);     // tool off: blue
constexpr TColor inkon = RGB(200, 30, 30);      // tool on: red
constexpr TColor part = RGB(112, 112, 112);     // contours drawn around a lead
constexpr TColor partfill = RGB(208, 208, 208);
constexpr TColor paper = RGB(255, 255, 255);
constexpr TColor green = RGB(24, 140, 48);
constexpr TColor traverse = RGB(150, 150, 150);

// Side of the square box the glyph functions draw in; tool and pushbutton use it to centre the box
// vertically.
constexpr int glyphsize = 20;

// Sets all four pen properties, so nothing an earlier glyph left behind shows through. Since the
// width defaults to 1, a plain call after a wide pen also brings back the thin line.
void pen(TCanvas& c, TColor color, int width = 1) {
  c.Pen.Color = color;
  c.Pen.Width = width;
  c.Pen.Style = platform::psSolid;
  c.Pen.Mode = platform::pmCopy;
}

// Sets the style along with the colour, because nobrush or text may have left the brush clear and
// shapes would then stay unfilled.
void brush(TCanvas& c, TColor color) {
  c.Brush.Color = color;
  c.Brush.Style = platform::bsSolid;
}

void nobrush(TCanvas& c) { c.Brush.Style = platform::bsClear; }

// A line with both end pixels drawn.
void line(TCanvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
  // LineTo stops one pixel short of its target, so the end pixel is set by hand.
  c.Pixels(x2, y2) = c.Pen.Color;
  if (c.Pen.Width > 1) {  // a wide pen's last dot
    // A wide pen needs more than one pixel at the end, so a one-pixel stroke stamps its full width
    // there. The stroke moves on in the line's horizontal direction; a vertical line counts as
    // running right. The canvas position ends up beside (x2, y2), so a caller can't continue with
    // a bare LineTo.
    c.MoveTo(x2, y2);
    c.LineTo(x2 + (x2 >= x1 ? 1 : -1), y2);
  }
}

// An arrow head at (x, y) pointing along (dx, dy), filled in the pen colour.
void head(TCanvas& c, int x, int y, double dx, double dy, int size = 5) {
  const double len = std::hypot(dx, dy);
  // A zero direction has no unit vector; returning here avoids dividing by zero, so an arrow with
  // equal ends gets no head.
  if (len == 0.0) return;
  const double ux = dx / len, uy = dy / len;
  // (bx, by) is the middle of the head's base, size pixels behind the tip, and the other two
  // corners lie 0.6 * size to either side of it. The tip (17, 10) with direction (15, 0) and size
  // 8 gives base middle (9, 10), half 4.8 and the corners (9, 15) and (9, 5).
  const double bx = x - ux * size, by = y - uy * size;
  const double half = size * 0.6;
  std::vector<TPoint> tri = {
      {x, y},
      {static_cast<int>(std::lround(bx - uy * half)), static_cast<int>(std::lround(by + ux * half))},
      {static_cast<int>(std::lround(bx + uy * half)), static_cast<int>(std::lround(by - ux * half))}};
  // The brush and pen width are put back at the end, because callers draw several arrows on one
  // pen setting: g_drag sets its 2-pixel pen once for four arrows.
  const TColor keep = c.Brush.Color;
  const auto keepstyle = c.Brush.Style;
  const int keepwidth = c.Pen.Width;
  // A thin outline keeps the triangle at its computed size; the caller's wide pen would swell it
  // and blunt the tip.
  c.Pen.Width = 1;
  brush(c, c.Pen.Color);
  c.Polygon(tri);
  c.Brush.Color = keep;
  c.Brush.Style = keepstyle;
  c.Pen.Width = keepwidth;
}

// A line ending in an arrow head.
void arrow(TCanvas& c, int x1, int y1, int x2, int y2, int size = 5) {
  line(c, x1, y1, x2, y2);
  head(c, x2, y2, x2 - x1, y2 - y1, size);
}

void dotted(TCanvas& c, int x1, int y1, int x2, int y2) {
  // Steps are counted along the longer axis, so the dots stay three pixels apart there whatever
  // the slope. A run of 7 pixels gets dots at 0, 3 and 6, so the end point is only hit when the
  // length is a multiple of 3. With equal ends n is 0 and one dot is drawn; max(n, 1) keeps that
  // case from dividing by zero.
  const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  for (int i = 0; i <= n; i += 3) {
    const int x = x1 + static_cast<int>(std::lround(double(x2 - x1) * i / std::max(n, 1)));
    const int y = y1 + static_cast<int>(std::lround(double(y2 - y1) * i / std::max(n, 1)));
    c.Pixels(x, y) = c.Pen.Color;
  }
}

// A raised face, or a pressed one when `on`.
void face(TBitmap& b, int w, int h, bool on) {
  // The filled rectangle covers the whole bitmap, so a bitmap can be reused without clearing.
  // Everything else must be drawn after face, or it is painted over.
  b.SetSize(w, h);
  TCanvas& c = *b.Canvas;
  brush(c, on ? faceon : faceoff);
  pen(c, frame);
  c.Rectangle(0, 0, w, h);
  // Swapping the light and dark edges is what turns the raised look into the pressed one; the
  // geometry is the same for both.
  const TColor topleft = on ? edgedark : edgelight;
  const TColor bottomright = on ? edgelight : edgedark;
  pen(c, topleft);
  // The bevel lies one pixel inside the frame. LineTo leaves out its target pixel, so aiming at w
  // - 1 here and at row 0 below stops just before the frame and leaves it whole.
  c.MoveTo(1, h - 2);
  c.LineTo(1, 1);
  c.LineTo(w - 1, 1);
  pen(c, bottomright);
  c.MoveTo(2, h - 2);
  c.LineTo(w - 2, h - 2);
  c.LineTo(w - 2, 0);
}

// Clears the brush first so the letters don't paint a background box over the face. The brush
// stays clear afterwards, so a caller that wants a filled shape next has to call brush again; the
// pen isn't touched.
void text(TCanvas& c, int x, int y, const std::string& s, TColor color, bool bold = false) {
  nobrush(c);
  c.Font.Name = "MS Sans Serif";
  c.Font.Size = 8;
  c.Font.Color = color;
  c.Font.Style = bold ? platform::fsBold : platform::TFontStyles::None;
  c.TextOut(x, y, s);
}

// ---------------------------------------------------------------------------------------------
// Tool glyphs, drawn in the 20 x 20 box at (x, y).

using glyphfn = void (*)(TCanvas&, int, int, TColor);

void g_editlead(TCanvas& c, int x, int y, TColor ink) {
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(x + 7, y + 1, x + 20, y + 14);
  pen(c, ink, 2);
  line(c, x + 7, y + 10, x + 1, y + 18);
  pen(c, ink);
  c.Pixels(x + 7, y + 10) = ink;
  // the pen tip of an edit
  line(c, x + 12, y + 19, x + 19, y + 19);
}

void g_movelead(TCanvas& c, int x, int y, TColor ink) {
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(x + 7, y + 1, x + 20, y + 14);
  pen(c, ink, 2);
  line(c, x + 7, y + 10, x + 1, y + 17);
  pen(c, ink);
  // Both arrows start at the same point and run in opposite directions, which makes one
  // double-headed arrow.
  arrow(c, x + 12, y + 18, x + 19, y + 18, 4);
  arrow(c, x + 12, y + 18, x + 8, y + 18, 4);
}

void g_finish(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink, 3);
  c.MoveTo(x + 2, y + 10);
  c.LineTo(x + 7, y + 16);
  c.LineTo(x + 18, y + 3);
}

// Paints the whole block in paper colour, then covers its lower left half with ink. The inner
// corners (6, 8) and (14, 14) are the midpoints of the two long sides, (6, 7.5) and (14, 13.5),
// rounded up; move them together with the outer corners.
void eraser(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink);
  brush(c, paper);
  c.Polygon({{x + 2, y + 12}, {x + 10, y + 3}, {x + 18, y + 9}, {x + 10, y + 18}});
  brush(c, ink);
  c.Polygon({{x + 2, y + 12}, {x + 6, y + 8}, {x + 14, y + 14}, {x + 10, y + 18}});
}

void g_erase(TCanvas& c, int x, int y, TColor ink) {
  eraser(c, x, y, ink);
  pen(c, ink);
  line(c, x + 11, y + 19, x + 19, y + 19);
}

void g_eraseall(TCanvas& c, int x, int y, TColor ink) {
  // Shifted up and left by one pixel to make room for the dotted rows at the lower right.
  eraser(c, x - 1, y - 1, ink);
  pen(c, part);
  dotted(c, x + 12, y + 19, x + 19, y + 19);
  dotted(c, x + 15, y + 16, x + 19, y + 16);
}

void g_setup(TCanvas& c, int x, int y, TColor ink) {
  const int cx = x + 10, cy = y + 10;
  pen(c, ink, 3);
  // Eight teeth, 45 degrees apart, each running from radius 6 to radius 8. The sine is subtracted
  // because y grows downwards. For k = 1 the tooth goes from (cx + 4, cy - 4) to (cx + 6, cy - 6).
  for (int k = 0; k < 8; ++k) {
    const double a = k * M_PI / 4.0;
    line(c, cx + static_cast<int>(std::lround(6 * std::cos(a))), cy - static_cast<int>(std::lround(6 * std::sin(a))),
         cx + static_cast<int>(std::lround(8 * std::cos(a))), cy - static_cast<int>(std::lround(8 * std::sin(a))));
  }
  pen(c, ink, 2);
  brush(c, paper);
  // Drawn after the teeth so that the filled disc covers their inner ends. The right and bottom
  // bounds are exclusive, hence + 7 against - 6 for a ring centred on (cx, cy).
  c.Ellipse(cx - 6, cy - 6, cx + 7, cy + 7);
  pen(c, ink);
  c.Ellipse(cx - 2, cy - 2, cx + 3, cy + 3);
}

void g_open(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink);
  brush(c, RGB(255, 226, 130));
  c.Polygon({{x + 1, y + 4}, {x + 7, y + 4}, {x + 9, y + 6}, {x + 16, y + 6}, {x + 16, y + 17}, {x + 1, y + 17}});
  // The lighter front flap comes second because it overlaps the back of the folder.
  brush(c, RGB(255, 240, 180));
  c.Polygon({{x + 1, y + 17}, {x + 5, y + 9}, {x + 19, y + 9}, {x + 16, y + 17}});
}

void g_repair(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink, 3);
  line(c, x + 3, y + 17, x + 12, y + 8);
  pen(c, ink, 2);
  nobrush(c);
  c.Arc(x + 9, y + 1, x + 20, y + 12, x + 20, y + 3, x + 14, y + 1);
}

void g_next(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink, 3);
  arrow(c, x + 2, y + 10, x + 17, y + 10, 8);
}

void g_prev(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink, 3);
  arrow(c, x + 18, y + 10, x + 3, y + 10, 8);
}

void g_import(TCanvas& c, int x, int y, TColor ink) {
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(x + 2, y + 11, x + 19, y + 19);
  pen(c, ink, 3);
  arrow(c, x + 10, y + 1, x + 10, y + 14, 6);
}

void g_drag(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink, 2);
  arrow(c, x + 10, y + 10, x + 10, y + 1, 5);
  arrow(c, x + 10, y + 10, x + 10, y + 19, 5);
  arrow(c, x + 10, y + 10, x + 1, y + 10, 5);
  arrow(c, x + 10, y + 10, x + 19, y + 10, 5);
}

void g_remnant(TCanvas& c, int x, int y, TColor ink) {
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(x + 1, y + 2, x + 20, y + 19);
  // the free corner that the tool outlines
  pen(c, ink, 2);
  // The paper-coloured shape is laid over the grey plate and leaves only its upper left block
  // grey; the hatching then goes on the uncovered area, so this order matters.
  brush(c, paper);
  c.Polygon({{x + 9, y + 3}, {x + 19, y + 3}, {x + 19, y + 18}, {x + 2, y + 18}, {x + 2, y + 11}, {x + 9, y + 11}});
  pen(c, ink);
  for (int k = 0; k < 3; ++k) line(c, x + 5 + 5 * k, y + 17, x + 12 + 5 * k, y + 10);
}

void g_cnc(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink);
  brush(c, ink);
  c.Polygon({{x + 6, y + 1}, {x + 14, y + 1}, {x + 11, y + 11}, {x + 9, y + 11}});
  pen(c, RGB(240, 130, 20), 2);
  line(c, x + 10, y + 12, x + 10, y + 15);
  pen(c, part, 2);
  line(c, x + 1, y + 18, x + 18, y + 18);
}

void g_save(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink);
  brush(c, ink);
  c.Polygon({{x + 2, y + 2}, {x + 16, y + 2}, {x + 18, y + 4}, {x + 18, y + 18}, {x + 2, y + 18}});
  brush(c, paper);
  c.Rectangle(x + 5, y + 2, x + 14, y + 8);
  c.Rectangle(x + 5, y + 11, x + 16, y + 19);
}

void g_erasepart(TCanvas& c, int x, int y, TColor ink) {
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(x + 2, y + 3, x + 18, y + 18);
  brush(c, paper);
  c.Ellipse(x + 7, y + 8, x + 13, y + 14);
  pen(c, ink, 3);
  line(c, x + 3, y + 2, x + 17, y + 17);
  line(c, x + 17, y + 2, x + 3, y + 17);
}

void g_drawline(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink, 2);
  c.MoveTo(x + 2, y + 17);
  c.LineTo(x + 8, y + 5);
  c.LineTo(x + 13, y + 14);
  c.LineTo(x + 18, y + 3);
  pen(c, ink);
  brush(c, paper);
  // These are the four corners of the polyline above, relative to the box, and must change along
  // with it. The squares are 5 pixels wide, centred on each corner, and drawn last so their paper
  // fill hides the line inside them.
  for (TPoint p : {TPoint{2, 17}, TPoint{8, 5}, TPoint{13, 14}, TPoint{18, 3}})
    c.Rectangle(x + p.X - 2, y + p.Y - 2, x + p.X + 3, y + p.Y + 3);
}

void g_renumber(TCanvas& c, int x, int y, TColor ink) {
  pen(c, ink);
  brush(c, paper);
  c.Ellipse(x, y + 1, x + 12, y + 13);
  text(c, x + 3, y + 1, "1", ink, true);
  c.Ellipse(x + 8, y + 7, x + 20, y + 19);
  text(c, x + 11, y + 7, "2", ink, true);
}

// One picture of the tool list. The glyph function receives its ink as an argument, so one
// function serves both states; the on flag selects the face, the ink and the one-pixel shift in
// tool.
struct toolentry {
  glyphfn draw;
  const char* caption;
  bool on;
};

// The tool pictures by index; the job model names each index (editleadblue, ...).
const std::array<toolentry, toolcount>& tooltable() {
  // Built once, on the first call. The position of an entry is its picture index, so entries can't
  // be reordered or inserted freely: cncimg (21) and saveimg (22) point in here too. The draw line
  // pair has the red picture first, unlike the other pairs, so "blue index + 1" doesn't hold for
  // it. Fewer entries than toolcount would still compile and leave null draw functions at the end.
  static const std::array<toolentry, toolcount> table = {{
      {g_editlead, "Edit lead", false},   // editleadblue
      {g_editlead, "Edit lead", true},    // editleadred
      {g_movelead, "Move lead", false},   // moveleadblue
      {g_movelead, "Move lead", true},    // moveleadred
      {g_finish, "Finish", false},        // makeleadblue
      {g_finish, "Finish", true},         // makeleadred
      {g_erase, "Erase", false},          // eraseblue
      {g_erase, "Erase", true},           // erasered
      {g_eraseall, "Erase open", false},  // eraseallblue
      {g_eraseall, "Erase open", true},   // eraseallred
      {g_setup, "Setup", false},          // setupimg
      {g_open, "Open", false},            // openfileimg
      {g_repair, "Repair", false},        // repairblue
      {g_repair, "Repair", true},         // repairred
      {g_next, "Next", false},            // nextimg
      {g_prev, "Previous", false},        // previmg
      {g_import, "Import", false},        // importimg
      {g_drag, "Drag", false},            // dragblue
      {g_drag, "Drag", true},             // dragred
      {g_remnant, "Remnant", false},      // makeremanentblue
      {g_remnant, "Remnant", true},       // makeremanentred
      {g_cnc, "CNC", false},              // the CNC command
      {g_save, "Save", false},            // save part as
      {g_erasepart, "Erase part", false}, // erasepartblue
      {g_erasepart, "Erase part", true},  // erasepartred
      {g_import, "Import", false},        // insertpartblue
      {g_import, "Import", true},         // insertpartred
      {g_drawline, "Draw line", true},    // drawlinered
      {g_drawline, "Draw line", false},   // drawlineblue
      {g_renumber, "Renumber", false},    // renumberblue
      {g_renumber, "Renumber", true},     // renumberred
  }};
  return table;
}

// ---------------------------------------------------------------------------------------------
// Lead sketches: the contour edge runs along y = edge; P is the lead-in / lead-out point.

constexpr int edge = 64;
// Set right of the middle of the 150-pixel sketch; the straight leads reach 50 pixels to either
// side, to x = 34 and x = 134.
constexpr int px = 84;

// Sizes the bitmap and clears it with a paper-coloured rectangle, so it has to run before any lead
// is drawn. The contour edge follows the hatching and the dot for P follows the edge, each lying
// over what came before.
void sketchbase(TBitmap& b) {
  b.SetSize(sketchwidth, sketchheight);
  TCanvas& c = *b.Canvas;
  brush(c, paper);
  pen(c, paper);
  c.Rectangle(0, 0, sketchwidth, sketchheight);
  // material below the contour edge
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(6, edge, sketchwidth - 6, edge + 14);
  pen(c, part);
  // Hatch strokes every 8 pixels, each rising 10 pixels over a run of 10, from y = 77 up to y =
  // 67.
  for (int hx = 6; hx < sketchwidth - 14; hx += 8) line(c, hx, edge + 13, hx + 10, edge + 3);
  pen(c, RGB(0, 0, 0), 2);
  line(c, 6, edge, sketchwidth - 7, edge);
  brush(c, RGB(0, 0, 0));
  pen(c, RGB(0, 0, 0));
  // A dot 7 pixels wide centred on P; the right and bottom bounds are exclusive.
  c.Ellipse(px - 3, edge - 3, px + 4, edge + 4);
}

void label(TCanvas& c, int x, int y, const char* s) { text(c, x, y, s, RGB(0, 0, 160), true); }

// ---------------------------------------------------------------------------------------------
// Push-button glyphs.

void pg_ok(TCanvas& c, int x, int y) {
  pen(c, green, 3);
  c.MoveTo(x + 2, y + 10);
  c.LineTo(x + 7, y + 15);
  c.LineTo(x + 17, y + 4);
}

void pg_cancel(TCanvas& c, int x, int y) {
  pen(c, inkon, 3);
  line(c, x + 4, y + 4, x + 15, y + 15);
  line(c, x + 15, y + 4, x + 4, y + 15);
}

void pg_reload(TCanvas& c, int x, int y) {
  pen(c, inkoff, 2);
  nobrush(c);
  // The arc runs counterclockwise from the first radial point to the second: from the upper right
  // over the top, left and bottom to the lower right. That leaves a gap of about 53 degrees on the
  // right, where the arrow head sits.
  c.Arc(x + 2, y + 2, x + 18, y + 18, x + 18, y + 6, x + 18, y + 14);
  pen(c, inkoff);
  head(c, x + 17, y + 14, 1, 3, 6);
}

void pg_table(TCanvas& c, int x, int y) {
  pen(c, inkoff);
  brush(c, paper);
  c.Rectangle(x + 1, y + 3, x + 19, y + 17);
  for (int gy = y + 7; gy < y + 17; gy += 4) line(c, x + 1, gy, x + 18, gy);
  line(c, x + 7, y + 3, x + 7, y + 16);
  line(c, x + 13, y + 3, x + 13, y + 16);
  // The header bar is painted last so that it covers the upper ends of the column lines.
  brush(c, inkoff);
  c.Rectangle(x + 1, y + 3, x + 19, y + 7);
}

}  // namespace

void tool(TBitmap& b, int index) {
  // at() throws std::out_of_range for an index outside the table, before the bitmap is touched. A
  // negative index becomes a huge unsigned value in the cast and is caught the same way.
  const toolentry& t = tooltable().at(static_cast<std::size_t>(index));
  face(b, toolwidth, toolheight, t.on);
  TCanvas& c = *b.Canvas;
  const TColor ink = t.on ? inkon : inkoff;
  const int shift = t.on ? 1 : 0;  // a pressed face moves its content by one pixel
  // The 20-pixel box starts at x = 6 and y = (28 - 20) / 2 = 4, or at (7, 5) when pressed.
  t.draw(c, 6 + shift, (toolheight - glyphsize) / 2 + shift, ink);
  // The font is set here although text sets it again, because TextHeight below is evaluated before
  // text runs and must measure with the same font.
  c.Font.Name = "MS Sans Serif";
  c.Font.Size = 8;
  c.Font.Style = platform::TFontStyles::None;
  text(c, 32 + shift, (toolheight - c.TextHeight(t.caption)) / 2 + shift, t.caption, ink);
}

void cutdirection(TBitmap& b, int index) {
  constexpr int n = cutdirsize;
  b.SetSize(n, n);
  TCanvas& c = *b.Canvas;
  brush(c, paper);
  pen(c, frame);
  c.Rectangle(0, 0, n, n);
  pen(c, part);
  brush(c, RGB(236, 236, 236));
  c.Rectangle(4, 4, n - 4, n - 4);

  // Index 8 is the random order; other values outside 0 to 7 end up here as well, so the table
  // below is never read out of bounds.
  if (index < 0 || index > 7) {
    // random order: parts visited in no fixed direction
    static constexpr std::array<TPoint, 6> spots = {
        {{14, 44}, {46, 16}, {22, 18}, {48, 46}, {32, 32}, {14, 28}}};
    pen(c, traverse);
    // The dotted path goes first and the filled spots are painted over its corners.
    for (std::size_t k = 1; k < spots.size(); ++k)
      dotted(c, spots[k - 1].X, spots[k - 1].Y, spots[k].X, spots[k].Y);
    pen(c, inkoff);
    brush(c, inkoff);
    for (TPoint p : spots) c.Ellipse(p.X - 3, p.Y - 3, p.X + 4, p.Y + 4);
    text(c, n / 2 - 4, n - 18, "?", inkon, true);
    return;
  }

  // Strip direction: each strip runs along `along`, the strips advance along `across`.
  static constexpr std::array<std::array<int, 4>, 8> dirs = {{
      {1, 0, 0, -1},   // right, strips going up
      {1, 0, 0, 1},    // right, strips going down
      {-1, 0, 0, -1},  // left, up
      {-1, 0, 0, 1},   // left, down
      {0, -1, 1, 0},   // up, strips going right
      {0, -1, -1, 0},  // up, left
      {0, 1, 1, 0},    // down, right
      {0, 1, -1, 0},   // down, left
  }};
  const auto& d = dirs[static_cast<std::size_t>(index)];
  const int ax = d[0], ay = d[1], cx = d[2], cy = d[3];
  constexpr int lo = 13, hi = n - 13, mid = n / 2;
  // A strip runs along one axis only, so one of ax and ay is zero and their sum is the sign of the
  // run; the same holds for cx + cy. Index 0 has ax = 1 and cy = -1: strips run from x = 13 to x =
  // 51, and the first lies at offset 49, the next at 32, the last at 15, which is upwards on the
  // screen.
  const int from = (ax + ay) > 0 ? lo : hi;  // where a strip starts and ends along its run
  const int to = (ax + ay) > 0 ? hi : lo;
  const std::array<int, 3> offsets = {lo + 2, mid, hi - 2};
  TPoint prevend{};
  for (int k = 0; k < 3; ++k) {
    // the k-th strip in the advance direction
    const std::size_t at = static_cast<std::size_t>((cx + cy) > 0 ? k : 2 - k);
    const int off = offsets[at];
    const TPoint s = ax != 0 ? TPoint{from, off} : TPoint{off, from};
    const TPoint e = ax != 0 ? TPoint{to, off} : TPoint{off, to};
    // The dotted move links the end of the previous strip to the start of this one; the first
    // strip has no predecessor, and prevend is only filled at the end of a pass.
    if (k > 0) {
      pen(c, traverse);
      dotted(c, prevend.X, prevend.Y, s.X, s.Y);
    }
    // The first strip is red to show where the order begins.
    pen(c, k == 0 ? inkon : inkoff, 2);
    arrow(c, s.X, s.Y, e.X, e.Y, 6);
    prevend = e;
  }
}

// Each case draws the lead itself in red and its dimension helpers in grey, on top of the base
// that sketchbase lays down. Arcs run counterclockwise from the first radial point to the second,
// which decides the quarter that appears; swapping the two points would draw the other three
// quarters.
void leadsketch(TBitmap& b, leadshape shape) {
  sketchbase(b);
  TCanvas& c = *b.Canvas;
  const TColor lead = inkon;
  constexpr int r = 26;  // radius of the sketched arcs
  switch (shape) {
    case leadshape::li1: {
      pen(c, lead, 2);
      // The tip stops two pixels short of P so that the head doesn't cover the dot's centre.
      arrow(c, px - 50, edge - 44, px - 2, edge - 2, 7);
      label(c, px - 36, edge - 40, "L");
      pen(c, traverse);
      nobrush(c);
      // Angle mark around P with radius 22: 45 degrees, from the upper left diagonal
      // counterclockwise to the edge on the left.
      c.Arc(px - 22, edge - 22, px + 22, edge + 22, px - 16, edge - 16, px - 22, edge);
      label(c, px - 36, edge - 14, "D");
      break;
    }
    case leadshape::li2:
    case leadshape::li3: {
      // the arc ends tangent to the edge at P; its centre lies above P
      pen(c, lead, 2);
      nobrush(c);
      // Quarter circle with its centre at (84, 38) and radius 26, from the leftmost point (58, 38)
      // down to P at (84, 64). Both shapes share it; only what is added below differs.
      c.Arc(px - r, edge - 2 * r, px + r, edge, px - r, edge - r, px, edge);
      pen(c, traverse);
      dotted(c, px, edge - r, px, edge);
      dotted(c, px, edge - r, px - r, edge - r);
      label(c, px + 4, edge - r + 2, "R");
      label(c, px - r + 8, edge - r - 14, "A");
      if (shape == leadshape::li3) {
        pen(c, lead, 2);
        // The straight piece comes down from (58, 4) to the arc's leftmost point, where the arc's
        // tangent is vertical, so line and arc join without a corner.
        arrow(c, px - r, edge - r - 34, px - r, edge - r, 6);
        label(c, px - r - 14, edge - r - 26, "L");
        label(c, px - r + 6, edge - r - 40, "D");
      } else {
        pen(c, lead);
        head(c, px - 1, edge - 1, 1, 0, 7);
      }
      break;
    }
    case leadshape::lo1: {
      pen(c, lead, 2);
      arrow(c, px + 2, edge - 2, px + 50, edge - 44, 7);
      label(c, px + 30, edge - 40, "L");
      pen(c, traverse);
      nobrush(c);
      c.Arc(px - 22, edge - 22, px + 22, edge + 22, px + 22, edge, px + 16, edge - 16);
      label(c, px + 26, edge - 14, "A");
      break;
    }
    case leadshape::lo2: {
      pen(c, lead, 2);
      nobrush(c);
      // Mirror image of the lead-in arc: from P at the bottom counterclockwise to the rightmost
      // point (110, 38), where the direction is straight up, hence the head's (0, -1).
      c.Arc(px - r, edge - 2 * r, px + r, edge, px, edge, px + r, edge - r);
      pen(c, lead);
      head(c, px + r, edge - r - 4, 0, -1, 7);
      pen(c, traverse);
      dotted(c, px, edge - r, px, edge);
      dotted(c, px, edge - r, px + r, edge - r);
      label(c, px - 12, edge - r + 2, "R");
      label(c, px + r - 14, edge - r - 16, "A");
      break;
    }
  }
}

void leadkind(TBitmap& b, leadshape shape, bool on) {
  face(b, kindwidth, kindheight, on);
  TCanvas& c = *b.Canvas;
  const TColor ink = on ? inkon : inkoff;
  const int s = on ? 1 : 0;
  // The edge lies at y = 19, or 20 when pressed; s shifts the whole drawing by the same pixel as
  // the pressed look.
  const int y = kindheight - 7 + s;  // the contour edge
  pen(c, part);
  line(c, 5 + s, y, kindwidth - 6 + s, y);
  pen(c, ink, 2);
  nobrush(c);
  const int p = kindwidth / 2 + s;
  switch (shape) {
    case leadshape::li1: line(c, p - 14, y - 14, p, y); break;
    case leadshape::lo1: line(c, p, y, p + 14, y - 14); break;
    // The circle's box starts at y = -9, above the picture, but only the quarter from (8, 5) to
    // (22, 19) is drawn and that fits.
    case leadshape::li2: c.Arc(p - 14, y - 28, p + 14, y, p - 14, y - 14, p, y); break;
    case leadshape::lo2: c.Arc(p - 14, y - 28, p + 14, y, p, y, p + 14, y - 14); break;
    case leadshape::li3:
      // A radius of 10 instead of 14 lets the arc start at y = 9, leaving room above it for the
      // straight piece from y = 2.
      c.Arc(p - 10, y - 20, p + 10, y, p - 10, y - 10, p, y);
      line(c, p - 10, y - 17, p - 10, y - 10);
      break;
  }
}

void plateorigin(TBitmap& b, origin where) {
  b.SetSize(originwidth, originheight);
  TCanvas& c = *b.Canvas;
  brush(c, paper);
  pen(c, paper);
  c.Rectangle(0, 0, originwidth, originheight);
  constexpr int l = 10, t = 8, r = originwidth - 10, btm = originheight - 8;
  pen(c, part);
  brush(c, partfill);
  c.Rectangle(l, t, r, btm);
  // The defaults are those of the centre: the plate's middle, with the arrows pointing right and
  // up. The corner cases replace all four values so that the arrows point into the plate.
  int ox = (l + r) / 2, oy = (t + btm) / 2, dx = 1, dy = -1;
  switch (where) {
    case origin::ul: ox = l; oy = t; dx = 1; dy = 1; break;
    // The rectangle leaves out its right and bottom bounds, so the plate's last column is r - 1 =
    // 61 and its last row btm - 1 = 39.
    case origin::ur: ox = r - 1; oy = t; dx = -1; dy = 1; break;
    case origin::dl: ox = l; oy = btm - 1; dx = 1; dy = -1; break;
    case origin::dr: ox = r - 1; oy = btm - 1; dx = -1; dy = -1; break;
    case origin::center: break;
  }
  pen(c, inkon, 2);
  arrow(c, ox, oy, ox + dx * 16, oy, 5);
  arrow(c, ox, oy, ox, oy + dy * 14, 5);
  pen(c, inkon);
  brush(c, inkon);
  // Painted last to cover the common start of both arrows. It reaches 4 pixels beyond a corner,
  // which the margins of 10 and 8 have room for.
  c.Ellipse(ox - 4, oy - 4, ox + 5, oy + 5);
}

void sidebutton(TBitmap& b, bool inside, bool on) {
  face(b, sidewidth, sideheight, on);
  TCanvas& c = *b.Canvas;
  const TColor ink = on ? inkon : inkoff;
  const int s = on ? 1 : 0;
  const int x = 5 + s, y = 4 + s;
  // The chosen contour gets ink and a double-width pen while the other stays thin and grey: the
  // circle for inside, the square for outside.
  pen(c, inside ? part : ink, inside ? 1 : 2);
  brush(c, partfill);
  c.Rectangle(x, y, x + 18, y + 18);
  pen(c, inside ? ink : part, inside ? 2 : 1);
  brush(c, paper);
  c.Ellipse(x + 5, y + 5, x + 14, y + 14);
  text(c, x + 23, (sideheight - 13) / 2 + s, inside ? "Inside" : "Outside", ink);
}

void folder(TBitmap& b) {
  b.SetSize(foldersize, foldersize);
  TCanvas& c = *b.Canvas;
  brush(c, paper);
  pen(c, paper);
  c.Rectangle(0, 0, foldersize, foldersize);
  pen(c, RGB(150, 110, 20));
  brush(c, RGB(250, 210, 90));
  c.Polygon({{1, 3}, {6, 3}, {8, 5}, {14, 5}, {14, 13}, {1, 13}});
  pen(c, RGB(255, 236, 160));
  line(c, 2, 7, 13, 7);
}

void pushbutton(TBitmap& b, int width, int height, glyph g, const std::string& caption) {
  face(b, width, height, false);
  TCanvas& c = *b.Canvas;
  // The font has to be set before the caption is measured, or the width would belong to whatever
  // font the canvas had.
  c.Font.Name = "MS Sans Serif";
  c.Font.Size = 8;
  c.Font.Style = platform::TFontStyles::None;
  const int tw = caption.empty() ? 0 : c.TextWidth(caption);
  // Glyph, a 4-pixel gap and caption are centred as one block; an empty caption drops the gap, so
  // the glyph alone is centred. On a 90-pixel button a 30-pixel caption gives total 54, x = 18 and
  // text at 42.
  const int total = glyphsize + (tw > 0 ? 4 + tw : 0);
  // When the block is too wide the glyph still starts at 3, inside the bevel, and the caption runs
  // over on the right.
  const int x = std::max(3, (width - total) / 2);
  const int y = (height - glyphsize) / 2;
  switch (g) {
    case glyph::ok: pg_ok(c, x, y); break;
    case glyph::cancel: pg_cancel(c, x, y); break;
    // Push buttons have no pressed picture here, so the shared tool glyphs are drawn in the blue
    // "off" ink.
    case glyph::advanced: g_setup(c, x, y, inkoff); break;
    case glyph::table: pg_table(c, x, y); break;
    case glyph::reload: pg_reload(c, x, y); break;
    case glyph::left: g_prev(c, x, y, inkoff); break;
    case glyph::right: g_next(c, x, y, inkoff); break;
  }
  if (tw > 0) text(c, x + glyphsize + 4, (height - c.TextHeight(caption)) / 2, caption, RGB(0, 0, 0));
}

}  // namespace kestrane::pictures
