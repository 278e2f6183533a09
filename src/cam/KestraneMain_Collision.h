// Collision of parts, bounce-back of dragged parts and the copy commands.
//
// Two parts may not come closer than `partdist`: every part carries its bump border (the outline
// pushed out by `partdist` / 2), so two parts are too close exactly when their bump borders meet.
// A moving polygon A collides with a contour B when their proximity circles overlap (each widened
// by `partdist` / 2 - 5 when that is above 0, so that they hold the bump borders) and an edge
// of A crosses B's border or A's first point lies inside it, unless A's first point lies in a
// hole of B whose circle meets A's and whose border no edge of A crosses (A sits in the hole).
// B lying wholly inside A collides as well, unless it sits in a hole of the part A belongs to
// (known for a part; a selection record carries no holes, so there it collides).
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// A new ring with a copy of every element of oldchain, in order (nil for nil).
chainptr copychain(chainptr oldchain);
// A new polygon with the same points.
TPolygon2D copyborder(const TPolygon2D& oldborder);

// The first pair of a selection record (`selhead`) and an unselected part outline that collide.
bool FindCollidingParts(seltypeptr& selectedfound, textptr& textptrfound);
// Selection record s collides with contour t.
bool PartsColliding(seltypeptr s, textptr t);
// While bounce-back is on: the part target, as it lies now, collides with another part outline
// that is not its own, not selected and not a plate. checkinside changes nothing.
bool bouncebackpart(textptr& target, bool checkinside);
// While bounce-back is on: the border of some selected contour crosses the border of another
// contour near it, the plate's included (no inside test, no hole exception).
bool bounceback();

// Duplicates oldpart with its holes, inner paths and pre-pierce shapes at the front of
// `texthead`; the copy is selected instead of oldpart, has no cut number and no chain-cut
// links, and counts in the part list when it lies on the plate. oldpart becomes the copy.
// Nothing happens for a plate or while another copy is being built.
void copypart(textptr& oldpart);
// Moves a selection record's polygon and circle by (dx, dy).
void offsetselptr(seltypeptr& s, double dx, double dy);
// Copies the selected parts and pushes the copies along X (movex) and / or Y (movey), towards
// + or - as "CopyXplusCB" / "CopyYplusCB" say, by steps of 3 x `partdist` refined down to
// 0.15 x `partdist`, until no copy collides with a part. The copies end selected. When the
// copies cannot be placed clear of every part (no step above 1, or no free place within reach)
// or a selected part has no border to test, nothing is copied and the status line says why.
void copyparts(bool movex, bool movey);
void copypartsx();
void copypartsy();

// Status texts of a copy that is refused.
inline constexpr const char* kCopyNoRoom = "Copy refused: no free place for the copy";
inline constexpr const char* kCopyNoSize = "Copy refused: a selected part has no outline to place";

}  // namespace kestrane
