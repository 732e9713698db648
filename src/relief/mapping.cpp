/*
 * Turns brightness values into heights in millimetres, with HeightOf as the rule for a single
 * value. MapHeights takes a whole grid and applies levelling, mapping, blur and frame in that
 * order. FieldForRows and MapRow split the work instead: the first lays out the field with its
 * frame, the second fills in one picture row at a time, with neither levelling nor blur.
 */
#include "relief/mapping.h"

#include <algorithm>
#include <cmath>

namespace relivox {

// Relief is linear in the shaped brightness; a lithophane is linear in the light let through, so
// brighter means thinner. With base 1, depth 2, transmission 50 and gamma 1, light passes 0.125 at
// 3 mm and 0.5 at 1 mm; brightness 0.5 needs 0.3125, about 1.68 mm. Transmission must lie strictly
// between 0 and 100, or mu is not a positive finite number.
double HeightOf(double b, const ReliefMapping& m) {
  b = std::clamp(b, 0.0, 1.0);
  if (m.invert) b = 1.0 - b;
  const double shaped = m.gamma == 1.0 ? b : std::pow(b, m.gamma);
  if (!m.lithophane) return m.base + m.depth * shaped;
  const double mu = -std::log(m.transmission / 100.0);  // per mm
  const double thinnest = m.base, thickest = m.base + m.depth;
  const double dark = std::exp(-mu * thickest), light = std::exp(-mu * thinnest);
  const double passes = dark + shaped * (light - dark);
  // Rounding in exp and log can land just outside the range, so the result is clamped.
  return std::clamp(-std::log(passes) / mu, thinnest, thickest);
}

namespace {

// Blurs `count` values from `first`, `stride` apart, through `line` (padded by `radius` with
// the edge values on both sides).
template <typename Filter>
void BlurLines(Heightfield& field, int radius, Filter filter) {
  const int w = field.columns, h = field.rows;
  std::vector<float> line(size_t(std::max(w, h)) + 2 * size_t(radius));
  // Each line is copied out first, so the filter can write its result over the source.
  auto one = [&](float* first, int count, size_t stride) {
    for (int i = 0; i < count; ++i) line[radius + i] = first[i * stride];
    for (int i = 0; i < radius; ++i) {
      line[i] = first[0];
      line[radius + count + i] = first[(count - 1) * stride];
    }
    filter(line.data(), count, first, stride);
  };
  for (int r = 0; r < h; ++r) one(&field.heights[size_t(r) * w], w, 1);
  for (int c = 0; c < w; ++c) one(&field.heights[c], h, size_t(w));
}

}  // namespace

void GaussianSmooth(Heightfield& field, double sigma) {
  // Written as a negation so that a NaN sigma also leaves the field alone.
  if (!(sigma > 0) || field.columns < 2 || field.rows < 2) return;
  if (sigma <= 20) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    double total = 0;
    for (int k = -radius; k <= radius; ++k) total += kernel[k + radius] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
    // The cut-off tails are made up for here: weights adding up to 1 keep a flat field at its
    // height.
    for (float& w : kernel) w = float(w / total);
    BlurLines(field, radius, [&](const float* padded, int count, float* out, size_t stride) {
      for (int i = 0; i < count; ++i) {
        double v = 0;
        for (int k = 0; k <= 2 * radius; ++k) v += kernel[k] * padded[i + k];
        out[i * stride] = float(v);
      }
    });
    return;
  }
  // Three boxes of width 2b + 1 have the variance 3 * ((2b + 1)^2 - 1) / 12 = sigma^2.
  const int b = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  // Sigma 30 gives b = 30: three boxes 61 wide, together a sigma of about 30.5.
  for (int pass = 0; pass < 3; ++pass)
    BlurLines(field, b, [&](const float* padded, int count, float* out, size_t stride) {
      // A running sum makes the cost per value independent of b.
      double sum = 0;
      for (int k = 0; k <= 2 * b; ++k) sum += padded[k];
      for (int i = 0; i < count; ++i) {
        out[i * stride] = float(sum / (2 * b + 1));
        // After the last value there is nothing to slide to, and on the longest line the read
        // would pass the end of the padding.
        if (i + 1 < count) sum += padded[i + 2 * b + 1] - padded[i];
      }
    });
}

Heightfield Framed(const Heightfield& field, int frame, double border, float height) {
  if (frame <= 0 || !(border > 0)) return field;
  Heightfield out;
  out.columns = field.columns + 2 * frame;
  out.rows = field.rows + 2 * frame;
  out.pitch = field.pitch;
  // The picture's own positions moved in by the border; the frame's vertices step border /
  // frame from the outer edge. y runs against the rows: the top frame is at the largest y.
  const double step = border / frame;
  out.x.resize(out.columns);
  out.y.resize(out.rows);
  // Three columns at pitch 1 with frame 2 and border 3 get x = 0, 1.5, 3, 4, 5, 6.5, 8.
  for (int k = 0; k < frame; ++k) {
    out.x[k] = k * step;
    out.x[out.columns - 1 - k] = 2 * border + field.X(field.columns - 1) - k * step;
    out.y[out.rows - 1 - k] = k * step;
    out.y[k] = 2 * border + field.Y(0) - k * step;
  }
  for (int c = 0; c < field.columns; ++c) out.x[frame + c] = border + field.X(c);
  for (int r = 0; r < field.rows; ++r) out.y[frame + r] = border + field.Y(r);
  out.heights.assign(size_t(out.columns) * out.rows, height);
  for (int r = 0; r < field.rows; ++r)
    std::copy_n(&field.heights[size_t(r) * field.columns], field.columns,
                &out.heights[size_t(r + frame) * out.columns + frame]);
  return out;
}

Heightfield FieldOfGrid(const BrightnessGrid& grid) {
  Heightfield field;
  field.columns = grid.columns;
  field.rows = grid.rows;
  field.pitch = grid.pitch;
  // Without a differing positive pitchY, x and y stay empty and positions follow from the pitch.
  if (grid.pitchY > 0 && grid.pitchY != grid.pitch) {
    field.x.resize(field.columns);
    field.y.resize(field.rows);
    for (int c = 0; c < field.columns; ++c) field.x[c] = c * grid.pitch;
    for (int r = 0; r < field.rows; ++r) field.y[r] = (field.rows - 1 - r) * grid.pitchY;
  }
  return field;
}

Heightfield FieldForRows(const BrightnessGrid& shape, const ReliefMapping& m) {
  Heightfield field = FieldOfGrid(shape);
  // Framed copies the picture's heights, so they must exist before it runs.
  field.heights.assign(size_t(field.columns) * field.rows, 0.0f);
  if (m.border > 0) {
    const float top = float(m.borderHeight.value_or(m.base + m.depth));
    field = Framed(field, FrameVertices(m.border, field.pitch), m.border, top);
  }
  return field;
}

void MapRow(const float* values, int columns, int row, const ReliefMapping& m, Heightfield& field) {
  // The frame is equally wide on both sides: 104 field columns for 100 picture columns give 2.
  const int frame = (field.columns - columns) / 2;
  float* heights = &field.heights[size_t(frame + row) * field.columns + frame];
  for (int c = 0; c < columns; ++c) heights[c] = float(HeightOf(values[c], m));
}

Heightfield MapHeights(BrightnessGrid grid, const ReliefMapping& m) {
  Heightfield field = FieldOfGrid(grid);
  float lo = 0, hi = 1;
  if (m.level && !grid.values.empty()) {
    // Stretches the values to 0..1: between 0.2 and 0.7, a value of 0.45 becomes 0.5.
    const auto [a, b] = std::minmax_element(grid.values.begin(), grid.values.end());
    lo = *a;
    hi = *b;
    if (hi <= lo) lo = 0, hi = 1;  // a flat picture stays as it is
  }
  field.heights = std::move(grid.values);
  const double span = hi - lo;
  for (float& v : field.heights) v = float(HeightOf((v - lo) / span, m));
  // Dividing by the pitch turns millimetres into vertices. Blurring before framing keeps the
  // frame's edge sharp.
  GaussianSmooth(field, m.smooth / field.pitch);
  if (m.border > 0) {
    const float top = float(m.borderHeight.value_or(m.base + m.depth));
    field = Framed(field, FrameVertices(m.border, field.pitch), m.border, top);
  }
  return field;
}

}  // namespace relivox
