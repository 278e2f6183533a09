// The preparation pipeline that turns freshly built contours into cutting paths, and the cut
// order: every contour to be cut gets a running cut number `cutnr` (1, 2 ... without gaps), the
// order in which the CNC writer emits the contours. Inner contours of a part come before it.
#pragma once
#include <string>

#include "model/KestraneVar.h"

namespace kestrane {

// Lead group, plate, borders, nesting and orientation, measurements, lead data, kerf, bump
// borders, lead placement, lead collisions, pre-pierce shapes and the cut order, in that order;
// pending window messages run between the steps. At the end the status caption names what the
// program will not cut as asked (unfittedtext, notcuttext), or is emptied.
void addcutpath();

// The status text naming the contours on the plate that the program leaves out: holes narrower
// than the kerf ("Hole narrower than the kerf, not cut: part 2 (bracket)", by their parts), and
// cut or marked contours that have no turn in the cut order ("Not in the cut order, not cut: a
// hole of part 3"); "" for none. Contours off the plate or whose lead is ignored are not named.
std::string notcuttext();
// Two status notes as one: "a; b", or the one that is not empty.
std::string joinnotes(const std::string& a, const std::string& b);

// Numbers all contours. A contour is `active` while it lies on the plate and its lead is not
// ignored; inactive ones keep `cutnr` 0. An open cut path gets no leads; one outside every part
// is ordered among the parts but stays open. Marking comes first when "Do all marking first" is
// checked, then the pre-pierce shapes, then the parts by manual number and by strips (or in
// random order), each after its marking, open paths, holes and the parts lying in its holes.
// A part entered by a chain cut gets `cutnr` 0 and is written with the part that leads into it.
void setcutnr();

// The next contour to number among the contours not yet `used`, `active`, of the given process,
// kind and pre-pierce state, and, when part is not nil, whose parent is part; nil when none is
// left. Strip order by `cutdirection` (marking in random mode takes direction 0); with part nil
// and kind `ptoutside` an open cut path outside every part counts as a part. A strip width
// `stripval` of 0 or less is taken as the plate's whole extent.
textptr nexttoprocess(processtype process, int ctype, bool prepierce, textptr part);

// Numbers everything inside part, after cnr, in this order: its marking of tool 1, of tool 2,
// its open cut paths, its holes (each after the parts lying in it) and the parts lying in it
// (each after its own inner contours).
void SetCutNrOnInsideProcesses(textptr& part, int& cnr);

}  // namespace kestrane
