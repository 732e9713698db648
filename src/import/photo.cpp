// PNG through libpng and JPEG through libjpeg-turbo, read row by row into the area averager.
// Both libraries report errors by longjmp. Each step that may jump has a frame of its own in
// which only plain values live, so that a jump never skips a destructor; the buffers and the
// averager belong to the caller's frame, which the jump does not leave.
#include "import/photo.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace relivox {

// --- Area averaging --------------------------------------------------------------------------

AreaAverager::AreaAverager(int width, int height) : height_(height) {
  step_ = std::min(static_cast<double>(width) / kPictureWidth, static_cast<double>(height) / kPictureHeight);
  const double x0 = (width - step_ * kPictureWidth) / 2;
  y0_ = (height - step_ * kPictureHeight) / 2;
  tapFirst_.resize(kPictureWidth);
  tapStart_.resize(kPictureWidth + 1);
  for (int k = 0; k < kPictureWidth; ++k) {
    const double lo = x0 + k * step_, hi = lo + step_;
    const int first = std::clamp(static_cast<int>(std::floor(lo)), 0, width - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(hi)) - 1, first, width - 1);
    tapFirst_[k] = first;
    tapStart_[k] = static_cast<int>(tapWeights_.size());
    double total = 0;
    for (int i = first; i <= last; ++i) {
      const double w = std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i)));
      tapWeights_.push_back(w);
      total += w;
    }
    const size_t taps = tapWeights_.size() - tapStart_[k];
    for (size_t n = tapStart_[k]; n < tapWeights_.size(); ++n)
      tapWeights_[n] = total > 0 ? tapWeights_[n] / total : 1.0 / taps;
  }
  tapStart_[kPictureWidth] = static_cast<int>(tapWeights_.size());
  rowValues_.resize(kPictureWidth);
  // A source row covers 1 / step picture rows, so it reaches at most ceil(1 / step) + 1.
  window_ = static_cast<int>(std::min<double>(kPictureHeight, std::ceil(1 / step_) + 2));
  sums_.assign(static_cast<size_t>(kPictureWidth) * window_, 0.0);
  weights_.assign(kPictureHeight, 0.0);
}

void AreaAverager::AddRow(const uint8_t* brightness) { AddWeighted(brightness); }
void AreaAverager::AddRow(const double* brightness) { AddWeighted(brightness); }

// A byte enters the sums as the double it converts to, exactly as a row of doubles would.
template <class Value>
void AreaAverager::AddWeighted(const Value* row) {
  const int y = y_++;
  if (y >= height_) return;
  // The picture rows this source row overlaps, and by how much.
  const double top = (y - y0_) / step_, bottom = (y + 1 - y0_) / step_;
  const int first = std::max(0, static_cast<int>(std::floor(top)));
  const int last = std::min(kPictureHeight - 1, static_cast<int>(std::ceil(bottom)) - 1);
  if (first > last) return;
  for (; unfinished_ < first; ++unfinished_) FinishRow(unfinished_, picture_);
  for (int r = std::max(entered_ + 1, first); r <= last; ++r) {
    double* sum = &sums_[static_cast<size_t>(r % window_) * kPictureWidth];
    std::fill(sum, sum + kPictureWidth, 0.0);
  }
  entered_ = std::max(entered_, last);
  for (int k = 0; k < kPictureWidth; ++k) {
    const Value* from = row + tapFirst_[k];
    const double* w = tapWeights_.data() + tapStart_[k];
    const int taps = tapStart_[k + 1] - tapStart_[k];
    double v = 0;
    for (int n = 0; n < taps; ++n) v += w[n] * static_cast<double>(from[n]);
    rowValues_[k] = v;
  }
  for (int r = first; r <= last; ++r) {
    const double lo = y0_ + r * step_, hi = lo + step_;
    const double w = std::min(hi, y + 1.0) - std::max(lo, static_cast<double>(y));
    if (w <= 0) continue;
    weights_[r] += w;
    double* sum = &sums_[static_cast<size_t>(r % window_) * kPictureWidth];
    for (int k = 0; k < kPictureWidth; ++k) sum[k] += w * rowValues_[k];
  }
}

void AreaAverager::FinishRow(int r, PictureMemory& out) const {
  if (weights_[r] <= 0) return;
  const double* sum = &sums_[static_cast<size_t>(r % window_) * kPictureWidth];
  for (int k = 0; k < kPictureWidth; ++k)
    out[static_cast<size_t>(r) * kPictureWidth + k] = RoundToByte(sum[k] / weights_[r]);
}

PictureMemory AreaAverager::Result() const {
  PictureMemory out = picture_;
  for (int r = unfinished_; r < kPictureHeight; ++r) FinishRow(r, out);
  return out;
}

namespace {

bool TooLarge(uint64_t width, uint64_t height) { return width * height > kMaxPhotoPixels; }

std::string SizeError(uint64_t width, uint64_t height) {
  return "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

// --- PNG -----------------------------------------------------------------------------------

struct PngSource {
  const uint8_t* data;
  size_t size, at;
  char message[200];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "the file ends too early");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

// Composited over white: a transparent pixel is as bright as paper.
void RgbaBrightness(const uint8_t* row, png_uint_32 width, double* brightness) {
  for (png_uint_32 x = 0; x < width; ++x) {
    const uint8_t* px = row + 4 * x;
    const double a = px[3] / 255.0;
    brightness[x] = a * Luma601(px[0], px[1], px[2]) + (1 - a) * 255.0;
  }
}

// The same from 16-bit channels, on the scale 0..65535.
void Rgba16Brightness(const uint8_t* row, png_uint_32 width, double* brightness) {
  for (png_uint_32 x = 0; x < width; ++x) {
    const uint8_t* px = row + 8 * x;
    auto channel = [px](int k) { return static_cast<double>(px[2 * k] << 8 | px[2 * k + 1]); };
    const double a = channel(3) / 65535.0;
    brightness[x] = a * Luma601(channel(0), channel(1), channel(2)) + (1 - a) * 65535.0;
  }
}

struct PngLayout {
  png_uint_32 width = 0, height = 0;
  int passes = 1;
  size_t pixelBytes = 4;
};

// Reads the header and asks for RGBA rows whatever the file holds: 8 bits a channel, or 16
// (big-endian, as libpng gives them) when `sixteen`, where an opaque grey file gives grey rows
// unless `colour` is wanted.
bool ReadPngHeader(png_structp png, png_infop info, bool sixteen, bool colour, PngLayout* layout) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, 1u << 20, 1u << 20);
  // libpng reads these chunks whole into a buffer of the length the file declares, before it
  // finds the file too short; none of them changes a pixel's brightness. Skipped, they are
  // read through and dropped, so that a tiny hostile file cannot make us allocate gigabytes.
  static constexpr png_byte kUnused[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0pCAL\0sCAL\0eXIf";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kUnused, 8);
  png_read_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  if (TooLarge(layout->width, layout->height)) return true;  // the caller refuses it
  png_set_expand(png);
  if (sixteen) {
    png_set_expand_16(png);
  } else {
    png_set_scale_16(png);
  }
  // A grey picture without transparency (a heightmap) is read as its grey values as they
  // are, unless its colour is wanted too; everything else as RGBA.
  const bool grey = png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY && !png_get_valid(png, info, PNG_INFO_tRNS);
  if (sixteen && grey && !colour) {
    layout->pixelBytes = 2;
  } else {
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    layout->pixelBytes = sixteen ? 8 : 4;
  }
  layout->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

void RowBrightness(const PngLayout* layout, const uint8_t* row, double* brightness) {
  if (layout->pixelBytes == 8) {
    Rgba16Brightness(row, layout->width, brightness);
  } else {
    RgbaBrightness(row, layout->width, brightness);
  }
}

// The channels composited over white, as the brightness is.
void RowColour(const PngLayout* layout, const uint8_t* row, double* rgb) {
  const bool sixteen = layout->pixelBytes == 8;
  const double top = sixteen ? 65535.0 : 255.0;
  for (png_uint_32 x = 0; x < layout->width; ++x) {
    const uint8_t* px = row + layout->pixelBytes * x;
    auto channel = [&](int k) { return sixteen ? static_cast<double>(px[2 * k] << 8 | px[2 * k + 1]) : double(px[k]); };
    const double a = channel(3) / top;
    for (int k = 0; k < 3; ++k) rgb[3 * x + k] = a * channel(k) + (1 - a) * top;
  }
}

// Hands one row on: a grey 16-bit row as its values; an RGBA row's colour first when the
// receiver wants it (`rgb` set), then its brightness.
void HandPngRow(const PngLayout* layout, const uint8_t* row, double* brightness, double* rgb, uint16_t* words,
                BrightnessRows* out) {
  if (layout->pixelBytes == 2) {
    for (png_uint_32 x = 0; x < layout->width; ++x) words[x] = static_cast<uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
    out->AddWords(words, static_cast<int>(layout->width));
    return;
  }
  if (rgb) {
    RowColour(layout, row, rgb);
    out->AddColourRow(rgb);
  }
  RowBrightness(layout, row, brightness);
  out->AddRow(brightness);
}

// Reads rows into `rows`, one row of pixelBytes * width bytes each: the whole image when
// interlaced (the passes revisit every row), otherwise one row after the other through
// `row`, each then handed on.
bool ReadPngRows(png_structp png, const PngLayout* layout, uint8_t* rows, BrightnessRows* out,
                 double* brightness, double* rgb, uint16_t* words) {
  if (setjmp(png_jmpbuf(png))) return false;
  const size_t stride = static_cast<size_t>(layout->width) * layout->pixelBytes;
  for (int pass = 0; pass < layout->passes; ++pass) {
    for (png_uint_32 y = 0; y < layout->height; ++y) {
      uint8_t* row = layout->passes > 1 ? rows + y * stride : rows;
      png_read_row(png, row, nullptr);
      if (layout->passes > 1) continue;
      HandPngRow(layout, row, brightness, rgb, words, out);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// --- JPEG ----------------------------------------------------------------------------------

struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// A warning means damaged data (most often a file that ends early, which the library would
// fill with grey); only stray bytes between markers are let through.
void OnJpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0 || cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
  OnJpegError(cinfo);
}

struct JpegLayout {
  JDIMENSION width = 0, height = 0;
  int components = 0;
  int orientation = 1;
};

// The orientation of the first EXIF block among the saved APP1 markers.
int SavedOrientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
      return ExifOrientation({m->data, m->data_length});
  return 1;
}

// Reads the header and starts decoding at full size (a DCT-scaled decode is not the area
// average of the picture), in colour when `out` wants it; layout then holds the size of the
// rows that come.
bool ReadJpegHeader(j_decompress_ptr cinfo, const uint8_t* data, size_t size, const BrightnessRows* out,
                    JpegLayout* layout) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  layout->width = cinfo->image_width;
  layout->height = cinfo->image_height;
  layout->orientation = SavedOrientation(cinfo);
  if (TooLarge(cinfo->image_width, cinfo->image_height)) return true;
  // The luma channel of a colour JPEG is the Rec. 601 luma already: only it is decoded.
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    std::snprintf(errors->message, sizeof errors->message, "CMYK JPEG pictures are not supported");
    return false;
  }
  cinfo->out_color_space = out->WantsColour() ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(cinfo);
  layout->width = cinfo->output_width;
  layout->height = cinfo->output_height;
  layout->components = cinfo->output_components;
  return true;
}

// Hands one decoded row of `width` pixels on: grey values, or red, green and blue (colour
// set) whose luma is the brightness.
void HandJpegRow(const uint8_t* row, int width, double* brightness, double* colour, BrightnessRows* out) {
  if (!colour) {
    out->AddBytes(row, width);
    return;
  }
  for (int x = 0; x < width; ++x) {
    const uint8_t* px = row + 3 * x;
    for (int k = 0; k < 3; ++k) colour[3 * x + k] = px[k];
    brightness[x] = Luma601(px[0], px[1], px[2]);
  }
  out->AddColourRow(colour);
  out->AddRow(brightness);
}

// Rows go straight on (out set, converted through `brightness`), or into the whole image at
// rows, one after the other, to be turned first.
bool ReadJpegRows(j_decompress_ptr cinfo, uint8_t* rows, BrightnessRows* out, double* brightness, double* colour) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  const size_t stride = static_cast<size_t>(cinfo->output_width) * cinfo->output_components;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row[1] = {out ? rows : rows + static_cast<size_t>(cinfo->output_scanline) * stride};
    if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
      std::snprintf(errors->message, sizeof errors->message, "the file ends too early");
      return false;
    }
    if (out) HandJpegRow(rows, static_cast<int>(cinfo->output_width), brightness, colour, out);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

struct JpegReader {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  JpegReader() {
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    errors.message[0] = 0;
    jpeg_create_decompress(&cinfo);
    // A progressive file keeps all its coefficients; past this the library gives up with an
    // error instead of taking more.
    cinfo.mem->max_memory_to_use = 512L << 20;
  }
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
};

}  // namespace

bool IsPngFile(std::span<const uint8_t> file) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return file.size() >= 8 && std::equal(kSignature, kSignature + 8, file.begin());
}

bool IsJpegFile(std::span<const uint8_t> file) {
  return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

std::string DecodePngRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out) {
  PngSource source{file.data(), file.size(), 0, "damaged PNG data"};
  PngReader reader;
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnPngWarning);
  if (!reader.png) return "out of memory";
  reader.info = png_create_info_struct(reader.png);
  if (!reader.info) return "out of memory";
  png_set_read_fn(reader.png, &source, ReadPngBytes);

  PngLayout layout;
  if (!ReadPngHeader(reader.png, reader.info, sixteenBits, out.WantsColour(), &layout))
    return std::string("bad PNG: ") + source.message;
  if (layout.width == 0 || layout.height == 0) return "bad PNG: no pixels";
  if (TooLarge(layout.width, layout.height)) return SizeError(layout.width, layout.height);
  if (std::string refused = out.Start(static_cast<int>(layout.width), static_cast<int>(layout.height));
      !refused.empty())
    return refused;

  const size_t stride = static_cast<size_t>(layout.width) * layout.pixelBytes;
  std::vector<uint8_t> rows(layout.passes > 1 ? stride * layout.height : stride);
  std::vector<double> brightness(layout.width);
  std::vector<double> colour(out.WantsColour() ? 3 * size_t(layout.width) : 0);
  double* rgb = colour.empty() ? nullptr : colour.data();
  std::vector<uint16_t> words(layout.pixelBytes == 2 ? layout.width : 0);
  if (!ReadPngRows(reader.png, &layout, rows.data(), &out, brightness.data(), rgb, words.data()))
    return std::string("bad PNG: ") + source.message;
  if (layout.passes > 1) {
    for (png_uint_32 y = 0; y < layout.height; ++y)
      HandPngRow(&layout, rows.data() + y * stride, brightness.data(), rgb, words.data(), &out);
  }
  return "";
}

std::string DecodeJpegRows(std::span<const uint8_t> file, BrightnessRows& out) {
  JpegReader reader;
  JpegLayout layout;
  if (!ReadJpegHeader(&reader.cinfo, file.data(), file.size(), &out, &layout))
    return std::string("bad JPEG: ") + reader.errors.message;
  if (TooLarge(layout.width, layout.height)) return SizeError(layout.width, layout.height);
  const int components = out.WantsColour() ? 3 : 1;
  if (layout.width == 0 || layout.height == 0 || layout.components != components) return "bad JPEG: no pixels";

  const bool swapped = layout.orientation >= 5;
  const int w = static_cast<int>(layout.width), h = static_cast<int>(layout.height);
  const int uw = swapped ? h : w, uh = swapped ? w : h;
  if (std::string refused = out.Start(uw, uh); !refused.empty()) return refused;
  std::vector<double> brightness(static_cast<size_t>(std::max(w, h)));
  std::vector<double> colour(components == 3 ? 3 * brightness.size() : 0);
  double* rgb = colour.empty() ? nullptr : colour.data();
  if (layout.orientation == 1) {
    std::vector<uint8_t> row(layout.width * size_t(components));
    if (!ReadJpegRows(&reader.cinfo, row.data(), &out, brightness.data(), rgb))
      return std::string("bad JPEG: ") + reader.errors.message;
  } else {
    // Turned upright, the rows of the picture are not those of the file: the whole image
    // is read first (no more than kMaxPhotoPixels pixels). Left uninitialised: a file that
    // ends early touches only the rows it has.
    auto stored = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(w) * h * components);
    if (!ReadJpegRows(&reader.cinfo, stored.get(), nullptr, nullptr, nullptr))
      return std::string("bad JPEG: ") + reader.errors.message;
    std::vector<uint8_t> row(static_cast<size_t>(uw) * components);
    for (int y = 0; y < uh; ++y) {
      if (rgb)
        OrientedColourRow(stored.get(), w, h, layout.orientation, y, row.data());
      else
        OrientedRow(stored.get(), w, h, layout.orientation, y, row.data());
      HandJpegRow(row.data(), uw, brightness.data(), rgb, &out);
    }
  }
  return "";
}

namespace {

// The modeller's 320 x 200 picture, averaged from the rows as they come.
class PictureRows : public BrightnessRows {
 public:
  std::string Start(int width, int height) override {
    averager_.emplace(width, height);
    return "";
  }
  void AddRow(const double* brightness) override { averager_->AddRow(brightness); }
  // The averager sums a byte as the double it converts to: the same picture either way.
  void AddBytes(const uint8_t* brightness, int) override { averager_->AddRow(brightness); }
  PhotoResult Result(const std::string& error) const {
    PhotoResult r;
    r.error = error;
    r.ok = error.empty();
    if (r.ok) r.picture = averager_->Result();
    return r;
  }

 private:
  std::optional<AreaAverager> averager_;
};

}  // namespace

PhotoResult DecodePng(std::span<const uint8_t> file) {
  PictureRows rows;
  const std::string error = DecodePngRows(file, false, rows);
  return rows.Result(error);
}

PhotoResult DecodePhotoRows(const std::function<std::string(BrightnessRows&)>& decode) {
  PictureRows rows;
  const std::string error = decode(rows);
  return rows.Result(error);
}

PhotoResult DecodeJpeg(std::span<const uint8_t> file) {
  PictureRows rows;
  const std::string error = DecodeJpegRows(file, rows);
  return rows.Result(error);
}

int ExifOrientation(std::span<const uint8_t> app1) {
  // "Exif\0\0", then a TIFF header: the byte order ("II" little-endian, "MM" big-endian),
  // 42, and the offset of the first directory, counted from the TIFF header like every
  // offset after it. Tag 0x0112 there holds the orientation as one SHORT.
  if (app1.size() < 6 || std::memcmp(app1.data(), "Exif\0\0", 6) != 0) return 1;
  const std::span<const uint8_t> tiff = app1.subspan(6);
  if (tiff.size() < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](size_t at) -> uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  auto u32 = [&](size_t at) -> uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  if (u16(2) != 42) return 1;
  const size_t directory = u32(4);
  if (directory + 2 > tiff.size()) return 1;
  const size_t entries = u16(directory);
  for (size_t n = 0; n < entries; ++n) {
    const size_t entry = directory + 2 + 12 * n;
    if (entry + 12 > tiff.size()) return 1;
    // Type 3 is SHORT; one of them sits in the first two bytes of the value field.
    if (u16(entry) != 0x0112) continue;
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
    const uint32_t orientation = u16(entry + 8);
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
  }
  return 1;
}

namespace {

template <size_t N>
void OrientedPixels(const uint8_t* stored, int width, int height, int orientation, int y, uint8_t* out) {
  auto put = [&](int x, int column, int row) {
    std::memcpy(out + N * static_cast<size_t>(x), stored + N * (static_cast<size_t>(row) * width + column), N);
  };
  switch (orientation) {
    case 2: for (int x = 0; x < width; ++x) put(x, width - 1 - x, y); break;
    case 3: for (int x = 0; x < width; ++x) put(x, width - 1 - x, height - 1 - y); break;
    case 4: for (int x = 0; x < width; ++x) put(x, x, height - 1 - y); break;
    // Turned a quarter: the row of the upright image is a column of the stored one.
    case 5: for (int x = 0; x < height; ++x) put(x, y, x); break;
    case 6: for (int x = 0; x < height; ++x) put(x, y, height - 1 - x); break;
    case 7: for (int x = 0; x < height; ++x) put(x, width - 1 - y, height - 1 - x); break;
    case 8: for (int x = 0; x < height; ++x) put(x, width - 1 - y, x); break;
    default: std::memcpy(out, stored + N * static_cast<size_t>(y) * width, N * static_cast<size_t>(width)); break;
  }
}

}  // namespace

void OrientedRow(const uint8_t* stored, int width, int height, int orientation, int y, uint8_t* out) {
  OrientedPixels<1>(stored, width, height, orientation, y, out);
}

void OrientedColourRow(const uint8_t* stored, int width, int height, int orientation, int y, uint8_t* out) {
  OrientedPixels<3>(stored, width, height, orientation, y, out);
}

}  // namespace relivox
