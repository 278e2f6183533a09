// The plate skeleton: the job's parts grown by the bump distance, filed under the remnant folder
// by material and thickness for later use of the plate's rest. It joins the DXF writers of
// model/KestraneOut.h, but needs the kerf compensation of the CAM code to grow the parts.
#pragma once
#include <string>

namespace kestrane {

// Asks for a file name (proposing fn) in the remnant folder of the current material and
// thickness and writes the skeleton there, then rewrites "border.dxf". When the dialog is
// cancelled nothing is written; an existing skeleton of that name may then be erased after a
// Yes to "Erase skeleton". The parts' working rings are grown in place (the job ends after it).
void saveplateasremanent(const std::string& fn);

}  // namespace kestrane
