#include "app/batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "export/asc.h"
#include "export/dxf.h"
#include "export/obj.h"
#include "export/stl.h"
#include "import/convert.h"
#include "import/picture_file.h"
#include "model/model_file.h"

namespace relivox {

namespace {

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

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::optional<OutputFormat> FormatOfName(const std::string& name) {
  const std::string extension = Lower(std::filesystem::path(name).extension().string());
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

std::string ModelBytes(const Store& s, OutputFormat format, const std::string& saveName, const OutputSettings& settings) {
  switch (format) {
    case OutputFormat::Asc:
    case OutputFormat::Dxf: {
      Store named = s;
      named.SaveName = saveName;
      return format == OutputFormat::Asc ? AscText(named) : DxfText(named);
    }
    case OutputFormat::Dta: return ModelFileText(s);
    case OutputFormat::Stl:
    case OutputFormat::Obj: {
      Solid solid = BuildSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, settings.solid);
      return format == OutputFormat::Stl ? StlBytes(solid) : ObjText(solid);
    }
    case OutputFormat::Png: return EncodeRgbPng(RenderRelief(s, settings.render));
    case OutputFormat::Pcx: break;
  }
  return "";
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
  r.bytes = ModelBytes(s, format, std::filesystem::path(job.output).stem().string(), output);
  if (r.bytes.empty()) r.error = "cannot make the picture";
  return r;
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

namespace {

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
    // A signal that comes now waits until the old handler is back.
    const sigset_t set = StopSignalSet();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &set, &before);
    activeBatch.store(nullptr);
    for (size_t n = 0; n < std::size(kStopSignals); ++n) ::sigaction(kStopSignals[n], &old_[n], nullptr);
    for (size_t n = 0; n < std::size(kIgnoredSignals); ++n)
      ::sigaction(kIgnoredSignals[n], &old_[std::size(kStopSignals) + n], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction old_[std::size(kStopSignals) + std::size(kIgnoredSignals)] {};
};

// Writes the bytes to the new file `temp` beside `name`. A file that `name` would replace
// gives its permission bits to the new one, and a file the user may not write (even the
// superuser, when it has no write bit) is not replaced. The state goes to 1 while the file
// is being made, with the stop signals held back on this thread, and to 2 once it exists.
bool WriteTemporary(const std::string& name, const std::string& temp, const std::string& bytes, BatchTrace& trace,
                    size_t k, std::string& error) {
  struct stat old {};
  const bool replacing = ::stat(name.c_str(), &old) == 0;
  if (replacing && (!S_ISREG(old.st_mode) || ::access(name.c_str(), W_OK) != 0 ||
                    (::geteuid() == 0 && (old.st_mode & 0222) == 0))) {
    error = S_ISREG(old.st_mode) ? "permission denied" : "not a regular file";
    return false;
  }
  const sigset_t stops = StopSignalSet();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &stops, &before);
  trace.states[k].store(1);
  int fd = -1;
  if (trace.stopping.load() == 0) {
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {  // left by an earlier process of the same id
      ::unlink(temp.c_str());
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    error = fd < 0 ? std::strerror(errno) : "";
  } else {
    error = "stopped";
  }
  trace.states[k].store(fd < 0 ? 0 : 2);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) return false;

  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && replacing) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  if (ok) ok = ::fsync(fd) == 0;  // on the disk before the rename makes it visible
  if (!ok) error = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    trace.states[k].store(0);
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

int RunJobs(const std::vector<Job>& jobs, int threads, const std::function<JobResult(const Job&)>& work,
            const BatchOptions& options) {
  if (std::string clash = InputOverwritten(jobs); !clash.empty()) {
    std::fprintf(stderr, "relivox: %s\n", clash.c_str());
    return 1;
  }
  std::set<std::string> folders;
  for (const Job& job : jobs) folders.insert(std::filesystem::path(job.output).parent_path().string());
  for (const std::string& folder : folders) RemoveStaleTemporaries(folder);

  static std::atomic<unsigned> serial{0};
  std::vector<std::string> temps(jobs.size());
  for (size_t k = 0; k < jobs.size(); ++k) temps[k] = TemporaryNameFor(jobs[k].output, ::getpid(), serial++);
  BatchTrace trace;
  trace.temps = &temps;
  trace.states = std::make_unique<std::atomic<int>[]>(jobs.size());
  SignalGuard guard(trace);
  if (!options.folder.empty()) {
    std::string error;
    if (!MakeFolders(options.folder, trace.folders, error)) {
      std::fprintf(stderr, "relivox: %s: cannot make the folder: %s\n", options.folder.c_str(), error.c_str());
      UndoBatch(trace);
      return 1;
    }
  }

  std::vector<JobResult> results(jobs.size());
  std::atomic<size_t> next{0}, done{0};
  std::mutex progressLock;
  // Admission in job order: `turn` is the next job to start, `inUse` what the running take.
  std::mutex admissionLock;
  std::condition_variable admissionChanged;
  size_t turn = 0;
  uint64_t inUse = 0;
  int running = 0;
  const bool terminal = ::isatty(2) && jobs.size() > 1;
  auto worker = [&] {
    for (size_t k; (k = next++) < jobs.size();) {
      const uint64_t cost = options.memory ? options.memory(jobs[k]) : 0;
      {
        std::unique_lock<std::mutex> lock(admissionLock);
        admissionChanged.wait(lock, [&] { return turn == k && AdmitJob(inUse, running, cost, options.memoryBudget); });
        ++turn;
        inUse += cost;
        ++running;
      }
      admissionChanged.notify_all();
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
      {
        std::lock_guard<std::mutex> lock(admissionLock);
        inUse -= cost;
        --running;
      }
      admissionChanged.notify_all();
      if (r.error.empty() && !WriteTemporary(jobs[k].output, temps[k], r.bytes, trace, k, r.error))
        r.error = "cannot write " + jobs[k].output + ": " + r.error;
      else if (!r.error.empty())
        r.error = jobs[k].input + ": " + r.error;
      r.bytes.clear();
      r.bytes.shrink_to_fit();
      results[k] = std::move(r);
      const size_t finished = ++done;
      if (terminal) {
        std::lock_guard<std::mutex> lock(progressLock);
        std::fprintf(stderr, "\rrelivox: %zu of %zu pictures", finished, jobs.size());
      }
    }
  };
  const int count = std::clamp<int>(threads, 1, static_cast<int>(std::max<size_t>(jobs.size(), 1)));
  std::vector<std::thread> pool;
  for (int t = 1; t < count; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  if (terminal) std::fprintf(stderr, "\r\033[K");

  bool failed = false;
  for (const JobResult& r : results)
    if (!r.error.empty()) {
      std::fprintf(stderr, "relivox: %s\n", r.error.c_str());
      failed = true;
    }
  if (!failed) {
    // Every temporary is complete and on the disk; a stop signal now waits until each is in
    // place, so that a stopped run has written all or nothing.
    const sigset_t stops = StopSignalSet();
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    for (size_t k = 0; k < jobs.size() && !failed; ++k) {
      if (std::rename(temps[k].c_str(), jobs[k].output.c_str()) != 0) {
        std::fprintf(stderr, "relivox: cannot write %s: %s\n", jobs[k].output.c_str(), std::strerror(errno));
        failed = true;
      } else {
        trace.states[k].store(0);
      }
    }
    if (!failed) trace.folders.clear();  // they hold the outputs now
    if (failed) UndoBatch(trace);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  } else {
    UndoBatch(trace);
  }
  return failed ? 1 : 0;
}

}  // namespace relivox
