// The work behind the command line: pictures converted as the browser's pick converts them,
// models written in every output format, and a batch of such jobs run in parallel that
// writes all its files or, when any job fails, none.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/solid.h"
#include "import/pcx.h"
#include "model/store.h"
#include "view/render.h"

namespace relivox {

class WorkPool;

enum class OutputFormat { Asc, Dxf, Stl, Obj, Png, Dta, Pcx };

// The format a file name's extension names, in any case; nothing for another extension.
std::optional<OutputFormat> FormatOfName(const std::string& name);
const char* ExtensionOf(OutputFormat format);  // lower case, without the dot

struct ConvertSettings {
  int resX = 100, resY = 100;
  std::string curve = "Linear";
  double strength = 1.0;
};

// What the browse button and ConvertPicture do to a fresh store: the whole picture, steps
// from the resolution, the strength, the curve, then the heights; the model is committed.
void ConvertIntoStore(Store& s, const PictureMemory& picture, const ConvertSettings& settings);

struct OutputSettings {
  SolidSize solid;
  double maxError = 0.01;  // STL/OBJ: mm the surface may stray from a grid vertex; 0 keeps them all
  RenderOptions render;
};

// The bytes of the committed model (BaseGrid) in a model format (not Pcx). saveName is the
// name the ASC scene's object carries, as the Save dialog gives it. With `what`, also the
// short description of the output that the "wrote" line gives.
std::string ModelBytes(const Store& s, OutputFormat format, const std::string& saveName,
                       const OutputSettings& settings, std::string* what = nullptr);

// "W x D x H mm, N triangles" of a solid, sizes to one decimal, from its bounding box.
std::string SolidWhat(const Solid& solid);

// The line a successful run prints for each file it wrote: "wrote OUT: WHAT", or "wrote OUT"
// when `what` is empty, on standard output.
void PrintWrote(const std::string& out, const std::string& what);

struct Job {
  std::string input, output;
};
struct JobResult {
  std::string bytes;  // the output file's contents
  std::string error;  // when not empty, the job failed for this reason
  int status = 1;     // the exit status a failed job gives (2: the options asked for what cannot be made)
  std::string what;   // what the output is, for its "wrote" line
  // When set, writes the output file itself (instead of `bytes`), so that a large file is
  // never held whole; returns the reason it failed, or empty.
  std::function<std::string(std::FILE*)> write;
  // When set with `write`: the job's work goes on inside `write` (its input is read while
  // its file is written). Called once the file is written or has failed, it sets `what`
  // and, for an input that could not be used, `status` and returns why (empty otherwise).
  std::function<std::string(JobResult&)> finish;
  bool timed = false;  // the "wrote" line ends with the time from the job's start until its file was written
  std::string afterTime;  // and then this
};

// Reads the job's picture, converts it and makes the output file's bytes; the ASC scene's
// object is named after the output file.
JobResult ConvertPictureJob(const Job& job, OutputFormat format, const ConvertSettings& settings,
                            const OutputSettings& output);

// The memory a batch lets its jobs take at once: jobs start while their estimates fit.
inline constexpr uint64_t kBatchMemoryBudget = 1ull << 30;

struct BatchOptions {
  // When not empty: the output folder, made with every missing parent before the first job,
  // and removed again (each folder the run made) when the batch fails or is stopped.
  std::string folder;
  // When set: the most memory a job takes; jobs start in order, each once it fits within
  // memoryBudget beside those running (AdmitJob).
  std::function<uint64_t(const Job&)> memory;
  uint64_t memoryBudget = kBatchMemoryBudget;
  // When set: the run's threads, shared with the work inside the jobs; otherwise the batch
  // makes a pool of one thread per job it runs at once.
  WorkPool* pool = nullptr;
  // Every job that succeeds is written, and each failure gets its line; otherwise a failure
  // writes nothing.
  bool keepGoing = false;
};

// The threads a run takes: the jobs at once (-j) or the cores, whichever is more.
int RunThreads(int jobsAtOnce);

// The progress line of a batch on a terminal: "relivox: 3 of 16 done, making out/b.stl,
// about 12 s left", the time left from the pace so far; and that time alone ("2 min 5 s").
std::string ProgressLine(size_t done, size_t total, const std::string& making, double elapsed);
std::string TimeLeftText(double seconds);

// Whether a job that takes `cost` bytes may start beside `running` jobs that take `inUse`:
// when the sum stays within the budget, and always when nothing else runs, so that a job
// larger than the budget runs alone.
bool AdmitJob(uint64_t inUse, int running, uint64_t cost, uint64_t budget);

// The temporary file that stands for `output` until the batch renames it into place: in the
// same folder (a rename cannot cross file systems), hidden, ".NAME.part-PID-SERIAL"; when
// that would pass the 255-byte limit of a file name, ".relivox-HASH.part-PID-SERIAL" with a
// hash of the name.
std::string TemporaryNameFor(const std::string& output, long pid, unsigned serial);
// Whether a file name is one of those temporaries; its process id in `pid`.
bool IsBatchTemporary(const std::string& fileName, long& pid);
// Removes from the folder the temporaries of batches whose process no longer exists (left
// by a kill -9); those of running batches stay.
void RemoveStaleTemporaries(const std::string& folder);

// Runs up to `threads` jobs at once, then writes every output through a temporary
// file and renames them all into place. Refused before anything is written: an output that
// is one of the inputs (the same file, also through a link or another spelling). When a job
// or a write fails, one line per failure goes to stderr ("relivox: FILE: cause"), the
// temporary files and the folders the run made are removed and nothing is written. So it
// goes too when the run is stopped by a signal (INT, TERM, HUP and the others that end a
// process) before the renames; the renames hold such signals back until they are all done.
// With keepGoing, each job that succeeds is written and the status is 1 when any failed. A
// terminal gets a progress line: the file being made and the time left. Each output written
// gets its "wrote" line (PrintWrote) unless `quiet`. Returns the exit status.
int RunJobs(const std::vector<Job>& jobs, int threads, const std::function<JobResult(const Job&)>& work,
            bool quiet = false, const BatchOptions& options = {});

}  // namespace relivox
