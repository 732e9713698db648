// The subcommands, run as a user runs them: conversions that equal what the modeller writes,
// solids that mesh tools accept, and failures that write nothing.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "export/solid.h"
#include "import/pcx_fixture.h"
#include "import/photo_fixture.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::kBrowse;
using test::kDialogSave;
using test::kDxfMark;
using test::kExitWithOk;
using test::kSave;
using test::ReadText;
using test::RunRelivox;

// A working directory with the main screen image and the given files.
std::string Folder(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files = {}) {
  // ReplayDir sets the folder up before the files go in, so the caller's pictures lie beside what
  // a replayed session needs. Tests that must start from an empty folder call MakeTempDir instead.
  std::string dir = test::ReplayDir(name);
  for (const auto& [file, bytes] : files) test::WriteBytes(dir + "/" + file, bytes);
  return dir;
}

// Collects full paths at every depth, folders included, so two listings differ as soon as a file
// or an empty folder appears. Contents, sizes and permissions are not compared.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

// The browser's pick and the Save dialog give the same files as convert, byte for byte, and
// the model file of that session is what convert writes as .dta.
TEST(CommandLine, ConvertWritesWhatTheSaveDialogWrites) {
  std::string dir = Folder("cli-save", {{"grad.pcx", test::EncodePcx(test::GradientPicture())}});
  // The first save takes the dialog as it opens and gives relivox.ASC; the second ticks the DXF
  // mark first and gives relivox.DXF. Leaving through the exit dialog writes model.dta, so that
  // step has to come last.
  auto run = test::RunReplay(dir, "polls 3\n" + Click(kBrowse) + "click 149 50\npolls 3\n" + Click(kSave) +
                                      Click(kDialogSave) + Click(kSave) + Click(kDxfMark) + Click(kDialogSave) + kExitWithOk);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // The conversions run in a folder of their own, so none of their files can be mistaken for the
  // session's. The extension alone picks the format here: .asc, .dxf or .dta.
  std::string out = test::MakeTempDir("cli-convert");
  for (const char* name : {"relivox.asc", "relivox.dxf", "session.dta"}) {
    auto r = RunRelivox(out, "convert '" + dir + "/grad.pcx' -o " + name);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  EXPECT_EQ(ReadText(out + "/relivox.asc"), ReadText(dir + "/relivox.ASC"));
  EXPECT_EQ(ReadText(out + "/relivox.dxf"), ReadText(dir + "/relivox.DXF"));
  EXPECT_EQ(ReadText(out + "/session.dta"), ReadText(dir + "/model.dta"));
}

// A .dta of another resolution and curve opens in the modeller and comes back unchanged.
TEST(CommandLine, ModelFileOpensAndExitsUnchanged) {
  std::string dir = Folder("cli-dta", {{"grad.pcx", test::EncodePcx(test::GradientPicture())}});
  // Neither resolution is the default 100, and curve and strength are set as well. A session that
  // ignored the file and started from its defaults would therefore not write the same bytes back.
  auto r = RunRelivox(dir, "convert grad.pcx --res-x 37 --res-y 80 --curve sinus --strength 1.5 -o model.dta");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string written = ReadText(dir + "/model.dta");
  // 20405 is the 3 header lines checked next plus 2 * 101 * 101 = 20402. The grid is written at
  // its full 101 x 101 whatever the resolution, here 37 by 80.
  ASSERT_EQ(std::count(written.begin(), written.end(), '\n'), 20405);
  // The 50 characters are the title with its line end (42) and the two resolutions with theirs (4
  // each), X before Y.
  EXPECT_EQ(written.substr(0, 50), "Velmoraq -RELIVOX- 1998 Export File Data\r\n37\r\n80\r\n");
  // The session does nothing but open and exit, so a difference in model.dta can only come from
  // reading the file or writing it back.
  auto run = test::RunReplay(dir, "polls 3\n" + kExitWithOk);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadText(dir + "/model.dta"), written);
}

// A photograph imported as PCX is listed by the browser and converts as the photograph does.
TEST(CommandLine, ImportedPhotoReachesTheBrowser) {
  std::string dir = Folder("cli-import");
  auto r = RunRelivox(dir, "import '" RELIVOX_TEST_DATA "/import/coffee.jpg' -o coffee.pcx");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The same click that picks grad.pcx in the first test picks coffee.pcx here, so the imported
  // file has to appear in the browser's list. The exit then leaves the converted model in
  // model.dta.
  auto run = test::RunReplay(dir, "polls 3\n" + Click(kBrowse) + "click 149 50\npolls 3\n" + kExitWithOk);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Converts the photograph without the PCX step in between. It goes to direct.dta because
  // model.dta in this folder holds the session's result, which is the other half of the
  // comparison.
  r = RunRelivox(dir, "convert '" RELIVOX_TEST_DATA "/import/coffee.jpg' -o direct.dta");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadText(dir + "/direct.dta"), ReadText(dir + "/model.dta"));
}

// What a mesh tool prints, as one string; empty when the tool is not installed.
std::string Tool(const std::string& command) { return test::RunCommand(command).output; }

// Gives the first number after the label and a colon or equals sign, still as text: "Volume :
// 12.5" gives "12.5". The label goes into the pattern unescaped, so it must hold no regex
// characters. A missing label gives "?", which fails a text comparison and shows up in its
// message, while std::stod or std::stoul throws on it.
std::string Field(const std::string& text, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(label + R"( *[:=] *(-?[0-9.]+))"))) return "?";
  return m[1];
}

// admesh finds every solid closed and in one part, and assimp reads STL and OBJ with every face;
// with every grid vertex kept (--max-error 0) and with the adaptive surface.
TEST(CommandLine, SolidsAreClosedForMeshTools) {
  // The shell's "command -v" prints a path for a tool it finds and nothing otherwise, so empty
  // output means the tool is missing.
  if (Tool("command -v admesh").empty() || Tool("command -v assimp").empty()) GTEST_SKIP() << "admesh or assimp missing";
  std::string dir = Folder("cli-solids", {{"grad.pcx", test::EncodePcx(test::GradientPicture())},
                                          {"flat.pcx", test::EncodePcx(test::FlatPicture(0))}});
  struct Case {
    const char* picture;
    int resX, resY;
    const char* extra;
  };
  // The resolutions run from the smallest, 1, to the largest, 100, with uneven pairs so that a
  // mix-up of X and Y shows. 101 is refused, as FailuresWriteNothing checks.
  const Case kCases[] = {
      {"grad.pcx", 1, 1, ""},   {"grad.pcx", 2, 2, ""},   {"grad.pcx", 3, 3, ""},  {"grad.pcx", 1, 3, ""},
      {"grad.pcx", 100, 100, ""}, {"grad.pcx", 100, 7, " --size 60 --depth 3 --base 0.5"},
      {"flat.pcx", 5, 5, ""},  // a flat relief: only the base's thickness
  };
  for (const Case& c : kCases) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.resX) + " x " + std::to_string(c.resY) + c.extra +
                   (full ? " full" : " adaptive"));
      // STL and OBJ are made from the same arguments, so both files must hold the same number of
      // faces.
      std::string args = std::string("convert ") + c.picture + " --res-x " + std::to_string(c.resX) + " --res-y " +
                         std::to_string(c.resY) + c.extra + (full ? " --max-error 0" : "");
      ASSERT_EQ(RunRelivox(dir, args + " -o s.stl").exitCode, 0);
      ASSERT_EQ(RunRelivox(dir, args + " -o s.obj").exitCode, 0);
      std::string report = Tool("admesh '" + dir + "/s.stl'");
      // With every vertex kept, the count follows from the resolution and SolidFaceCount gives it.
      // The adaptive count depends on the picture, so it is taken from admesh, held to at most the
      // full count, and then used as the number assimp must find in both files.
      const std::string faces = full ? std::to_string(SolidFaceCount(c.resX, c.resY)) : Field(report, "Number of facets");
      EXPECT_EQ(Field(report, "Number of facets"), faces) << report;
      if (!full) {
        EXPECT_LE(std::stoul(faces), SolidFaceCount(c.resX, c.resY));
      }
      // admesh repairs a mesh while it checks it and reports what it had to do. A zero in each of
      // these means the file was already closed and consistently oriented as written.
      for (const char* zero : {"Total disconnected facets", "Degenerate facets", "Edges fixed", "Facets removed",
                               "Facets added", "Facets reversed", "Backwards edges", "Normals fixed"})
        EXPECT_EQ(Field(report, zero), "0") << zero << "\n" << report;
      EXPECT_EQ(Field(report, "Number of parts"), "1") << report;
      EXPECT_GT(std::stod(Field(report, "Volume")), 0.0) << report;
      // The one case with extra options sets size, depth and base together, so a non-empty string
      // stands for all three below.
      const bool sized = std::strlen(c.extra) > 0;
      const int cellsX = SolidCells(c.resX), cellsY = SolidCells(c.resY);
      // The longer side gets the whole size and the other its share by cells, so X is 100 only
      // when it has at least as many cells as Y. In the sized case, 100 by 7, X is the longer side
      // and gets the full 60.
      EXPECT_NEAR(std::stod(Field(report, "Max X")), sized ? 60.0 : 100.0 * cellsX / std::max(cellsX, cellsY), 1e-4)
          << report;
      // The top is base plus depth: 3.5 is 0.5 + 3 from the options, and 7 is the default base of
      // 2 plus a default depth of 5. The flat picture has no relief, which leaves the 2.
      const double top = std::string(c.picture) == "flat.pcx" ? 2.0 : sized ? 3.5 : 7.0;
      EXPECT_NEAR(std::stod(Field(report, "Max Z")), top, 1e-5) << report;

      for (const char* file : {"s.stl", "s.obj"}) {
        std::string info = Tool("assimp info '" + dir + "/" + file + "'");
        EXPECT_EQ(Field(info, "Faces"), faces) << file << "\n" << info;
      }
    }
  }
}

// Several pictures go into a folder, the same files on one thread as on many.
TEST(CommandLine, SeveralPicturesInParallel) {
  std::string dir = Folder("cli-batch", {{"a.pcx", test::EncodePcx(test::GradientPicture())},
                                         {"b.pcx", test::EncodePcx(test::FlatPicture(100))},
                                         {"c.png", test::MakePng(64, 64, 3, [](int x, int y) -> test::Rgba {
                                            // x and y stop at 63, so the products reach 252 at
                                            // most and fit a byte.
                                            return {uint8_t(x * 4), uint8_t(y * 4), 90, 255};
                                          })}});
  // With several inputs, -o names a folder, and without --format the files in it are STL. This run
  // on one thread is the reference for the STL run on three.
  ASSERT_EQ(RunRelivox(dir, "convert a.pcx b.pcx c.png -o one -j 1").exitCode, 0);
  auto r = RunRelivox(dir, "convert a.pcx b.pcx c.png -o many --format obj -j 3");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(RunRelivox(dir, "convert a.pcx b.pcx c.png -o many-stl -j 3").exitCode, 0);
  for (const char* name : {"a", "b", "c"}) {
    // Two empty files would compare equal too, so emptiness is ruled out before the comparison.
    EXPECT_FALSE(ReadText(dir + "/one/" + name + ".stl").empty()) << name;
    EXPECT_EQ(ReadText(dir + "/one/" + name + ".stl"), ReadText(dir + "/many-stl/" + name + ".stl")) << name;
    EXPECT_TRUE(fs::exists(dir + "/many/" + name + ".obj")) << name;
  }
  // Two different pictures must give different solids. Without this, a batch that wrote one
  // picture under each name would pass.
  EXPECT_NE(ReadText(dir + "/one/a.stl"), ReadText(dir + "/one/b.stl"));
}

// A rendered picture of the requested size, from a conversion or a saved model.
TEST(CommandLine, RenderedPictures) {
  std::string dir = Folder("cli-render", {{"grad.pcx", test::EncodePcx(test::GradientPicture())}});
  // The render and export cases without an input read model.dta from the working directory, so it
  // must exist before the loop.
  ASSERT_EQ(RunRelivox(dir, "convert grad.pcx -o model.dta").exitCode, 0);
  struct Case {
    const char* args;
    int w, h;
  };
  // The cases write r.png over and over. Neighbouring cases differ in size, so a file left from
  // the case before would fail the width and height checks. 800 x 600 is what render uses when no
  // size is given.
  const Case kCases[] = {
      {"render -o r.png", 800, 600},
      {"render model.dta -o r.png --view top --size 64x48 --colours height", 64, 48},
      {"export -o r.png --image-size 33x200", 33, 200},
      {"convert grad.pcx -o r.png --view top --image-size 320x200", 320, 200},
  };
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, c.args);
    ASSERT_EQ(r.exitCode, 0) << c.args << ": " << r.output;
    png_image png;
    // libpng's simplified reader wants the struct zeroed and its version set before the first
    // call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, (dir + "/r.png").c_str())) << c.args;
    // The first call fills in width and height from the header. The format must be chosen after it
    // and before the buffer is sized, because PNG_IMAGE_SIZE depends on it: RGB makes 3 bytes a
    // pixel, whatever the file stores.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, px.data(), 0, nullptr));
    EXPECT_EQ(static_cast<int>(png.width), c.w) << c.args;
    EXPECT_EQ(static_cast<int>(png.height), c.h) << c.args;
    // The relief fills the middle; the corner is background.
    const size_t middle = 3 * ((png.height / 2) * png.width + png.width / 2);
    // Compares the three bytes of the top left pixel with those of the middle one. At 64 x 48 the
    // middle starts at byte 3 * (24 * 64 + 32) = 4704.
    EXPECT_NE(std::vector<uint8_t>(px.begin(), px.begin() + 3), std::vector<uint8_t>(px.begin() + middle, px.begin() + middle + 3))
        << c.args;
  }
}

// Every failure is one line naming the file and the cause, a non-zero status, and no file.
// Converting over an existing file keeps its permission bits; a file the user may not
// write is left as it is.
TEST(CommandLine, ReplacingAFileKeepsItsPermissionsAndSparesAProtectedOne) {
  std::string dir = Folder("cli-modes", {{"grad.pcx", test::EncodePcx(test::GradientPicture())}});
  test::WriteText(dir + "/kept.asc", "old\r\n");
  // A new file under the common umask of 022 would get 0644, so 0640 shows whether the old file's
  // bits were carried over.
  fs::permissions(dir + "/kept.asc", fs::perms(0640));
  auto r = RunRelivox(dir, "convert grad.pcx -o kept.asc");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The content has to change as well, or a run that left the file alone would pass the permission
  // check.
  EXPECT_NE(test::ReadText(dir + "/kept.asc"), "old\r\n");
  EXPECT_EQ(fs::status(dir + "/kept.asc").permissions() & fs::perms::all, fs::perms(0640));

  test::WriteText(dir + "/locked.asc", "old\r\n");
  // Renaming a new file over an old one needs write permission on the folder, not on the file. The
  // program therefore has to heed the file's own mode for this to fail.
  fs::permissions(dir + "/locked.asc", fs::perms(0444));
  r = RunRelivox(dir, "convert grad.pcx -o locked.asc");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("cannot write locked.asc: permission denied"), std::string::npos) << r.output;
  EXPECT_EQ(test::ReadText(dir + "/locked.asc"), "old\r\n");
}

TEST(CommandLine, FailuresWriteNothing) {
  std::vector<uint8_t> png = test::MakePng(40, 40, 1, [](int, int) -> test::Rgba { return {9, 9, 9, 255}; });
  std::vector<uint8_t> jpeg = test::MakeJpeg(40, 40, 1, [](int x, int) -> test::Rgba { return {uint8_t(x), 0, 0, 255}; });
  // The two cut pictures keep their first half, so they are still recognised by their start and
  // fail in decoding. The error then names the format, as in "bad PNG".
  std::string dir = Folder("cli-fail", {{"grad.pcx", test::EncodePcx(test::GradientPicture())},
                                        {"old.pcx", test::PcxFile(test::RunLengthEncode(test::FlatPicture(1)), 2)},
                                        {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
                                        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
                                        {"model.bad", {'x', '\r', '\n'}}});
  fs::create_directory(dir + "/sub");
  // A good picture with the same stem as grad.pcx, so the clash over out/grad.stl is the only
  // reason for that case to fail.
  test::WriteBytes(dir + "/sub/grad.png", png);
  // Begins as a PCX file of version 5 does, which leaves the size as the cause. 1 << 30 bytes is
  // the 1024 MB of the expected message.
  test::WriteBytes(dir + "/huge.pcx", {10, 5});
  fs::resize_file(dir + "/huge.pcx", 1ull << 30);  // sparse: 1 GB that takes no disk
  // The start reads like a model file, with a title line and two resolutions, and the rest is zero
  // bytes from the resize. The expected error is about the size, not the format.
  test::WriteText(dir + "/huge.dta", "Header\r\n100\r\n100\r\n");
  fs::resize_file(dir + "/huge.dta", 1ull << 30);
  struct Case {
    const char* args;
    const char* line;  // a part of the one line on stderr
  };
  // In the batch cases grad.pcx is good and only the second input fails, yet neither its solid nor
  // the folder out may appear. nan has a case of its own because it is neither below 0 nor above
  // 10, so two plain comparisons would let it pass. That case also has no model.dta to read, so
  // the option must be reported before the missing file.
  const Case kCases[] = {
      {"convert missing.pcx -o a.stl", "missing.pcx: no such file"},
      {"convert old.pcx -o a.stl", "old.pcx: PCX version 2"},
      {"convert huge.pcx -o a.stl", "huge.pcx: too large for a picture (1024 MB)"},
      {"convert /proc/self/pagemap -o a.stl", "pagemap: too large for a picture (over 512 MB)"},  // reports size 0
      {"convert cut.png -o a.stl", "cut.png: bad PNG"},
      {"convert cut.jpg -o a.asc", "cut.jpg: bad JPEG"},
      {"convert grad.pcx -o a.xyz", "a.xyz: unknown extension .xyz"},
      {"convert grad.pcx -o nowhere/a.stl", "cannot write nowhere/a.stl"},
      {"convert grad.pcx cut.png -o out", "cut.png: bad PNG"},
      {"convert grad.pcx sub/grad.png -o out", "sub/grad.png: would write out/grad.stl"},
      {"convert grad.pcx -o a.stl --base 0", "--base: 0 is not a number from 0.1 to 100"},
      {"convert grad.pcx -o a.stl --max-error -1", "--max-error: -1 is not a number from 0 to 10"},
      {"export model.dta -o a.obj --max-error nan", "--max-error: nan is not a number from 0 to 10"},
      {"convert grad.pcx -o a.stl --resolution 101", "--resolution"},
      {"convert grad.pcx -o a.png --image-size 10", "--image-size: 10 is not WxH"},
      {"export -o a.stl", "model.dta: no such file"},
      {"export model.bad -o a.obj", "model.bad: not a model file"},
      {"export huge.dta -o a.obj", "huge.dta: far larger than any model file"},
      {"import grad.pcx -o a.png", "a.png: the picture for the browser must be named *.pcx"},
      {"render model.bad -o a.stl", "a.stl: render writes a .png picture"},
      {"--replay-log log.txt", "--replay-log"},
  };
  // Taken once, after the last fixture is in place. A file that one case leaves behind also fails
  // the cases after it, so the first failure reported is the one to look at.
  const std::set<std::string> before = Listing(dir);
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, c.args);
    EXPECT_NE(r.exitCode, 0) << c.args;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.args << ": " << r.output;
    // One newline in the whole output means the message is not followed by a usage text or a
    // second error.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.args << ": " << r.output;
    EXPECT_EQ(Listing(dir), before) << c.args;
  }
}

}  // namespace
}  // namespace relivox

namespace relivox {
namespace {

TEST(CommandLine, HelpAndVersion) {
  // MakeTempDir rather than ReplayDir, because the last check needs a folder that holds nothing
  // unless the program wrote it.
  std::string dir = test::MakeTempDir("cli-help");
  auto version = test::RunRelivox(dir, "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "relivox 1.0\n");
  for (const char* command : {"convert", "import", "export", "render"}) {
    auto help = test::RunRelivox(dir, std::string(command) + " --help");
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.output.find("--output"), std::string::npos) << command << ": " << help.output;
  }
  const std::string help = test::RunRelivox(dir, "--help").output;
  EXPECT_NE(help.find("convert"), std::string::npos);
  EXPECT_NE(help.find("--replay SCRIPT"), std::string::npos) << help;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// A run that succeeds says what it wrote, one line per file, and nothing with --quiet.
TEST(CommandLine, EveryWrittenFileGetsOneLineUnlessQuiet) {
  std::string dir = test::ReplayDir("cli-wrote");
  test::WriteBytes(dir + "/grad.pcx", test::EncodePcx(test::GradientPicture()));
  test::WriteBytes(dir + "/flat.pcx", test::EncodePcx(test::FlatPicture(0)));
  test::WriteBytes(dir + "/grey.png", test::MakePng(64, 40, 1, [](int x, int) { return test::Rgba{uint8_t(4 * x), 0, 0, 255}; }));
  // Makes the model that the export and render cases read, so it has to come before the loop.
  ASSERT_EQ(RunRelivox(dir, "convert grad.pcx -q -o m.dta").exitCode, 0);
  struct Case {
    const char* args;
    const char* lines;
  };
  // In "50.0 x 16.7 x 4.0", 16.7 is 50 / 3, since the cells stand 3 to 1 although the resolutions
  // are 10 to 4, and 4.0 is depth 3 plus base 1. The flat relief needs only a box, six sides of
  // two triangles, hence 12. A resolution of 50 gives 51 vertices, one more than its steps, and Y
  // keeps the default 100 with 101. A batch reports its files in the order of the arguments.
  const Case kCases[] = {
      {"convert grad.pcx -o a.stl", "wrote a.stl: 100.0 x 100.0 x 7.0 mm, 9184 triangles\n"},
      {"convert grad.pcx --max-error 0 -o a0.stl", "wrote a0.stl: 100.0 x 100.0 x 7.0 mm, 20790 triangles\n"},
      // The longer side gets --size over the cells that hold the picture; a flat relief is the base alone.
      {"convert grad.pcx --res-x 10 --res-y 4 --size 50 --depth 3 --base 1 -o a.obj",
       "wrote a.obj: 50.0 x 16.7 x 4.0 mm, 124 triangles\n"},
      {"convert flat.pcx --resolution 2 -o f.stl", "wrote f.stl: 100.0 x 100.0 x 2.0 mm, 12 triangles\n"},
      {"convert grad.pcx flat.pcx --resolution 1 -o out --format stl",
       "wrote out/grad.stl: 100.0 x 100.0 x 7.0 mm, 12 triangles\nwrote out/flat.stl: 100.0 x 100.0 x 2.0 mm, 12 triangles\n"},
      {"convert grad.pcx --res-x 50 -o a.asc", "wrote a.asc: ASC scene of 51 x 101 vertices\n"},
      {"convert grad.pcx -o a.png --image-size 40x30", "wrote a.png: 40 x 30 picture\n"},
      {"import grey.png -o g.pcx", "wrote g.pcx: 320 x 200 grey picture\n"},
      {"export m.dta -o m.dxf", "wrote m.dxf: DXF drawing of 101 x 101 vertices\n"},
      {"export m.dta -o m2.dta", "wrote m2.dta: model file of 101 x 101 vertices\n"},
      {"render m.dta -o r1.png --image-size 64x48", "wrote r1.png: 64 x 48 picture\n"},
      {"render m.dta -o r2.png --size 64x48", "wrote r2.png: 64 x 48 picture\n"},
  };
  for (const Case& c : kCases) {
    auto r = RunRelivox(dir, c.args);
    ASSERT_EQ(r.exitCode, 0) << c.args << ": " << r.output;
    // The whole output is compared, so a stray warning fails the case as surely as a wrong number.
    EXPECT_EQ(r.output, c.lines) << c.args;
    // The quiet run repeats the case over the files just written, so replacing an existing output
    // must be silent too.
    auto quiet = RunRelivox(dir, std::string(c.args) + " --quiet");
    ASSERT_EQ(quiet.exitCode, 0) << c.args << ": " << quiet.output;
    EXPECT_EQ(quiet.output, "") << c.args;
  }
  // --size is the old name of render's --image-size: the same picture.
  EXPECT_EQ(ReadText(dir + "/r1.png"), ReadText(dir + "/r2.png"));
}

}  // namespace
}  // namespace relivox
