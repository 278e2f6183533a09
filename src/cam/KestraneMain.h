// The CAM unit: plate handling, transforms and the rest of the preparation of a job.
#pragma once
#include <algorithm>
#include <cmath>

#include "model/KestraneVar.h"

namespace kestrane {

// What getplatedata reads of the job, gathered by a pass over every contour that is made anyway
// (the job moved whole): the box of all contours, and the running box up to and including the
// last plate contour in list order.
struct jobextents {
  bool known = false;  // false: nothing gathered, getplatedata walks the job itself
  double minx = kFarAway, miny = kFarAway, maxx = -kFarAway, maxy = -kFarAway;
  bool plates = false;  // a plate contour was met
  double platew = 0.0, plateh = 0.0;  // the running box's size at the last plate contour met

  // Takes the next contour of the list in: its box, and whether it is a plate.
  void take(double tminx, double tminy, double tmaxx, double tmaxy, bool isplate) {
    known = true;
    minx = std::min(minx, tminx);
    miny = std::min(miny, tminy);
    maxx = std::max(maxx, tmaxx);
    maxy = std::max(maxy, tmaxy);
    if (isplate) {
      plates = true;
      platew = std::fabs(maxx - minx);
      plateh = std::fabs(maxy - miny);
    }
  }
};

// Finds the plate size, creating a plate when there is none.
void getplatedata();
// getplatedata with the job's extents gathered already (walks the job itself when they are not
// known). The job must not have changed since they were gathered.
void getplatedata(const jobextents& job);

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
