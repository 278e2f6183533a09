// The main window's pictures: tool buttons, push buttons, lead sketches, plate origin,
// cut direction, inside/outside buttons and the folder icon, painted on the platform canvas.
//
// Every tool picture comes in an "off" state (blue ink) and an "on" state (red ink on a
// pressed face); the index constants of the tool pictures are the job model's.
#pragma once
#include <string>

namespace platform {
class TBitmap;
}

namespace kestrane::pictures {

constexpr int toolcount = 31;    // entries of the tool-button picture list
constexpr int cncimg = 21;       // the CNC command's picture
constexpr int saveimg = 22;      // the save command's picture
constexpr int toolwidth = 98;    // size of a tool-button picture
constexpr int toolheight = 28;
constexpr int cutdircount = 9;   // strip directions 0 .. 7 and random order 8
constexpr int cutdirsize = 64;   // the cut-direction pictures are square
constexpr int sketchwidth = 150; // lead sketches
constexpr int sketchheight = 90;
constexpr int kindwidth = 44;    // lead kind buttons
constexpr int kindheight = 26;
constexpr int originwidth = 72;  // plate-origin pictures
constexpr int originheight = 48;
constexpr int sidewidth = 70;    // inside/outside buttons
constexpr int sideheight = 26;
constexpr int foldersize = 16;   // folder icon

// Tool-button picture `index` (0 .. toolcount - 1).
void tool(platform::TBitmap& b, int index);

// Cut-direction picture for `cutdirection` 0 .. 8.
void cutdirection(platform::TBitmap& b, int index);

// The lead shapes: lead-in line, arc, arc and line; lead-out line, arc.
enum class leadshape { li1, li2, li3, lo1, lo2 };
// The sketch of a lead shape with its dimension letters.
void leadsketch(platform::TBitmap& b, leadshape shape);
// The small picture of a lead-kind button, blue when off, red when chosen.
void leadkind(platform::TBitmap& b, leadshape shape, bool on);

// The plate with its origin marked: upper left, upper right, lower left, lower right, centre.
enum class origin { ul, ur, dl, dr, center };
void plateorigin(platform::TBitmap& b, origin where);

// The inside / outside buttons of the lead position group.
void sidebutton(platform::TBitmap& b, bool inside, bool on);

// A closed folder, for the folder chooser's list.
void folder(platform::TBitmap& b);

// Glyphs of the push buttons.
enum class glyph { ok, cancel, advanced, table, reload, left, right };
// A push button of the given size: glyph and caption on a raised face.
void pushbutton(platform::TBitmap& b, int width, int height, glyph g, const std::string& caption);

}  // namespace kestrane::pictures
