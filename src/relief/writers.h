// The solid as a file: binary or ASCII STL, Wavefront OBJ, or 3MF (in millimetres). The writers fill a buffer and hand it on in large pieces, so that a solid
// of millions of triangles is never held as a whole file in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "export/solid.h"

namespace relivox {

// Where a file's bytes go. 3MF also seeks back (its model's zip header is patched at the end).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Put(const char* data, size_t size) = 0;
  virtual bool Seek(uint64_t position) = 0;
};

class StringSink : public ByteSink {
 public:
  bool Put(const char* data, size_t size) override;
  bool Seek(uint64_t position) override;
  std::string bytes;

 private:
  size_t at_ = 0;
};

class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool Put(const char* data, size_t size) override;
  bool Seek(uint64_t position) override;

 private:
  std::FILE* file_;
};

// Png is a picture of the relief (relief/preview.h), which WriteSolid does not make.
enum class ReliefFormat { Stl, AsciiStl, Obj, ThreeMf, Png };

// A further file of a 3MF package beside its model (a slicer's settings, say).
struct PackageEntry {
  std::string name;   // path inside the package, e.g. "Metadata/foo.xml"
  std::string bytes;
};

class WorkPool;

// Writes the solid; the reason it failed, or empty. `progress` (may be empty) hears the share
// written, 0..1. `extra` goes into a 3MF package after its model; the other formats ignore it.
// Binary STL and 3MF make their pieces on the threads of `pool` (threads of their own when it
// is null); the bytes are the same either way.
std::string WriteSolid(Solid& solid, ReliefFormat format, ByteSink& out,
                       const std::function<void(double)>& progress = {},
                       const std::vector<PackageEntry>& extra = {}, WorkPool* pool = nullptr);

}  // namespace relivox
