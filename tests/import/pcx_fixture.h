// Test fixtures for picture import: a small PCX writer, grey pictures, a minimal main screen
// image, and a working directory of our own for tests that touch files.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace relivox::test {

// A PCX file around the given pixel data bytes: a 128-byte header with the version, then the
// data as it stands, the palette marker and 768 palette bytes (entry e = (e, 255 - e, e / 2)
// unless given).
inline std::vector<uint8_t> PcxFile(const std::vector<uint8_t>& data, uint8_t version = 5, uint8_t marker = 12,
                                    std::vector<uint8_t> palette = {}) {
  if (palette.empty()) {
    for (int e = 0; e < 256; ++e) palette.insert(palette.end(), {uint8_t(e), uint8_t(255 - e), uint8_t(e / 2)});
  }
  std::vector<uint8_t> file(128 + data.size() + 1 + palette.size(), 0);
  file[0] = 10;
  file[1] = version;
  file[2] = 1;
  file[3] = 8;
  file[8] = 319 & 0xFF, file[9] = 319 >> 8, file[10] = 199;
  file[65] = 1;
  file[66] = 320 & 0xFF, file[67] = 320 >> 8;
  std::copy(data.begin(), data.end(), file.begin() + 128);
  file[128 + data.size()] = marker;
  std::copy(palette.begin(), palette.end(), file.begin() + 128 + data.size() + 1);
  return file;
}

// Run-length encodes pixels the usual way: runs of up to 63, and any value of 192 or more
// always behind a count.
inline std::vector<uint8_t> RunLengthEncode(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k < pixels.size();) {
    size_t run = 1;
    while (k + run < pixels.size() && run < 63 && pixels[k + run] == pixels[k]) ++run;
    if (run > 1 || pixels[k] >= 192) out.push_back(static_cast<uint8_t>(192 + run));
    out.push_back(pixels[k]);
    k += run;
  }
  return out;
}

inline std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& pixels) { return PcxFile(RunLengthEncode(pixels)); }

// A 320 x 200 picture of one index.
inline std::vector<uint8_t> FlatPicture(uint8_t index) { return std::vector<uint8_t>(64000, index); }

// A 320 x 200 picture whose index runs along both axes, so that every vertex samples its own
// value.
inline std::vector<uint8_t> GradientPicture() {
  std::vector<uint8_t> px(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) px[y * 320 + x] = static_cast<uint8_t>((x + 3 * y) % 256);
  return px;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A main screen image with a header only: 80 bytes per plane line and a black screen.
inline void WriteMainScreen(const std::string& dir) {
  std::vector<uint8_t> header(128, 0);
  header[0] = 10, header[1] = 5, header[2] = 1, header[3] = 1;
  header[65] = 4, header[66] = 80;
  for (int c = 0; c < 16; ++c) header[16 + 3 * c] = header[17 + 3 * c] = header[18 + 3 * c] = uint8_t(c * 17);
  WriteBytes(dir + "/modeller.vga", header);
}

// Runs a test inside a fresh working directory that holds a main screen image, and goes
// back to the previous directory afterwards.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& name) : previous_(std::filesystem::current_path()) {
    path_ = MakeTempDir(name);
    WriteMainScreen(path_);
    std::filesystem::current_path(path_);
  }
  ~WorkingDir() { std::filesystem::current_path(previous_); }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::string path_;
};

}  // namespace relivox::test
