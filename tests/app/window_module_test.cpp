// The window's libraries load only when the window opens, the photo libraries (libtiff,
// libwebp, libheif) only when a file of theirs is read, and no run loads lib3mf or libzip (3MF
// is written by our own code): the command line and replays run without them, and a program
// whose window module is missing or broken says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "import/pcx_fixture.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunCommand;

// Every shared object a run of the program loaded, as the dynamic loader lists them
// (LD_DEBUG=files); `env` goes before the program on the command line.
struct LoadedRun {
  test::RunResult result;
  std::string loaded;
};
LoadedRun RunListingLoads(const std::string& dir, const std::string& env, const std::string& args) {
  const std::string log = dir + "/loaded";
  LoadedRun run;
  run.result = RunCommand("cd '" + dir + "' && env " + env + " LD_DEBUG=files LD_DEBUG_OUTPUT='" + log + "' '" RELIVOX_BINARY
                          "' " + args + " </dev/null");
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with("loaded.")) {
      run.loaded += ReadText(e.path().string());
      fs::remove(e.path());
    }
  return run;
}

TEST(WindowModule, TheCommandLineAndReplaysNeverLoadTheWindowLibraries) {
  const std::string dir = test::ReplayDir("module-lean");
  test::WriteBytes(dir + "/grad.pcx", test::EncodePcx(test::GradientPicture()));
  test::WriteText(dir + "/run.rvx", "polls 3\nclose\npolls 1\n");
  // A TIFF fixture: 2 x 1 grey pixels, one strip.
  test::WriteText(dir + "/two.tif", std::string("II*\0\x08\0\0\0\x07\0"
                                                "\x00\x01\x03\0\x01\0\0\0\x02\0\0\0"  // width 2
                                                "\x01\x01\x03\0\x01\0\0\0\x01\0\0\0"  // height 1
                                                "\x02\x01\x03\0\x01\0\0\0\x08\0\0\0"  // 8 bits
                                                "\x06\x01\x03\0\x01\0\0\0\x01\0\0\0"  // black is 0
                                                "\x11\x01\x04\0\x01\0\0\0\x5e\0\0\0"  // strip at 94
                                                "\x16\x01\x03\0\x01\0\0\0\x01\0\0\0"  // 1 row a strip
                                                "\x17\x01\x04\0\x01\0\0\0\x02\0\0\0"  // 2 bytes
                                                "\0\0\0\0\x40\xc0",
                                                96));
  struct Case {
    const char* args;
    int exitCode;
    const char* photoLibrary = nullptr;  // the photo library this run loads, if any
  };
  const Case cases[] = {
      {"--version", 0},
      {"--help", 0},
      {"convert grad.pcx -o grad.stl", 0},
      {"convert grad.pcx -o grad.png", 0},
      {"import grad.pcx -o grey.pcx", 0},
      {"relief grad.pcx -o relief.stl", 0},
      {"relief grad.pcx -o relief.3mf", 0},
      {"convert missing.jpg -o x.stl", 1},
      {"--replay run.rvx", 0},  // leaves model.dta for the next two
      {"export model.dta -o model.obj", 0},
      {"render model.dta -o model.png", 0},
      {"import two.tif -o two.pcx", 0, "libtiff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const LoadedRun run = RunListingLoads(dir, "", c.args);
    EXPECT_EQ(run.result.exitCode, c.exitCode) << run.result.output;
    ASSERT_NE(run.loaded.find("libc.so"), std::string::npos) << "the loader wrote no list";
    for (const char* library : {"SDL", "relivox-window", "libX11", "libasound", "libwayland"})
      EXPECT_EQ(run.loaded.find(library), std::string::npos) << library;
    for (const char* library : {"lib3MF", "libcrypto", "libzip"})
      EXPECT_EQ(run.loaded.find(library), std::string::npos) << library;
    if (!c.photoLibrary) {
      for (const char* library : {"libtiff", "libwebp", "libheif", "libx265", "libde265"})
        EXPECT_EQ(run.loaded.find(library), std::string::npos) << library;
    } else {
      // libtiff brings libwebp for its WebP compression, but never libheif and its codecs.
      EXPECT_NE(run.loaded.find(c.photoLibrary), std::string::npos) << c.photoLibrary;
      EXPECT_EQ(run.loaded.find("libheif"), std::string::npos);
    }
  }
}

// The same check finds them on the window path: without a display the module and SDL load,
// SDL finds no display, and the program says so.
TEST(WindowModule, TheWindowPathLoadsThemFromTheModule) {
  const std::string dir = test::ReplayDir("module-window");
  const LoadedRun run = RunListingLoads(dir, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "");
  EXPECT_EQ(run.result.exitCode, 1) << run.result.output;
  EXPECT_NE(run.result.output.find("no display"), std::string::npos) << run.result.output;
  EXPECT_NE(run.loaded.find("relivox-window.so"), std::string::npos);
  EXPECT_NE(run.loaded.find("libSDL2"), std::string::npos);
}

// A program copied without its module, or beside a file that is no module of this build,
// still runs the command line, and its window path ends with a clear message and status 1
// without calling into what it found (the stale module aborts when called).
TEST(WindowModule, AMissingOrBrokenModuleIsReportedWhenTheWindowOpens) {
  struct Case {
    const char* name;
    const char* text;  // relivox-window.so beside the program holds this text,
    const char* copy;  // or is a copy of this file; neither: there is none
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, nullptr, "relivox-window.so is missing"},
      {"broken", "not a shared object\n", nullptr, "cannot load the window module"},
      {"other-library", nullptr, RELIVOX_SLOW_FSYNC, "is not a window module of relivox"},
      {"stale", nullptr, RELIVOX_STALE_WINDOW_MODULE, "belongs to another build of relivox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::MakeTempDir(std::string("module-") + c.name);
    fs::copy_file(RELIVOX_BINARY, dir + "/relivox");
    if (c.text) test::WriteText(dir + "/relivox-window.so", c.text);
    if (c.copy) fs::copy_file(c.copy, dir + "/relivox-window.so");
    auto version = RunCommand("'" + dir + "/relivox' --version");
    EXPECT_EQ(version.exitCode, 0) << version.output;
    auto window = RunCommand("cd '" + dir + "' && '" + dir + "/relivox' </dev/null");
    EXPECT_EQ(window.exitCode, 1) << window.output;
    EXPECT_NE(window.output.find(c.message), std::string::npos) << window.output;
    EXPECT_EQ(std::count(window.output.begin(), window.output.end(), '\n'), 1) << window.output;
  }
}

}  // namespace
}  // namespace relivox
