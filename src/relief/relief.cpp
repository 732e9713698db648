#include "relief/relief.h"

#include <cmath>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "import/decode_cost.h"
#include "import/pcx.h"
#include "import/pcx_picture.h"
#include "import/photo.h"
#include "platform/files.h"
#include "relief/mesher.h"
#include "relief/preview.h"
#include "relief/solid.h"
#include "relief/surface.h"

namespace relivox {

namespace {

// A number that must be finite and within lo..hi.
std::string OutOfRange(const char* name, double v, double lo, double hi, const char* unit) {
  // The finite test comes with the range so that NaN and infinities get the same message as a
  // number out of bounds.
  if (std::isfinite(v) && v >= lo && v <= hi) return "";
  char line[160];
  std::snprintf(line, sizeof line, "%s must be a number from %g to %g%s", name, lo, hi, unit);
  return line;
}

// The size a PCX file's header declares.
bool PcxFileExtent(const std::string& path, uint64_t& across, uint64_t& down) {
  std::error_code ec;
  ChunkedFile file;
  std::array<uint8_t, kPcxHeaderBytes> header{};
  if (!std::filesystem::is_regular_file(path, ec) || !file.Open(path) || !file.ReadAt(0, header)) return false;
  return PcxExtent(header, across, down);
}

MesherSettings MesherSettingsOf(const ReliefSettings& settings) {
  MesherSettings mesher;
  mesher.threads = settings.meshThreads;
  mesher.pool = settings.pool;
  return mesher;
}

// The closed solid of a surface over its field, and what the result says of it.
ReliefResult SolidOf(Heightfield field, SurfaceMesh surface, const MesherReport& report, bool keepField) {
  ReliefResult r;
  r.solid = BuildReliefSolid(field, std::move(surface));
  r.maxError = report.maxError;
  if (keepField) r.field = std::move(field);
  r.size = SolidExtent(r.solid);
  r.triangles = r.solid.triangles.size();
  return r;
}

}  // namespace

std::optional<ReliefFormat> ReliefFormatOfName(const std::string& name, bool ascii) {
  const std::string extension = LowerExtension(name);
  if (extension == ".stl") return ascii ? ReliefFormat::AsciiStl : ReliefFormat::Stl;
  if (extension == ".obj") return ReliefFormat::Obj;
  if (extension == ".3mf") return ReliefFormat::ThreeMf;
  if (extension == ".png") return ReliefFormat::Png;
  return std::nullopt;
}

std::string ReliefSettingsProblem(const ReliefSettings& s) {
  const ReliefMapping& m = s.mapping;
  std::string problem;
  // Keeps the first problem found, so the order of the checks below decides which one is reported.
  auto check = [&](const std::string& p) {
    if (problem.empty()) problem = p;
  };
  check(OutOfRange("--width", s.grid.width, 1, 2000, " mm"));
  if (s.grid.pitch != 0) check(OutOfRange("--pitch", s.grid.pitch, 0.01, 100, " mm (or 0)"));
  check(OutOfRange("--depth", m.depth, 0, 100, " mm"));
  check(OutOfRange("--base", m.base, 0.1, 100, " mm"));
  check(OutOfRange("--gamma", m.gamma, 0.1, 10, ""));
  check(OutOfRange("--smooth", m.smooth, 0, 50, " mm"));
  check(OutOfRange("--transmission", m.transmission, 1, 99, " %"));
  check(OutOfRange("--border", m.border, 0, 500, " mm"));
  if (m.borderHeight) check(OutOfRange("--border-height", *m.borderHeight, 0.1, 200, " mm"));
  check(OutOfRange("--max-error", s.maxError, 0, 10, " mm"));
  return problem;
}

ReliefResult MakeReliefFromGrid(BrightnessGrid grid, const ReliefSettings& settings, bool keepField) {
  return MakeReliefFromField(MapHeights(std::move(grid), settings.mapping), settings, keepField);
}

ReliefResult MakeReliefFromField(Heightfield field, const ReliefSettings& settings, bool keepField) {
  MesherReport report;
  SurfaceMesh surface = AdaptiveSurface(field, settings.maxError, &report, MesherSettingsOf(settings));
  return SolidOf(std::move(field), std::move(surface), report, keepField);
}

bool HeightsFollowEachVertex(const ReliefSettings& settings) {
  return !settings.mapping.level && !(settings.mapping.smooth > 0);
}

BrightnessResult ReadRowWise(const std::string& path, const ReliefSettings& settings, RowWiseRelief& into,
                             const std::function<void()>& started, const std::function<void(int, int)>& rowDone) {
  GridRequest request = settings.grid;
  request.border = settings.mapping.border;  // the bound counts the frame too
  int frame = 0;
  BrightnessResult read = ReadReliefSourceRows(path, request, [&](const BrightnessGrid& grid, int row, const float* values) {
    if (!into.surface) {
      into.field = FieldForRows(grid, settings.mapping);
      frame = (into.field.columns - grid.columns) / 2;
      into.surface = std::make_unique<RowWiseSurface>(into.field, settings.maxError, MesherSettingsOf(settings));
      if (started) started();
    }
    MapRow(values, grid.columns, row, settings.mapping, into.field);
    // The frame's last rows are final once the picture's are.
    into.surface->RowsFinal(row + 1 == grid.rows ? into.field.rows : frame + row + 1);
    if (rowDone) rowDone(row, grid.rows);
  });
  if (read.error.empty() && !into.surface) read.error = "no picture was read";
  return read;
}

namespace {

// The relief of a picture that could not be read: why, and whether the size asked for was.
ReliefResult ReadFailed(const BrightnessResult& read) {
  ReliefResult r;
  r.error = read.error;
  r.badSize = read.badSize;
  return r;
}

}  // namespace

ReliefResult MakeRelief(const std::string& path, const ReliefSettings& settings,
                        const std::function<void(double)>& progress, bool keepField) {
  auto tell = [&](double share) {
    if (progress) progress(share);
  };
  tell(0);
  if (!HeightsFollowEachVertex(settings)) {
    // Heights that depend on the whole picture wait for all of it.
    GridRequest request = settings.grid;
    request.border = settings.mapping.border;  // the bound counts the frame too
    BrightnessResult read = ReadReliefSource(path, request);
    if (!read.error.empty()) return ReadFailed(read);
    tell(0.3);
    ReliefResult r = MakeReliefFromGrid(std::move(read.grid), settings, keepField);
    tell(0.5);
    return r;
  }
  RowWiseRelief in;
  const BrightnessResult read = ReadRowWise(path, settings, in);
  if (!read.error.empty()) return ReadFailed(read);
  tell(0.3);
  MesherReport report;
  SurfaceMesh surface = in.surface->Finish(&report);
  in.surface.reset();
  ReliefResult r = SolidOf(std::move(in.field), std::move(surface), report, keepField);
  tell(0.5);
  return r;
}

ReliefResult MakeReliefField(const std::string& path, const ReliefSettings& settings) {
  GridRequest request = settings.grid;
  request.border = settings.mapping.border;
  BrightnessResult read = ReadReliefSource(path, request);
  if (!read.error.empty()) return ReadFailed(read);
  ReliefResult r;
  r.field = MapHeights(std::move(read.grid), settings.mapping);
  return r;
}

ReliefPicture MakeReliefPicture(const std::string& path, const ReliefSettings& settings) {
  const ReliefMapping& m = settings.mapping;
  ReliefPicture out;
  if (!HeightsFollowEachVertex(settings)) {
    const ReliefResult relief = MakeReliefField(path, settings);
    out.error = relief.error;
    out.badSize = relief.badSize;
    if (!out.error.empty()) return out;
    const RgbImage image = ReliefPreview(relief.field, m);
    out.png = EncodeReliefPng(image);
    out.width = image.width;
    out.height = image.height;
    if (out.png.empty()) out.error = "cannot make the picture";
    return out;
  }
  // What the decoder has finished, handed to the thread that draws.
  struct Rows {
    std::mutex lock;
    std::condition_variable changed;
    BrightnessGrid shape;  // columns, rows and pitches, from the first rows on
    std::vector<float> values;  // the grid's rows 0..done - 1, copied as they are finished
    int done = 0;
    int wanted = 1;  // the drawing thread sleeps until this many rows are done
    bool started = false, over = false;
  } rows;
  std::string drawn;
  int drawnWidth = 0, drawnHeight = 0;
  auto drawRows = [&] {
    std::unique_lock<std::mutex> hold(rows.lock);
    rows.changed.wait(hold, [&] { return rows.started || rows.over; });
    if (!rows.started) return;
    BrightnessGrid picture = rows.shape;
    const float* values = rows.values.data();  // rows below `done` are no longer written
    hold.unlock();
    // The field's shape, frame and frame heights as MapHeights makes them; the picture's own
    // heights are filled in as its rows come.
    Heightfield field = FieldForRows(picture, m);
    const int frame = (field.columns - picture.columns) / 2;
    PngRowWriter writer(field.columns, field.rows);
    std::vector<uint8_t> line(3 * size_t(field.columns));
    int mapped = 0;
    for (int r = 0; r < field.rows; ++r) {
      // Row r is shaded from rows r - 1 .. r + 1.
      const int needed = std::clamp(r + 1 - frame + 1, 0, picture.rows);
      if (mapped < needed) {
        hold.lock();
        // Woken for a batch of rows at a time: a wake-up costs more than drawing a row.
        rows.wanted = std::min(needed + 15, picture.rows);
        rows.changed.wait(hold, [&] { return rows.done >= rows.wanted || rows.over; });
        const int done = rows.done;
        hold.unlock();
        if (done < needed) return;  // the decoder failed
        for (; mapped < done; ++mapped)
          for (int c = 0; c < picture.columns; ++c)
            field.At(frame + c, frame + mapped) = float(HeightOf(values[size_t(mapped) * picture.columns + c], m));
      }
      ReliefPreviewRow(field, m, r, line.data());
      writer.Row(line.data());
    }
    drawn = writer.Finish();
    drawnWidth = field.columns;
    drawnHeight = field.rows;
  };
  // Out of memory on the drawing thread leaves no picture, which is said below.
  std::thread draw([&] {
    try {
      drawRows();
    } catch (const std::bad_alloc&) {
      drawn.clear();
    }
  });
  GridRequest request = settings.grid;
  request.border = m.border;
  BrightnessResult read = ReadReliefSourceRows(path, request, [&](const BrightnessGrid& grid, int row, const float* values) {
    std::lock_guard<std::mutex> hold(rows.lock);
    if (!rows.started) {
      rows.shape.columns = grid.columns;
      rows.shape.rows = grid.rows;
      rows.shape.pitch = grid.pitch;
      rows.shape.pitchY = grid.pitchY;
      rows.values.resize(size_t(grid.columns) * grid.rows);
      rows.started = true;
    }
    std::copy_n(values, grid.columns, rows.values.begin() + ptrdiff_t(row * size_t(grid.columns)));
    rows.done = row + 1;
    if (rows.done >= rows.wanted) rows.changed.notify_one();
  });
  {
    std::lock_guard<std::mutex> hold(rows.lock);
    rows.over = true;
    rows.changed.notify_one();
  }
  draw.join();
  out.error = read.error;
  out.badSize = read.badSize;
  if (!out.error.empty()) return out;
  out.png = std::move(drawn);
  out.width = drawnWidth;
  out.height = drawnHeight;
  if (out.png.empty()) out.error = "cannot make the picture";
  return out;
}

uint64_t ReliefMemoryBytes(const std::string& path, const ReliefSettings& settings) {
  const GridRequest& request = settings.grid;
  uint64_t across = 0, down = 0;
  GridShape shape;
  if ((PictureFileExtent(path, across, down) || PcxFileExtent(path, across, down)) && across > 0 && down > 0) {
    const uint64_t most = kMaxPhotoPixels;  // larger pictures are refused unread
    shape = ShapeFor(int(std::min(across, most)), int(std::min(down, most)), request, true);
  } else {
    // A model has at most 101 x 101 cell corners.
    shape = ShapeFor(320, 200, request, false);
  }
  const uint64_t vertices = VerticesWithFrame(shape, request.border);
  // A grid over the bound is refused before it is made.
  const uint64_t grid = request.maxVertices > 0 && vertices > request.maxVertices ? 0 : vertices;
  return PictureFileMemory(path) + grid * kReliefBytesPerVertex;
}

}  // namespace relivox
