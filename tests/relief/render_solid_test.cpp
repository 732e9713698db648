// `relivox render` of a solid file: ours in every format draws the same picture, another
// program's STL draws too, and a damaged or absurd file is one line and status 1.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "relief_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::RunRelivox;

// The share of a picture's pixels that are not the background.
double Covered(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return -1;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return -1;
  size_t covered = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) covered += !(rgb[i] == 32 && rgb[i + 1] == 34 && rgb[i + 2] == 40);
  return double(covered) / double(rgb.size() / 3);
}

std::string Dome() {
  return [] {
    std::vector<uint8_t> png = test::MakePng(60, 40, 1, [](int x, int y) {
      const int dx = x - 30, dy = y - 20;
      const uint8_t v = uint8_t(std::max(0, 255 - 6 * (dx * dx + dy * dy) / 10));
      return test::Rgba{v, v, v, 255};
    });
    return std::string(png.begin(), png.end());
  }();
}

TEST(RenderSolid, OurSolidsInEveryFormatAndAnotherProgramsStlAreDrawn) {
  const std::string dir = test::MakeTempDir("render-solid");
  test::WriteText(dir + "/dome.png", Dome());
  for (const char* out : {"dome.stl", "dome.obj", "dome.3mf"})
    ASSERT_EQ(RunRelivox(dir, std::string("relief dome.png --pitch 1 -o ") + out).exitCode, 0) << out;
  ASSERT_EQ(RunRelivox(dir, "relief dome.png --pitch 1 --ascii -o dome-ascii.stl").exitCode, 0);
  // Another program's solids: PrusaSlicer's STL and 3MF of our OBJ when it is installed, and
  // always an STL written by Python, binary, whose header starts with "solid" as some
  // exporters' do.
  std::vector<std::string> others;
  for (const char* kind : {"stl", "3mf"})
    if (test::RunCommand("cd '" + dir + "' && prusa-slicer --export-" + kind + " --output prusa." + kind +
                         " dome.obj >/dev/null 2>&1")
            .exitCode == 0)
      others.push_back(std::string("prusa.") + kind);
  ASSERT_EQ(test::RunCommand("cd '" + dir + "' && python3 -c \"import struct\n"
                             "t=[((0,0,0),(10,0,0),(0,10,0)),((0,0,0),(0,10,0),(0,0,10)),((0,0,0),(0,0,10),(10,0,0)),"
                             "((10,0,0),(0,0,10),(0,10,0))]\n"
                             "f=open('python.stl','wb');f.write(b'solid python'.ljust(80,b' '));"
                             "f.write(struct.pack('<I',len(t)))\n"
                             "for a in t: f.write(struct.pack('<12fH',0,0,0,*a[0],*a[1],*a[2],0))\"")
                .exitCode,
            0);
  others.push_back("python.stl");

  std::string first;
  for (const char* solid : {"dome.stl", "dome.obj", "dome.3mf", "dome-ascii.stl"}) {
    SCOPED_TRACE(solid);
    const auto r = RunRelivox(dir, std::string("render ") + solid + " -o picture.png --image-size 200x150");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("200 x 150 picture"), std::string::npos) << r.output;
    const std::string picture = test::ReadText(dir + "/picture.png");
    if (first.empty()) first = picture;
    EXPECT_EQ(picture, first) << "the same solid in another format draws the same picture";
  }
  EXPECT_GT(Covered(dir + "/picture.png"), 0.3);
  for (const std::string& other : others) {
    SCOPED_TRACE(other);
    const auto r = RunRelivox(dir, "render " + other + " -o other.png --image-size 200x150");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GT(Covered(dir + "/other.png"), 0.2);
  }
}

TEST(RenderSolid, ADamagedOrAbsurdSolidIsOneLineAndStatusOne) {
  const std::string dir = test::MakeTempDir("render-damaged");
  test::WriteText(dir + "/dome.png", Dome());
  ASSERT_EQ(RunRelivox(dir, "relief dome.png --pitch 1 -o dome.3mf").exitCode, 0);
  ASSERT_EQ(RunRelivox(dir, "relief dome.png --pitch 1 -o dome.stl").exitCode, 0);
  const std::string package = test::ReadText(dir + "/dome.3mf");
  const std::string stl = test::ReadText(dir + "/dome.stl");
  std::string wrongIndex = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n";
  std::string flipped = package;
  flipped[package.size() / 2] = char(flipped[package.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Case cases[] = {
      {"short.stl", stl.substr(0, stl.size() - 7), "neither a binary nor a text STL"},
      {"text.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 nan\n", "a vertex is not three numbers"},
      {"index.obj", wrongIndex, "a face names a vertex it does not have"},
      {"empty.obj", "# nothing\n", "it holds no triangles"},
      {"half.3mf", package.substr(0, package.size() / 2), "not a zip package"},
      {"flipped.3mf", flipped, "(3MF: "},  // whichever check the flipped byte meets first
      {"none.3mf", "PK\5\6" + std::string(18, '\0'), "no model in the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteText(dir + "/" + c.name, c.bytes);
    const auto r = RunRelivox(dir, std::string("render ") + c.name + " -o bad.png");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(dir + "/bad.png"));
  }
  // A binary STL that claims more triangles than any solid, its size to match (a sparse file):
  // refused before anything is held for it.
  const uint64_t count = (uint64_t(1) << 25) + 1;
  {
    std::string head(84, '\0');
    for (int k = 0; k < 4; ++k) head[80 + k] = char((count >> (8 * k)) & 0xFF);
    test::WriteText(dir + "/huge.stl", head);
    fs::resize_file(dir + "/huge.stl", 84 + 50 * count);
  }
#ifdef RELIVOX_SANITIZED
  const char* limit = "";  // the sanitizers' shadow memory needs the whole address space
#else
  const char* limit = "ulimit -v 1000000 && ";
#endif
  const auto r = test::RunCommand("cd '" + dir + "' && " + limit + "'" RELIVOX_BINARY "' render huge.stl -o bad.png");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("more triangles than a solid can have"), std::string::npos) << r.output;
  fs::remove(dir + "/huge.stl");
}

}  // namespace
}  // namespace relivox
