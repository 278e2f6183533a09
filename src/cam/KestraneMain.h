// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Finds the plate size, creating a plate when there is none.
void getplatedata();

// The preparation pipeline: turns the freshly built contours into cutting paths, ending with
// the cut order.
void addcutpath();
// Numbers every contour that is to be cut in the order the CNC program cuts them.
void setcutnr();
// Traces the free area filled sky blue around pixel (x, y) of the view into `remanent` and sets
// `remanentarea`.
void makeremanent(int x, int y);

}  // namespace kestrane
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Collision.h"
#include "cam/KestraneMain_Kerf.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Plate.h"
#include "cam/KestraneMain_Post.h"
#include "cam/KestraneMain_Transform.h"
#include "cam/KestraneMain_Tec.h"
#include "cam/KestraneCnc.h"
