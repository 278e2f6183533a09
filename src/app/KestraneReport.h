// The job report: a summary of the finished job shown in the report preview.
#pragma once

namespace kestrane {

// Builds the job report and shows its preview.
void makereport();

}  // namespace kestrane
