// Scrap cuts and chain cuts drawn with the draw-line tool.
#pragma once

namespace kestrane {

// Ends the draw-line tool's run of segments (`lines`): the run is emptied and the view repainted.
void dolinedrawend();

}  // namespace kestrane
