// One input of `relivox relief` made into its output file, for RunJobs.
#pragma once

#include "app/batch.h"
#include "relief/relief.h"

namespace relivox {

// Builds the solid and hands RunJobs a writer for it and its summary line (with the time); a
// progress bar on standard error when `bar`.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, bool bar);

}  // namespace relivox
