// The whole print path for one file: read, map, mesh, close and write.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "relief/mapping.h"
#include "relief/mesher.h"
#include "relief/picture.h"
#include "relief/writers.h"

namespace relivox {

class WorkPool;

// The largest grid made: at about 90 bytes a vertex on the way to a file this keeps a run
// within 1.5 GB (a 12-megapixel photograph at a vertex per pixel fits).
inline constexpr uint64_t kMaxReliefVertices = 16'000'000;

struct ReliefSettings {
  GridRequest grid{100.0, 0.2, kMaxReliefVertices};
  ReliefMapping mapping;
  // mm that the surface may stray from the height of any grid vertex; 0 keeps every vertex.
  double maxError = 0.01;
  int meshThreads = 0;  // the mesher's threads, 0 for all; the mesh is the same on any count
  WorkPool* pool = nullptr;  // where the mesher takes its threads from; none: threads of its own
};

// The format that an output name's extension names (.stl, .obj, .3mf, .png in any case).
std::optional<ReliefFormat> ReliefFormatOfName(const std::string& name, bool ascii);

// Why the settings cannot make a relief, or empty; the ranges that --help states.
std::string ReliefSettingsProblem(const ReliefSettings& settings);

struct ReliefResult {
  Heightfield field;  // only when asked for (keepField)
  Solid solid;
  std::array<double, 3> size{};  // mm along x, y, z
  size_t triangles = 0;
  double maxError = 0;  // the largest distance reached between surface and grid, in mm
  std::string error;
  bool badSize = false;  // the error is the size asked for, not the file
};

// Memory one relief takes at its peak, told before it is made: reading and decoding its file,
// and kReliefBytesPerVertex for each vertex of its grid (the grid, the mesh, the solid and the
// writer's buffers; 12 M vertices to 3MF peaked at 81 bytes a vertex). A batch keeps the
// reliefs it makes at once within its budget by it.
inline constexpr uint64_t kReliefBytesPerVertex = 96;
uint64_t ReliefMemoryBytes(const std::string& path, const ReliefSettings& settings);

// Reads the picture or model and builds its closed solid. `progress` (may be empty) hears
// the share of the work done, 0..1.
ReliefResult MakeRelief(const std::string& path, const ReliefSettings& settings,
                        const std::function<void(double)>& progress = {}, bool keepField = false);
ReliefResult MakeReliefFromGrid(BrightnessGrid grid, const ReliefSettings& settings, bool keepField = false);
// The same from heights already made (settings.mapping is not applied again).
ReliefResult MakeReliefFromField(Heightfield field, const ReliefSettings& settings, bool keepField = false);

// Whether every height follows from its own vertex (no --level, no --smooth), so that rows
// can be mapped and meshed as the decoder finishes them.
bool HeightsFollowEachVertex(const ReliefSettings& settings);

// A picture read row by row into its heightfield while the mesher takes each band of tiles as
// soon as its rows are final (where HeightsFollowEachVertex). Both are made with the first
// row and stay here, since the surface keeps the field's address.
struct RowWiseRelief {
  Heightfield field;
  std::unique_ptr<RowWiseSurface> surface;  // none unless the picture was read
};
// Reads the picture into `into`: `started` hears, once, that the field and its surface are
// made, before any row is told them (a writer hooks onto the surface there); `rowDone(row,
// rows)` hears each row mapped. The reason the picture could not be used, as
// ReadReliefSourceRows gives it.
BrightnessResult ReadRowWise(const std::string& path, const ReliefSettings& settings, RowWiseRelief& into,
                             const std::function<void()>& started = {},
                             const std::function<void(int, int)>& rowDone = {});

// Only the heightfield (in `field`), for a picture of the relief: no mesh and no solid.
ReliefResult MakeReliefField(const std::string& path, const ReliefSettings& settings);

struct ReliefPicture {
  std::string png;  // the file image
  int width = 0, height = 0;
  std::string error;
  bool badSize = false;  // the error is the size asked for, not the file
};

// The PNG of ReliefPreview for the file, byte for byte as from MakeReliefField. Where every
// height follows from its own vertex (no --level, no --smooth) a second thread maps, shades
// and encodes each row as soon as the decoder has finished the rows it needs.
ReliefPicture MakeReliefPicture(const std::string& path, const ReliefSettings& settings);

}  // namespace relivox
