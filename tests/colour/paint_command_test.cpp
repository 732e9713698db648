// `relivox relief --filaments` as a user runs it: a solid whose every height is a whole layer
// with its swap list beside it, the lines after the summary, the predicted look, and bad
// filament lists refused with status 2 and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "import/pcx_fixture.h"
#include "import/photo_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::RunRelivox;

// Warm colours from dark to light across, a blue band below.
std::vector<uint8_t> Sunset(int w, int h) {
  return test::MakePng(w, h, 3, [w, h](int x, int y) {
    // With h = 40 the band is rows 31 to 39.
    if (y > 3 * h / 4) return test::Rgba{40, 60, 170, 255};
    // Dividing by w - 1 takes the last column to the full 255, where the pixel is 255, 191, 85; w
    // must therefore be at least 2.
    const uint8_t v = uint8_t(255 * x / (w - 1));
    return test::Rgba{v, uint8_t(v * 3 / 4), uint8_t(v / 3), 255};
  });
}

std::string Folder(const std::string& name) {
  const std::string dir = test::MakeTempDir(name);
  // Sixty pixels by forty, so --width 60 with --pitch 1 gives a solid of 60 x 40 mm.
  test::WriteBytes(dir + "/sunset.png", Sunset(60, 40));
  return dir;
}

// Bare names in a set: a comparison ignores the directory's order and fails on an extra file as
// well as on a missing one.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The option name is included, so tests append this whole to their arguments. The filament names
// are single words because the patterns below read each with \w+.
constexpr char kFour[] = "--filaments 'black=#141414/0.6,orange=#E07020/1.5,yellow=#F2D33C/3,white=#F5F5F5/4.5'";

TEST(PaintCommand, AnStlGetsItsSwapListAndEveryHeightIsAWholeLayer) {
  const std::string dir = Folder("paint-stl");
  const test::RunResult r = RunRelivox(dir, std::string("relief sunset.png -o sunset.stl --pitch 1 --width 60 ") + kFour);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::smatch m;
  // The whole output must match, so an extra line fails too. The groups are the bottom filament,
  // the swaps, the fit's mean difference, that of the plain mapping, and the swap count; the "not
  // used" part captures nothing, so its presence does not shift them.
  ASSERT_TRUE(std::regex_match(r.output, m, std::regex(
      R"(wrote sunset\.stl: 60\.0 x 40\.0 x 4\.0 mm, [0-9]+ triangles, [0-9.]+ s, max error [-+.e0-9]+ mm\n)"
      R"(  filaments: (\w+) from the bottom((?:, layer [0-9]+ \([0-9.]+ mm\) \w+)+)(?:; not used: [\w, ]+)?; mean CIEDE2000 ([0-9.]+) \(plain mapping ([0-9.]+)\)\n)"
      R"(wrote sunset\.swaps\.txt: ([0-9]+) swaps\n)")))
      << r.output;
  // The fit has to beat the evenly spaced mapping, not just equal it.
  EXPECT_LT(std::stod(m[3]), std::stod(m[4]));

  // The swap list says what the summary says.
  const std::string list = test::ReadText(dir + "/sunset.swaps.txt");
  std::string fromList = "  filaments: ";
  std::smatch line;
  ASSERT_TRUE(std::regex_search(list, line, std::regex(R"(^start with (\w+) #[0-9A-F]{6}\n)")));
  EXPECT_EQ(line[1], m[1]);
  // The list's lines are rewritten in the summary's wording, "layer N at X mm: load NAME" becoming
  // ", layer N (X mm) NAME", so one string comparison checks the numbers, heights, names and order
  // together.
  std::string swaps;
  int count = 0;
  const std::regex swapLine(R"(layer ([0-9]+) at ([0-9.]+) mm: load (\w+) #[0-9A-F]{6}\n)");
  for (std::sregex_iterator it(list.begin(), list.end(), swapLine), end; it != end; ++it, ++count)
    swaps += ", layer " + (*it)[1].str() + " (" + (*it)[2].str() + " mm) " + (*it)[3].str();
  EXPECT_EQ(swaps, m[2]);
  EXPECT_EQ(std::to_string(count), m[5]);

  // Every corner of the solid lies on the top of a layer (0.16 mm, then 0.08 mm each) or on the bottom.
  const std::string stl = test::ReadText(dir + "/sunset.stl");
  // Binary STL has an 80-byte header, a 32-bit triangle count, then 50 bytes per triangle: a
  // normal of 12, three corners of 12 each and 2 more bytes.
  uint32_t n = 0;
  std::memcpy(&n, stl.data() + 80, 4);
  // This must hold before the loop below, which reads at offsets computed from n.
  ASSERT_EQ(stl.size(), 84 + 50 * size_t(n));
  std::set<float> heights;
  for (uint32_t t = 0; t < n; ++t)
    for (int k = 0; k < 3; ++k) {
      float z;
      // Skips the normal, k corners, and the x and y of this one; for t = 0, k = 1 that is byte
      // 116. The copy is needed because these offsets need not be aligned for a float.
      std::memcpy(&z, stl.data() + 84 + 50 * size_t(t) + 12 + 12 * k + 8, 4);
      heights.insert(z);
    }
  // A flat solid would pass the layer test below without showing anything, so several different
  // heights are required first.
  EXPECT_GT(heights.size(), 5u);
  for (const float z : heights) {
    // Counts the layers above the first: a height of 1.04 mm gives 11. The tolerance, in layers,
    // allows for heights stored as floats.
    const double layers = (z - 0.16) / 0.08;
    EXPECT_TRUE(z == 0 || std::abs(layers - std::round(layers)) < 1e-4) << z;
  }
}

TEST(PaintCommand, AKeptOrderAPredictedLookAndAFolderOfSolids) {
  const std::string dir = Folder("paint-order");
  // White is listed first although it is the lightest, so the order checked below is the one
  // given, from the bottom up.
  test::RunResult r = RunRelivox(dir, "relief sunset.png -o look.png --pitch 1 --width 60 --keep-order "
                                      "--filaments 'white=#F5F5F5/4.5,black=#141414/0.6,orange=#E07020/1.5'");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("wrote look.png: 60 x 40 predicted look\n  filaments: white from the bottom, layer "),
            std::string::npos) << r.output;
  // The closing bracket ends a swap's height, so these find the filaments as swaps and not as the
  // bottom one. Both npos tests are needed: npos is the largest value, and a missing orange would
  // otherwise count as coming after black.
  const size_t black = r.output.find(") black"), orange = r.output.find(") orange");
  EXPECT_TRUE(black != std::string::npos && orange != std::string::npos && black < orange) << r.output;

  // Several inputs into a folder: each solid with its list, and a 3MF needs none.
  fs::copy_file(dir + "/sunset.png", dir + "/dusk.png");
  r = RunRelivox(dir, std::string("relief sunset.png dusk.png -o out --format obj --pitch 2 -q ") + kFour);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Each list takes the name of its own solid, so two inputs in one folder do not overwrite each
  // other's.
  EXPECT_EQ(Listing(dir + "/out"),
            (std::set<std::string>{"sunset.obj", "sunset.swaps.txt", "dusk.obj", "dusk.swaps.txt"}));
  r = RunRelivox(dir, std::string("relief sunset.png -o sunset.3mf --pitch 2 -q ") + kFour);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The earlier lists went into the folder out, so a file of this name here could come only from
  // the 3MF run.
  EXPECT_FALSE(fs::exists(dir + "/sunset.swaps.txt"));
}

TEST(PaintCommand, BadFilamentsAndBadPicturesWriteNothing) {
  const std::string dir = Folder("paint-refused");
  test::WriteText(dir + "/broken.png", "not a picture");
  // Every case runs on the readable sunset.png, so only the arguments can cause the refusal.
  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  // A filament file that cannot be read counts as a bad argument, status 2, unlike an unreadable
  // picture, which gives 1 below. In the layer limit case, 100 mm at 0.05 mm each makes the 2000
  // layers named in the message.
  const Case kCases[] = {
      {"--filaments 'k=#12345/1,w=#FFFFFF/4'", 2, "--filaments: \"k=#12345/1\": the colour must be #RRGGBB"},
      {"--filaments 'k=#123456/100,w=#FFFFFF/4'", 2, "the transmission distance must be a number from 0.05 to 50 mm"},
      {"--filaments 'k=#123456/1'", 2, "1 filaments given; a print takes 2 to 8"},
      {"--filaments @missing.txt", 2, "--filaments: cannot read missing.txt"},
      {"--layer-height 0.1", 2, "--layer-height has no effect with no --filaments"},
      {"--keep-order", 2, "--keep-order has no effect with no --filaments"},
      {std::string(kFour) + " --gamma 2", 2, "--gamma has no effect with --filaments (the fit chooses the heights)"},
      {std::string(kFour) + " --layer-height 0", 2, "--layer-height: 0 is not a number from 0.01 to 1"},
      {std::string(kFour) + " --keep-order --depth 0.1", 2, "too few for 4 filaments"},
      {std::string(kFour) + " --lithophane", 2, "does not go with --lithophane"},
      {std::string(kFour) + " --depth 100 --layer-height 0.05", 2, "--depth holds 2000 layers above the base; a "
                                                                    "filament print takes at most 1000"},
      {"--filaments ''", 2, "--filaments: \"\" is not NAME=#RRGGBB/TD"},
  };
  for (const Case& c : kCases) {
    const test::RunResult r = RunRelivox(dir, "relief sunset.png -o out.stl " + c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.args;
    EXPECT_EQ(r.output.rfind("relivox: ", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // One newline in all: a refusal is a single line, with no summary or second message after it.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  // The same filaments are accepted for a look.png without --view, so the perspective view alone
  // is what is refused here.
  const test::RunResult flat = RunRelivox(dir, std::string("relief sunset.png -o look.png --view perspective ") + kFour);
  EXPECT_EQ(flat.exitCode, 2);
  EXPECT_EQ(flat.output, "relivox: --view perspective: the predicted look of a filament print is drawn from above "
                         "only (use --view top)\n");
  // A picture that cannot be read fails its solid and its list with one line.
  const test::RunResult r = RunRelivox(dir, std::string("relief broken.png -o out.stl ") + kFour);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "relivox: broken.png: not a PCX, PNG, JPEG, TIFF, WebP or HEIF picture, nor a model file\n");
  // All the runs above share this folder, so one listing at the end shows that none of them left a
  // solid, a swap list, a look or a partial file behind.
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"sunset.png", "broken.png"}));
}

}  // namespace
}  // namespace relivox
