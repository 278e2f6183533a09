// The lead panel and the window's small displays: one lead-table row moved into the lead
// panel's controls and back, the lead-kind states of the panel, the titles of the entries of a
// lead group, the process-colour swatches and the numbered blocks of the hint file.
#pragma once
#include <string>

#include "model/KestraneVar.h"

namespace kestrane {

// Paints swatch Cb1 .. Cb13 in processcolor[1 .. 13] as a rounded rectangle.
void setprocesscolors();

}  // namespace kestrane
