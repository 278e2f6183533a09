// Inside the shell only: the rule by which window creation moves the start drawing.
#pragma once
#include <memory>

#include "cam/KestraneMain.h"
#include "cam/KestraneMain_Transform.h"
#include "model/KestraneVar.h"
#include "model/KestraneWindow.h"

namespace kestrane {

// How far the start drawing moves: its lower-left corner (the smallest minx and miny over the
// contours from `head`) goes to (0, 0) when one contour is a plate, else to (partdist,
// partdist). False, and no move, for an empty list.
bool startshift(textptr head, double& dx, double& dy);
// The same, and job becomes the contours from head in list order (empty for an empty list), for
// the move that follows: the list is walked once for both.
bool startshift(textptr head, double& dx, double& dy, joblist& job);

// Moves every contour of the job by (dx, dy) exactly once: a part carries its holes along, so
// the holes are not moved a second time on their own. Returns the moved job's extents, which
// spare getplatedata a walk of its own.
jobextents shiftjob(double dx, double dy);
// The same with the list already walked: job holds every contour of `texthead` in list order.
jobextents shiftjob(const joblist& job, double dx, double dy);

}  // namespace kestrane

namespace kestrane {

class Tform1;
// The main window's controls behind the job code's window seam.
std::unique_ptr<JobWindow> make_job_window(Tform1& f);

}  // namespace kestrane
