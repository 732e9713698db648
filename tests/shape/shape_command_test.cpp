// `relivox relief` with its shape options as a user runs them: flat stays what it was, the
// options that make no sense with a shape are refused with status 2 and nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "relief/relief_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

std::string RampFolder(const std::string& name) {
  const std::string dir = test::MakeTempDir(name);
  test::WriteBytes(dir + "/ramp.png", test::MakePng(90, 60, 3, [](int x, int y) {
    const uint8_t v = uint8_t((x * 255 / 89 + y * 3) % 256);
    return test::Rgba{v, v, v, 255};
  }));
  return dir;
}

TEST(ShapeCommand, FlatIsTheSamePlateByteForByte) {
  const std::string dir = RampFolder("shape-flat");
  for (const char* format : {"stl", "obj", "png"}) {
    SCOPED_TRACE(format);
    const std::string ext = format;
    auto plain = test::RunRelivox(dir, "relief ramp.png --border 2 --lithophane -o plain." + ext);
    auto flat = test::RunRelivox(dir, "relief ramp.png --border 2 --lithophane --shape flat -o flat." + ext);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    ASSERT_EQ(flat.exitCode, 0) << flat.output;
    EXPECT_EQ(test::ReadText(dir + "/plain." + ext), test::ReadText(dir + "/flat." + ext));
  }
}

TEST(ShapeCommand, OptionsThatMakeNoSenseAreRefusedAndNothingIsWritten) {
  const std::string dir = RampFolder("shape-refused");
  struct Case {
    const char* args;
    const char* says;
  };
  constexpr Case kCases[] = {
      {"--angle 90", "--angle needs --shape arc"},
      {"--floor 2", "--floor needs --shape cylinder"},
      {"--shape arc --rim 2", "--rim needs --shape cylinder"},
      {"--shape cylinder --upright", "a cylinder always stands on its end"},
      {"--shape arc --angle 400", "--angle: 400 is not a number from 10 to 350"},
      {"--shape arc --angle 90 --diameter 50", "not both"},
      {"--shape cylinder --floor 2 --floor-hole 40", "narrower"},
      {"--shape cylinder --floor 60", "--floor: 60 is not a number from 0.2 to 50"},
      {"--shape sphere", "--shape"},
      {"--relief-side inside", "--relief-side needs --shape"},
      {"--fit 100x", "bad --fit"},
      {"--fit 010x20", "bad --fit"},
      {"--fit 100x0", "--fit takes two sides of 1 to 2000 mm"},
      {"--fit 100x100 --width 50", "--fit sets both sides"},
      {"--height 50 --width 50", "not both"},
      {"--hole 5 --border 6", "--hole needs a --border at least 2 mm wider"},
      {"--shape cylinder --outline oval", "--outline is for flat plates and arcs"},
      {"--outline star", "--outline"},
      {"--shape arc --filaments 'black=#141414/0.6,white=#F5F5F5/4.5'", "no effect with --filaments"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    auto r = test::RunRelivox(dir, std::string("relief ramp.png -o out.stl ") + c.args);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir + "/out.stl"));
  }
}

TEST(ShapeCommand, TheSummaryGivesTheShapesOuterSize) {
  const std::string dir = RampFolder("shape-size");
  auto r = test::RunRelivox(dir, "relief ramp.png -o lamp.stl --shape cylinder --diameter 40 --floor 2 --pitch 0.5");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // 40 pi mm round the back face over the 90 pixels (89 cells there, 59 up) on a 2 mm floor.
  EXPECT_NE(r.output.find("x 85.3 mm"), std::string::npos) << r.output;
  // A pitch of 1.4 mm is too coarse for the curve on its own: the grid is split finer and the
  // bound still holds.
  const size_t at = r.output.find("max error ");
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_LE(std::stod(r.output.substr(at + 10)), 0.01) << r.output;
}

}  // namespace
}  // namespace relivox
