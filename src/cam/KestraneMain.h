// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Finds the plate size, creating a plate when there is none.
void getplatedata();

// Moves a contour, its rings, box and border by (dx, dy).
void offset_textptr(textptr& target, double dx, double dy);
// Turns a contour, its rings, box and border by angle degrees counter-clockwise about (dx, dy).
void rotate_textptr(textptr& part, double dx, double dy, double angle);
// A new ring holding a copy of every element of oldchain (nil for nil).
chainptr copychain(chainptr oldchain);
// A new polygon with the same points.
TPolygon2D copyborder(const TPolygon2D& oldborder);

}  // namespace kestrane
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Kerf.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Plate.h"
#include "cam/KestraneMain_Post.h"
