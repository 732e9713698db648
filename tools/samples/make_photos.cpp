// Makes the sample photographs: each pair of arguments is a PNG photograph and the JPEG file
// (quality 90, colour as it is) to write from it, for the print path's first commands.
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// Expects rgb to hold width * height * 3 bytes with no padding between rows.
bool WriteJpeg(const std::vector<unsigned char>& rgb, unsigned width, unsigned height, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  c.image_width = width;
  c.image_height = height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space and reset the quality, so this call stays between those
  // two settings.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < height) {
    // jpeg_write_scanlines advances next_scanline, which ends the loop; at width 100, row 2 starts
    // at byte 600.
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name, so whole pairs make it odd: 3, 5, 7.
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: make_photos PHOTO.png PHOTO.jpg [PHOTO.png PHOTO.jpg ...]\n");
    return 2;
  }
  for (int a = 1; a + 1 < argc; a += 2) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[a])) {
      std::fprintf(stderr, "make_photos: cannot read %s\n", argv[a]);
      return 1;
    }
    // Set before PNG_IMAGE_SIZE, which depends on it: three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    // With no background given, transparent parts blend onto the zero-filled buffer, that is, onto
    // black.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      std::fprintf(stderr, "make_photos: cannot read %s\n", argv[a]);
      return 1;
    }
    const std::string temp = std::string(argv[a + 1]) + ".part";
    // Renaming only after a successful write keeps a failed encode from replacing an existing
    // JPEG.
    if (!WriteJpeg(rgb, image.width, image.height, temp) || std::rename(temp.c_str(), argv[a + 1]) != 0) {
      std::remove(temp.c_str());
      std::fprintf(stderr, "make_photos: cannot write %s\n", argv[a + 1]);
      return 1;
    }
  }
  return 0;
}
