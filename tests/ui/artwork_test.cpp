// The generated main screen "modeller.vga": it loads through the program's own loader to the
// pixels that were drawn, every control shows within its hit rectangle, the fields the program
// writes into are blank, and independent PCX readers see the same picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "ui/screen.h"

// The generator's drawing and encoder are compiled into this test, so that the file can be
// compared with a fresh drawing.
#include "../../tools/artwork/main_screen.cpp"
#include "../../tools/artwork/screen_pcx.cpp"

namespace relivox {
namespace {

constexpr const char* kArtwork = RELIVOX_SHARE_DIR "/modeller.vga";

struct Rect {
  int x1, y1, x2, y2;
};

std::vector<uint8_t> Screen(const Platform& p) {
  return {p.display.pixels.begin(), p.display.pixels.begin() + kScreenWidth * kScreenHeight};
}

int At(const std::vector<uint8_t>& px, int x, int y) { return px[y * kScreenWidth + x]; }

std::set<int> ColoursIn(const std::vector<uint8_t>& px, const Rect& r) {
  std::set<int> colours;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) colours.insert(At(px, x, y));
  return colours;
}

// Loads a screen image the way the program does.
std::vector<uint8_t> Load(const std::string& path, ScreenState& s) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  DecodeScreenImage(p, s, path);
  return Screen(p);
}

class Artwork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(NormalFileExists(kArtwork)) << kArtwork << " is missing: build the artwork target";
    ScreenState s;
    loaded = Load(kArtwork, s);
    ASSERT_FALSE(s.ImageError);
    palette = s.ScreenPalette;
  }
  void SetUp() override { ASSERT_EQ(loaded.size(), size_t{kScreenWidth * kScreenHeight}); }
  static inline std::vector<uint8_t> loaded;
  static inline std::array<Rgb6, 16> palette;
};

TEST_F(Artwork, LoadsToTheDrawnScreenWithTheEgaColours) {
  Platform p = MakeHeadlessPlatform();
  DrawMainScreen(p);
  ASSERT_EQ(loaded.size(), Screen(p).size());
  EXPECT_TRUE(loaded == Screen(p));
  EXPECT_EQ(palette[0], (Rgb6{0, 0, 0}));
  EXPECT_EQ(palette[4], (Rgb6{42, 0, 0}));
  EXPECT_EQ(palette[6], (Rgb6{42, 21, 0}));
  EXPECT_EQ(palette[12], (Rgb6{63, 21, 21}));
  EXPECT_EQ(palette[15], (Rgb6{63, 63, 63}));

  auto bytes = ReadWholeFile(kArtwork);
  ASSERT_TRUE(bytes && bytes->size() > 128);
  const std::vector<uint8_t>& h = *bytes;
  EXPECT_EQ(h[0], 10);
  EXPECT_EQ(h[1], 5);
  EXPECT_EQ(h[3], 1);   // bits per pixel
  EXPECT_EQ(h[65], 4);  // planes
  EXPECT_EQ(h[66] | h[67] << 8, 80);
  EXPECT_EQ(h[8] | h[9] << 8, 639);
  EXPECT_EQ(h[10] | h[11] << 8, 479);
}

// Each control's face shows inside the rectangle that the main loop tests for it.
TEST_F(Artwork, EveryHitRectangleShowsItsControl) {
  const struct {
    const char* control;
    Rect hit;
  } kControls[] = {
      {"correction method", {3, 17, 97, 28}}, {"resolution X minus", {4, 34, 21, 51}},
      {"resolution X plus", {81, 33, 99, 51}}, {"resolution Y minus", {3, 56, 20, 73}},
      {"resolution Y plus", {80, 57, 98, 72}}, {"file name", {2, 82, 96, 94}},
      {"sense slider", {7, 103, 94, 115}},     {"colour slider", {7, 124, 94, 134}},
      {"rotate", {79, 142, 99, 161}},          {"zoom", {79, 164, 99, 184}},
      {"axis", {79, 186, 99, 208}},            {"correct", {79, 211, 99, 231}},
      {"wand", {79, 233, 99, 253}},            {"cut", {79, 255, 99, 276}},
      {"paste", {79, 279, 99, 298}},           {"distort", {79, 303, 99, 322}},
      {"effect", {79, 324, 99, 343}},          {"invert mask", {5, 146, 16, 152}},
      {"expand mask", {5, 156, 16, 162}},      {"reduce mask", {5, 167, 16, 171}},
      {"reset selected", {5, 177, 16, 182}},   {"invert selected", {5, 187, 16, 191}},
      {"selection type", {3, 221, 72, 233}},   {"selection mode", {3, 244, 72, 255}},
      {"copy method", {3, 268, 72, 279}},      {"paste method", {3, 291, 72, 302}},
      {"distortion method", {3, 316, 72, 326}}, {"save selected", {90, 366, 100, 370}},
      {"seed", {6, 382, 69, 394}},             {"undo", {544, 5, 627, 32}},
      {"colorize", {544, 35, 627, 57}},        {"browse", {543, 387, 627, 410}},
      {"save", {543, 417, 634, 438}},          {"exit", {544, 446, 634, 467}},
  };
  for (const auto& c : kControls) {
    EXPECT_GE(ColoursIn(loaded, c.hit).size(), 2u) << c.control;
    // A face is not lost in the black of the model area or a preview.
    EXPECT_FALSE(ColoursIn(loaded, c.hit) == std::set<int>({0})) << c.control;
  }
  // The nine tool faces differ from each other: each has its own icon.
  std::set<std::string> faces;
  for (int y : {141, 164, 187, 210, 233, 256, 279, 302, 325}) {
    std::string face;
    for (int r = y + 2; r <= y + 19; ++r)
      for (int x = 80; x <= 98; ++x) face.push_back(static_cast<char>(At(loaded, x, r)));
    faces.insert(face);
  }
  EXPECT_EQ(faces.size(), 9u);
}

// What the program draws into must find the colours it expects underneath.
TEST_F(Artwork, FieldsLampsAndDrawingAreasHoldTheirColours) {
  const struct {
    const char* part;
    Rect area;
    int colour;
  } kParts[] = {
      {"correction method", {6, 13, 96, 22}, 15},  {"selection type", {5, 218, 71, 229}, 15},
      {"selection mode", {5, 241, 71, 251}, 15},   {"copy method", {5, 265, 71, 275}, 15},
      {"paste method", {5, 288, 71, 298}, 15},     {"distortion method", {5, 313, 71, 322}, 15},
      {"resolution X", {30, 33, 70, 42}, 15},      {"resolution Y", {30, 55, 70, 64}, 15},
      {"file name", {5, 79, 95, 86}, 15},          {"seed", {5, 381, 70, 390}, 15},
      {"sense slider", {6, 100, 95, 108}, 15},     {"colour slider", {6, 120, 95, 128}, 15},
      {"lamp 1", {5, 142, 17, 147}, 6},            {"lamp 2", {5, 152, 17, 157}, 6},
      {"lamp 3", {5, 162, 17, 167}, 6},            {"lamp 4", {5, 172, 17, 177}, 6},
      {"lamp 5", {5, 182, 17, 187}, 6},            {"save-selected lamp", {89, 362, 101, 367}, 6},
      {"info box", {4, 400, 100, 478}, 4},         {"progress bar", {104, 460, 344, 470}, 4},
      {"model area", {104, 0, 530, 454}, 0},       {"bitmap preview", {536, 66, 636, 166}, 0},
      {"mask preview", {536, 173, 636, 273}, 0},   {"buffer preview", {536, 280, 636, 380}, 0},
  };
  for (const auto& part : kParts)
    EXPECT_EQ(ColoursIn(loaded, part.area), std::set<int>({part.colour})) << part.part;
}

// The eight frame lines the panel draws over a tool button, in the given order of colours.
void ToolFrame(std::vector<uint8_t>& px, int x, int y, int first, int second) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  std::copy(px.begin(), px.end(), p.display.pixels.begin());
  ToolButtonFrame(p, x, y, first, second);
  px = Screen(p);
}

// The picture already has every tool button released, and pressing one covers none of its
// icon: the icon lies inside the frame lines.
TEST_F(Artwork, ToolButtonsStartReleasedWithIconsInsideTheirFrames) {
  for (int y : {141, 164, 187, 210, 233, 256, 279, 302, 325}) {
    std::vector<uint8_t> released = loaded;
    ToolFrame(released, 78, y, 0, 15);
    EXPECT_TRUE(released == loaded) << y;
    std::vector<uint8_t> pressed = loaded;
    ToolFrame(pressed, 78, y, 15, 0);
    EXPECT_GE(ColoursIn(loaded, {80, y + 2, 98, y + 19}).size(), 2u) << y;
    for (int r = y + 2; r <= y + 19; ++r)
      for (int x = 80; x <= 98; ++x) ASSERT_EQ(At(pressed, x, r), At(loaded, x, r)) << x << "," << r;
  }
}

// Follows the run-length stream of a screen image and reports whether every run ends within
// its plane line, as strict readers require.
bool RunsStayWithinPlaneLines(const std::vector<uint8_t>& file) {
  size_t i = 128;
  int inLine = 0, lines = 0;
  while (i < file.size()) {
    int count = 1;
    if (file[i] >= 0xC0) {
      count = file[i] & 0x3F;
      if (++i >= file.size()) return false;
    }
    ++i;
    inLine += count;
    if (inLine > 80) return false;
    if (inLine == 80) {
      inLine = 0;
      ++lines;
    }
  }
  return inLine == 0 && lines == 4 * kScreenHeight;
}

TEST(ScreenPcx, RoundTripsEveryColourPatternThroughTheLoader) {
  // Noise gives plane bytes of 192 and more on their own; flat rows give runs longer than 63.
  std::vector<uint8_t> px(kScreenWidth * kScreenHeight);
  uint32_t seed = 12345;
  for (size_t k = 0; k < px.size(); ++k) {
    seed = seed * 1103515245u + 12345u;
    bool flat = (k / kScreenWidth) % 3 == 0;
    px[k] = static_cast<uint8_t>(flat ? (k / kScreenWidth) % 16 : (seed >> 16) % 16);
  }
  std::vector<uint8_t> file = EncodeScreenPcx(px, kEgaPalette);
  EXPECT_TRUE(RunsStayWithinPlaneLines(file));
  std::string dir = test::MakeTempDir("screen_pcx");
  std::string path = dir + "/noise.vga";
  ASSERT_TRUE(ReplaceFile(path, std::string(file.begin(), file.end())));
  ScreenState s;
  EXPECT_TRUE(Load(path, s) == px);

  EXPECT_TRUE(EncodeScreenPcx(std::vector<uint8_t>(100), kEgaPalette).empty());
}

TEST_F(Artwork, EncodingKeepsRunsWithinPlaneLines) {
  auto bytes = ReadWholeFile(kArtwork);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(RunsStayWithinPlaneLines(*bytes));
}

// Runs a command and returns its standard output, or nothing when it fails.
std::optional<std::string> Output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

TEST_F(Artwork, PythonImagingReadsTheSameIndices) {
  if (!Output("/usr/bin/python3 -c 'import PIL' 2>/dev/null"))
    GTEST_SKIP() << "/usr/bin/python3 with PIL is not installed";
  auto out = Output(std::string("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                "im = Image.open(sys.argv[1]); "
                                "sys.stdout.write('%d %d %s\\n' % (im.size[0], im.size[1], im.mode)); "
                                "sys.stdout.flush(); sys.stdout.buffer.write(im.tobytes())\" '") +
                    kArtwork + "'");
  ASSERT_TRUE(out);
  size_t eol = out->find('\n');
  ASSERT_NE(eol, std::string::npos);
  EXPECT_EQ(out->substr(0, eol), "640 480 P");
  std::string indices = out->substr(eol + 1);
  ASSERT_EQ(indices.size(), loaded.size());
  EXPECT_TRUE(std::equal(indices.begin(), indices.end(), loaded.begin(),
                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

TEST_F(Artwork, ImageMagickReadsTheSameColours) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  auto size = Output(std::string("/usr/bin/convert 'pcx:") + kArtwork + "' -format '%w %h' info:");
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, "640 480");
  auto rgb = Output(std::string("/usr/bin/convert 'pcx:") + kArtwork + "' -depth 8 rgb:-");
  ASSERT_TRUE(rgb);
  ASSERT_EQ(rgb->size(), 3 * loaded.size());
  size_t wrong = 0;
  for (size_t k = 0; k < loaded.size(); ++k)
    for (int c = 0; c < 3; ++c)
      if (static_cast<uint8_t>((*rgb)[3 * k + c]) != kEgaPalette[loaded[k]][c]) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace relivox
