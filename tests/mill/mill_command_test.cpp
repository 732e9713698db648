// `relivox mill` as a user runs it: the files it writes, the machine words of each dialect as
// another program's reader sees them, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/test_support.h"

namespace relivox {
namespace {

using test::RunRelivox;

// The sizes expected below rest on this photo's 3:2 shape: --width 30 gives a part 20 mm high.
const std::string kPhoto = RELIVOX_TEST_DATA "/import/coffee.jpg";

// The machine words and G words that yagv's reader reports, in order, without the moves.
std::vector<std::string> WordsRead(const std::string& file) {
  test::RunResult run = test::RunCommand("python3 " RELIVOX_SOURCE_DIR "/tests/mill/read_gcode.py " + file);
  EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 400);
  std::vector<std::string> words;
  std::istringstream lines(run.output);
  // The space in each prefix matters: it drops the moves "G0 ..." and "G1 ..." but keeps G17,
  // which also begins with G1.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("G0 ", 0) != 0 && line.rfind("G1 ", 0) != 0) words.push_back(line);
  return words;
}

TEST(MillCommand, EachDialectChangesToolsAndEndsItsOwnWay) {
  const std::string dir = test::MakeTempDir("mill-dialects");
  struct Case {
    const char* dialect;
    std::vector<std::string> words;
  };
  // Both programs run the spindle twice, M3 to M5, once for each tool. Between the two, grbl
  // pauses with M0 so the tool can be changed by hand, while linuxcnc calls the tools by number
  // with T1 and T2. The whole list is compared, so an extra, missing or reordered word fails.
  const Case kCases[] = {{"grbl", {"G17", "M3", "M5", "M0", "M3", "M5", "M2"}},
                         {"linuxcnc", {"G17", "T1", "M3", "M5", "T2", "M3", "M5", "M30"}}};
  for (const Case& c : kCases) {
    const std::string out = std::string(c.dialect) + ".nc";
    auto r = RunRelivox(dir, "mill " + kPhoto + " -o " + out + " --width 30 --pitch 0.5 --rough flat:4 --dialect " +
                                 c.dialect);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("wrote " + out + ": 30.0 x 20.0 x 2.9 mm part, roughing flat:4 in 3 levels, finishing "
                                              "ball:3 along x, "),
              std::string::npos)
        << r.output;
    EXPECT_EQ(WordsRead(dir + "/" + out), c.words) << c.dialect;
    const std::string text = test::ReadText(dir + "/" + out);
    // Each header is matched only up to a point, which leaves the rest of its line, such as the
    // estimated time itself, free to change. The stock is 4 mm larger than the part each way: 30 +
    // 4 = 34 and 20 + 4 = 24.
    for (const char* header : {"(part: 30.000 x 20.000 mm", "(stock: at least 34.0 x 24.0 x 2.9 mm",
                               "(tool 1: flat:4 roughing", "(tool 2: ball:3 finishing, stepover 0.3 mm",
                               "(estimated time: "})
      EXPECT_NE(text.find(header), std::string::npos) << header;
  }
}

TEST(MillCommand, TheOriginAndTheTopPlaceThePartInTheStock) {
  const std::string dir = test::MakeTempDir("mill-origin");
  ASSERT_EQ(RunRelivox(dir, "mill " + kPhoto + " -o c.tap --width 30 --pitch 0.5 --origin centre --top 1 "
                            "--level --raster xy -q").exitCode, 0);
  test::RunResult run = test::RunCommand("python3 " RELIVOX_SOURCE_DIR "/tests/mill/read_gcode.py " + dir + "/c.tap");
  // The bounds start inside out, so the first cutting move sets both. If no G1 line were read they
  // would stay at 1e9 and -1e9 and fail the checks on X and Y.
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // Rapids are left out because they travel above the work and would hide the highest Z that is
    // really cut.
    if (line.rfind("G1 ", 0) != 0) continue;
    std::istringstream words(line.substr(3));
    for (int k = 0; k < 3; ++k) {
      double v;
      words >> v;
      lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
    }
  }
  // With the origin at the centre, the 30 x 20 mm part runs from -15 to 15 in X and from -10 to 10
  // in Y.
  EXPECT_NEAR(lo[0], -15, 0.01);
  EXPECT_NEAR(hi[0], 15, 0.01);
  EXPECT_NEAR(lo[1], -10, 0.01);
  EXPECT_NEAR(hi[1], 10, 0.01);
  // Levelled, white is at --top and black --depth below it: the ball's tip touches the top
  // (within the tolerance and the file's last digit) and stays out of the narrow black.
  EXPECT_GT(lo[2], -4.0);
  EXPECT_NEAR(hi[2], -1.0, 0.006);
}

TEST(MillCommand, APictureOfTheCutAndTheSameRelief) {
  const std::string dir = test::MakeTempDir("mill-picture");
  // The extension of the output name picks the format: .png gives a picture where .nc and .tap
  // give G-code. Points lie on both edges, so the size is 30 / 0.5 + 1 = 61 by 20 / 0.5 + 1 = 41.
  auto r = RunRelivox(dir, "mill " + kPhoto + " -o cut.png --width 30 --pitch 0.5 --tool vee:6:60");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("wrote cut.png: 61 x 41 picture of the cut"), std::string::npos) << r.output;
  // The same picture and options make a relief of the same size.
  r = RunRelivox(dir, "relief " + kPhoto + " -o relief.png --width 30 --pitch 0.5");
  EXPECT_NE(r.output.find("wrote relief.png: 61 x 41 picture"), std::string::npos) << r.output;
}

TEST(MillCommand, RefusesBadInputWithOneLineAndWritesNothing) {
  const std::string dir = test::MakeTempDir("mill-refused");
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // Status 2 is for an option whose value is refused by itself, status 1 for valid options that
  // don't suit this part. A flat:25 fits the 30 mm side but not the 20 mm one, and a stepover of
  // 0.001 mm would need about 20 / 0.001 = 20000 passes along x alone.
  constexpr Case kCases[] = {
      {"--tool ball", 2, "bad tool ball"},
      {"--tool vee:3:200", 2, "bad tool vee:3:200"},
      {"--tool cone:3", 2, "bad tool cone:3"},
      {"--rough ball:6", 2, "bad roughing tool ball:6"},
      {"--stepover 0", 2, "--stepover"},
      {"--feed nan", 2, "--feed"},
      {"--safe-z -1", 2, "--safe-z"},
      {"--dialect fanuc", 2, "--dialect"},
      {"--origin middle", 2, "--origin"},
      {"--raster z", 2, "--raster"},
      {"--depth 500", 2, "--depth"},
      {"--tool ball:40", 1, "larger than the 30.0 x 20.0 mm part"},
      {"--rough flat:25", 1, "larger than the"},
      {"--tool ball:0.01 --stepover 0.001 --raster xy", 1, "too much work"},
  };
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, "mill " + kPhoto + " -o out.nc --width 30 --pitch 0.5 " + c.args);
    EXPECT_EQ(r.exitCode, c.status) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    // Exactly one newline means the message stands alone, with no usage text or second error after
    // it.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.args << ": " << r.output;
    // The cases share one directory, so a file left by one case would make the later ones fail
    // here too.
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.nc")) << c.args;
  }
  auto r = RunRelivox(dir, "mill " + kPhoto + " -o out.stl");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("unknown extension"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace relivox
