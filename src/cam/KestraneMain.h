// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Finds the plate size, creating a plate when there is none.
void getplatedata();

// Moves a contour, its rings, box and border by (dx, dy).
void offset_textptr(textptr& target, double dx, double dy);

}  // namespace kestrane
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Post.h"
#include "cam/KestraneMain_Tec.h"
#include "cam/KestraneCnc.h"
