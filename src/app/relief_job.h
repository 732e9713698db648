// One input of `relivox relief` made into its output file, for RunJobs.
#pragma once

#include <future>
#include <map>
#include <mutex>

#include "app/batch.h"
#include "colour/paint.h"
#include "relief/relief.h"

namespace relivox {

// Builds the solid and hands RunJobs a writer for it and its summary line (with the time); a
// progress bar on standard error when `bar`.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, bool bar);

// The swap lists of a batch of filament prints: the job that makes a solid hands its list to
// the job of the same input that writes it beside the solid (which starts after it).
struct SwapListHandover {
  std::mutex lock;
  std::map<std::string, std::promise<JobResult>> lists;  // by the solid's output
  std::future<JobResult> Receive(const std::string& solid);
  void Give(const std::string& solid, JobResult list);
};

// A filament print of one input: the fit, then the solid (3MF with the slicer's colour
// changes, STL or OBJ, whose swap list goes to `handover`) or the predicted look (PNG). The
// summary line is followed by the filament order, the swaps and the mean colour difference.
JobResult PaintJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, const PaintSettings& paint,
                   bool bar, SwapListHandover* handover);

}  // namespace relivox
