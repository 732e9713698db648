// PCX files written by independent encoders decode to the pixels those tools read back.
// The files are made at test time; a tool that is not installed skips its case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "import/pcx.h"
#include "import/pcx_fixture.h"

namespace relivox {
namespace {

using test::WorkingDir;

// A 320 x 200 picture of 200 colours, smooth bands with scattered noise. Each colour has its
// own 6-bit triple, so equal colours mean equal palette entries after our shift by 2.
std::string PhotoLikePpm() {
  std::string ppm = "P6\n320 200\n255\n";
  uint32_t noise = 12345;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      noise = noise * 1103515245u + 12345u;
      int c = ((x / 6) + (y / 4)) % 200;
      if ((noise >> 16) % 10 == 0) c = static_cast<int>((noise >> 8) % 200);
      ppm += static_cast<char>(4 * (c % 64));
      ppm += static_cast<char>(4 * ((c * 7) % 64));
      ppm += static_cast<char>(4 * (c / 64));
    }
  }
  return ppm;
}

// The RGB bytes of a raw file, or of a binary PPM after its header.
std::string PixelBytes(const std::string& path) {
  std::string data = test::ReadText(path);
  if (data.rfind("P6", 0) != 0) return data;
  std::istringstream in(data);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  return data.substr(static_cast<size_t>(in.tellg()) + 1);
}

bool PillowPresent() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }

struct Encoder {
  const char* name;
  const char* binary;
  const char* commands;  // in.ppm -> out.pcx, then out.pcx -> back.rgb (raw or PPM)
  bool readsIndices;     // also writes the indices it reads back to index.raw
};

const Encoder kEncoders[] = {
    {"ImageMagick", "/usr/bin/convert",
     "/usr/bin/convert in.ppm -type Palette out.pcx && /usr/bin/convert out.pcx -depth 8 rgb:back.rgb", false},
    {"netpbm", "/usr/bin/ppmtopcx",
     "/usr/bin/ppmtopcx -8bit in.ppm >out.pcx 2>/dev/null && /usr/bin/pcxtoppm out.pcx >back.rgb 2>/dev/null", false},
    {"Pillow", "/usr/bin/python3",
     "/usr/bin/python3 -c \"from PIL import Image\n"
     "Image.open('in.ppm').quantize(colors=256).save('out.pcx')\n"
     "b = Image.open('out.pcx')\n"
     "open('index.raw', 'wb').write(bytes(b.getdata()))\n"
     "open('back.rgb', 'wb').write(b.convert('RGB').tobytes())\"",
     true},
};

class PcxInterop : public ::testing::TestWithParam<Encoder> {};

TEST_P(PcxInterop, DecodesToThePixelsTheEncoderReadsBack) {
  const Encoder& tool = GetParam();
  if (::access(tool.binary, X_OK) != 0) GTEST_SKIP() << tool.binary << " is not installed";
  if (tool.readsIndices && !PillowPresent()) GTEST_SKIP() << "Pillow is not installed";
  WorkingDir dir(std::string("interop-") + tool.name);
  test::WriteText("in.ppm", PhotoLikePpm());
  ASSERT_EQ(std::system(tool.commands), 0);

  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ScreenState screen;
  ASSERT_FALSE(ReadPcx(p, s, screen, "out.pcx"));
  const std::string back = PixelBytes("back.rgb");
  ASSERT_EQ(back.size(), 3u * 64000);
  int wrong = 0;
  for (int k = 0; k < 64000; ++k) {
    const Rgb6Entry e = s.PicturePalette[p.display.pictureStore[k]];
    const auto channel = [&](int c) { return static_cast<uint8_t>(back[3 * k + c]) >> 2; };
    wrong += e.r != channel(0) || e.g != channel(1) || e.b != channel(2);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(p.display.pictureStore[64000], 0);
  if (tool.readsIndices) {
    const std::string index = test::ReadText("index.raw");
    ASSERT_EQ(index.size(), 64000u);
    EXPECT_TRUE(std::equal(index.begin(), index.end(), p.display.pictureStore.begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, PcxInterop, ::testing::ValuesIn(kEncoders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace relivox
