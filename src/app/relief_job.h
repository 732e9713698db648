// One input of `relivox relief` made into its output file, for RunJobs.
#pragma once

#include "app/batch.h"
#include "relief/relief.h"
#include "view/render.h"

namespace relivox {

// Builds the solid and hands RunJobs a writer for it and its summary line (with the time); a
// progress bar on standard error when `bar`.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, bool bar);

// `render` of a solid file (STL, OBJ, 3MF, ours or another program's): its picture.
JobResult RenderSolidJob(const Job& job, const RenderOptions& options);

}  // namespace relivox
