// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#pragma once
#include "model/KestraneVar.h"

namespace kestrane {

// Finds the plate size, creating a plate when there is none.
void getplatedata();

}  // namespace kestrane
#include "cam/KestraneMain_Borders.h"
#include "cam/KestraneMain_Chains.h"
#include "cam/KestraneMain_Collision.h"
#include "cam/KestraneMain_Kerf.h"
#include "cam/KestraneMain_LeadPlace.h"
#include "cam/KestraneMain_Leads.h"
#include "cam/KestraneMain_Plate.h"
#include "cam/KestraneMain_Post.h"
#include "cam/KestraneMain_Prepare.h"
#include "cam/KestraneRemanent.h"
#include "cam/KestraneOut_Skeleton.h"
#include "cam/KestraneMain_Transform.h"
#include "cam/KestraneMain_Tec.h"
#include "cam/KestraneCnc.h"
