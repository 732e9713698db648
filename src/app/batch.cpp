#include "app/batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "export/asc.h"
#include "export/dxf.h"
#include "export/obj.h"
#include "export/stl.h"
#include "import/convert.h"
#include "relief/model_solid.h"
#include "import/picture_file.h"
#include "model/model_file.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/work_pool.h"

namespace relivox {

namespace {

namespace fs = std::filesystem;

// The longest file name most file systems take (NAME_MAX).
constexpr size_t kNameMax = 255;

struct FormatName {
  const char* extension;
  OutputFormat format;
};
constexpr FormatName kFormats[] = {
    {"asc", OutputFormat::Asc}, {"dxf", OutputFormat::Dxf}, {"stl", OutputFormat::Stl}, {"obj", OutputFormat::Obj},
    {"png", OutputFormat::Png}, {"dta", OutputFormat::Dta}, {"pcx", OutputFormat::Pcx},
};

// A job's output written beside its target, waiting to be renamed into place. Its data is on
// its way to the disk; fd stays open until it is synced (-1 once it is).
struct Pending {
  std::string temp;
  int fd = -1;
};

// Files held open for one sync after the jobs: a batch larger than this syncs the rest one by
// one as they are written, so that it never runs out of file descriptors.
int HeldFileBudget() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 2, 4096));
}

bool SyncAndClose(Pending& p, std::string& error) {
  bool ok = ::fsync(p.fd) == 0;
  if (!ok) error = std::strerror(errno);
  if (::close(p.fd) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  p.fd = -1;
  return ok;
}


// What a signal handler needs to undo a batch: the temporary names, each with its state
// (0 not there, 1 being made, 2 made), and the folders the run made, deepest first. It is
// built before the jobs start and only its states change while they run.
struct BatchTrace {
  const std::vector<std::string>* temps = nullptr;
  std::unique_ptr<std::atomic<int>[]> states;
  std::vector<std::string> folders;
  std::atomic<int> stopping{0};
};

// The one batch a signal handler can see: a handler gets no argument, so this is the single
// place the process keeps it, set while RunJobs runs.
std::atomic<BatchTrace*> activeBatch{nullptr};

// Signals whose default action ends the process and that a user or the system sends to stop
// it; they undo the batch first. SIGPIPE and SIGXFSZ come from our own writes instead, and
// are ignored so that the write fails and the batch reports it.
constexpr int kStopSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM, SIGUSR1,
                                SIGUSR2, SIGXCPU, SIGPROF, SIGVTALRM, SIGPWR};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

sigset_t StopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  return set;
}

void UndoBatch(BatchTrace& trace) {
  for (size_t k = 0; k < trace.temps->size(); ++k)
    if (trace.states[k].load() != 0) ::unlink((*trace.temps)[k].c_str());
  for (const std::string& folder : trace.folders) ::rmdir(folder.c_str());
}

// Only async-signal-safe calls: unlink, rmdir, nanosleep, sigaction, sigprocmask, raise.
void StopBatch(int sig) {
  if (BatchTrace* trace = activeBatch.load()) {
    trace->stopping.store(1);
    // A temporary being made is made on another thread, which holds these signals back
    // meanwhile; wait for its open to finish so that none appears after the cleanup.
    for (size_t k = 0; k < trace->temps->size(); ++k)
      for (int wait = 0; trace->states[k].load() == 1 && wait < 5000; ++wait) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
      }
    UndoBatch(*trace);
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigaction(sig, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
}

// Installs the handlers for the run and puts the old ones back when it ends.
class SignalGuard {
 public:
  explicit SignalGuard(BatchTrace& trace) {
    activeBatch.store(&trace);
    struct sigaction stop {};
    stop.sa_handler = StopBatch;
    stop.sa_mask = StopSignalSet();
    for (size_t n = 0; n < std::size(kStopSignals); ++n) ::sigaction(kStopSignals[n], &stop, &old_[n]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (size_t n = 0; n < std::size(kIgnoredSignals); ++n)
      ::sigaction(kIgnoredSignals[n], &ignore, &old_[std::size(kStopSignals) + n]);
  }
  ~SignalGuard() {
    SignalHold hold;  // a signal that comes now waits until the old handler is back
    activeBatch.store(nullptr);
    for (size_t n = 0; n < std::size(kStopSignals); ++n) ::sigaction(kStopSignals[n], &old_[n], nullptr);
    for (size_t n = 0; n < std::size(kIgnoredSignals); ++n)
      ::sigaction(kIgnoredSignals[n], &old_[std::size(kStopSignals) + n], nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction old_[std::size(kStopSignals) + std::size(kIgnoredSignals)] {};
};

// Writes the bytes (or has the job's writer write them) to the new file `temp` beside `name`
// and starts its way to the disk; when `hold` is false the file is also synced now. A file
// that `name` would replace gives its permission bits to the new one, and a file the user may
// not write (even the superuser, when it has no write bit) is not replaced. The trace's state
// of the job goes to 1 while the file is being made, with the stop signals held back on this
// thread, and to 2 once it exists.
bool WriteTemporary(const std::string& name, const std::string& temp, const JobResult& result, bool hold,
                    Pending& out, BatchTrace& trace, size_t k, std::string& error) {
  const std::string& bytes = result.bytes;
  struct stat old {};
  const bool replacing = ::stat(name.c_str(), &old) == 0;
  if (replacing && (!S_ISREG(old.st_mode) || ::access(name.c_str(), W_OK) != 0 ||
                    (::geteuid() == 0 && (old.st_mode & 0222) == 0))) {
    error = S_ISREG(old.st_mode) ? "permission denied" : "not a regular file";
    return false;
  }
  {
    SignalHold hold;
    trace.states[k].store(1);
    if (trace.stopping.load() == 0) {
      out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (out.fd < 0 && errno == EEXIST) {  // left by an earlier process of the same id
        ::unlink(temp.c_str());
        out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      }
      error = out.fd < 0 ? std::strerror(errno) : "";
    } else {
      error = "stopped";
    }
    trace.states[k].store(out.fd < 0 ? 0 : 2);
  }
  if (out.fd < 0) return false;
  out.temp = temp;

  bool ok = true;
  if (result.write) {
    // The writer streams through stdio on a duplicate of the descriptor, which stays ours.
    const int copy = ::dup(out.fd);
    std::FILE* f = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
    if (!f) {
      if (copy >= 0) ::close(copy);
      ok = false;
    } else {
      error = result.write(f);
      ok = error.empty();
      ok = std::fclose(f) == 0 && ok;
    }
  }
  for (size_t done = 0; ok && !result.write && done < bytes.size();) {
    const ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (ok && replacing) ok = ::fchmod(out.fd, old.st_mode & 07777) == 0;
  if (!ok && error.empty()) error = std::strerror(errno ? errno : EIO);
  if (ok) StartWriteback(out.fd);
  if (ok && !hold) ok = SyncAndClose(out, error);
  if (!ok) {
    if (out.fd >= 0) ::close(out.fd);
    out.fd = -1;
    ::unlink(out.temp.c_str());
    trace.states[k].store(0);
    out.temp.clear();
  }
  return ok;
}

// An output that is one of the inputs, as "OUTPUT: would overwrite the input INPUT"; empty
// when there is none. Files are compared by device and inode, so links count as the same.
std::string InputOverwritten(const std::vector<Job>& jobs) {
  std::map<std::pair<dev_t, ino_t>, const std::string*> inputs;
  for (const Job& job : jobs) {
    struct stat st {};
    if (::stat(job.input.c_str(), &st) == 0) inputs.emplace(std::make_pair(st.st_dev, st.st_ino), &job.input);
  }
  for (const Job& job : jobs) {
    struct stat st {};
    if (::stat(job.output.c_str(), &st) != 0) continue;
    auto at = inputs.find({st.st_dev, st.st_ino});
    if (at != inputs.end()) return job.output + ": would overwrite the input " + *at->second;
  }
  return "";
}

// Makes the folder and each missing parent; those it made go to `made`, deepest first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made, std::string& error) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = std::filesystem::path(folder).lexically_normal(); !p.empty();
       p = p.parent_path()) {
    if (p.filename().empty()) {  // "a/b/" names the folder a/b
      p = p.parent_path();
      if (p.empty()) break;
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 || errno != ENOENT) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) != 0) {
      error = std::strerror(errno);
      return false;
    }
    made.insert(made.begin(), it->string());
  }
  return true;
}

}  // namespace

std::optional<OutputFormat> FormatOfName(const std::string& name) {
  const std::string extension = LowerExtension(name);
  for (const FormatName& f : kFormats)
    if (extension == std::string(".") + f.extension) return f.format;
  return std::nullopt;
}

const char* ExtensionOf(OutputFormat format) {
  for (const FormatName& f : kFormats)
    if (f.format == format) return f.extension;
  return "";
}

void ConvertIntoStore(Store& s, const PictureMemory& picture, const ConvertSettings& settings) {
  s.ResolutionX = static_cast<uint8_t>(settings.resX);
  s.ResolutionY = static_cast<uint8_t>(settings.resY);
  s.CorrectionMethod = settings.curve;
  s.PictureStepX = 320.0 / s.ResolutionX;
  s.PictureStepY = 200.0 / s.ResolutionY;
  s.PictureOriginX = 0;
  s.PictureOriginY = 0;
  s.CorrectionStrength = settings.strength;
  s.ButtonizerScale = 6.0;
  s.ButtonizerPhase = 0;
  s.PixelSize = 0;
  s.SmoothingGroup = 1;
  SampleHeights(s, picture);
  CommitBase(s);
}

std::string ModelBytes(const Store& s, OutputFormat format, const std::string& saveName, const OutputSettings& settings,
                       std::string* what) {
  std::string description;
  std::string bytes;
  const std::string grid = std::to_string(s.ResolutionX + 1) + " x " + std::to_string(s.ResolutionY + 1) + " vertices";
  switch (format) {
    case OutputFormat::Asc:
    case OutputFormat::Dxf: {
      Store named = s;
      named.SaveName = saveName;
      bytes = format == OutputFormat::Asc ? AscText(named) : DxfText(named);
      description = (format == OutputFormat::Asc ? "ASC scene of " : "DXF drawing of ") + grid;
      break;
    }
    case OutputFormat::Dta:
      bytes = ModelFileText(s);
      description = "model file of " + grid;
      break;
    case OutputFormat::Stl:
    case OutputFormat::Obj: {
      Solid solid = settings.maxError > 0
                        ? BuildAdaptiveSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, settings.solid, settings.maxError)
                        : BuildSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, settings.solid);
      bytes = format == OutputFormat::Stl ? StlBytes(solid) : ObjText(solid);
      description = SolidWhat(solid);
      break;
    }
    case OutputFormat::Png:
      bytes = EncodeRgbPng(RenderRelief(s, settings.render));
      description = std::to_string(settings.render.width) + " x " + std::to_string(settings.render.height) + " picture";
      break;
    case OutputFormat::Pcx: break;
  }
  if (what) *what = description;
  return bytes;
}

std::string SolidWhat(const Solid& solid) {
  std::array<float, 3> low{}, high{};
  for (size_t k = 0; k < solid.vertices.size(); ++k)
    for (int a = 0; a < 3; ++a) {
      const float v = solid.vertices[k][a];
      low[a] = k == 0 ? v : std::min(low[a], v);
      high[a] = k == 0 ? v : std::max(high[a], v);
    }
  char text[96];
  std::snprintf(text, sizeof text, "%.1f x %.1f x %.1f mm, %zu triangles", high[0] - low[0], high[1] - low[1],
                high[2] - low[2], solid.triangles.size());
  return text;
}

void PrintWrote(const std::string& out, const std::string& what) {
  std::printf("wrote %s%s%s\n", EscapeControls(out).c_str(), what.empty() ? "" : ": ", what.c_str());
  std::fflush(stdout);
}

JobResult ConvertPictureJob(const Job& job, OutputFormat format, const ConvertSettings& settings,
                            const OutputSettings& output) {
  JobResult r;
  PhotoResult picture = LoadPictureFile(job.input);
  if (!picture.ok) {
    r.error = picture.error;
    return r;
  }
  Store s = MakeStore();
  ConvertIntoStore(s, picture.picture, settings);
  r.bytes = ModelBytes(s, format, std::filesystem::path(job.output).stem().string(), output, &r.what);
  if (r.bytes.empty()) r.error = "cannot make the picture";
  return r;
}

int RunThreads(int jobsAtOnce) {
  return std::max(jobsAtOnce, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

std::string TimeLeftText(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  if (s < 60) return std::to_string(std::max(1L, s)) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

std::string ProgressLine(size_t done, size_t total, const std::string& making, double elapsed) {
  std::string line = "relivox: " + std::to_string(done) + " of " + std::to_string(total) + " done";
  if (done < total) line += ", making " + making;
  if (done > 0 && done < total) line += ", about " + TimeLeftText(elapsed / done * (total - done)) + " left";
  return line;
}

bool AdmitJob(uint64_t inUse, int running, uint64_t cost, uint64_t budget) {
  return running == 0 || (cost <= budget && inUse <= budget - cost);
}

std::string TemporaryNameFor(const std::string& output, long pid, unsigned serial) {
  const std::filesystem::path path(output);
  const std::string name = path.filename().string();
  const std::string tail = ".part-" + std::to_string(pid) + "-" + std::to_string(serial);
  std::string temp = "." + name + tail;
  if (temp.size() > kNameMax) {
    // FNV-1a of the name: a different long name gives a different temporary.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    temp = std::string(".relivox-") + hex + tail;
  }
  return (path.parent_path() / temp).string();
}

bool IsBatchTemporary(const std::string& fileName, long& pid) {
  // ".NAME.part-PID-SERIAL": two runs of digits after the last ".part-".
  const size_t part = fileName.rfind(".part-");
  if (fileName.size() < 2 || fileName[0] != '.' || part == std::string::npos || part == 0) return false;
  const std::string numbers = fileName.substr(part + 6);
  const size_t dash = numbers.find('-');
  auto digits = [](const std::string& t) {
    return !t.empty() && t.size() < 12 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string::npos || !digits(numbers.substr(0, dash)) || !digits(numbers.substr(dash + 1))) return false;
  pid = std::stol(numbers.substr(0, dash));
  return pid > 0;
}

void RemoveStaleTemporaries(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    long pid = 0;
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    if (!IsBatchTemporary(it->path().filename().string(), pid) || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

int RunJobs(const std::vector<Job>& jobs, int threads, const std::function<JobResult(const Job&)>& work,
            bool quiet, const BatchOptions& options) {
  if (std::string clash = InputOverwritten(jobs); !clash.empty()) {
    std::fprintf(stderr, "relivox: %s\n", EscapeControls(clash).c_str());
    return 1;
  }
  std::set<std::string> outputFolders;
  for (const Job& job : jobs) outputFolders.insert(fs::path(job.output).parent_path().string());
  for (const std::string& folder : outputFolders) RemoveStaleTemporaries(folder);

  static std::atomic<unsigned> serial{0};
  std::vector<std::string> temps(jobs.size());
  for (size_t k = 0; k < jobs.size(); ++k) temps[k] = TemporaryNameFor(jobs[k].output, ::getpid(), serial++);
  BatchTrace trace;
  trace.temps = &temps;
  trace.states = std::make_unique<std::atomic<int>[]>(jobs.size());
  SignalGuard guard(trace);
  if (!options.folder.empty()) {
    // The stop signals wait while the folders are made, so that the handler never meets a
    // folder made but not yet listed, nor the list while it grows.
    std::string error;
    bool made;
    {
      SignalHold hold;
      made = MakeFolders(options.folder, trace.folders, error);
      if (!made) UndoBatch(trace);
    }
    if (!made) {
      std::fprintf(stderr, "relivox: %s: cannot make the folder: %s\n", EscapeControls(options.folder).c_str(),
                   EscapeControls(error).c_str());
      return 1;
    }
  }

  std::vector<JobResult> results(jobs.size());
  std::vector<Pending> pending(jobs.size());
  std::vector<double> seconds(jobs.size());
  std::atomic<int> held{0};
  const int budget = HeldFileBudget();
  const int atOnce = std::clamp<int>(threads, 1, static_cast<int>(std::max<size_t>(jobs.size(), 1)));
  std::optional<WorkPool> ownPool;
  if (!options.pool) ownPool.emplace(atOnce);
  WorkPool& pool = options.pool ? *options.pool : *ownPool;
  // Admission in job order, each once it fits beside the running ones; changed and read
  // under the pool's lock (Notify, HelpUntil).
  uint64_t inUse = 0;
  int running = 0;
  size_t finished = 0;
  const bool terminal = ::isatty(2) && jobs.size() > 1;
  std::mutex progressLock;
  size_t shownDone = 0;
  const auto batchStart = std::chrono::steady_clock::now();
  auto progress = [&](size_t making, bool ended) {
    if (!terminal) return;
    std::lock_guard<std::mutex> lock(progressLock);
    if (ended) ++shownDone;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count();
    std::fprintf(stderr, "\r\033[K%s",
                 ProgressLine(shownDone, jobs.size(), EscapeControls(jobs[making].output), elapsed).c_str());
    std::fflush(stderr);
  };
  auto runJob = [&](size_t k) {
    progress(k, false);
    const auto start = std::chrono::steady_clock::now();
    JobResult r;
    try {
      r = work(jobs[k]);
    } catch (const std::bad_alloc&) {
      r = {};
      r.error = "out of memory";
    } catch (const std::exception& e) {
      r = {};
      r.error = e.what();
    }
    const bool hold = held++ < budget;
    if (r.error.empty() && !WriteTemporary(jobs[k].output, temps[k], r, hold, pending[k], trace, k, r.error))
      r.error = "cannot write " + jobs[k].output + ": " + r.error;
    else if (!r.error.empty())
      r.error = jobs[k].input + ": " + r.error;
    // What a job found while it wrote: an input that failed is said as the input's fault.
    if (r.finish)
      if (const std::string input = r.finish(r); !input.empty()) r.error = jobs[k].input + ": " + input;
    if (!hold || pending[k].fd < 0) --held;
    r.bytes.clear();
    r.bytes.shrink_to_fit();
    r.write = nullptr;
    r.finish = nullptr;
    seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    results[k] = std::move(r);
    progress(k, true);
  };
  for (size_t k = 0; k < jobs.size(); ++k) {
    const uint64_t cost = options.memory ? options.memory(jobs[k]) : 0;
    pool.HelpUntil([&] { return running < atOnce && AdmitJob(inUse, running, cost, options.memoryBudget); });
    pool.Notify([&] {
      inUse += cost;
      ++running;
    });
    pool.Submit([&, k, cost] {
      runJob(k);
      pool.Notify([&] {
        inUse -= cost;
        --running;
        ++finished;
      });
    });
  }
  pool.HelpUntil([&] { return finished == jobs.size(); });
  if (terminal) std::fprintf(stderr, "\r\033[K");

  bool failed = false;
  for (const JobResult& r : results) failed = failed || !r.error.empty();
  const bool writeAny = !failed || options.keepGoing;
  // Every file's data reaches the disk before any rename makes one visible. Their writeback
  // was started as each was written, so the first sync waits for the disk and the others
  // find their data there already.
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (pending[k].fd < 0) continue;
    if (!writeAny) {
      ::close(pending[k].fd);
      pending[k].fd = -1;
    } else if (!SyncAndClose(pending[k], results[k].error)) {
      results[k].error = "cannot write " + jobs[k].output + ": " + results[k].error;
      failed = true;
    }
  }
  // Jobs of one input that fail for one cause (a solid and the file beside it) say it once.
  for (size_t k = 0; k < results.size(); ++k)
    if (!results[k].error.empty() && (k == 0 || results[k].error != results[k - 1].error))
      std::fprintf(stderr, "relivox: %s\n", EscapeControls(results[k].error).c_str());

  // Then the renames, with the stop signals held back until each output is in place, so
  // that a stopped run has written all or nothing; each folder that got one is synced once,
  // after all of them, and each folder the run made is synced into its parent. With
  // keepGoing every output whose job succeeded is renamed; otherwise none once any failed.
  std::vector<bool> written(jobs.size(), false);
  {
    SignalHold hold;
    std::vector<std::pair<std::string, std::string>> folders;  // folder, the first file renamed into it
    bool renameFailed = false;
    for (size_t k = 0; k < jobs.size() && (options.keepGoing || !failed); ++k) {
      if (!results[k].error.empty() || pending[k].temp.empty()) continue;
      if (std::rename(pending[k].temp.c_str(), jobs[k].output.c_str()) != 0) {
        std::fprintf(stderr, "relivox: cannot write %s: %s\n", EscapeControls(jobs[k].output).c_str(),
                     std::strerror(errno));
        failed = renameFailed = true;
        continue;
      }
      written[k] = true;
      trace.states[k].store(0);
      pending[k].temp.clear();
      const std::string folder = fs::path(jobs[k].output).parent_path().string();
      if (std::none_of(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; }))
        folders.emplace_back(folder, jobs[k].output);
    }
    // What was not renamed goes, and so do the folders made for it unless they hold outputs.
    UndoBatch(trace);
    if (!folders.empty() && (!renameFailed || options.keepGoing)) {
      std::vector<std::string> made;
      made.swap(trace.folders);  // they hold the outputs now
      for (const auto& [folder, file] : folders)
        if (!SyncFolderOf(file.c_str())) {
          std::fprintf(stderr, "relivox: %s is written, but its folder cannot be synced: %s\n", file.c_str(),
                       std::strerror(errno));
          failed = true;
        }
      for (const std::string& folder : made)
        if (fs::exists(folder) && !SyncFolderOf(folder.c_str())) {
          std::fprintf(stderr, "relivox: %s: is made, but the folder that holds it cannot be synced: %s\n",
                       folder.c_str(), std::strerror(errno));
          failed = true;
        }
    }
  }
  if (!quiet && (!failed || options.keepGoing))
    for (size_t k = 0; k < jobs.size(); ++k) {
      if (!written[k]) continue;
      std::string what = results[k].what;
      if (results[k].timed) {
        char time[32];
        std::snprintf(time, sizeof time, ", %.2f s", seconds[k]);
        what += time;
      }
      what += results[k].afterTime;
      PrintWrote(jobs[k].output, what);
    }
  int status = 0;
  for (const JobResult& r : results)
    if (!r.error.empty()) status = std::max(status, r.status);
  return failed ? std::max(status, 1) : 0;
}

}  // namespace relivox
