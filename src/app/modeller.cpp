// Start-up, the main loop and shutdown. The model is written back to "model.dta" however
// the run ends after start-up, so a session's work is never lost.
#include "app/modeller.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <sys/syscall.h>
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

void MakeFoldersOf(char* path);

// A model.dta that could not be read is moved aside before a new one replaces it: to
// "model.bad", or the first free one of "model.bad.1" ... "model.bad.99". Returns false when
// no name could be used, so that the file stays where it is.
bool KeepUnusableModelFile(Platform& p) {
  for (int n = 0; n < 100; ++n) {
    const std::string kept = n == 0 ? "model.bad" : "model.bad." + std::to_string(n);
    struct stat st {};
    if (::lstat(kept.c_str(), &st) == 0) continue;  // taken, whatever it is
    if (std::rename(kModelFileName, kept.c_str()) != 0) continue;
    WriteErrorLine(p, std::string(kModelFileName) + " could not be read at start; it is kept as " + kept + ".");
    return true;
  }
  WriteErrorLine(p, std::string(kModelFileName) + " could not be read at start and cannot be kept aside; it is left "
                   "as it was and the model of this session is not written.");
  return false;
}

// What the end of the session has done so far. The main path and the fatal-signal handler
// both read and set it, so its flags are of the type a handler may use.
struct ExitState {
  volatile sig_atomic_t modelRead = 0;   // the model of the session is in the store
  volatile sig_atomic_t modelDone = 0;   // the exit write has run, whatever its outcome
  volatile sig_atomic_t modelSaved = 0;  // and it succeeded
  volatile sig_atomic_t thumbsDone = 0;  // the thumbnail cache is removed
  bool keepOldFile = false;              // the file found at start was unusable
  int lockFd = -1;                       // the folder's session lock, while held
};

// The folder a model goes to when the working folder cannot take it: the user's state
// folder ($XDG_STATE_HOME, or ~/.local/state). Empty when the environment names neither.
std::string FallbackFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/relivox";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/relivox";
  return "";
}

// A fresh name in the fallback folder with the time in it: model-YYYYMMDD-HHMMSS.dta, or
// with -1, -2 ... when a session of the same second took it.
std::string FallbackModelPath() {
  const std::string folder = FallbackFolder();
  if (folder.empty()) return "";
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  char stamp[32] = "";
  if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int n = 0;; ++n) {
    const std::string path = folder + "/model-" + stamp + (n ? "-" + std::to_string(n) : "") + ".dta";
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || n == 99) return path;
  }
}

// Why model.dta cannot be written in the working folder; empty when nothing is known against it.
// The working folder as a message names it.
std::string WorkingFolder() {
  std::string folder = FullPath(".");
  if (folder.size() > 2 && folder.ends_with("/.")) folder.resize(folder.size() - 2);
  return folder;
}

std::string WhyModelFileIsUnwritable(FolderLock lock) {
  struct stat st {};
  if (::stat(kModelFileName, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::string(kModelFileName) + " is a directory";
    if (!S_ISREG(st.st_mode)) return std::string(kModelFileName) + " is not a regular file";
  }
  if (::access(".", W_OK) != 0) return std::string("the folder may not be written (") + std::strerror(errno) + ")";
  if (lock == FolderLock::Unavailable) return "the folder cannot have new files";
  // As the write at exit does, even the superuser leaves a write-protected file alone.
  if (::stat(kModelFileName, &st) == 0 &&
      (::access(kModelFileName, W_OK) != 0 || (::geteuid() == 0 && (st.st_mode & 0222) == 0)))
    return std::string(kModelFileName) + " is write-protected";
  return "";
}

// Commits the live model and writes "model.dta"; where that fails, to a new file in the
// fallback folder. False (with a message saying where the model went) unless model.dta was written.
bool WriteModelAtExit(Modeller& m, ExitState& e) {
  const bool mayReplace = !(e.keepOldFile && NormalFileExists(kModelFileName)) || KeepUnusableModelFile(m.p);
  CommitBase(m.store);
  if (mayReplace && SaveModelFile(m.store)) return true;
  const std::string here = std::string("Could not write ") + kModelFileName + " in " + WorkingFolder();
  std::string fallback = FallbackModelPath();
  if (!fallback.empty()) {
    MakeFoldersOf(fallback.data());
    if (SaveModelFile(m.store, fallback)) {
      WriteErrorLine(m.p, here + ": the model of this session is saved as " + fallback + ".");
      return false;
    }
  }
  WriteErrorLine(m.p, here + (fallback.empty() ? "" : " or as " + fallback) + ": the model of this session is lost.");
  return false;
}

// --- The last guard: a fatal signal once the model is read still saves it. --------------
// Every signal whose default action ends the process is caught, except the two that are
// ignored so that writes report their failure. The handler may run with the program in any
// state, so it uses only system calls and a buffer reserved at start-up.
struct FatalGuard {
  Modeller* modeller = nullptr;
  ExitState* exit = nullptr;
  pid_t mainThread = 0;
  std::array<char, kModelFileMaxBytes> text{};
  std::array<char, 4096> fallback{};  // where the model goes when model.dta cannot be written

};
FatalGuard* gFatalGuard = nullptr;

struct SignalName {
  int signal;
  const char* name;
};
constexpr SignalName kFatalSignals[] = {
    {SIGHUP, "hang-up"},
    {SIGINT, "interrupt"},
    {SIGQUIT, "quit"},
    {SIGILL, "illegal instruction"},
    {SIGTRAP, "trace trap"},
    {SIGABRT, "abort"},
    {SIGBUS, "bus error"},
    {SIGFPE, "arithmetic fault"},
    {SIGUSR1, "user signal 1"},
    {SIGSEGV, "segmentation fault"},
    {SIGUSR2, "user signal 2"},
    {SIGALRM, "alarm clock"},
    {SIGTERM, "termination request"},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "stack fault"},
#endif
    {SIGXCPU, "CPU time limit"},
    {SIGVTALRM, "virtual timer"},
    {SIGPROF, "profiling timer"},
    {SIGIO, "I/O possible"},
#ifdef SIGPWR
    {SIGPWR, "power failure"},
#endif
    {SIGSYS, "bad system call"},
};

// Calls f for every guarded signal: the table, then the real-time ones (whose numbers the C
// library decides at run time).
template <typename F>
void ForEachFatalSignal(F f) {
  for (const SignalName& s : kFatalSignals) f(s.signal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

const char* NameOfSignal(int signal) {
  for (const SignalName& s : kFatalSignals)
    if (s.signal == signal) return s.name;
  return signal >= SIGRTMIN && signal <= SIGRTMAX ? "real-time signal" : "signal";
}

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void Say(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = ::write(2, text, left);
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

// RemoveThumbCache with no allocation: only the files this session wrote.
void RemoveThumbsQuietly(const Store& s) {
  if (!s.ThumbsBuilt) return;
  for (int k = 0; k <= s.LastThumbIndex && k < kMaxThumbs; ++k) {
    char name[8];
    int len = 0;
    if (k >= 10) name[len++] = static_cast<char>('0' + k / 10);
    name[len++] = static_cast<char>('0' + k % 10);
    std::memcpy(name + len, ".BRW", 5);
    if (IsOwnThumbFile(s, k, name)) ::unlink(name);
  }
}

// Makes every missing folder of the path to a file, private to the user. System calls only.
void MakeFoldersOf(char* path) {
  for (char* at = path + 1; *at; ++at) {
    if (*at != '/') continue;
    *at = '\0';
    ::mkdir(path, 0700);
    *at = '/';
  }
}

void OnFatalSignal(int signal) {
  FatalGuard* g = gFatalGuard;
  // A signal sent to the process may land on a thread of the display library; the main
  // thread gets it instead, so that the exit write, which holds signals back on that
  // thread only, is never raced.
  if (g && ThisThread() != g->mainThread) {
    ::syscall(SYS_tgkill, ::getpid(), g->mainThread, signal);
    return;
  }
  ::signal(signal, SIG_DFL);
  // A recording half written stays unfinished: its old file is left as it was.
  if (g && g->modeller->p.backend)
    if (const char* temp = g->modeller->p.backend->PendingTemporary()) ::unlink(temp);
  Say("\nrelivox stopped: ");
  Say(NameOfSignal(signal));
  if (g && !g->exit->modelRead) {
    // Nothing of the session exists yet: everything stays as it was.
    Say(".\n");
    ReleaseFolderLock(kSessionLockName, g->exit->lockFd);
  } else if (g) {
    ExitState& e = *g->exit;
    Store& s = g->modeller->store;
    bool savedElsewhere = false;
    if (!e.modelDone) {
      struct stat st {};
      const bool keep = !e.keepOldFile || ::stat(kModelFileName, &st) != 0 || KeepUnusableModelFileQuietly();
      CommitBase(s);
      const size_t n = FormatModelFile(s, g->text);
      e.modelSaved = keep && ReplaceFileRaw(kModelFileName, g->text.data(), n);
      e.modelDone = 1;
      if (!e.modelSaved && g->fallback[0] == '/') {
        MakeFoldersOf(g->fallback.data());
        savedElsewhere = ReplaceFileRaw(g->fallback.data(), g->text.data(), n);
      }
    }
    if (savedElsewhere) {
      Say(". model.dta could not be written; the model is saved as ");
      Say(g->fallback.data());
      Say(".\n");
    } else {
      Say(e.modelSaved ? ". The model is saved in model.dta.\n" : ". The model could not be written.\n");
    }
    if (!e.thumbsDone) RemoveThumbsQuietly(s);
    ReleaseFolderLock(kSessionLockName, e.lockFd);
  } else {
    Say(".\n");
  }
  ::_exit(128 + signal);
}

void InstallFatalGuard(FatalGuard& guard) {
  guard.mainThread = ThisThread();
  gFatalGuard = &guard;
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  ForEachFatalSignal([&](int s) { sigaddset(&action.sa_mask, s); });
  ForEachFatalSignal([&](int s) { ::sigaction(s, &action, nullptr); });
}

void RemoveFatalGuard() {
  ForEachFatalSignal([](int s) { ::signal(s, SIG_DFL); });
  gFatalGuard = nullptr;
}

// Writes the model and removes the thumbnail cache, each once. A signal that comes while
// this runs is held back until both are done and then ends the run as usual, so that a
// logout, which closes the window and sends TERM together, still leaves the whole model.
bool FinishSession(Modeller& m, ExitState& e) {
  SignalHold hold;
  if (!e.modelDone) {
    e.modelSaved = WriteModelAtExit(m, e);
    e.modelDone = 1;
  }
  if (!e.thumbsDone) {
    RemoveThumbCache(m.store);
    e.thumbsDone = 1;
  }
  return e.modelSaved;
}

}  // namespace

int RunModeller(Platform& p) {
  Modeller m(p);
  ExitState exitState;
  // A write past a file-size limit, or to a closed pipe, fails with an error to report
  // instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  // From here on a signal that ends the program lets go of the folder and, once the model
  // is read, writes it.
  auto guard = std::make_unique<FatalGuard>();
  guard->modeller = &m;
  guard->exit = &exitState;
  InstallFatalGuard(*guard);

  // A second session in the folder would overwrite the first one's model.dta at its exit
  // and remove the thumbnail cache the first one still reads.
  FolderLock lock;
  {
    SignalHold hold;  // so that the file made for the lock is always known to be ours
    lock = TakeFolderLock(kSessionLockName, exitState.lockFd);
  }
  if (lock == FolderLock::HeldElsewhere || lock == FolderLock::NotAFile) {
    RemoveFatalGuard();
    if (lock == FolderLock::HeldElsewhere)
      WriteErrorLine(p, "Another relivox session is working in " + FullPath(".") +
                            "; close it first, or start this one in another folder.");
    else
      WriteErrorLine(p, FullPath(kSessionLockName) + " is not a lock file (a directory or a link), so another "
                            "session may be working here; remove it if none is, or start in another folder.");
    return 1;
  }
  // A folder that cannot take model.dta is said now, before any work is done.
  if (const std::string why = WhyModelFileIsUnwritable(lock); !why.empty()) {
    const std::string folder = FallbackFolder();
    WriteErrorLine(p, std::string(kModelFileName) + " cannot be written in " + WorkingFolder() + ": " + why +
                          (folder.empty() ? "; the model of this session cannot be kept." :
                                            "; at exit the model goes to " + folder + "/ instead."));
  }
  if (const std::string fallback = FallbackModelPath(); fallback.size() < guard->fallback.size())
    std::memcpy(guard->fallback.data(), fallback.c_str(), fallback.size() + 1);
  InstallExitHandler(p, [&exitState] { ReleaseFolderLock(kSessionLockName, exitState.lockFd); });
  RemoveLeftoverTemporaries(kModelFileName);

  // Start-up, in this order.
  InitCursorFacility(p);
  WriteBanner(p);
  m.store = MakeStore();
  const ModelFileStatus found = LoadModelFile(m.store);
  exitState.keepOldFile = found == ModelFileStatus::Unusable || found == ModelFileStatus::TooLarge;
  exitState.modelRead = 1;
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
  KeepFile(p, kMainScreen);
  LoadScreenImage(p, m.ui.screen, kMainScreen);
  FadeIn(p);
  // From here on every end of the program writes the model first and removes the cache.
  InstallExitHandler(p, [&m, &exitState] { FinishSession(m, exitState); });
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
  const bool written = FinishSession(m, exitState);
  RemoveFatalGuard();
  m.ui.buffers = SaveBuffers{};
  // The remaining exit handlers (the mouse reset) run as the program ends.
  RunExitHandlers(p);
  return written ? 0 : 1;
}

}  // namespace relivox
