/*
 * Turns one input file into the result of a relief, filament print or solid rendering job. A
 * picture is finished in memory and returned as bytes. A solid is returned as a writer to be
 * called later with the open file, so what the writer needs is held in shared pointers or copies
 * that outlive the job function. The summary is filled in beforehand, except for a streamed solid,
 * whose finish step reads what its writer found. A filament print to STL or OBJ also passes its
 * swap list, through a locked map of promises, to the job waiting for it.
 */
#include "app/relief_job.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "colour/print.h"
#include "import/decode_cost.h"
#include "import/photo.h"
#include "relief/preview.h"
#include "relief/solid_file.h"
#include "relief/streamed_3mf.h"
#include "relief/streamed_stl.h"
#include "relief/threemf.h"
#include "shape/shape_preview.h"
#include "shape/shaped_relief.h"

namespace relivox {

namespace {

// "relivox: making out.stl [#####     ] 40%, about 3 s left": the time left from the pace so far.
struct ProgressBar {
  std::string name;
  // Set when the bar is constructed, so the pace includes the reading and meshing done before the
  // first byte is written.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  void Draw(double share) const {
    constexpr int kWidth = 30;
    // Rounded to the nearest cell: a share of 0.4 fills 12 of the 30.
    const int filled = static_cast<int>(share * kWidth + 0.5);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The rest is taken to run at the average pace so far: 2 s for a share of 0.4 gives 2 / 0.4 *
    // 0.6 = 3 s. Up to a share of 0.05 no estimate is shown, which also keeps zero out of the
    // division.
    const std::string left =
        share > 0.05 && share < 1 ? ", about " + TimeLeftText(elapsed / share * (1 - share)) + " left" : "";
    // The carriage return and the erase sequence redraw the bar in place, so a shorter text leaves
    // no tail of the longer one. The precision cuts the row of hashes to the filled cells and the
    // empty string is padded to the rest.
    std::fprintf(stderr, "\r\033[Krelivox: making %s [%.*s%*s] %3d%%%s", name.c_str(), filled,
                 "##############################", kWidth - filled, "", static_cast<int>(share * 100 + 0.5),
                 left.c_str());
    std::fflush(stderr);
  }
};

void ClearBar() { std::fprintf(stderr, "\r\033[K"); }

// Writes the solid, and the further entries of a 3MF, with the bar (when `shown`) going on
// from half way. A 3MF deflates its pieces on the run's pool, as the mesher meshes its tiles.
std::function<std::string(std::FILE*)> SolidWriter(std::shared_ptr<ReliefResult> relief, ReliefFormat format,
                                                   std::shared_ptr<ProgressBar> shown, WorkPool* pool,
                                                   std::vector<PackageEntry> extra = {}) {
  // The closure owns its share of the relief and the bar, because it runs after the job function
  // has returned.
  return [relief, format, shown, pool, extra = std::move(extra)](std::FILE* file) {
    FileSink sink(file);
    std::function<void(double)> written;
    if (shown) written = [shown](double share) { shown->Draw(0.5 + 0.5 * share); };
    std::string error = format == ReliefFormat::ThreeMf
                            ? Write3mfPackage(relief->solid, sink, extra, written, pool)
                            : WriteSolid(relief->solid, format, sink, written, extra, pool);
    if (!error.empty() && errno != 0) error += std::string(": ") + std::strerror(errno);
    // Frees the mesh as soon as it is written, though the closure may live on. The writer
    // therefore works only once: a second call would find an empty solid.
    relief->solid = {};
    if (shown) {
      shown->Draw(1);
      ClearBar();
    }
    return error;
  };
}

}  // namespace

// Paints the whole target with the background, then averages the source into a centred rectangle.
// A 400 x 200 image in 100 x 100 gets scale 0.25, so 100 x 50 pixels starting at row 25. Width and
// height must be at least 1 for a source that is not empty, as the clamps need a valid range.
RgbImage FitPicture(const RgbImage& image, int width, int height) {
  constexpr uint8_t kBackground[3] = {32, 34, 40};
  RgbImage out{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (size_t k = 0; k < out.pixels.size(); ++k) out.pixels[k] = kBackground[k % 3];
  // An empty source gives plain background and must leave here, before its sides are used as
  // divisors.
  if (image.width <= 0 || image.height <= 0) return out;
  const double scale = std::min(double(width) / image.width, double(height) / image.height);
  // A very thin picture keeps at least one pixel: 1000 x 1 in 100 x 100 would otherwise round to a
  // height of 0.
  const int w = std::clamp(static_cast<int>(std::lround(image.width * scale)), 1, width);
  const int h = std::clamp(static_cast<int>(std::lround(image.height * scale)), 1, height);
  const int x0 = (width - w) / 2, y0 = (height - h) / 2;
  // Each target pixel averages the source pixels its square covers (at least the nearest).
  for (int y = 0; y < h; ++y) {
    const int sy0 = static_cast<int>(std::floor(double(y) * image.height / h));
    // Rounding outwards lets neighbours share a source row: 5 rows made into 2 average rows 0 to 2
    // and 2 to 4. When enlarging, the range still holds at least one row.
    const int sy1 = std::max(sy0 + 1, static_cast<int>(std::ceil(double(y + 1) * image.height / h)));
    for (int x = 0; x < w; ++x) {
      const int sx0 = static_cast<int>(std::floor(double(x) * image.width / w));
      const int sx1 = std::max(sx0 + 1, static_cast<int>(std::ceil(double(x + 1) * image.width / w)));
      uint64_t sum[3] = {0, 0, 0};
      for (int sy = sy0; sy < std::min(sy1, image.height); ++sy)
        for (int sx = sx0; sx < std::min(sx1, image.width); ++sx)
          for (int c = 0; c < 3; ++c) sum[c] += image.pixels[(static_cast<size_t>(sy) * image.width + sx) * 3 + c];
      // Counts the pixels really summed, after the same cut at the image's edge as in the loops.
      // It is never 0, since both starts lie inside the image.
      const uint64_t n = static_cast<uint64_t>(std::min(sy1, image.height) - sy0) * (std::min(sx1, image.width) - sx0);
      for (int c = 0; c < 3; ++c)
        out.pixels[(static_cast<size_t>(y0 + y) * width + x0 + x) * 3 + c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

uint64_t ReliefJobMemory(const std::string& path, const ReliefSettings& settings, ReliefFormat format,
                         ReliefPictureSize size) {
  const uint64_t picture = PictureFileMemory(path);
  // Works the vertex count back out of the general estimate. This relies on ReliefMemoryBytes
  // being the picture's memory plus kReliefBytesPerVertex for each vertex; change the two
  // together.
  const uint64_t vertices = (ReliefMemoryBytes(path, settings) - picture) / kReliefBytesPerVertex;
  // Stands for a format that has no row in the cost table.
  uint64_t perVertex = kReliefBytesPerVertex;
  for (const ReliefFormatCost& cost : kReliefFormatCosts)
    if (cost.format == format) perVertex = cost.bytesPerVertex;
  // A .png holds the one-pixel-a-vertex preview, or the perspective's supersampled depth and
  // shade, and the picture and its file.
  const uint64_t pictureSide = size.width > 0 ? uint64_t(size.width) * size.height : size.perspective ? 800 * 600 : 0;
  // A million vertices add 6 MB here, and an 800 x 600 perspective another 11.52 MB.
  const uint64_t image = format == ReliefFormat::Png ? 2 * 3 * vertices + 24 * pictureSide : 0;
  // If the file's extent cannot be read, 320 x 200 = 64000 pixels are assumed, which adds 256000
  // bytes.
  uint64_t across = 0, down = 0;
  // A header's sides are below 2^32 each; a picture of more pixels than the readers take is
  // refused unread, so the count is capped there.
  const uint64_t pixels = PictureFileExtent(path, across, down)
                              ? std::min<uint64_t>(across * down, kMaxPhotoPixels)
                              : 320 * 200;
  return picture + pixels * kReliefBytesPerPixel + vertices * perVertex + image;
}

namespace {

// The summary line of a solid: its size and triangles, then the time, then the largest error
// reached when the mesh was bounded.
void SummariseSolid(const ReliefResult& relief, double maxError, JobResult& r) {
  char what[96];
  std::snprintf(what, sizeof what, "%.1f x %.1f x %.1f mm, %zu triangles", relief.size[0], relief.size[1],
                relief.size[2], relief.triangles);
  r.what = what;
  r.timed = true;
  // The limit asked for only decides whether the error is shown; the number printed is the one the
  // mesh reached.
  if (maxError > 0) {
    std::snprintf(what, sizeof what, ", max error %.3g mm", relief.maxError);
    r.afterTime = what;
  }
}

}  // namespace

// Takes the cheapest way the request allows: heights alone for a plain flat picture from above, a
// streamed file for STL or 3MF when the shape is plain and the heights follow each vertex, and
// otherwise a full mesh, which is then drawn or handed to SolidWriter. The order of the tests
// matters, as each branch returns.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, const ShapeSettings& shape,
                    bool bar, ReliefPictureSize size) {
  JobResult r;
  // Shared because the progress callback and the writer may use the bar after this function has
  // returned.
  auto shown = std::make_shared<ProgressBar>(ProgressBar{job.output});
  std::function<void(double)> progress;
  if (bar) progress = [shown](double share) { shown->Draw(share); };
  const bool picture = format == ReliefFormat::Png;
  if (picture && !size.perspective && IsPlainFlat(shape)) {
    // A picture from above needs only the heights: no mesh is made for it.
    if (progress) progress(0);
    if (size.width <= 0) {
      const ReliefPicture drawn = MakeReliefPicture(job.input, settings);
      if (bar) ClearBar();
      r.error = drawn.error;
      if (drawn.badSize) r.status = 2;
      r.bytes = drawn.png;
      r.what = std::to_string(drawn.width) + " x " + std::to_string(drawn.height) + " picture";
      return r;
    }
    const ReliefResult relief = MakeReliefField(job.input, settings);
    if (!relief.error.empty()) {
      if (bar) ClearBar();
      r.error = relief.error;
      if (relief.badSize) r.status = 2;
      return r;
    }
    const RgbImage image = FitPicture(ReliefPreview(relief.field, settings.mapping), size.width, size.height);
    r.bytes = EncodeReliefPng(image);
    if (bar) ClearBar();
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " picture";
    return r;
  }
  // ASCII STL and OBJ do not stream; they go through the finished mesh below.
  if ((format == ReliefFormat::Stl || format == ReliefFormat::ThreeMf) && IsPlainFlat(shape) &&
      HeightsFollowEachVertex(settings)) {
    // The file is written while the picture is still being read: the job's work goes on in
    // its writer, and what it found comes after.
    auto streamed = std::make_shared<StreamedRelief>();
    const auto writeAsRead = format == ReliefFormat::Stl ? WriteReliefStlAsRead : WriteRelief3mfAsRead;
    // Input and settings are copied, since the writer runs after this call. The shared result
    // carries the outcome from here to finish.
    r.write = [streamed, writeAsRead, input = job.input, settings, progress, bar](std::FILE* file) -> std::string {
      *streamed = writeAsRead(input, settings, file, progress);
      if (bar) ClearBar();
      // A failure to make the relief is reported ahead of a failed write.
      if (!streamed->error.empty()) return streamed->error;
      if (!streamed->writeFailed) return "";
      return streamed->writeErrno != 0 ? std::string("cannot write: ") + std::strerror(streamed->writeErrno)
                                       : "cannot write";
    };
    // Must run after write: until then the shared result holds only its initial values.
    r.finish = [streamed, maxError = settings.maxError](JobResult& result) -> std::string {
      if (!streamed->error.empty()) {
        result.status = streamed->badSize ? 2 : 1;
        return streamed->error;
      }
      // Carries just the three values SummariseSolid reads; there is no mesh in it.
      ReliefResult relief;
      relief.size = streamed->size;
      relief.triangles = streamed->triangles;
      relief.maxError = streamed->maxError;
      SummariseSolid(relief, maxError, result);
      return "";
    };
    return r;
  }
  ShapedRelief shaped = MakeShapedRelief(job.input, settings, shape, progress, picture);
  // Only the relief is moved out; the shape's map and cut-away mask stay in shaped for the
  // previews below.
  auto relief = std::make_shared<ReliefResult>(std::move(shaped.relief));
  // A result without triangles counts as a failure even when no error was given, so no empty solid
  // is written.
  if (!relief->error.empty() || relief->triangles == 0) {
    if (bar) ClearBar();
    r.error = relief->error.empty() ? "no solid could be made" : relief->error;
    if (relief->badSize) r.status = 2;
    return r;
  }
  if (picture) {
    RgbImage image;
    if (size.perspective) {
      RenderOptions view;
      // Without a size the renderer's own defaults stay.
      if (size.width > 0) view.width = size.width, view.height = size.height;
      image = RenderMesh(relief->solid.vertices, relief->solid.triangles, view);
    } else if (shape.kind != ShapeKind::Flat) {
      // An arc or a cylinder from the front, lit as a lithophane is from behind or inside.
      image = ShapePreview(relief->field, shaped.map, settings.mapping, size.width > 0 ? size.width : 800,
                           shaped.cutAway);
      if (size.width > 0) image = FitPicture(image, size.width, size.height);
    } else {
      image = ReliefPreview(relief->field, settings.mapping);
      // The mask is applied while the picture still has one pixel a vertex; after FitPicture has
      // scaled and shifted it, the two would no longer line up.
      MaskCutAway(image, shaped.cutAway);
      if (size.width > 0) image = FitPicture(image, size.width, size.height);
    }
    r.bytes = EncodeRgbPng(image);
    if (bar) ClearBar();
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " picture";
    return r;
  }
  SummariseSolid(*relief, settings.maxError, r);
  r.write = SolidWriter(relief, format, bar ? shown : nullptr, settings.pool);
  return r;
}

// Either side may come first, since the first lookup creates the promise. Call it once for each
// solid: a second get_future on the same promise throws. The lock covers only the map, so waiting
// on the future does not block Give.
std::future<JobResult> SwapListHandover::Receive(const std::string& solid) {
  std::lock_guard<std::mutex> hold(lock);
  return lists[solid].get_future();
}

// A list given before anyone asks is kept in the promise. Like Receive, it works once for each
// solid, because a second set_value throws.
void SwapListHandover::Give(const std::string& solid, JobResult list) {
  std::lock_guard<std::mutex> hold(lock);
  lists[solid].set_value(std::move(list));
}

namespace {

// Hands the swap list on whatever way the job ends (an exception too), so that the job
// waiting for it never waits for ever.
struct SwapListPromise {
  // Null when there is no list to hand on; the destructor then does nothing.
  SwapListHandover* handover;
  std::string solid;
  JobResult list;
  // Set only once the list is complete, so that leaving early turns it into an error.
  bool given = false;
  ~SwapListPromise() {
    if (!handover) return;
    if (!given && list.error.empty()) list.error = "no swap list without its solid";
    handover->Give(solid, std::move(list));
  }
};

}  // namespace

// Reads the colours, fits the filaments, then either draws the predicted look or prepares the
// solid's writer. The bar steps through 0, 0.2 and 0.4 before the writer takes it from 0.5 to 1.
// The swap list is handed on when this function returns, before the solid's writer has run.
JobResult PaintJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, const PaintSettings& paint,
                   bool bar, SwapListHandover* handover, ReliefPictureSize size) {
  const bool solidOut = format != ReliefFormat::Png;
  // For a 3MF or a PNG nothing is ever given, so no job may wait for a list under that output's
  // name.
  SwapListPromise promise{solidOut && format != ReliefFormat::ThreeMf ? handover : nullptr, job.output, {}};
  JobResult r;
  // Puts the reason in both results, so the job waiting for the swap list reports the same cause.
  auto fail = [&](const std::string& why) {
    if (bar) ClearBar();
    r.error = why;
    promise.list.error = why;
    return r;
  };
  auto shown = std::make_shared<ProgressBar>(ProgressBar{job.output});
  if (bar) shown->Draw(0);
  BrightnessResult read = ReadColourGrid(job.input, settings);
  if (!read.error.empty()) return fail(read.error);
  if (bar) shown->Draw(0.2);
  std::function<void()> fitted;
  if (bar && solidOut) fitted = [shown] { shown->Draw(0.4); };
  ColourPrint print = MakeColourPrint(read.grid, settings, paint, solidOut, fitted);
  if (!print.error.empty()) return fail(print.error);
  const std::string summary = "\n  " + print.summary;
  if (!solidOut) {
    RgbImage image = PredictedLook(print.painted.fit, read.grid.columns, read.grid.rows, paint.filaments, paint.layers);
    if (size.width > 0) image = FitPicture(image, size.width, size.height);
    r.bytes = EncodeRgbPng(image);
    if (bar) ClearBar();
    if (r.bytes.empty()) r.error = "cannot make the picture";
    r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " predicted look" + summary;
    return r;
  }
  // Frees the colour grid before the solid is written; only the picture branch above still needed
  // its sides.
  read.grid = {};
  auto relief = std::make_shared<ReliefResult>(std::move(print.relief));
  SummariseSolid(*relief, settings.maxError, r);
  // Appended after SummariseSolid, which may have put the largest error there and would overwrite
  // an earlier text.
  r.afterTime += summary;
  ColourPrintFiles files = FilesOfColourPrint(print, paint, format);
  if (format != ReliefFormat::ThreeMf) {
    promise.list.bytes = std::move(files.swapList);
    promise.list.what = std::to_string(print.painted.fit.plan.swaps.size()) + " swaps";
    promise.given = true;
  }
  r.write = SolidWriter(relief, format, bar ? shown : nullptr, settings.pool, std::move(files.entries));
  return r;
}

JobResult RenderSolidJob(const Job& job, const RenderOptions& options) {
  JobResult r;
  SolidRead read = ReadSolidFile(job.input);
  if (!read.error.empty()) {
    r.error = read.error;
    return r;
  }
  const RgbImage image = RenderMesh(read.solid.vertices, read.solid.triangles, options);
  // The mesh is no longer needed once drawn, so it is freed before the PNG is encoded.
  read.solid = {};
  r.bytes = EncodeRgbPng(image);
  if (r.bytes.empty()) r.error = "cannot make the picture";
  r.what = std::to_string(image.width) + " x " + std::to_string(image.height) + " picture";
  return r;
}

}  // namespace relivox
