// The selection: the set of selected contours kept in `tselected`.
#include "model/KestraneTool_Select.h"

namespace kestrane {

void unselectall() { tselected.clear(); }

}  // namespace kestrane
