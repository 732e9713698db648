// Feeds arbitrary bytes to the screen-image decoder as a file: whatever the header and the
// run-length stream hold, it must stay inside the planes and leave every plane writable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/screen.h"

namespace {

// One file in a private temporary directory, rewritten for every input.
const std::string& InputPath() {
  static const std::string path = [] {
    static char dir[] = "/tmp/relivox-screen-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    std::atexit([] {
      std::remove((std::string(dir) + "/image.vga").c_str());
      ::rmdir(dir);
    });
    return std::string(dir) + "/image.vga";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file shorter than its header ends the program on purpose; that is not a fault.
  if (size < 128) return 0;
  static relivox::Platform p = [] {
    relivox::Platform made = relivox::MakeHeadlessPlatform();
    relivox::SetDisplayMode(made, relivox::kGraphicsMode);
    return made;
  }();
  std::FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

  relivox::ScreenState s;
  relivox::DecodeScreenImage(p, s, InputPath());
  if (s.ImageError || p.display.writePlanes != 0x0F) std::abort();
  for (const relivox::Rgb6& e : s.ScreenPalette)
    if (e.r > 63 || e.g > 63 || e.b > 63) std::abort();
  return 0;
}
