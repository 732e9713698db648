#include "app/batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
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

namespace relivox {

namespace {

namespace fs = std::filesystem;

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

// Writes the bytes (or has the job's writer write them) to a new temporary file beside `name` and starts its way to the disk; when
// `hold` is false the file is also synced now. A file that `name` would replace gives its
// permission bits to the new one, and a file the user may not write (even the superuser,
// when it has no write bit) is not replaced.
bool WriteTemporary(const std::string& name, const JobResult& result, bool hold, Pending& out, std::string& error) {
  const std::string& bytes = result.bytes;
  struct stat old {};
  const bool replacing = ::stat(name.c_str(), &old) == 0;
  if (replacing && (!S_ISREG(old.st_mode) || ::access(name.c_str(), W_OK) != 0 ||
                    (::geteuid() == 0 && (old.st_mode & 0222) == 0))) {
    error = S_ISREG(old.st_mode) ? "permission denied" : "not a regular file";
    return false;
  }
  static std::atomic<int> serial{0};
  out.temp = name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  out.fd = ::open(out.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    error = std::strerror(errno);
    out.temp.clear();
    return false;
  }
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
    std::remove(out.temp.c_str());
    out.temp.clear();
  }
  return ok;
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
  std::printf("wrote %s%s%s\n", out.c_str(), what.empty() ? "" : ": ", what.c_str());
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

int RunJobs(const std::vector<Job>& jobs, int threads, const std::function<JobResult(const Job&)>& work,
            bool quiet) {
  std::vector<JobResult> results(jobs.size());
  std::vector<Pending> pending(jobs.size());
  std::vector<double> seconds(jobs.size());
  std::atomic<size_t> next{0}, done{0};
  std::atomic<int> held{0};
  const int budget = HeldFileBudget();
  std::mutex progressLock;
  const bool terminal = ::isatty(2) && jobs.size() > 1;
  auto worker = [&] {
    for (size_t k; (k = next++) < jobs.size();) {
      const auto start = std::chrono::steady_clock::now();
      JobResult r = work(jobs[k]);
      const bool hold = held++ < budget;
      if (r.error.empty() && !WriteTemporary(jobs[k].output, r, hold, pending[k], r.error))
        r.error = "cannot write " + jobs[k].output + ": " + r.error;
      else if (!r.error.empty())
        r.error = jobs[k].input + ": " + r.error;
      if (!hold || pending[k].fd < 0) --held;
      r.bytes.clear();
      r.write = nullptr;
      seconds[k] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  for (const JobResult& r : results) failed = failed || !r.error.empty();
  // Every file's data reaches the disk before any rename makes one visible. Their writeback
  // was started as each was written, so the first sync waits for the disk and the others
  // find their data there already.
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (pending[k].fd < 0) continue;
    if (failed) {
      ::close(pending[k].fd);
    } else if (!SyncAndClose(pending[k], results[k].error)) {
      results[k].error = "cannot write " + jobs[k].output + ": " + results[k].error;
      failed = true;
    }
  }
  for (const JobResult& r : results)
    if (!r.error.empty()) std::fprintf(stderr, "relivox: %s\n", r.error.c_str());

  // Then the renames, and each folder that got one is synced once, after all of them.
  std::vector<std::pair<std::string, std::string>> folders;  // folder, the first file renamed into it
  for (size_t k = 0; k < jobs.size() && !failed; ++k) {
    if (std::rename(pending[k].temp.c_str(), jobs[k].output.c_str()) != 0) {
      std::fprintf(stderr, "relivox: cannot write %s: %s\n", jobs[k].output.c_str(), std::strerror(errno));
      failed = true;
      continue;
    }
    pending[k].temp.clear();
    const std::string folder = fs::path(jobs[k].output).parent_path().string();
    if (std::none_of(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; }))
      folders.emplace_back(folder, jobs[k].output);
  }
  for (const auto& [folder, file] : folders)
    if (!SyncFolderOf(file.c_str())) {
      std::fprintf(stderr, "relivox: %s is written, but its folder cannot be synced: %s\n", file.c_str(),
                   std::strerror(errno));
      failed = true;
    }
  for (const Pending& p : pending)
    if (!p.temp.empty()) std::remove(p.temp.c_str());
  if (!failed && !quiet)
    for (size_t k = 0; k < jobs.size(); ++k) {
      std::string what = results[k].what;
      if (results[k].timed) {
        char time[32];
        std::snprintf(time, sizeof time, ", %.2f s", seconds[k]);
        what += time;
      }
      what += results[k].afterTime;
      PrintWrote(jobs[k].output, what);
    }
  return failed ? 1 : 0;
}

}  // namespace relivox
