// Draws the main screen image and writes it as "modeller.vga", a four-plane PCX file.
// A second argument also writes the picture as a PNG, for looking at it.
#include <cstdio>
#include <string>

#include "main_screen.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "screen_pcx.h"

int main(int argc, char** argv) {
  using namespace relivox;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_artwork OUTPUT.vga [PREVIEW.png]\n");
    return 2;
  }
  Platform p = MakeHeadlessPlatform();
  DrawMainScreen(p);
  std::vector<uint8_t> pixels(p.display.pixels.begin(),
                              p.display.pixels.begin() + kScreenWidth * kScreenHeight);
  std::vector<uint8_t> pcx = EncodeScreenPcx(pixels, kEgaPalette);
  if (!ReplaceFile(argv[1], std::string(pcx.begin(), pcx.end()))) {
    std::fprintf(stderr, "make_artwork: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3) {
    IndexedImage image;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.pixels = pixels;
    for (int i = 0; i < 16; ++i) image.palette[i] = kEgaPalette[i];
    if (!WritePng(argv[2], image)) {
      std::fprintf(stderr, "make_artwork: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  return 0;
}
