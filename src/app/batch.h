// The work behind the command line: pictures converted as the browser's pick converts them,
// models written in every output format, and a batch of such jobs run in parallel that
// writes all its files or, when any job fails, none.
#pragma once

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
  std::string what;   // what the output is, for its "wrote" line
  // When set, writes the output file itself (instead of `bytes`), so that a large file is
  // never held whole; returns the reason it failed, or empty.
  std::function<std::string(std::FILE*)> write;
  bool timed = false;  // the "wrote" line ends with the time from the job's start until its file was written
  std::string afterTime;  // and then this
};

// Reads the job's picture, converts it and makes the output file's bytes; the ASC scene's
// object is named after the output file.
JobResult ConvertPictureJob(const Job& job, OutputFormat format, const ConvertSettings& settings,
                            const OutputSettings& output);

// Runs every job on up to `threads` threads, then writes every output through a temporary
// file and renames them all into place. When a job or a write fails, one line per failure
// goes to stderr ("relivox: FILE: cause"), the temporary files are removed and nothing is
// written. A terminal gets a progress line. When everything is written, each output gets its
// "wrote" line (PrintWrote) unless `quiet`. Returns the exit status.
int RunJobs(const std::vector<Job>& jobs, int threads, const std::function<JobResult(const Job&)>& work,
            bool quiet = false);

}  // namespace relivox
