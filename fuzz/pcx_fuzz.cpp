// Feeds arbitrary bytes to the PCX reader, as a file image in memory and as a file read in
// chunks: it must never read outside the file nor write outside the picture store and
// palette, and both ways must give the same picture, palette and error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/pcx.h"

namespace {

// One file in a private temporary directory, rewritten for every input.
const std::string& InputPath() {
  static const std::string path = [] {
    static char dir[] = "/tmp/relivox-pcx-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    std::atexit([] {
      std::remove((std::string(dir) + "/picture.pcx").c_str());
      ::rmdir(dir);
    });
    return std::string(dir) + "/picture.pcx";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static relivox::PictureMemory picture;
  static relivox::PictureColours palette;
  picture.fill(0);
  palette.fill({});
  const bool error = relivox::DecodePcx({data, size}, picture, palette);

  static relivox::Platform p = relivox::MakeHeadlessPlatform();
  static relivox::Store s;
  relivox::ScreenState screen;
  std::FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
  p.display.pictureStore.fill(0);
  s.PicturePalette.fill({});
  const bool readError = relivox::ReadPcx(p, s, screen, InputPath());
  if (readError != error || p.display.pictureStore != picture) std::abort();
  for (size_t e = 0; e < palette.size(); ++e)
    if (s.PicturePalette[e].r != palette[e].r || s.PicturePalette[e].g != palette[e].g ||
        s.PicturePalette[e].b != palette[e].b)
      std::abort();
  return 0;
}
