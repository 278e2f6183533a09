// The job report. This placeholder shows nothing; the report and its preview come with the
// report engine.
#include "app/KestraneReport.h"

namespace kestrane {

void makereport() {}

}  // namespace kestrane
