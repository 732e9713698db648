#include "app/batch.h"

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
#include "import/picture_file.h"
#include "model/model_file.h"

namespace relivox {

namespace {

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

// Writes the bytes to a new temporary file beside `name`; its path, or the reason it failed.
// A file that `name` would replace gives its permission bits to the new one, and a file the
// user may not write (even the superuser, when it has no write bit) is not replaced.
bool WriteTemporary(const std::string& name, const JobResult& result, std::string& temp, std::string& error) {
  const std::string& bytes = result.bytes;
  struct stat old {};
  const bool replacing = ::stat(name.c_str(), &old) == 0;
  if (replacing && (!S_ISREG(old.st_mode) || ::access(name.c_str(), W_OK) != 0 ||
                    (::geteuid() == 0 && (old.st_mode & 0222) == 0))) {
    error = S_ISREG(old.st_mode) ? "permission denied" : "not a regular file";
    return false;
  }
  static std::atomic<int> serial{0};
  temp = name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  std::FILE* f = std::fopen(temp.c_str(), "wbx");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  bool ok;
  if (result.write) {
    error = result.write(f);
    ok = error.empty();
  } else {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  if (replacing) ok = ::fchmod(::fileno(f), old.st_mode & 07777) == 0 && ok;
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;  // on the disk before the rename makes it visible
  if (!ok && error.empty()) error = std::strerror(errno);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (!ok) std::remove(temp.c_str());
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
      Solid solid = BuildSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, settings.solid);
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
  std::vector<std::string> temps(jobs.size());
  std::vector<double> seconds(jobs.size());
  std::atomic<size_t> next{0}, done{0};
  std::mutex progressLock;
  const bool terminal = ::isatty(2) && jobs.size() > 1;
  auto worker = [&] {
    for (size_t k; (k = next++) < jobs.size();) {
      const auto start = std::chrono::steady_clock::now();
      JobResult r = work(jobs[k]);
      if (r.error.empty() && !WriteTemporary(jobs[k].output, r, temps[k], r.error))
        r.error = "cannot write " + jobs[k].output + ": " + r.error;
      else if (!r.error.empty())
        r.error = jobs[k].input + ": " + r.error;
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
  for (const JobResult& r : results)
    if (!r.error.empty()) {
      std::fprintf(stderr, "relivox: %s\n", r.error.c_str());
      failed = true;
    }
  for (size_t k = 0; k < jobs.size() && !failed; ++k) {
    if (std::rename(temps[k].c_str(), jobs[k].output.c_str()) != 0) {
      std::fprintf(stderr, "relivox: cannot write %s: %s\n", jobs[k].output.c_str(), std::strerror(errno));
      failed = true;
    } else {
      temps[k].clear();
    }
  }
  for (const std::string& temp : temps)
    if (!temp.empty()) std::remove(temp.c_str());
  if (!failed && !quiet)
    for (size_t k = 0; k < jobs.size(); ++k) {
      std::string what = results[k].what;
      if (results[k].timed) {
        char time[32];
        std::snprintf(time, sizeof time, ", %.2f s", seconds[k]);
        what += time;
      }
      PrintWrote(jobs[k].output, what);
    }
  return failed ? 1 : 0;
}

}  // namespace relivox
