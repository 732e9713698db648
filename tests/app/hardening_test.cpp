// The whole program against hostile conditions: killed at any moment while it writes, out of
// file space, out of memory with a huge picture, stopped by a fatal signal, an unreadable
// "model.dta" that cannot be kept aside, and a close while a text field waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "import/pcx_fixture.h"
#include "model/model_file.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunCommand;
using test::RunRelivox;
using test::WriteText;

std::string PrepareDir(const std::string& name, const std::string& script) {
  std::string dir = test::MakeTempDir(name);
  fs::copy_file(RELIVOX_SHARE_DIR "/modeller.vga", dir + "/modeller.vga");
  WriteText(dir + "/run.rvx", script);
  return dir;
}

std::string Click(int x, int y) { return "click " + std::to_string(x) + " " + std::to_string(y) + "\npolls 3\n"; }
const std::string kSaveAsc = Click(589, 427) + Click(212, 143) + Click(370, 174);
const std::string kSaveDxf = Click(589, 427) + Click(212, 154) + Click(370, 174);
const std::string kConfirmOk = Click(150, 174);
const std::string kExitWithOk = Click(589, 456) + kConfirmOk;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A model whose cells all differ from a flat one, written with LF line ends: a CR LF file
// found afterwards is one the program wrote.
std::string OldModel() {
  std::string text = std::string(kModelFileHeader) + "\n100\n100\n";
  for (int k = 0; k < kGridCells; ++k) text += std::to_string(k % 200 - 100) + "\n" + std::to_string(k % 2) + "\n";
  return text;
}

// Starts the program in dir on run.rvx; its output goes to dir/out.txt. With slowFsync every
// fsync of the program takes half a second and leaves dir/fsync-started as it begins.
pid_t Start(const std::string& dir, const std::string& logName = "", bool slowFsync = false) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    if (slowFsync) {
      ::setenv("LD_PRELOAD", RELIVOX_SLOW_FSYNC, 1);
      const char* asan = ::getenv("ASAN_OPTIONS");
      ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    }
    int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (logName.empty())
      ::execl(RELIVOX_BINARY, "relivox", "--replay", "run.rvx", static_cast<char*>(nullptr));
    else
      ::execl(RELIVOX_BINARY, "relivox", "--replay", "run.rvx", "--replay-log", logName.c_str(),
              static_cast<char*>(nullptr));
    ::_exit(121);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Waits (up to a minute) until the condition holds.
template <typename Condition>
bool WaitFor(Condition done) {
  for (int k = 0; k < 12000; ++k) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(e.path().filename());
  return found;
}

// Start-up is over, and the model is guarded, once the pointer is shown the second time.
bool Started(const std::string& dir) {
  const std::string log = ReadText(dir + "/log.txt");
  const size_t first = log.find("pointer show");
  return first != std::string::npos && log.find("pointer show", first + 1) != std::string::npos;
}

// Killed (kill -9) or stopped (TERM) at random moments while it writes "model.dta", an ASC
// and a DXF again and again, the program leaves each file either as it was or as the
// complete new one; a TERM also leaves no temporary and no lock file. RELIVOX_KILL_RUNS=N lands N of each
// instead of 20.
TEST(Hardening, AKillAtAnyMomentLeavesEachFileOldOrNewAndComplete) {
  std::string script = "polls 3\n" + kSaveAsc + kSaveDxf;
  for (int k = 0; k < 3; ++k) script += kSaveAsc + kConfirmOk + kSaveDxf + kConfirmOk;
  script += kExitWithOk;
  const std::string oldAsc = "old scene\r\n", oldDxf = "old drawing\r\n", oldModel = OldModel();
  auto prepare = [&](const std::string& name) {
    std::string dir = PrepareDir(name, script);
    WriteText(dir + "/model.dta", oldModel);
    return dir;
  };
  const char* runsAsked = std::getenv("RELIVOX_KILL_RUNS");
  const int runs = runsAsked ? std::max(1, std::atoi(runsAsked)) : 20;

  // The run to the end gives the new files and the time the run takes.
  std::string whole = prepare("kill-reference");
  fs::remove(whole + "/relivox.ASC");
  fs::remove(whole + "/relivox.DXF");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(whole)), 0) << ReadText(whole + "/out.txt");
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const std::string newModel = ReadText(whole + "/model.dta"), newAsc = ReadText(whole + "/relivox.ASC"),
                    newDxf = ReadText(whole + "/relivox.DXF");
  ASSERT_EQ(Lines(newModel), 20405);
  ASSERT_GT(newDxf.size(), 100000u);

  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    // Fixed seeds give the same spread of moments in every run of the test. A run that ends
    // before its signal (this one ran faster than the reference) narrows the spread, so that
    // the signals keep landing inside the run however busy the machine is.
    std::mt19937 random(1998);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    double spread = static_cast<double>(took.count());
    int landed = 0, saved = 0, oldModels = 0;
    for (int run = 0; run < 6 * runs && landed < runs; ++run) {
      std::string dir = prepare("kill");
      WriteText(dir + "/relivox.ASC", oldAsc);
      WriteText(dir + "/relivox.DXF", oldDxf);
      pid_t pid = Start(dir);
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(fraction(random) * spread)));
      ::kill(pid, sig);
      const int status = Wait(pid);
      // A TERM once the model is read ends the run through the guard, with 128 + 15.
      const bool caught = WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM;
      if (WIFSIGNALED(status) || caught)
        ++landed;
      else
        spread *= 0.7;
      SCOPED_TRACE("run " + std::to_string(run));
      const std::string model = ReadText(dir + "/model.dta"), asc = ReadText(dir + "/relivox.ASC"),
                        dxf = ReadText(dir + "/relivox.DXF");
      EXPECT_TRUE(model == oldModel || model == newModel) << model.size();
      EXPECT_TRUE(asc == oldAsc || asc == newAsc) << asc.size();
      EXPECT_TRUE(dxf == oldDxf || dxf == newDxf) << dxf.size();
      // Once the model is read, the guard writes it (before that it leaves the old file).
      const bool saidSaved = ReadText(dir + "/out.txt").find("The model is saved") != std::string::npos;
      if (caught && saidSaved) {
        EXPECT_EQ(model, newModel);
      }
      if (sig == SIGTERM) {
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir + "/.relivox.lock"));
      }
      saved += caught && saidSaved;
      oldModels += model == oldModel;
    }
    EXPECT_EQ(landed, runs) << "the signals must land while the program runs";
    std::printf("%s: %d landed, %d saved by the guard, %d left the old model\n", strsignal(sig), landed, saved,
                oldModels);
  }
}

// Out of file space (a real EFBIG from a file-size limit): every write fails, the old
// files stay, and the program says so.
TEST(Hardening, AWriteBeyondTheFileSizeLimitKeepsTheOldFileAndSaysSo) {
  std::string dir = PrepareDir("efbig", "polls 3\n" + kSaveAsc + kConfirmOk + kExitWithOk);
  const std::string oldModel = OldModel();
  WriteText(dir + "/model.dta", oldModel);
  WriteText(dir + "/relivox.ASC", "old scene\r\n");
  auto r = RunRelivox(dir, "--replay run.rvx");  // without a limit, for contrast below
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string limited = PrepareDir("efbig-limited", "polls 3\n" + kSaveAsc + kConfirmOk + kExitWithOk);
  WriteText(limited + "/model.dta", oldModel);
  WriteText(limited + "/relivox.ASC", "old scene\r\n");
  const auto [status, output] =
      RunCommand("cd '" + limited + "' && ulimit -f 16 && '" RELIVOX_BINARY "' --replay run.rvx --replay-log log.txt");
  EXPECT_EQ(status, 1) << output;  // a signal would show as 128 + its number
  EXPECT_NE(output.find("Could not write model.dta"), std::string::npos) << output;
  EXPECT_EQ(ReadText(limited + "/model.dta"), oldModel);
  EXPECT_EQ(ReadText(limited + "/relivox.ASC"), "old scene\r\n");
  EXPECT_NE(ReadText(limited + "/log.txt").find("beep 500"), std::string::npos) << "the failed export beeps";
  EXPECT_GT(ReadText(dir + "/relivox.ASC").size(), 16u * 1024) << "the same run without the limit writes more";
  std::vector<std::string> leftovers;
  for (const auto& e : fs::directory_iterator(limited))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) leftovers.push_back(e.path().string());
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

#ifndef RELIVOX_SANITIZED
// A sparse 1.5 GB picture beside the others is browsed and converted within a memory limit
// far below its size.
TEST(Hardening, AHugePictureIsReadInBoundedMemory) {
  std::string dir = PrepareDir("huge", "polls 3\n" + Click(585, 398) + Click(149, 50) + kExitWithOk);
  {
    std::vector<uint8_t> header(128, 0);
    header[0] = 10;
    header[1] = 5;
    test::WriteBytes(dir + "/big.pcx", header);
    fs::resize_file(dir + "/big.pcx", 1536ull << 20);
  }
  const auto [status, output] = RunCommand("cd '" + dir + "' && ulimit -v 400000 && '" RELIVOX_BINARY "' --replay run.rvx");
  EXPECT_EQ(status, 0) << output;
  Store s = MakeStore();
  EXPECT_EQ(LoadModelFile(s, dir + "/model.dta"), ModelFileStatus::Loaded);
  fs::remove(dir + "/big.pcx");
}

// A replay script is read a line at a time: 3.5 million commands in 10 MB run within a
// memory limit far below what they would take held whole.
TEST(Hardening, ALongReplayScriptIsReadInBoundedMemory) {
  std::string script = "polls 3\n";
  for (int k = 0; k < 3500000; ++k) script += "up\n";
  std::string dir = PrepareDir("long-script", script + "close\npolls 1\n");
  const auto [status, output] = RunCommand("cd '" + dir + "' && ulimit -v 200000 && '" RELIVOX_BINARY "' --replay run.rvx");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(Lines(ReadText(dir + "/model.dta")), 20405);
}
#endif

// A fatal signal after start-up goes the way of a file error: one message, the model
// written, the thumbnail cache removed, a non-zero status.
TEST(Hardening, AFatalSignalStillWritesTheModelAndRemovesTheCache) {
  // Every signal whose default action ends the process, the real-time ones too.
  const int kSignals[] = {SIGTERM, SIGSEGV, SIGINT,  SIGUSR1, SIGUSR2,   SIGALRM,   SIGXCPU,  SIGTRAP,
                          SIGSYS,  SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX};
  for (int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    std::string dir = PrepareDir("signal", "polls 3\n" + Click(585, 398) + Click(231, 50) + "polls 2000000000\n");
    test::WriteBytes(dir + "/a.pcx", test::EncodePcx(test::FlatPicture(128)));
    const std::string oldModel = OldModel();
    WriteText(dir + "/model.dta", oldModel);
    pid_t pid = Start(dir, "log.txt");
    // Start-up is over once the browser has closed and the cache exists.
    for (int k = 0; k < 6000 && !(fs::exists(dir + "/0.BRW") && ReadText(dir + "/log.txt").find("pointer show") !=
                                                                    std::string::npos);
         ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, sig);
    const int status = Wait(pid);
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(dir + "/out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    const std::string out = ReadText(dir + "/out.txt");
    EXPECT_NE(out.find("relivox stopped"), std::string::npos) << out;
    EXPECT_NE(out.find("The model is saved in model.dta"), std::string::npos) << out;
    const std::string model = ReadText(dir + "/model.dta");
    EXPECT_EQ(Lines(model), 20405);
    EXPECT_NE(model, oldModel) << "written anew (CR LF)";
    EXPECT_FALSE(fs::exists(dir + "/0.BRW"));
  }
}

// A signal during the exit write (as a logout sends TERM with the window's close) waits for
// the write to finish: model.dta holds the session's model and no temporary is left.
TEST(Hardening, ASignalDuringTheExitWriteLeavesTheWholeNewModel) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::string dir = PrepareDir("signal-at-exit", "polls 3\nclose\npolls 1\n");
    const std::string oldModel = OldModel();
    WriteText(dir + "/model.dta", oldModel);
    pid_t pid = Start(dir, "", true);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir + "/fsync-started"); })) << ReadText(dir + "/out.txt");
    ::kill(pid, sig);
    const int status = Wait(pid);
    const std::string out = ReadText(dir + "/out.txt");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << out;
    EXPECT_NE(out.find("The model is saved in model.dta"), std::string::npos) << out;
    const std::string model = ReadText(dir + "/model.dta");
    EXPECT_EQ(Lines(model), 20405);
    EXPECT_NE(model, oldModel);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
  }
}

// Signals that do not end the process (ignored by the program, or by default) leave the
// session running: a TERM sent after them still finds it and saves the model.
TEST(Hardening, SignalsThatDoNotEndTheRunChangeNothing) {
  std::string dir = PrepareDir("harmless-signals", "polls 3\npolls 2000000000\n");
  pid_t pid = Start(dir, "log.txt");
  ASSERT_TRUE(WaitFor([&] { return Started(dir); })) << ReadText(dir + "/out.txt");
  for (int sig : {SIGPIPE, SIGXFSZ, SIGCHLD, SIGWINCH, SIGURG, SIGTERM}) ::kill(pid, sig);
  const int status = Wait(pid);
  ASSERT_TRUE(WIFEXITED(status)) << ReadText(dir + "/out.txt");
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(Lines(ReadText(dir + "/model.dta")), 20405);
}

// A second session in a folder would overwrite the first one's model.dta and remove its
// thumbnails: it is refused. The hold ends with the first session however it ends, also
// with a kill -9.
TEST(Hardening, ASecondSessionInTheSameFolderIsRefusedUntilTheFirstEnds) {
  std::string dir = PrepareDir("two-sessions", "polls 3\n" + Click(585, 398) + Click(231, 50) + "polls 2000000000\n");
  test::WriteBytes(dir + "/a.pcx", test::EncodePcx(test::FlatPicture(128)));
  const std::string oldModel = OldModel();
  WriteText(dir + "/model.dta", oldModel);
  WriteText(dir + "/second.rvx", "polls 3\nclose\npolls 1\n");
  pid_t first = Start(dir, "log.txt");
  ASSERT_TRUE(WaitFor([&] { return Started(dir) && fs::exists(dir + "/0.BRW"); })) << ReadText(dir + "/out.txt");

  auto second = RunRelivox(dir, "--replay second.rvx");
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("Another relivox session is working in " + dir), std::string::npos) << second.output;
  EXPECT_EQ(ReadText(dir + "/model.dta"), oldModel);
  EXPECT_TRUE(fs::exists(dir + "/0.BRW")) << "the first session keeps its thumbnails";

  ::kill(first, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(Wait(first)));
  auto third = RunRelivox(dir, "--replay second.rvx");
  EXPECT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(Lines(ReadText(dir + "/model.dta")), 20405);
}

// At start the temporaries of runs that were killed while writing model.dta go; those of a
// running process, and every name of another form, stay.
TEST(Hardening, LeftoversOfKilledRunsAreRemovedAndNothingElse) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  Wait(gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  std::string dir = PrepareDir("leftovers", "polls 3\nclose\npolls 1\n");
  const std::string removed = ".model.dta.tmp-" + dead;
  const std::vector<std::string> kept = {".model.dta.tmp-" + alive, ".model.dta.tmp-0" + dead,
                                         ".model.dta.tmp-" + dead + "x", ".model.dta.tmp-",
                                         ".model.dta.tmp-99999999999999", ".abc.ASC.tmp-" + dead,
                                         "model.dta.tmp-" + dead};
  WriteText(dir + "/" + removed, "half a model");
  for (const std::string& name : kept) WriteText(dir + "/" + name, "kept");
  fs::create_directory(dir + "/.model.dta.tmp-1" + dead);  // not a file
  auto r = RunRelivox(dir, "--replay run.rvx");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/" + removed));
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
  EXPECT_TRUE(fs::is_directory(dir + "/.model.dta.tmp-1" + dead));
}

TEST(Hardening, AnUnreadableModelFileIsNeverOverwritten) {
  struct Case {
    const char* what;
    int taken;  // how many of model.bad, model.bad.1, ... exist already
    const char* keptAs;
  };
  const Case cases[] = {
      {"model.bad is a directory", 1, "model.bad.1"},
      {"every name is taken", 100, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = PrepareDir("unreadable", "polls 3\nclose\npolls 1\n");
    WriteText(dir + "/model.dta", "not a model");
    fs::create_directory(dir + "/model.bad");
    for (int n = 1; n < c.taken; ++n) WriteText(dir + "/model.bad." + std::to_string(n), "taken");
    auto r = RunRelivox(dir, "--replay run.rvx");
    if (c.keptAs) {
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(ReadText(dir + "/" + c.keptAs), "not a model");
      EXPECT_EQ(Lines(ReadText(dir + "/model.dta")), 20405);
    } else {
      EXPECT_NE(r.exitCode, 0) << r.output;
      EXPECT_NE(r.output.find("cannot be kept aside"), std::string::npos) << r.output;
      EXPECT_EQ(ReadText(dir + "/model.dta"), "not a model");
    }
  }
}

TEST(Hardening, ACloseWhileTheFileNameFieldWaitsEndsTheRunNormally) {
  std::string dir = PrepareDir("close-in-field", "polls 3\nclick 40 88\nkeys ab\nclose\npolls 1\n");
  auto r = RunRelivox(dir, "--replay run.rvx");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Lines(ReadText(dir + "/model.dta")), 20405);
}

}  // namespace
}  // namespace relivox
