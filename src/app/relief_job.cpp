#include "app/relief_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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

JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, bool bar) {
  JobResult r;
  std::function<void(double)> progress;
  if (bar) progress = DrawBar;
  if (format == ReliefFormat::Png) {
    // A picture needs only the heights: no mesh is made for it.
    if (progress) progress(0);
    const ReliefResult relief = MakeReliefField(job.input, settings);
    if (!relief.error.empty()) {
      if (bar) ClearBar();
      r.error = relief.error;
      if (relief.badSize) r.status = 2;
      return r;
    }
    const RgbImage image = ReliefPreview(relief.field, settings.mapping);
    r.bytes = EncodeReliefPng(image);
    if (bar) ClearBar();
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " picture";
    return r;
  }
  auto relief = std::make_shared<ReliefResult>(MakeRelief(job.input, settings, progress));
  if (!relief->error.empty() || relief->triangles == 0) {
    if (bar) ClearBar();
    r.error = relief->error.empty() ? "no solid could be made" : relief->error;
    if (relief->badSize) r.status = 2;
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
  r.write = [relief, format, bar](std::FILE* file) {
    FileSink sink(file);
    std::function<void(double)> written;
    if (bar) written = [](double share) { DrawBar(0.5 + 0.5 * share); };
    std::string error = WriteSolid(relief->solid, format, sink, written);
    if (!error.empty() && errno != 0) error += std::string(": ") + std::strerror(errno);
    relief->solid = {};
    if (bar) {
      DrawBar(1);
      ClearBar();
    }
    return error;
  };
  return r;
}

}  // namespace relivox
