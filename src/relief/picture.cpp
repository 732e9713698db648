#include "relief/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>

#include "import/pcx_picture.h"
#include "import/photo_formats.h"
#include "import/photo.h"
#include "model/model_file.h"
#include "platform/files.h"

namespace relivox {

// The frame counts at both ends of each side: 501 x 376 at pitch 0.2 with a 3 mm border gains 15
// vertices per edge, 531 x 406 = 215586. The sides are widened to 64 bits first, as the product
// can pass 32 bits.
uint64_t VerticesWithFrame(const GridShape& shape, double border) {
  const uint64_t frame = 2 * uint64_t(FrameVertices(border, shape.pitch));
  return (uint64_t(shape.columns) + frame) * (uint64_t(shape.rows) + frame);
}

namespace {

using RowDone = std::function<void(const BrightnessGrid&, int, const float*)>;

bool Exceeds(const GridShape& shape, const GridRequest& request) {
  return request.maxVertices > 0 && VerticesWithFrame(shape, request.border) > request.maxVertices;
}

// Why a solid of that grid inside its frame would be too thin to print, or empty.
std::string ThinSide(const GridShape& shape, double border) {
  const double x = (shape.columns - 1) * shape.pitch + 2 * border, y = (shape.rows - 1) * shape.pitchY + 2 * border;
  const bool acrossThin = x < kThinnestSide;
  if (!acrossThin && !(y < kThinnestSide)) return "";
  char line[200];
  std::snprintf(line, sizeof line,
                "the solid would be %.3g mm %s, thinner than the %.1f mm a printer can make; choose a larger --width",
                acrossThin ? x : y, acrossThin ? "across (along x)" : "high (along y)", kThinnestSide);
  return line;
}

std::string TooManyVertices(const GridShape& shape, const GridRequest& request) {
  return "the relief would have " + std::to_string(VerticesWithFrame(shape, request.border)) + " vertices (" +
         std::to_string(shape.columns) + " x " + std::to_string(shape.rows) +
         (request.border > 0 ? " and the frame" : "") + "), more than the " + std::to_string(request.maxVertices) +
         " that fit in memory; choose a larger --pitch";
}

// Averages rows of brightness onto the grid as they come: vertex (k, r) is the mean of the
// source over bin k of `columns` equal bins across and bin r of `rows` equal bins down. A
// bin is at least one source sample wide, so a source row touches at most two grid rows.
class GridRows : public BrightnessRows {
 public:
  // With a receiver each row goes to it as soon as it is final and none is kept (the grid
  // has its shape only); the colour is only ever kept.
  GridRows(const GridRequest& request, double scale, const RowDone* rowDone)
      : request_(request), scale_(scale), rowDone_(rowDone && *rowDone ? rowDone : nullptr) {
    if (request.colour) {
      // Decoded once for every code value of the source's scale.
      linear_.resize(size_t(scale) + 1);
      for (size_t v = 0; v < linear_.size(); ++v) linear_[v] = LinearFromSrgb(double(v) / scale);
    }
  }

  bool WantsColour() const override { return request_.colour; }

  // The samples come as whole code values; adding a half and truncating finds the same entry
  // as rounding would, without a call into the maths library for every sample.
  void AddColourRow(const double* rgb) override {
    const double last = double(linear_.size() - 1);
    for (size_t i = 0; i < colourRow_.size(); ++i)
      colourRow_[i] = linear_[size_t((rgb[i] >= 0 ? std::min(rgb[i], last) : 0.0) + 0.5)];  // nan: entry 0
  }

  std::string Start(int width, int height) override {
    const GridShape shape = ShapeFor(width, height, request_, true);
    if (std::string thin = ThinSide(shape, request_.border); !thin.empty()) {
      badSize_ = true;
      return thin;
    }
    if (Exceeds(shape, request_)) return TooManyVertices(shape, request_);
    width_ = width;
    height_ = height;
    grid_.columns = shape.columns;
    grid_.rows = shape.rows;
    grid_.pitch = shape.pitch;
    grid_.pitchY = shape.pitchY;
    grid_.values.assign(size_t(shape.columns) * (rowDone_ && !request_.colour ? 1 : shape.rows), 0.0f);
    // Column taps: the share of each source column in its bin(s).
    const double across = double(width) / shape.columns;
    firstColumn_.resize(shape.columns);
    tapStart_.assign(1, 0);
    for (int k = 0; k < shape.columns; ++k) {
      const double lo = k * across, hi = (k + 1) * across;
      const int first = std::clamp(int(std::floor(lo)), 0, width - 1);
      const int last = std::clamp(int(std::ceil(hi)) - 1, first, width - 1);
      firstColumn_[k] = first;
      for (int i = first; i <= last; ++i)
        taps_.push_back(std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, double(i))) / across);
      tapStart_.push_back(taps_.size());
    }
    across_.assign(shape.columns, 0.0);
    columnSums_.assign(size_t(width), 0u);
    sums_[0].assign(shape.columns, 0.0);
    sums_[1].assign(shape.columns, 0.0);
    weights_[0] = weights_[1] = 0;
    down_ = double(height) / shape.rows;
    if (request_.colour) {
      grid_.linearRgb.assign(3 * grid_.values.size(), 0.0f);
      colourRow_.assign(3 * size_t(width), 0.0);
      colourAcross_.assign(3 * size_t(shape.columns), 0.0);
      colourSums_[0].assign(3 * size_t(shape.columns), 0.0);
      colourSums_[1].assign(3 * size_t(shape.columns), 0.0);
    }
    return "";
  }

  void AddRow(const double* brightness) override {
    if (y_ >= height_) return;
    Flush();
    Across(brightness);
    if (request_.colour) ColourAcross();
    Accumulate(true);
  }

  // The same sums in another order: source rows wholly inside one grid row are added up
  // column by column as integers, and that sum goes across once; a row that two grid rows
  // share goes across by itself, as AddRow does. The means agree to the last bits of a double.
  // Rows with colour come as doubles beside their colour rows.
  void AddBytes(const uint8_t* brightness, int width) override {
    if (request_.colour) return BrightnessRows::AddBytes(brightness, width);
    AddIntegers(brightness);
  }
  void AddWords(const uint16_t* brightness, int width) override {
    if (request_.colour) return BrightnessRows::AddWords(brightness, width);
    AddIntegers(brightness);
  }

  BrightnessGrid Take() { return std::move(grid_); }
  bool BadSize() const { return badSize_; }

 private:
  template <class Value>
  void AddIntegers(const Value* brightness) {
    if (y_ >= height_) return;
    // More rows of the largest value would overflow a 32-bit column sum.
    constexpr int kMostPendingRows = int(std::numeric_limits<uint32_t>::max() / std::numeric_limits<Value>::max());
    const int y = y_;
    const int first = std::min(grid_.rows - 1, int(y / down_));
    const int last = std::min(grid_.rows - 1, int(std::ceil((y + 1) / down_)) - 1);
    if (first == last && first >= done_) {
      if (pending_ != first || pendingRows_ == kMostPendingRows) Flush();
      pending_ = first;
      AddColumns(columnSums_.data(), brightness, width_);
      ++pendingRows_;
      Accumulate(false);
      return;
    }
    Flush();
    Across(brightness);
    Accumulate(true);
  }

  // In blocks of a fixed count, which the compiler turns into vector adds.
  template <class Value>
  static void AddColumns(uint32_t* __restrict sums, const Value* __restrict row, int width) {
    int x = 0;
    for (; x + 32 <= width; x += 32)
      for (int i = 0; i < 32; ++i) sums[x + i] += row[x + i];
    for (; x < width; ++x) sums[x] += row[x];
  }

  // across_ from a row of values.
  template <class Value>
  void Across(const Value* row) {
    for (int k = 0; k < grid_.columns; ++k) {
      const double* taps = taps_.data() + tapStart_[k];
      const Value* source = row + firstColumn_[k];
      const size_t n = tapStart_[k + 1] - tapStart_[k];
      double v = 0;
      for (size_t t = 0; t < n; ++t) v += taps[t] * double(source[t]);
      across_[k] = v;
    }
  }

  // colourAcross_ from the colour row, with the same taps.
  void ColourAcross() {
    for (int k = 0; k < grid_.columns; ++k) {
      const double* taps = taps_.data() + tapStart_[k];
      const double* colour = colourRow_.data() + 3 * size_t(firstColumn_[k]);
      const size_t n = tapStart_[k + 1] - tapStart_[k];
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (size_t t = 0; t < n; ++t) sum += taps[t] * colour[3 * t + c];
        colourAcross_[3 * size_t(k) + c] = sum;
      }
    }
  }

  // The pending column sums into their grid row, each source row at weight 1.
  void Flush() {
    if (pendingRows_ == 0) return;
    Across(columnSums_.data());
    std::vector<double>& sum = sums_[pending_ & 1];
    for (int k = 0; k < grid_.columns; ++k) sum[k] += across_[k];
    weights_[pending_ & 1] += pendingRows_;
    std::fill(columnSums_.begin(), columnSums_.end(), 0u);
    pendingRows_ = 0;
  }

  // Adds the row across_ (when `add`) to the grid rows its source row overlaps, and finishes
  // the rows that are complete.
  void Accumulate(bool add) {
    const int y = y_++;
    const int first = std::min(grid_.rows - 1, int(y / down_));
    const int last = std::min(grid_.rows - 1, int(std::ceil((y + 1) / down_)) - 1);
    for (int r = std::max(first, done_); add && r <= last; ++r) {
      const double w = std::min((r + 1) * down_, y + 1.0) - std::max(r * down_, double(y));
      if (w <= 0) continue;
      std::vector<double>& sum = sums_[r & 1];
      for (int k = 0; k < grid_.columns; ++k) sum[k] += w * across_[k];
      weights_[r & 1] += w;
      if (request_.colour)
        for (size_t i = 0; i < colourAcross_.size(); ++i) colourSums_[r & 1][i] += w * colourAcross_[i];
    }
    // Rows whose bin ends within this source row are complete.
    while (done_ < grid_.rows && ((done_ + 1) * down_ <= y + 1 + 1e-9 || y + 1 == height_)) Finish(done_++);
  }

  void Finish(int r) {
    if (pending_ == r) Flush();
    std::vector<double>& sum = sums_[r & 1];
    double& weight = weights_[r & 1];
    const bool handedOn = rowDone_ && !request_.colour;
    float* out = grid_.values.data() + (handedOn ? 0 : size_t(r) * grid_.columns);
    const double norm = weight > 0 ? 1.0 / (weight * scale_) : 0.0;
    for (int k = 0; k < grid_.columns; ++k) out[k] = float(std::clamp(sum[k] * norm, 0.0, 1.0));
    std::fill(sum.begin(), sum.end(), 0.0);
    if (request_.colour) {
      std::vector<double>& colour = colourSums_[r & 1];
      float* rgb = grid_.linearRgb.data() + 3 * size_t(r) * grid_.columns;
      const double share = weight > 0 ? 1.0 / weight : 0.0;
      for (size_t i = 0; i < colour.size(); ++i) rgb[i] = float(std::clamp(colour[i] * share, 0.0, 1.0));
      std::fill(colour.begin(), colour.end(), 0.0);
    }
    weight = 0;
    if (rowDone_) (*rowDone_)(grid_, r, out);
  }

  GridRequest request_;
  double scale_;
  const RowDone* rowDone_;
  bool badSize_ = false;
  int width_ = 0, height_ = 0, y_ = 0, done_ = 0;
  double down_ = 1;
  BrightnessGrid grid_;
  std::vector<int> firstColumn_;
  std::vector<size_t> tapStart_;
  std::vector<double> taps_, across_;
  std::vector<uint32_t> columnSums_;  // source rows added up for grid row pending_
  int pending_ = -1, pendingRows_ = 0;
  std::vector<double> sums_[2];
  double weights_[2] = {0, 0};
  // The colour, averaged with the same taps and weights: the current source row in linear
  // light, its sums across, and the two grid rows gathering.
  std::vector<double> linear_, colourRow_, colourAcross_;
  std::vector<double> colourSums_[2];
};

BrightnessResult Failed(std::string why) {
  BrightnessResult r;
  r.error = std::move(why);
  return r;
}

BrightnessResult FromRows(GridRows& rows, const std::string& error) {
  if (!error.empty()) {
    BrightnessResult r = Failed(error);
    r.badSize = rows.BadSize();
    return r;
  }
  BrightnessResult r;
  r.grid = rows.Take();
  return r;
}

// The model's cells that its DXF writes, lowest black and highest white, interpolated onto
// the grid; the corner cells land exactly on vertices.
BrightnessResult FromModel(const std::vector<uint8_t>& file, const GridRequest& request) {
  Store s = MakeStore();
  if (!ParseModelFile(std::string(file.begin(), file.end()), s)) return Failed("not a model file the modeller can read");
  const int across = s.ResolutionX, down = s.ResolutionY;
  if (across < 2 || down < 2)
    return Failed("the model is " + std::to_string(across) + " x " + std::to_string(down) +
                  " cells; a relief needs at least 2 x 2");
  std::vector<float> samples(size_t(across) * down);
  int lo = 127, hi = -128;
  for (int j = 0; j < down; ++j)
    for (int i = 0; i < across; ++i) {
      const int h = At(s.ModelGrid, i, j);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  for (int j = 0; j < down; ++j)
    for (int i = 0; i < across; ++i)
      samples[size_t(j) * across + i] = hi > lo ? float(At(s.ModelGrid, i, j) - lo) / float(hi - lo) : 0.5f;

  const GridShape shape = ShapeFor(across, down, request, false);
  if (std::string thin = ThinSide(shape, request.border); !thin.empty()) {
    BrightnessResult r = Failed(thin);
    r.badSize = true;
    return r;
  }
  if (Exceeds(shape, request)) return Failed(TooManyVertices(shape, request));
  BrightnessResult r;
  r.grid.columns = shape.columns;
  r.grid.rows = shape.rows;
  r.grid.pitch = shape.pitch;
  r.grid.pitchY = shape.pitchY;
  r.grid.values.resize(size_t(shape.columns) * shape.rows);
  const double sx = double(across - 1) / (shape.columns - 1), sy = double(down - 1) / (shape.rows - 1);
  for (int row = 0; row < shape.rows; ++row)
    for (int k = 0; k < shape.columns; ++k)
      r.grid.values[size_t(row) * shape.columns + k] =
          float(std::clamp(CubicAt(samples, across, down, k * sx, row * sy), 0.0, 1.0));
  return r;
}

bool StartsWithModelHeader(const std::vector<uint8_t>& file) {
  const size_t n = std::strlen(kModelFileHeader);
  return file.size() >= n && std::memcmp(file.data(), kModelFileHeader, n) == 0;
}

}  // namespace

// Tests written as !(x > 0) also send NaN to 0. A border of 0.05 mm at pitch 0.2 rounds to 0 and
// is raised to 1; the upper limit keeps the conversion to int in range.
int FrameVertices(double border, double pitch) {
  if (!(border > 0) || !(pitch > 0)) return 0;
  return int(std::clamp(std::round(border / pitch), 1.0, 1e8));
}

GridShape ShapeFor(int across, int down, const GridRequest& request, bool finest) {
  const bool wide = across >= down;
  const int longSamples = wide ? across : down, shortSamples = wide ? down : across;
  // A model's samples are cell corners (n samples span n - 1 cells); a picture's pixels are
  // bins, so n pixels give at most n vertices over the same width.
  int longVertices;
  if (request.pitch <= 0) {
    longVertices = longSamples;
  } else {
    const double cells = std::max(1.0, std::round(request.width / request.pitch));
    longVertices = int(std::min(cells + 1, 1e9));
    if (finest) longVertices = std::min(longVertices, longSamples);
  }
  longVertices = std::max(longVertices, 2);
  const double ratio = finest ? double(shortSamples) / longSamples : double(shortSamples - 1) / (longSamples - 1);
  int shortVertices = int(std::lround(ratio * (longVertices - 1))) + 1;
  if (finest) shortVertices = std::min(shortVertices, shortSamples);
  shortVertices = std::max(shortVertices, 2);
  const double longPitch = request.width / (longVertices - 1);
  const double shortPitch = request.width * ratio / (shortVertices - 1);
  GridShape shape;
  shape.columns = wide ? longVertices : shortVertices;
  shape.rows = wide ? shortVertices : longVertices;
  shape.pitch = wide ? longPitch : shortPitch;
  shape.pitchY = wide ? shortPitch : longPitch;
  return shape;
}

double CubicAt(const std::vector<float>& samples, int columns, int rows, double x, double y) {
  // Weights for the samples at -1, 0, 1 and 2, with the point at t; they sum to 1. t = 0 gives 0,
  // 1, 0, 0, hence exactness at samples; t = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625, and the
  // negative ones let results leave the samples' range.
  auto weights = [](double t, double w[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = 0.5 * (-t3 + 2 * t2 - t);
    w[1] = 0.5 * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5 * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5 * (t3 - t2);
  };
  const int x0 = std::clamp(int(std::floor(x)), 0, columns - 1), y0 = std::clamp(int(std::floor(y)), 0, rows - 1);
  double wx[4], wy[4];
  weights(x - x0, wx);
  weights(y - y0, wy);
  double v = 0;
  for (int b = 0; b < 4; ++b) {
    const int row = std::clamp(y0 - 1 + b, 0, rows - 1);
    double line = 0;
    for (int a = 0; a < 4; ++a) line += wx[a] * samples[size_t(row) * columns + std::clamp(x0 - 1 + a, 0, columns - 1)];
    v += wy[b] * line;
  }
  return v;
}

namespace {

// A source without colour (a PCX, a model) is grey: its brightness as an sRGB value.
void GreyColour(BrightnessResult& r, const GridRequest& request) {
  if (!request.colour || !r.error.empty() || !r.grid.linearRgb.empty()) return;
  r.grid.linearRgb.resize(3 * r.grid.values.size());
  for (size_t i = 0; i < r.grid.values.size(); ++i)
    std::fill_n(&r.grid.linearRgb[3 * i], 3, float(LinearFromSrgb(r.grid.values[i])));
}

BrightnessResult DecodeSource(const std::vector<uint8_t>& file, const GridRequest& request, bool model,
                              const RowDone* rowDone) {
  if (model || StartsWithModelHeader(file)) return FromModel(file, request);
  if (IsPngFile(file)) {
    GridRows rows(request, 65535.0, rowDone);
    const std::string error = DecodePngRows(file, true, rows);
    return FromRows(rows, error);
  }
  if (IsJpegFile(file)) {
    GridRows rows(request, 255.0, rowDone);
    const std::string error = DecodeJpegRows(file, rows);
    return FromRows(rows, error);
  }
  if (const PhotoFormat* format = FurtherPhotoFormat(file)) {
    GridRows rows(request, 65535.0, rowDone);
    const std::string error = format->rows(file, true, rows);
    return FromRows(rows, error);
  }
  if (file.size() >= 2 && file[0] == 10) {
    GridRequest grey = request;  // a PCX is read for its brightness: GreyColour gives the colour after
    grey.colour = false;
    GridRows rows(grey, 255.0, rowDone);
    const std::string error = DecodePcxRows(file, rows);
    return FromRows(rows, error);
  }
  return Failed("not a PCX, PNG, JPEG, TIFF, WebP or HEIF picture, nor a model file");
}

}  // namespace

BrightnessResult DecodeReliefSource(const std::vector<uint8_t>& file, const GridRequest& request, bool model) {
  BrightnessResult r = DecodeSource(file, request, model, nullptr);
  GreyColour(r, request);
  return r;
}

BrightnessResult ReadReliefSourceRows(const std::string& path, const GridRequest& request, const RowDone& rowDone) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return Failed("is a folder, not a picture");
  constexpr std::uintmax_t kLargestFile = 512u << 20;
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > kLargestFile)
    return Failed("too large for a picture (" + std::to_string(size >> 20) + " MB)");
  // The limit holds while reading too: files of /proc report no size and may never end.
  FileRead read = ReadFileWithin(path, kLargestFile);
  switch (read.status) {
    case FileReadStatus::Read: break;
    case FileReadStatus::Missing: return Failed("no such file");
    case FileReadStatus::TooLarge: return Failed("too large for a picture (over " + std::to_string(kLargestFile >> 20) + " MB)");
    case FileReadStatus::OutOfMemory: return Failed("out of memory");
    case FileReadStatus::NotRegular: return Failed("not a regular file");
    case FileReadStatus::Failed: return Failed("cannot be read");
  }
  int told = 0;
  const RowDone counted = rowDone ? RowDone([&](const BrightnessGrid& grid, int row, const float* values) {
    ++told;
    rowDone(grid, row, values);
  })
                                  : RowDone{};
  BrightnessResult r = DecodeSource(read.bytes, request, LowerExtension(path) == ".dta", &counted);
  GreyColour(r, request);
  if (!r.error.empty() || !rowDone) return r;
  // A source that is not read in rows (a model) is told now; rows handed on are not kept.
  if (told == 0)
    for (int row = 0; row < r.grid.rows; ++row) rowDone(r.grid, row, &r.grid.values[size_t(row) * r.grid.columns]);
  else if (!request.colour)
    std::vector<float>().swap(r.grid.values);
  return r;
}

BrightnessResult ReadReliefSource(const std::string& path, const GridRequest& request) {
  return ReadReliefSourceRows(path, request, {});
}

}  // namespace relivox
