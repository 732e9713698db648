// Picture files for the command line, and the PCX that brings a photograph to the browser.
#include "import/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "import/photo_formats.h"
#include "platform/files.h"

namespace relivox {

namespace {

// Low byte first: 319 = 0x013F is stored as 3F 01. The vector must already reach at + 1.
void PutLe16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

PhotoResult LoadPictureFile(const std::string& path) {
  PhotoResult r;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    r.error = "is a folder, not a picture";
    return r;
  }
  // A file that says it is larger is refused before it is read; one that says less (or
  // nothing, as in /proc) is refused once the read passes the limit.
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec && size > kLargestPictureFile) {
    r.error = "too large for a picture (" + std::to_string(size >> 20) + " MB)";
    return r;
  }
  FileRead read = ReadFileWithin(path, kLargestPictureFile);
  switch (read.status) {
    case FileReadStatus::Read: break;
    case FileReadStatus::Missing: r.error = "no such file"; return r;
    case FileReadStatus::TooLarge:
      r.error = "too large for a picture (over " + std::to_string(kLargestPictureFile >> 20) + " MB)";
      return r;
    case FileReadStatus::OutOfMemory: r.error = "out of memory"; return r;
    case FileReadStatus::NotRegular: r.error = "not a regular file"; return r;
    case FileReadStatus::Failed: r.error = "cannot be read"; return r;
  }
  // The signatures are tried before PCX, which is recognised by a single byte and so is the
  // weakest test.
  const std::vector<uint8_t>* bytes = &read.bytes;
  if (IsPngFile(*bytes)) return DecodePng(*bytes);
  if (IsJpegFile(*bytes)) return DecodeJpeg(*bytes);
  if (const PhotoFormat* format = FurtherPhotoFormat(*bytes))
    return DecodePhotoRows([&](BrightnessRows& rows) { return format->rows(*bytes, false, rows); });
  // The size check comes first because the version byte, bytes[1], is read below.
  if (bytes->size() < 2 || (*bytes)[0] != 10) {
    r.error = "not a PCX, PNG, JPEG, TIFF, WebP or HEIF picture";
    return r;
  }
  PictureColours palette{};
  // DecodePcx returns true for a picture it flags. The indices are then cleared, so that a refused
  // file hands back no partial picture.
  if (DecodePcx(*bytes, r.picture, palette)) {
    r.picture = {};
    // The reasons are tried in order: a short file of version 3 is called too short, a long one
    // too old, and the palette is blamed only when both of those pass.
    r.error = bytes->size() < kPcxMinimumBytes ? "damaged PCX: too short"
              : (*bytes)[1] < 5               ? "PCX version " + std::to_string((*bytes)[1]) + " is older than 5"
                                              : "damaged PCX: no 256-colour palette at its end";
    return r;
  }
  r.ok = true;
  return r;
}

std::vector<uint8_t> EncodeGreyPcx(const PictureMemory& picture) {
  std::vector<uint8_t> out(kPcxHeaderBytes, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // run-length encoding
  out[3] = 8;   // bits per pixel
  // The window holds the last column and row, inclusive, hence the - 1.
  PutLe16(out, 8, kPictureWidth - 1);
  PutLe16(out, 10, kPictureHeight - 1);
  PutLe16(out, 12, 72);
  PutLe16(out, 14, 72);
  out[65] = 1;  // planes
  PutLe16(out, 66, kPictureWidth);
  PutLe16(out, 68, 2);  // a grey palette
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint8_t* line = picture.data() + static_cast<size_t>(y) * kPictureWidth;
    // Runs stop at the end of a line, so each line decodes on its own.
    for (int i = 0; i < kPictureWidth;) {
      const uint8_t v = line[i];
      // A count byte is 0xC0 plus a run in its low six bits, hence at most 63. A hundred bytes of
      // 7 become FF 07 E5 07 (63, then 37).
      int run = 1;
      while (i + run < kPictureWidth && run < 63 && line[i + run] == v) ++run;
      // A lone byte of 0xC0 or more would be read as a count, so it gets a count of 1: 200 is
      // written C1 C8.
      if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
      i += run;
    }
  }
  // The marker stands 769 bytes from the end, just before the 256 colours of three bytes.
  out.push_back(12);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(i));
  return out;
}

// The photographs' extensions, for the browser's list and for telling a photo from a PCX.
constexpr const char* kPhotoExtensions[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".webp", ".heic", ".heif"};

bool IsPhotoName(const std::string& name) {
  const std::string extension = LowerExtension(name);
  return std::any_of(std::begin(kPhotoExtensions), std::end(kPhotoExtensions),
                     [&](const char* e) { return extension == e; });
}

std::vector<std::string> FindPhotos() {
  std::vector<std::string> photos;
  for (const char* extension : kPhotoExtensions) {
    const std::vector<std::string> found = FindFiles(std::string("*") + extension);
    photos.insert(photos.end(), found.begin(), found.end());
  }
  // The searches leave the names grouped by extension; sorting the whole list mixes the kinds.
  std::sort(photos.begin(), photos.end());
  return photos;
}

bool ShowPictureFile(Platform& p, Store& s, ScreenState& screen, const std::string& name) {
  // The name alone chooses the path here, while LoadPictureFile goes by the contents: a PNG named
  // .jpg still decodes as a PNG.
  if (!IsPhotoName(name)) {
    ShowPicture(p, s, screen, name);
    return screen.ImageError;
  }
  SetVideoMode(p, kPictureMode);
  // The all-zero table turns every colour black, so that nothing shows while the file is being
  // decoded; the real colours are set at the end.
  uint8_t table[768] = {};
  SetDacBlock(p, table);
  KeepFile(p, name);
  const PhotoResult photo = LoadPictureFile(name);
  screen.ImageError = !photo.ok;
  if (photo.ok) {
    p.display.pictureStore = photo.picture;
    // What reading the grey PCX gives: entry i = (i, i, i) in 8 bits, shifted to 6.
    for (size_t e = 0; e < s.PicturePalette.size(); ++e) {
      // 255 becomes 63, the brightest six-bit level, and each four neighbouring indices share one
      // grey.
      const uint8_t v = static_cast<uint8_t>(e >> 2);
      s.PicturePalette[e] = {v, v, v};
    }
  }
  for (size_t e = 0; e < s.PicturePalette.size(); ++e) {
    table[3 * e] = s.PicturePalette[e].r;
    table[3 * e + 1] = s.PicturePalette[e].g;
    table[3 * e + 2] = s.PicturePalette[e].b;
  }
  SetDacBlock(p, table);
  return screen.ImageError;
}

}  // namespace relivox
