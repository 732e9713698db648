// Screenshots as indexed PNG files: one byte per pixel and a palette of the colours in use,
// so that a shot keeps the display's colour indices and can be compared index by index.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/files.h"
#include "platform/platform.h"

namespace relivox {

namespace {

// Pictures larger than this are refused on reading, so a hostile header cannot make us
// allocate gigabytes.
constexpr png_uint_32 kMaxPngPixels = 4096u * 4096u;

// libpng requires that an error handler does not return. The jump lands at the setjmp of the read
// or write function at work, which frees the structures and answers false.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

bool ValidForWriting(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.colours < 1 || image.colours > 256) return false;
  // The row loop of the writer reads width * height bytes straight from the buffer, so the size
  // must match exactly.
  if (image.pixels.size() != static_cast<size_t>(image.width) * image.height) return false;
  for (uint8_t v : image.pixels)
    if (v >= image.colours) return false;
  return true;
}

// libpng reports errors by longjmp, so nothing with a destructor may live in this frame.
bool WritePngFile(std::FILE* file, const IndexedImage& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Errors from here on come back to this point. png and info are set before it and not changed
  // until they are destroyed, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (int i = 0; i < image.colours; ++i)
    palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
  png_set_PLTE(png, info, palette, image.colours);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * image.width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool ReadPngFile(std::FILE* file, IndexedImage& image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // A side longer than 16384 makes png_read_info fail; the area is checked separately below.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  png_colorp palette = nullptr;
  int entries = 0;
  // Multiplied in 64 bits, so the product cannot wrap below the limit.
  if (colorType != PNG_COLOR_TYPE_PALETTE || static_cast<uint64_t>(width) * height > kMaxPngPixels ||
      !png_get_PLTE(png, info, &palette, &entries) || entries < 1 || entries > 256) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  if (bitDepth < 8) png_set_packing(png);  // one index per byte
  // Asked before png_read_update_info, which fixes the row layout. An interlaced file takes
  // several passes over the same rows, each filling in more pixels, so the buffer must stay in
  // place between them.
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.colours = entries;
  image.palette = {};
  // The palette belongs to info, so it is copied before info is destroyed. Entries past the file's
  // count stay black.
  for (int i = 0; i < entries; ++i) image.palette[i] = {palette[i].red, palette[i].green, palette[i].blue};
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, image.pixels.data() + static_cast<size_t>(y) * width, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const IndexedImage& image) {
  if (!ValidForWriting(image)) return false;
  // Through a temporary and a rename, so that a stop or a full disk never leaves half a
  // picture, and a link under the name is replaced rather than written through.
  TemporaryFile out;
  std::string error;
  if (!OpenTemporary(path, out, error)) return false;
  if (!WritePngFile(out.file, image)) {
    DiscardTemporary(out);
    return false;
  }
  return CommitTemporary(out, path, error);
}

bool ReadPng(const std::string& path, IndexedImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  // Read into a local image, so a failed read leaves the caller's untouched. Its pixel buffer
  // belongs to this frame, which the error jump does not leave, so it is freed normally.
  IndexedImage read;
  bool ok = ReadPngFile(file, read);
  std::fclose(file);
  if (ok) image = std::move(read);
  return ok;
}

}  // namespace relivox
