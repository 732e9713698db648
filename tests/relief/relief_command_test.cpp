// `relivox relief` as a user runs it: the line for each file, ranges refused with status 2,
// bad files with status 1, folders all or nothing; and the mend in the modeller's solids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "relief_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::RunRelivox;

// Writes the given files into a temporary folder, which the tests then pass to RunRelivox, so
// command lines and expected messages can use bare file names.
std::string Folder(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  const std::string dir = test::MakeTempDir(name);
  for (const auto& [file, bytes] : files) test::WriteBytes(dir + "/" + file, bytes);
  return dir;
}

// Walks subfolders too but keeps only the last part of each path. A stray folder shows up as a
// name of its own, while equal names in different folders merge into one.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The width must be at least 2, since the step divides by w - 1. Integer division still reaches
// both ends: for w = 160, x = 0 gives 0, x = 80 gives 128 and x = 159 gives 255.
std::vector<uint8_t> Ramp(int w, int h) {
  return test::MakePng(w, h, 3, [w](int x, int) {
    const uint8_t v = uint8_t(255 * x / (w - 1));
    return test::Rgba{v, v, v, 255};
  });
}

// The heights of every corner in a binary STL, and its triangle count.
std::set<float> StlHeights(const std::string& path, uint32_t* count = nullptr) {
  const std::string stl = test::ReadText(path);
  std::set<float> z;
  // Too short for the 80-byte header and the count: the set is empty and *count keeps the caller's
  // value.
  if (stl.size() < 84) return z;
  uint32_t n;
  std::memcpy(&n, stl.data() + 80, 4);
  if (count) *count = n;
  // The size check stops at the last whole record, so a count larger than the file holds cannot
  // cause a read past the end.
  for (uint32_t t = 0; t < n && 84 + 50 * size_t(t + 1) <= stl.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      float v;
      // A 50-byte record is a 12-byte normal, three 12-byte corners and 2 spare bytes, with z 8
      // bytes into a corner. For t = 1, k = 2 that is 84 + 50 + 12 + 24 + 8 = 178.
      std::memcpy(&v, stl.data() + 84 + 50 * size_t(t) + 12 + 12 * k + 8, 4);
      z.insert(v);
    }
  return z;
}

TEST(ReliefCommand, EachFileGetsOneLineUnlessQuiet) {
  const std::string dir = Folder("relief-line", {{"ramp.png", Ramp(160, 120)}});
  auto r = RunRelivox(dir, "relief ramp.png -o ramp.stl --width 80 --pitch 0.5 --depth 2 --base 1");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  uint32_t triangles = 0;
  const std::set<float> z = StlHeights(dir + "/ramp.stl", &triangles);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      r.output, m,
      std::regex(R"(wrote ramp\.stl: 80\.0 x 60\.0 x 3\.0 mm, ([0-9]+) triangles, [0-9]+\.[0-9]+ s, max error ([-+.e0-9]+) mm\n)")))
      << r.output;
  EXPECT_EQ(m[1], std::to_string(triangles));
  EXPECT_LE(std::stod(m[2]), 0.01);
  EXPECT_EQ(*z.begin(), 0.0f);
  EXPECT_FLOAT_EQ(*z.rbegin(), 3.0f);

  // Every grid vertex kept (160 x 120, one a pixel): two triangles a cell, no error to tell.
  r = RunRelivox(dir, "relief ramp.png -o full.stl --width 80 --pitch 0.5 --max-error 0");
  ASSERT_TRUE(std::regex_match(r.output, m, std::regex(R"(wrote full\.stl: .* mm, ([0-9]+) triangles, [0-9]+\.[0-9]+ s\n)")))
      << r.output;
  const size_t border = 2 * (159 + 119);
  EXPECT_EQ(m[1], std::to_string(2 * 159 * 119 + 3 * border - 2));
  EXPECT_LT(triangles, 2 * 159 * 119 / 10);

  r = RunRelivox(dir, "relief ramp.png -o ramp.3mf --quiet");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(fs::exists(dir + "/ramp.3mf"));
}

TEST(ReliefCommand, NumbersOutOfRangeAreRefusedAndNothingIsWritten) {
  const std::string dir = Folder("relief-ranges", {{"ramp.png", Ramp(20, 20)}});
  struct Case {
    const char* args;
    const char* says;
  };
  const Case kCases[] = {
      {"--width 0", "--width: 0 is not a number from 1 to 2000"},
      {"--width nan", "--width"},
      {"--width 1e9", "--width"},
      {"--pitch 0.001", "--pitch must be a number from 0.01 to 100 mm (or 0)"},
      {"--pitch -1", "--pitch"},
      {"--depth -1", "--depth"},
      {"--depth inf", "--depth"},
      {"--base 0", "--base: 0 is not a number from 0.1 to 100"},
      {"--gamma 0", "--gamma"},
      {"--smooth 51", "--smooth"},
      {"--lithophane --transmission 100", "--transmission: 100 is not a number from 1 to 99"},
      {"--border -2", "--border"},
      {"--border 3 --border-height 0", "--border-height"},
      {"--width abc", "--width"},
      {"-j 0", "--jobs"},
      {"--max-error -0.1", "--max-error: -0.1 is not a number from 0 to 10"},
      {"--max-error nan", "--max-error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    auto r = RunRelivox(dir, std::string("relief ramp.png -o out.stl ") + c.args);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  auto r = RunRelivox(dir, "relief ramp.png -o out.xyz");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("unknown extension .xyz"), std::string::npos) << r.output;
  EXPECT_EQ(Listing(dir), std::set<std::string>{"ramp.png"});
}

TEST(ReliefCommand, BadFilesAreNamedWithTheirCause) {
  std::vector<uint8_t> cut = Ramp(64, 64);
  cut.resize(cut.size() / 2);
  const std::string dir = Folder("relief-bad", {{"cut.png", cut},
                                                {"notes.png", {'h', 'e', 'l', 'l', 'o'}},
                                                {"model.dta", test::ModelFile(50, 50, [](int, int) { return 3; })}});
  struct Case {
    const char* args;
    const char* says;
  };
  const Case kCases[] = {
      {"missing.png -o a.stl", "relivox: missing.png: no such file"},
      {"cut.png -o a.stl", "relivox: cut.png: bad PNG"},
      {"cut.png -o a.3mf", "relivox: cut.png: bad PNG"},
      {"notes.png -o a.stl", "relivox: notes.png: not a PCX, PNG, JPEG, TIFF, WebP or HEIF picture"},
      {"model.dta -o a.stl --width 2000 --pitch 0.01", "choose a larger --pitch"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    auto r = RunRelivox(dir, std::string("relief ") + c.args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
  // Nor its temporary, though a damaged picture is found while the file is being written.
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"cut.png", "notes.png", "model.dta"}));
}

// The line says the size written; a PCX of another size is read at it, one of another kind
// refused by name (status 1); a solid too thin to print refused as the size asked for
// (status 2); nothing written for either.
TEST(ReliefCommand, TheLineSaysTheSizeWrittenAndWhatCannotBeMadeIsRefused) {
  auto index = [](int x, int y, int) { return (x + 3 * y) % 256; };
  const std::string dir = Folder("relief-size", {{"big.pcx", test::AnyPcx(640, 400, 8, 1, index)},
                                                 {"ega.pcx", test::AnyPcx(16, 16, 1, 4, index)},
                                                 {"dot.png", Ramp(2, 2)},
                                                 {"thin.png", Ramp(320, 2)}});
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case kCases[] = {
      {"big.pcx -o a.stl --pitch 1", 0, "wrote a.stl: 100.0 x 62.5 x "},
      {"dot.png -o a.stl --width 10 --border 3", 0, "wrote a.stl: 16.0 x 16.0 x "},
      {"thin.png -o a.stl --pitch 0 --width 48", 0, "wrote a.stl: 48.0 x 0.3 x "},
      {"ega.pcx -o b.stl", 1, "relivox: ega.pcx: a PCX of 4 planes of 1 bit cannot be read"},
      {"thin.png -o b.stl --pitch 0 --width 10", 2, "relivox: thin.png: the solid would be 0.0625 mm high (along y)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    auto r = RunRelivox(dir, std::string("relief ") + c.args);
    EXPECT_EQ(r.exitCode, c.status) << r.output;
    EXPECT_EQ(r.output.rfind(c.says, 0), 0u) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
  EXPECT_FALSE(fs::exists(dir + "/b.stl"));
}

TEST(ReliefCommand, SeveralInputsGoToAFolderAllOrNothing) {
  const std::string dir =
      Folder("relief-folder", {{"a.png", Ramp(50, 40)}, {"b.png", Ramp(40, 50)}, {"broken.png", {0x89, 'P', 'N'}}});
  auto r = RunRelivox(dir, "relief a.png b.png broken.png -o out -j 3 --format obj");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("broken.png"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("wrote"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/out"));

  r = RunRelivox(dir, "relief a.png b.png -o out -j 2 --format 3mf --pitch 1");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Listing(dir + "/out"), (std::set<std::string>{"a.3mf", "b.3mf"}));
  EXPECT_NE(r.output.find("wrote out/a.3mf: 100.0 x 80.0 x 4.0 mm, "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("wrote out/b.3mf: 80.0 x 100.0 x 4.0 mm, "), std::string::npos) << r.output;
}

// The adaptive mesher shares the cores between files made side by side; a file is the same
// byte for byte whichever share it got.
TEST(ReliefCommand, TheSameFileOnAnyNumberOfThreads) {
  const std::vector<uint8_t> noisy = test::MakePng(300, 200, 1, [](int x, int y) {
    const uint8_t v = uint8_t((x * 37 + y * 91 + (x * y) % 23) % 256);
    return test::Rgba{v, v, v, 255};
  });
  const std::string dir = Folder("relief-threads", {{"n.png", noisy}, {"m.png", noisy}});
  ASSERT_EQ(RunRelivox(dir, "relief n.png -o one.stl --pitch 0 --max-error 0.05 --quiet").exitCode, 0);
  ASSERT_EQ(RunRelivox(dir, "relief n.png m.png -o many -j 2 --pitch 0 --max-error 0.05 --quiet").exitCode, 0);
  const std::string one = test::ReadText(dir + "/one.stl");
  EXPECT_GT(one.size(), 84u + 50 * 1000);
  EXPECT_EQ(test::ReadText(dir + "/many/n.stl"), one);
  EXPECT_EQ(test::ReadText(dir + "/many/m.stl"), one);
}

// The modeller's own solids: a flat picture, converted or saved as a model, is a flat slab;
// the grid's last row and column (left at 0 by the conversion) no longer pull the edges down.
TEST(ReliefCommand, AFlatModelGivesAFlatSlabThroughExportAndConvert) {
  const std::string dir = Folder("relief-mend", {{"flat.pcx", test::EncodePcx(test::FlatPicture(128))},
                                                 {"model.dta", test::ModelFile(100, 100, [](int, int) { return 64; })}});
  for (const char* args : {"export model.dta -o s.stl", "convert flat.pcx -o s.stl"}) {
    SCOPED_TRACE(args);
    auto r = RunRelivox(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The whole set is compared, so a single corner at a third height, such as a sunken edge,
    // fails the test.
    EXPECT_EQ(StlHeights(dir + "/s.stl"), (std::set<float>{0.0f, 2.0f}));
  }
  // As a relief the flat model is a flat slab too: without a range it stands at mid-depth.
  auto r = RunRelivox(dir, "relief model.dta -o m.stl --pitch 1 --quiet");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The underside is at 0 and the top at base 1 plus half of depth 3.
  EXPECT_EQ(StlHeights(dir + "/m.stl"), (std::set<float>{0.0f, 2.5f}));
}

}  // namespace
}  // namespace relivox
