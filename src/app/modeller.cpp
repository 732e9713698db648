// Start-up, the main loop and shutdown. The model is written back to "model.dta" however
// the run ends after start-up, so a session's work is never lost.
#include "app/modeller.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/dispatch.h"
#include "app/panel.h"
#include "import/browser.h"
#include "model/model_file.h"
#include "platform/files.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace relivox {

namespace {

constexpr const char* kBanner = " -RELIVOX- 1998 -  photo to relief modeller ";
constexpr const char* kMainScreen = "modeller.vga";

void WriteBanner(Platform& p) { WriteTextLine(p, kBanner, 0, 15); }

// A model.dta that could not be read is moved aside before a new one replaces it: to
// "model.bad", or the first free one of "model.bad.1" ... "model.bad.99". Returns false when
// no name could be used, so that the file stays where it is.
bool KeepUnusableModelFile(Platform& p) {
  for (int n = 0; n < 100; ++n) {
    const std::string kept = n == 0 ? "model.bad" : "model.bad." + std::to_string(n);
    struct stat st {};
    if (::lstat(kept.c_str(), &st) == 0) continue;  // taken, whatever it is
    if (std::rename(kModelFileName, kept.c_str()) != 0) continue;
    WriteTextLine(p, std::string(kModelFileName) + " could not be read at start; it is kept as " + kept + ".");
    return true;
  }
  WriteTextLine(p, std::string(kModelFileName) + " could not be read at start and cannot be kept aside; it is left "
                   "as it was and the model of this session is not written.");
  return false;
}

struct ExitState {
  bool modelWritten = false;
  bool keepOldFile = false;  // the file found at start was unusable
};

// Commits the live model and writes "model.dta"; false (with a message) when that failed.
bool WriteModelAtExit(Modeller& m, ExitState& e) {
  if (e.modelWritten) return true;
  e.modelWritten = true;
  if (e.keepOldFile && NormalFileExists(kModelFileName) && !KeepUnusableModelFile(m.p)) return false;
  CommitBase(m.store);
  if (SaveModelFile(m.store)) return true;
  WriteTextLine(m.p, std::string("Could not write ") + kModelFileName + " in " + FullPath(".") +
                         ": the model of this session is lost.");
  return false;
}

void RemoveThumbsIfBuilt(const Store& s) {
  if (s.ThumbsBuilt) RemoveThumbCache(s.LastThumbIndex);
}

// --- The last guard: a fatal signal after start-up still saves the model. ---------------
// The handler may run with the program in any state, so it uses only system calls and a
// buffer reserved at start-up.
struct FatalGuard {
  Modeller* modeller = nullptr;
  ExitState* exit = nullptr;
  std::array<char, kModelFileMaxBytes> text{};
};
FatalGuard* gFatalGuard = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void Say(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = ::write(1, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// "model.bad", then "model.bad.1" ... as in KeepUnusableModelFile, with no allocation.
bool KeepUnusableModelFileQuietly() {
  char name[16] = "model.bad";
  for (int n = 0; n < 100; ++n) {
    if (n > 0) {
      name[9] = '.';
      int len = 10;
      if (n >= 10) name[len++] = static_cast<char>('0' + n / 10);
      name[len++] = static_cast<char>('0' + n % 10);
      name[len] = '\0';
    }
    struct stat st {};
    if (::lstat(name, &st) == 0) continue;
    if (::rename(kModelFileName, name) == 0) return true;
  }
  return false;
}

void OnFatalSignal(int signal) {
  ::signal(signal, SIG_DFL);
  static const char* const kNames[] = {"", "hang-up", "interrupt", "quit", "illegal instruction", "", "abort", "bus error",
                                       "arithmetic fault", "", "", "segmentation fault", "", "", "", "termination request"};
  Say("\nrelivox stopped: ");
  Say(signal > 0 && signal < 16 && kNames[signal][0] ? kNames[signal] : "signal");
  FatalGuard* g = gFatalGuard;
  if (g && !g->exit->modelWritten) {
    g->exit->modelWritten = true;
    Store& s = g->modeller->store;
    struct stat st {};
    const bool keep = !g->exit->keepOldFile || ::stat(kModelFileName, &st) != 0 || KeepUnusableModelFileQuietly();
    CommitBase(s);
    const size_t n = FormatModelFile(s, g->text);
    Say(keep && ReplaceFileRaw(kModelFileName, g->text.data(), n) ? ". The model is saved in model.dta.\n"
                                                                   : ". The model could not be written.\n");
    if (s.ThumbsBuilt) {
      for (int k = 0; k <= s.LastThumbIndex; ++k) {
        char name[8];
        int len = 0;
        if (k >= 10) name[len++] = static_cast<char>('0' + k / 10);
        name[len++] = static_cast<char>('0' + k % 10);
        std::memcpy(name + len, ".BRW", 5);
        ::unlink(name);
      }
    }
  } else {
    Say(".\n");
  }
  ::_exit(128 + signal);
}

void InstallFatalGuard(FatalGuard& guard) {
  gFatalGuard = &guard;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
}

void RemoveFatalGuard() {
  for (int sig : kFatalSignals) ::signal(sig, SIG_DFL);
  gFatalGuard = nullptr;
}

}  // namespace

int RunModeller(Platform& p) {
  Modeller m(p);
  ExitState exitState;
  // A write past a file-size limit, or to a closed pipe, fails with an error to report
  // instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  // Start-up, in this order.
  InitCursorFacility(p);
  WriteBanner(p);
  m.store = MakeStore();
  exitState.keepOldFile = LoadModelFile(m.store) == ModelFileStatus::Unusable;
  DetectMouse(p);
  // The reset driver keeps its pointer hidden; one show brings it to the shown level, so
  // that the hide and show around the rest of start-up leave it visible.
  ShowPointer(p);
  SetVideoMode(p, kGraphicsMode);
  HidePointer(p);
  m.ui.buffers.dialog.pixels.reserve(288 * 201);
  m.ui.buffers.preview.pixels.reserve(101 * 101);
  m.ui.hint.saved.pixels.reserve(151 * 11);
  m.ui.buffers.list.pixels.reserve(96 * 435);
  m.ui.buffers.row.pixels.reserve(91 * 11);
  SetView(m.view, 0.0, 45.0, m.store.Zoom);
  ComputeViewMatrix(m.view);
  LoadScreenImage(p, m.ui.screen, kMainScreen);
  FadeIn(p);
  // From here on every end of the program writes the model first and removes the cache.
  InstallExitHandler(p, [&m, &exitState] {
    WriteModelAtExit(m, exitState);
    RemoveThumbsIfBuilt(m.store);
  });
  auto guard = std::make_unique<FatalGuard>();
  guard->modeller = &m;
  guard->exit = &exitState;
  InstallFatalGuard(*guard);
  try {
    ClearModelArea(p);
    RefreshPanel(m);
    ShowPointer(p);
    while (m.store.ExitRequested != kOn) MainLoopPass(m);
  } catch (const std::exception& e) {
    FatalFileError(p, std::string("relivox stopped on an internal error (") + e.what() + ").");
  } catch (...) {
    FatalFileError(p, "relivox stopped on an internal error.");
  }

  // Shutdown.
  FadeOut(p);
  SetVideoMode(p, kTextMode);
  WriteBanner(p);
  bool written = WriteModelAtExit(m, exitState);
  RemoveThumbsIfBuilt(m.store);
  RemoveFatalGuard();
  m.ui.buffers = SaveBuffers{};
  // The remaining exit handlers (the mouse reset) run as the program ends.
  RunExitHandlers(p);
  return written ? 0 : 1;
}

}  // namespace relivox
