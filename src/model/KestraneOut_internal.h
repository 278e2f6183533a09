// Inside the DXF writers: the one file being written, shared with the skeleton writer.
#pragma once
#include <string>

#include "model/KestraneVar.h"

namespace kestrane::internal {

// Starts a file in memory with the header lines of the window's `DXFout` buffer.
void dxf_begin();
// Writes one element of a ring: a line, a full circle or an arc sweeping counter-clockwise.
void dxf_element(const chaindata& d, int c, const std::string& l);
// Adds the trailer and answers the file's text; nothing is being written afterwards.
std::string dxf_finish();
// Adds the trailer and replaces the file fn with what was written (safe write).
void dxf_end(const std::string& fn);

}  // namespace kestrane::internal
