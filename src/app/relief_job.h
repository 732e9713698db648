// One input of `relivox relief` made into its output file, for RunJobs.
#pragma once

#include "app/batch.h"
#include "relief/relief.h"
#include "shape/shape.h"

namespace relivox {

// Builds the solid and hands RunJobs a writer for it and its summary line (with the time); a
// progress bar on standard error when `bar`.
// An arc or a cylinder is drawn in perspective from the front for .png; a flat plate from above.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, const ShapeSettings& shape,
                   bool bar);

}  // namespace relivox
