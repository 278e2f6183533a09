// The space between the parts: chain cuts (the torch stays on from one part's lead-out along a
// drawn polyline into the next part's lead-in), scrap cuts (a line drawn across the plate, cut
// into paths through the gaps that stop half a kerf short of every part) and remnant tracing
// (the sky-blue region the view painted, traced into an outline with its area).
#pragma once
#include <string>

#include "model/KestraneVar.h"
#include "platform/Graphics.h"

namespace kestrane {

// The fill colour of the remnant tool that remnant tracing looks for (0xF0CAA6).
inline constexpr platform::TColor remanentcolor = platform::clSkyBlue;

// Status texts of the draw-line tool when it refuses a cut.
inline constexpr const char* kNoLeadGroup = "No lead group chosen: no scrap cut or chain cut is made";
inline constexpr const char* kChainRefused =
    "Chain cut refused: it must run from one part outline's lead-out to another part's lead-in, and no part may be "
    "left without a cut";

// Ends the draw-line tool: a chain cut when `lines` starts within `partdist` / 2 of a part's
// lead-out end and ends within `partdist` / 2 of another part's lead-in start, else a scrap cut
// when it starts and ends off the plate; then `lines` is emptied and the view repainted. Without a
// lead group nothing is made and the status says so.
void dolinedrawend();
// Links tbeg to tend through `lines`: tbeg's torch stays on along the lines (their ends moved
// exactly onto tbeg's lead-out end and tend's lead-in start) and tend is entered without a pierce.
// A link that would leave a part uncut (a part to itself, a hole, a loop of links, a part already
// entered by another link) is refused with a status text. `lines` is emptied either way.
void makechaincut(textptr tbeg, textptr tend);
// Turns `lines` into a scrap cut line, splits it into scrap-cut paths and deletes the guide line.
void makescrapcut();
// Creates the scrap-cut paths along the scrap cut line tscrap (its ring is consumed as it goes).
void doscrapcut(textptr tscrap);

// Traces the sky-blue region of the view around the pixel (x, y) into `remanent` and sets
// `remanentarea`. No sky-blue pixel gives an empty outline and the area "      0.00".
void makeremanent(int x, int y);
// Links the traced points of `chainhead` into the closed outline `remanent`, snapping each point
// onto the nearest contour first; `chainhead` is freed.
void makelines();
// `remanentarea` := the area of `remanent` in square metres, width 10 with 2 decimals.
void calcarea(chainptr ring);

}  // namespace kestrane
