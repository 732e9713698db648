// One input of `relivox relief` made into its output file, for RunJobs.
#pragma once

#include "app/batch.h"
#include "relief/relief.h"

namespace relivox {

// Builds the solid and hands RunJobs a writer for it; the summary line unless `quiet`; a
// progress bar on standard error when `bar`.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, bool quiet, bool bar);

}  // namespace relivox
