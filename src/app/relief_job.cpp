#include "app/relief_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "colour/slicer.h"
#include "relief/preview.h"

namespace relivox {

namespace {

void DrawBar(double share) {
  constexpr int kWidth = 30;
  const int filled = static_cast<int>(share * kWidth + 0.5);
  std::fprintf(stderr, "\rrelivox: [%.*s%*s] %3d%%", filled, "##############################", kWidth - filled, "",
               static_cast<int>(share * 100 + 0.5));
  std::fflush(stderr);
}

void ClearBar() { std::fprintf(stderr, "\r\033[K"); }

}  // namespace

std::function<std::string(std::FILE*)> SolidWriter(std::shared_ptr<ReliefResult> relief, ReliefFormat format, bool bar,
                                                   std::vector<PackageEntry> extra);

JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, bool bar) {
  JobResult r;
  std::function<void(double)> progress;
  if (bar) progress = DrawBar;
  const bool picture = format == ReliefFormat::Png;
  auto relief = std::make_shared<ReliefResult>(MakeRelief(job.input, settings, progress, picture));
  if (!relief->error.empty() || relief->triangles == 0) {
    if (bar) ClearBar();
    r.error = relief->error.empty() ? "no solid could be made" : relief->error;
    return r;
  }
  if (picture) {
    const RgbImage image = ReliefPreview(relief->field, settings.mapping);
    r.bytes = EncodeRgbPng(image);
    if (bar) ClearBar();
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " picture";
    return r;
  }
  char what[96];
  std::snprintf(what, sizeof what, "%.1f x %.1f x %.1f mm, %zu triangles", relief->size[0], relief->size[1],
                relief->size[2], relief->triangles);
  r.what = what;
  r.timed = true;
  if (settings.maxError > 0) {
    std::snprintf(what, sizeof what, ", max error %.3g mm", relief->maxError);
    r.afterTime = what;
  }
  r.write = SolidWriter(relief, format, bar, {});
  return r;
}

std::function<std::string(std::FILE*)> SolidWriter(std::shared_ptr<ReliefResult> relief, ReliefFormat format, bool bar,
                                                   std::vector<PackageEntry> extra) {
  return [relief, format, bar, extra = std::move(extra)](std::FILE* file) {
    FileSink sink(file);
    std::function<void(double)> written;
    if (bar) written = [](double share) { DrawBar(0.5 + 0.5 * share); };
    std::string error = WriteSolid(relief->solid, format, sink, written, extra);
    if (!error.empty() && errno != 0) error += std::string(": ") + std::strerror(errno);
    relief->solid = {};
    if (bar) {
      DrawBar(1);
      ClearBar();
    }
    return error;
  };
}


std::future<JobResult> SwapListHandover::Receive(const std::string& solid) {
  std::lock_guard<std::mutex> hold(lock);
  return lists[solid].get_future();
}

void SwapListHandover::Give(const std::string& solid, JobResult list) {
  std::lock_guard<std::mutex> hold(lock);
  lists[solid].set_value(std::move(list));
}

namespace {

// Hands the swap list on whatever way the job ends (an exception too), so that the job
// waiting for it never waits for ever.
struct SwapListPromise {
  SwapListHandover* handover;
  std::string solid;
  JobResult list;
  bool given = false;
  ~SwapListPromise() {
    if (!handover) return;
    if (!given && list.error.empty()) list.error = "no swap list without its solid";
    handover->Give(solid, std::move(list));
  }
};

}  // namespace

JobResult PaintJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, const PaintSettings& paint,
                   bool bar, SwapListHandover* handover) {
  const bool solidOut = format != ReliefFormat::Png;
  SwapListPromise promise{solidOut && format != ReliefFormat::ThreeMf ? handover : nullptr, job.output, {}};
  JobResult r;
  auto fail = [&](const std::string& why) {
    if (bar) ClearBar();
    r.error = why;
    promise.list.error = why;
    return r;
  };
  if (bar) DrawBar(0);
  GridRequest request = settings.grid;
  request.border = settings.mapping.border;
  request.colour = true;
  BrightnessResult read = ReadReliefSource(job.input, request);
  if (!read.error.empty()) return fail(read.error);
  if (bar) DrawBar(0.2);
  const int columns = read.grid.columns, rows = read.grid.rows;
  PaintSettings fitSettings = paint;
  fitSettings.threads = settings.meshThreads;
  PaintedRelief painted = PaintRelief(read.grid, settings.mapping, fitSettings);
  if (!painted.error.empty()) return fail(painted.error);
  const std::string summary = "\n  " + PaintSummary(painted.fit.plan, paint.filaments, paint.layers,
                                                   painted.fit.meanDifference, painted.plainDifference);
  if (!solidOut) {
    const RgbImage image = PredictedLook(painted.fit, columns, rows, paint.filaments, paint.layers);
    r.bytes = EncodeRgbPng(image);
    if (bar) ClearBar();
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " predicted look" + summary;
    return r;
  }
  if (bar) DrawBar(0.4);
  auto relief = std::make_shared<ReliefResult>(MakeReliefFromField(std::move(painted.field), settings));
  if (relief->triangles == 0) return fail("no solid could be made");
  char what[96];
  std::snprintf(what, sizeof what, "%.1f x %.1f x %.1f mm, %zu triangles", relief->size[0], relief->size[1],
                relief->size[2], relief->triangles);
  r.what = what;
  r.timed = true;
  if (settings.maxError > 0) {
    std::snprintf(what, sizeof what, ", max error %.3g mm", relief->maxError);
    r.afterTime = what;
  }
  r.afterTime += summary;
  std::vector<PackageEntry> extra;
  if (format == ReliefFormat::ThreeMf) {
    extra = PrusaSlicerEntries(painted.fit.plan, paint.filaments, paint.layers);
  } else {
    promise.list.bytes = SwapListText(painted.fit.plan, paint.filaments, paint.layers);
    promise.list.what = std::to_string(painted.fit.plan.swaps.size()) + " swaps";
    promise.given = true;
  }
  r.write = SolidWriter(relief, format, bar, std::move(extra));
  return r;
}

}  // namespace relivox
