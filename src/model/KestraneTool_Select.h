// The selection: the set of selected contours kept in `tselected`.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Clears the selection.
void unselectall();

}  // namespace kestrane
