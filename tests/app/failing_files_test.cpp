// Files that fail while the program runs: a picture or a thumbnail file that turns into a
// directory or a failing device between two browses. The program runs in-process with a
// backend that changes the files at a chosen poll; each run ends in a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "app/modeller.h"
#include "import/pcx_fixture.h"
#include "model/model_file.h"
#include "support/scripted_backend.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

constexpr int kBrowseX = 585, kBrowseY = 398;
constexpr int kThumb0X = 149, kThumb0Y = 50;

// A scripted backend that runs a hook once its mouse has been read a given number of times,
// and closes the window when its steps have run out.
class Hooked final : public Backend {
 public:
  Hooked(std::unique_ptr<test::ScriptedBackend> inner, int hookAt, std::function<void()> hook)
      : inner_(std::move(inner)), hookAt_(hookAt), hook_(std::move(hook)) {}
  DeviceMouse ReadMouse(Platform& p) override {
    if (hook_ && inner_->reads == hookAt_) std::exchange(hook_, nullptr)();
    if (inner_->steps.empty()) p.closeRequested = true;
    return inner_->ReadMouse(p);
  }
  void WarpMouse(Platform& p, int x, int y) override { inner_->WarpMouse(p, x, y); }
  bool KeyWaiting(Platform& p) override { return inner_->KeyWaiting(p); }
  int ReadKey(Platform& p) override { return inner_->ReadKey(p); }
  void DiscardKeys(Platform& p) override { inner_->DiscardKeys(p); }
  void Sound(Platform& p, int hz) override { inner_->Sound(p, hz); }
  void NoSound(Platform& p) override { inner_->NoSound(p); }
  void Delay(Platform& p, int ms) override { inner_->Delay(p, ms); }
  uint64_t Microseconds(Platform& p) override { return inner_->Microseconds(p); }
  bool RetraceBit(Platform& p) override { return inner_->RetraceBit(p); }

 private:
  std::unique_ptr<test::ScriptedBackend> inner_;
  int hookAt_;
  std::function<void()> hook_;
};

// Runs the modeller in dir: browse and leave without a pick (the cell after the only
// thumbnail), change the files, then browse again or pick the thumbnail, and close the
// window. The last text-screen line goes to stderr, for the death test to match.
[[noreturn]] void RunWithChange(const std::string& dir, const std::function<void()>& change, bool browseAgain) {
  fs::current_path(dir);
  auto inner = std::make_unique<test::ScriptedBackend>();
  test::ScriptedBackend& s = *inner;
  s.Hold(300, 200, 0, 5);
  s.Click(kBrowseX, kBrowseY);
  s.Hold(kThumb0X + 82, kThumb0Y, 0, 3);
  s.Click(kThumb0X + 82, kThumb0Y);  // cell 1: closes without a pick
  s.Hold(300, 200, 0, 5);
  int hookAt = 0;
  for (const auto& step : s.steps) hookAt += step.repeat;
  s.Click(kBrowseX, kBrowseY);
  if (!browseAgain) {
    s.Hold(kThumb0X, kThumb0Y, 0, 3);
    s.Click(kThumb0X, kThumb0Y);
  }
  s.Hold(300, 200, 0, 5);
  Platform p;
  p.backend = std::make_unique<Hooked>(std::move(inner), hookAt, change);
  p.echoText = false;
  InstallExitHandler(p, [&p] {
    if (!p.textScreen.empty()) std::fprintf(stderr, "last line: %s\n", p.textScreen.back().c_str());
  });
  const int code = RunModeller(p);
  std::fprintf(stderr, "ended normally\n");
  std::exit(code);
}

TEST(FailingFiles, NoFailedReadCrashesAndTheModelIsKept) {
  struct Case {
    const char* what;
    const char* file;
    const char* becomes;  // "directory", "pipe", or the target of a link
    bool browseAgain;
    int exitCode;
    const char* output;
  };
  const Case cases[] = {
      {"a picture turns into a directory", "a.pcx", "directory", false, 0, "ended normally"},
      {"a picture turns into a failing device", "a.pcx", "/proc/self/mem", false, 0, "ended normally"},
      {"a picture turns into a pipe", "a.pcx", "pipe", false, 0, "ended normally"},
      {"a thumbnail file turns into a directory", "0.BRW", "directory", true, 2, "Cannot read the thumbnail file"},
      {"a thumbnail file turns into a failing device", "0.BRW", "/proc/self/mem", true, 2,
       "Cannot read the thumbnail file"},
      {"a thumbnail file turns into a pipe", "0.BRW", "pipe", true, 2, "Cannot read the thumbnail file"},
      {"a thumbnail file turns into an endless device", "0.BRW", "/dev/zero", true, 2,
       "Cannot read the thumbnail file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = test::MakeTempDir("failing-files");
    fs::copy_file(RELIVOX_SHARE_DIR "/modeller.vga", dir + "/modeller.vga");
    test::WriteBytes(dir + "/a.pcx", test::EncodePcx(test::FlatPicture(128)));
    const std::string file = dir + "/" + c.file;
    auto change = [file, becomes = std::string(c.becomes)] {
      fs::remove(file);
      if (becomes == "directory")
        fs::create_directory(file);
      else if (becomes == "pipe")
        ::mkfifo(file.c_str(), 0644);
      else
        fs::create_symlink(becomes, file);
    };
    EXPECT_EXIT(RunWithChange(dir, change, c.browseAgain), ::testing::ExitedWithCode(c.exitCode), c.output);
    const std::string model = test::ReadText(dir + "/model.dta");
    EXPECT_EQ(std::count(model.begin(), model.end(), '\n'), 20405) << "model.dta written";
    // The session removes its own cache file; what took the name from it is not the session's.
    const bool replacedCache = std::string(c.file) == "0.BRW";
    EXPECT_EQ(fs::exists(fs::symlink_status(dir + "/0.BRW")), replacedCache)
        << (replacedCache ? "what replaced the cache file is removed" : "the cache is not removed");
  }
}

}  // namespace
}  // namespace relivox
