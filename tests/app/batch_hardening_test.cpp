// The command-line batch against hostile runs: outputs that are its inputs, folders it made
// for a run that fails, names at the length limit, numbers that are no sizes, files that
// never end, signals at random moments, and pictures that each take a large part of memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <thread>

#include "app/batch.h"
#include "import/pcx_fixture.h"
#include "import/photo_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunRelivox;

// Every file under dir with its contents, folders as "/".
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    files[e.path().string()] = e.is_directory() && !e.is_symlink() ? "/"
                               : e.is_regular_file()                ? ReadText(e.path().string())
                                                                    : "(special)";
  return files;
}

// Temporaries of a batch, hidden or not.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".part-") != std::string::npos) found.push_back(e.path().string());
  return found;
}

std::string PictureDir(const std::string& name) {
  std::string dir = test::MakeTempDir(name);
  fs::create_directory(dir + "/ph");
  test::WriteBytes(dir + "/ph/a.pcx", test::EncodePcx(test::GradientPicture()));
  test::WriteBytes(dir + "/ph/b.png", test::MakePng(40, 30, 3, [](int x, int y) -> test::Rgba {
    return {uint8_t(x * 6), uint8_t(y * 8), 50, 255};
  }));
  test::WriteBytes(dir + "/ph/bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0});
  return dir;
}

TEST(BatchHardening, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  std::string dir = PictureDir("self-overwrite");
  ASSERT_EQ(RunRelivox(dir, "convert ph/a.pcx -o model.dta").exitCode, 0);
  fs::create_directories(dir + "/links");
  fs::create_symlink("../ph/b.png", dir + "/links/b.png");
  fs::create_directories(dir + "/hard");
  fs::create_hard_link(dir + "/ph/b.png", dir + "/hard/b.png");
  struct Case {
    const char* args;
    const char* line;
  };
  const Case kCases[] = {
      {"convert ph/a.pcx ph/b.png -o ph/ --format png", "ph/b.png: would overwrite the input ph/b.png"},
      {"convert ph/b.png -o ./ph/../ph/b.png", "would overwrite the input ph/b.png"},
      {"convert ph/a.pcx ph/b.png -o links --format png", "links/b.png: would overwrite the input ph/b.png"},
      {"convert ph/a.pcx ph/b.png -o hard --format png", "hard/b.png: would overwrite the input ph/b.png"},
      {"convert ph/a.pcx ph/b.png -o new/folder/ph --format png", ""},  // a folder to make: no clash
      {"import ph/a.pcx -o ph/a.pcx", "ph/a.pcx: would overwrite the input ph/a.pcx"},
      {"export -o ./model.dta", "./model.dta: would overwrite the input model.dta"},
      {"render links/b.png -o links/b.png", "would overwrite the input links/b.png"},
  };
  for (const Case& c : kCases) {
    const auto before = Snapshot(dir);
    auto r = RunRelivox(dir, c.args);
    if (*c.line == 0) {
      EXPECT_EQ(r.exitCode, 0) << c.args << ": " << r.output;
      fs::remove_all(dir + "/new");
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_NE(r.output.find(c.line), std::string::npos) << c.args << ": " << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_EQ(Snapshot(dir), before) << c.args;
  }
}

// An output is replaced, never written into: a link at its name becomes a regular file and
// the file it pointed to stays as it was.
TEST(BatchHardening, ALinkAtAnOutputsNameIsReplacedByAFile) {
  std::string dir = PictureDir("output-link");
  test::WriteText(dir + "/target.stl", "kept");
  fs::create_symlink("target.stl", dir + "/link.stl");
  fs::create_symlink("nowhere.stl", dir + "/dangling.stl");
  for (const char* out : {"link.stl", "dangling.stl"}) {
    auto r = RunRelivox(dir, std::string("convert ph/a.pcx -o ") + out);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + out))) << out;
    EXPECT_GT(fs::file_size(dir + "/" + out), 1000u) << out;
  }
  EXPECT_EQ(ReadText(dir + "/target.stl"), "kept");
  EXPECT_FALSE(fs::exists(dir + "/nowhere.stl"));
}

// A failed run leaves neither its files nor any folder it made; folders that were there stay.
TEST(BatchHardening, AFailedBatchRemovesEveryFolderItMade) {
  std::string dir = PictureDir("failed-folders");
  fs::create_directories(dir + "/there");
  for (const char* out : {"new/a/b/c/", "new/a/b/c", "there/x/y", "there"}) {
    const auto before = Snapshot(dir);
    auto r = RunRelivox(dir, std::string("convert ph/a.pcx ph/bad.jpg -o ") + out);
    EXPECT_EQ(r.exitCode, 1) << out << ": " << r.output;
    EXPECT_NE(r.output.find("ph/bad.jpg: bad JPEG"), std::string::npos) << r.output;
    EXPECT_EQ(Snapshot(dir), before) << out;
  }
  // A pipe among the pictures is refused, not waited on.
  ASSERT_EQ(::mkfifo((dir + "/ph/pipe").c_str(), 0644), 0);
  const auto before = Snapshot(dir);
  auto r = test::RunCommand("cd '" + dir + "' && timeout 60 '" RELIVOX_BINARY "' convert ph/a.pcx ph/pipe -o new/a/");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("ph/pipe: not a regular file"), std::string::npos) << r.output;
  EXPECT_EQ(Snapshot(dir), before);
  fs::remove(dir + "/ph/pipe");
  // The same run without the bad picture keeps them.
  ASSERT_EQ(RunRelivox(dir, "convert ph/a.pcx ph/b.png -o new/a/b/c/").exitCode, 0);
  EXPECT_TRUE(fs::exists(dir + "/new/a/b/c/a.stl"));
}

// Names up to the 255-byte limit are written; the temporaries never pass it.
TEST(BatchHardening, NamesAtTheLengthLimitAreWritten) {
  std::string dir = PictureDir("long-names");
  const std::string single = std::string(248, 's') + ".stl";  // 252 bytes
  auto r = RunRelivox(dir, "convert ph/a.pcx -o " + single);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_GT(fs::file_size(dir + "/" + single), 1000u);

  const std::string stem = std::string(251, 'p');  // stem.pcx and stem.stl: 255 bytes
  fs::copy_file(dir + "/ph/a.pcx", dir + "/ph/" + stem + ".pcx");
  fs::copy_file(dir + "/ph/b.png", dir + "/ph/" + stem.substr(1) + "q.png");
  r = RunRelivox(dir, "convert ph/" + stem + ".pcx ph/" + stem.substr(1) + "q.png -o out -j 2");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir + "/out/" + stem + ".stl"));
  EXPECT_TRUE(fs::exists(dir + "/out/" + stem.substr(1) + "q.stl"));
  EXPECT_TRUE(Temporaries(dir).empty());
}

// Every number has a finite range; outside it the run stops with one line and status 2.
TEST(BatchHardening, NumbersOutsideTheirRangesAreRefused) {
  std::string dir = PictureDir("ranges");
  const char* kArgs[] = {
      "--size 1e39",  "--size 0.01",     "--size -5",          "--depth 1e308",      "--depth -1",
      "--base 1e308", "--base nan",      "--strength nan",     "--strength inf",     "--strength -1e4",
      "--size 1e400", "--depth 0x1p2000", "--image-size 99999999999x5", "--image-size 5x-5",
      "--image-size 4097x10", "--resolution 0", "--res-x 101", "-j 0", "--size 12mm",
  };
  const auto before = Snapshot(dir);
  for (const char* args : kArgs) {
    auto r = RunRelivox(dir, std::string("convert ph/a.pcx -o a.stl ") + args);
    EXPECT_EQ(r.exitCode, 2) << args << ": " << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << ": " << r.output;
    std::string option = std::string(args).substr(0, std::string(args).find(' '));
    if (option == "--size") option = "--width";  // one option, named by its new name
    EXPECT_TRUE(r.output.find(option) != std::string::npos)
        << args << ": " << r.output;
  }
  EXPECT_EQ(Snapshot(dir), before);
  // The edges themselves are taken.
  auto r = RunRelivox(dir, "convert ph/a.pcx -o edge.stl --size 2000 --depth 0 --base 0.1 --strength -1000");
  EXPECT_EQ(r.exitCode, 0) << r.output;

  const std::string help = RunRelivox(dir, "convert --help").output;
  for (const char* range : {"0.1 to 100;", "0 to 100;", "-1000 to 1000", "1 to 100;", "1 to 4096"})
    EXPECT_NE(help.find(range), std::string::npos) << range << "\n" << help;
  r = RunRelivox(dir, "render model.dta -o x.jpg");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("x.jpg: render writes a .png picture"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(".stl"), std::string::npos) << "only what render writes: " << r.output;
}

#ifndef RELIVOX_SANITIZED
// A file that reports no size and never ends, read within a memory limit below the read
// limit: the run reports it, without an abort.
TEST(BatchHardening, AnEndlessFileWithinAMemoryLimitIsReported) {
  std::string dir = test::MakeTempDir("endless");
  for (const char* command : {"convert", "relief"})
    for (const char* limit : {"400000", "2000000"}) {
      auto r = test::RunCommand("cd '" + dir + "' && ulimit -v " + limit + " && '" RELIVOX_BINARY "' " + command +
                                " /proc/self/pagemap -o x.stl");
      EXPECT_EQ(r.exitCode, 1) << command << " within " << limit << " KB: " << r.output;
      EXPECT_TRUE(r.output.find("out of memory") != std::string::npos ||
                  r.output.find("too large for a picture") != std::string::npos)
          << r.output;
      EXPECT_TRUE(fs::is_empty(dir));
    }
}
#endif

// Starts relivox with the arguments in dir, its output in dir/../NAME.out.
pid_t Start(const std::string& dir, const std::vector<std::string>& args) {
  const std::string log = dir + ".out";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> argv = {const_cast<char*>("relivox")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(RELIVOX_BINARY, argv.data());
    ::_exit(121);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Stopped at random moments by TERM, INT and HUP, a batch leaves no temporary, and either
// every output old (and no folder it made) or every one new; killed by KILL, each output is
// old or new and complete, and the next batch into the folder removes what was left.
TEST(BatchHardening, ASignalAtAnyMomentLeavesAllOrNothing) {
  std::string dir = test::MakeTempDir("batch-kill");
  constexpr int kPictures = 24;
  std::vector<std::string> args = {"convert"};
  for (int k = 0; k < kPictures; ++k) {
    std::vector<uint8_t> picture = test::GradientPicture();
    picture[static_cast<size_t>(k)] = static_cast<uint8_t>(k);  // each its own model
    const std::string name = "p" + std::to_string(k) + ".pcx";
    test::WriteBytes(dir + "/" + name, test::EncodePcx(picture));
    args.push_back(name);
  }
  auto withOutput = [&](const std::string& out) {
    std::vector<std::string> a = args;
    for (const char* extra : {"-j", "4", "--format", "obj", "-o"}) a.push_back(extra);
    a.push_back(out);
    return a;
  };
  auto outputs = [&](const std::string& out) {
    std::vector<std::string> names;
    for (int k = 0; k < kPictures; ++k) names.push_back(dir + "/" + out + "/p" + std::to_string(k) + ".obj");
    return names;
  };
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(dir, withOutput("reference"))), 0) << ReadText(dir + ".out");
  const double took = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  std::vector<std::string> fresh;
  for (const std::string& name : outputs("reference")) fresh.push_back(ReadText(name));

  fs::create_directory(dir + "/old");
  for (const std::string& name : outputs("old")) test::WriteText(name, "old\n");
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
  std::map<int, int> stopped;
  double spread = took;
  auto landed = [&] { return std::all_of(std::begin(kSignals), std::end(kSignals), [&](int s) { return stopped[s] >= 8; }); };
  for (int run = 0; run < 400 && !landed(); ++run) {
    const int sig = kSignals[run % 4];
    if (stopped[sig] >= 8) continue;
    // Half the runs go into the folder of old outputs, half into new folders to be made.
    const bool intoOld = run % 8 < 4;
    const std::string out = intoOld ? "old" : "new/" + std::to_string(run);
    const pid_t pid = Start(dir, withOutput(out));
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(fraction(random) * spread)));
    ::kill(pid, sig);
    const int status = Wait(pid);
    SCOPED_TRACE("run " + std::to_string(run) + ", " + strsignal(sig) + (intoOld ? ", old" : ", new"));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
      ++stopped[sig];
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(dir + ".out");
      spread *= 0.8;  // it ended before the signal: aim earlier
    }
    int fresher = 0, older = 0;
    const auto names = outputs(out);
    for (size_t k = 0; k < names.size(); ++k) {
      if (!fs::exists(names[k])) continue;
      const std::string text = ReadText(names[k]);
      EXPECT_TRUE(text == fresh[k] || text == "old\n") << names[k] << ": " << text.size() << " bytes";
      (text == fresh[k] ? fresher : older)++;
    }
    const std::vector<std::string> left = Temporaries(dir);
    if (sig != SIGKILL) {
      EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
      EXPECT_TRUE(fresher == kPictures || fresher == 0) << fresher << " of " << kPictures << " new";
      if (!intoOld) {
        EXPECT_EQ(fresher == 0, !fs::exists(dir + "/new")) << fresher;
      }
    } else if (!left.empty()) {
      // The next batch into the folder takes their place and removes them.
      ASSERT_EQ(Wait(Start(dir, withOutput(out))), 0) << ReadText(dir + ".out");
      EXPECT_TRUE(Temporaries(dir).empty());
    }
    if (intoOld)
      for (const std::string& name : names) test::WriteText(name, "old\n");
    fs::remove_all(dir + "/new");
  }
  for (int sig : kSignals) EXPECT_EQ(stopped[sig], 8) << strsignal(sig) << ": the signals must land while it runs";
}

#ifndef RELIVOX_SANITIZED
// An interlaced grey PNG of w x h pixels, all black: a small file that the decoder holds
// whole, at 4 bytes a pixel.
std::vector<uint8_t> InterlacedPng(int w, int h) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w), 0);
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Six pictures that each take 256 MB to decode, on six threads: the run stays within the
// batch's budget of 1 GB (and a little for the program itself) instead of taking 1.6 GB.
TEST(BatchHardening, LargePicturesAreDecodedWithinTheMemoryBudget) {
  if (test::RunCommand("test -x /usr/bin/time").exitCode != 0) GTEST_SKIP() << "no /usr/bin/time";
  std::string dir = test::MakeTempDir("batch-memory");
  const std::vector<uint8_t> png = InterlacedPng(8192, 8192);
  std::string names;
  for (int k = 0; k < 6; ++k) {
    test::WriteBytes(dir + "/i" + std::to_string(k) + ".png", png);
    names += " i" + std::to_string(k) + ".png";
  }
  auto r = test::RunCommand("cd '" + dir + "' && /usr/bin/time -f 'peak %M KB' '" RELIVOX_BINARY "' convert" + names +
                            " -o out -j 6");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("peak ([0-9]+) KB"))) << r.output;
  const long peakKb = std::stol(m[1]);
  EXPECT_LT(peakKb, (kBatchMemoryBudget >> 10) + 100 * 1024) << r.output;
  EXPECT_GT(peakKb, 256 * 1024) << "each decode holds its whole picture: " << r.output;
}
#endif

}  // namespace
}  // namespace relivox
