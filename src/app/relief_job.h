// One input of `relivox relief` made into its output file, for RunJobs, and what it costs in
// memory.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <mutex>

#include "app/batch.h"
#include "colour/paint.h"
#include "relief/relief.h"
#include "shape/shape.h"
#include "view/render.h"

namespace relivox {

// The .png of a relief: from above (the picture fitted into width x height, centred; 0 x 0
// for one pixel a vertex), or the solid in perspective (800 x 600 unless told).
struct ReliefPictureSize {
  int width = 0, height = 0;
  bool perspective = false;
};

// Builds the solid and hands RunJobs a writer for it and its summary line (with the time); a
// progress bar on standard error when `bar`.
// An arc or a cylinder's .png shows it in perspective from the front; a flat plate's from above.
JobResult ReliefJob(const Job& job, ReliefFormat format, const ReliefSettings& settings, const ShapeSettings& shape,
                    bool bar, ReliefPictureSize size = {});

// The bytes one vertex of the grid takes at a relief's peak on its way to each format: the
// heightfield, the mesh and the solid (every writer streams from the solid; the 3MF writer
// holds only a few pieces of its XML a thread). bench/app/batch_memory.sh measured 44 to 52
// for every format; these keep a margin over that. Adjust when a writer changes.
struct ReliefFormatCost {
  ReliefFormat format;
  uint64_t bytesPerVertex;
};
inline constexpr ReliefFormatCost kReliefFormatCosts[] = {
    {ReliefFormat::Stl, 96},       {ReliefFormat::AsciiStl, 96}, {ReliefFormat::Obj, 96},
    {ReliefFormat::ThreeMf, 96},   {ReliefFormat::Png, 96},
};
// Beside what its decode takes, the print path holds the whole picture while the grid is
// made from it: an interlaced 8000 x 8000 PNG peaked 250 MB above its decode (3.9 bytes a
// pixel), a progressive 48 MP JPEG 100 MB (2.1).
inline constexpr uint64_t kReliefBytesPerPixel = 4;

// What a relief job takes at its peak, for the batch's budget: reading and decoding its file,
// the picture it holds, its grid at the format's cost, and the .png picture.
uint64_t ReliefJobMemory(const std::string& path, const ReliefSettings& settings, ReliefFormat format,
                         ReliefPictureSize size);

// The preview fitted into width x height (keeping its aspect, by area averages when smaller),
// centred on the background.
RgbImage FitPicture(const RgbImage& image, int width, int height);

// `render` of a solid file (STL, OBJ, 3MF, ours or another program's): its picture.
JobResult RenderSolidJob(const Job& job, const RenderOptions& options);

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
                   bool bar, SwapListHandover* handover, ReliefPictureSize size = {});

}  // namespace relivox
