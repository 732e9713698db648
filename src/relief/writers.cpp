/*
 * Turns a solid's vertices and triangles into file bytes and passes them to a ByteSink. WriteSolid
 * picks the writer by format and leaves 3MF to Write3mfPackage. ASCII STL and OBJ build their
 * lines in a Buffer, while binary STL makes whole pieces on several threads and writes them in
 * order. An empty string returned means success.
 */
#include "relief/writers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "export/obj.h"
#include "export/stl.h"
#include "platform/in_order.h"
#include "relief/threemf.h"

namespace relivox {

// Writes over what lies at the position and grows the string only past its end. With 100 bytes
// held, a seek to 14 and a put of 12 leaves the length at 100 and the position at 26.
bool StringSink::Put(const char* data, size_t size) {
  if (at_ + size > bytes.size()) bytes.resize(at_ + size);
  std::memcpy(bytes.data() + at_, data, size);
  at_ += size;
  return true;
}

bool StringSink::Seek(uint64_t position) {
  // The end itself is allowed, so that writing can resume there after a patch; beyond it there
  // would be a gap.
  if (position > bytes.size()) return false;
  at_ = size_t(position);
  return true;
}

// A short write counts as failure. Success may still leave bytes in stdio's buffer, since the file
// is neither flushed nor closed here.
bool FileSink::Put(const char* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

bool FileSink::Seek(uint64_t position) { return ::fseeko(file_, off_t(position), SEEK_SET) == 0; }

namespace {

// Collects output and hands it to the sink a megabyte at a time.
class Buffer {
 public:
  explicit Buffer(ByteSink& sink) : sink_(sink) { data_.resize(kSize); }
  // Room for `n` more bytes.
  char* Reserve(size_t n) {
    // Flushing comes first, so the resize below has no pending bytes to carry. Either step makes
    // pointers from an earlier Reserve stale.
    if (used_ + n > data_.size()) Flush();
    if (n > data_.size()) data_.resize(n);
    return data_.data() + used_;
  }
  // Takes the end of the text, not its length; it must come from the latest Reserve, or the count
  // is wrong.
  void Commit(char* end) { used_ = size_t(end - data_.data()); }
  void Append(const char* text, size_t n) {
    char* at = Reserve(n);
    std::memcpy(at, text, n);
    Commit(at + n);
  }
  bool Flush() {
    // The first failure sticks: later bytes are dropped, so a writer can run on and check only its
    // last Flush.
    if (used_ > 0 && ok_) ok_ = sink_.Put(data_.data(), used_);
    used_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kSize = 1 << 20;
  ByteSink& sink_;
  std::string data_;
  size_t used_ = 0;
  bool ok_ = true;
};

// Shortest text that reads back as the same float, with no terminator; the caller keeps 32 bytes
// free.
char* PutNumber(char* at, float v) { return std::to_chars(at, at + 32, v).ptr; }

using Progress = std::function<void(double)>;

// Tells the share of `count` done every 2^20 items.
void Tell(const Progress& progress, size_t done, size_t count) {
  if (progress && (done & 0xFFFFF) == 0) progress(double(done) / double(count));
}

// Facets a piece: about 800 KB of file.
constexpr size_t kStlPieceFacets = 64 * kStlBlock;

// The facets are made in pieces on the pool's threads (a solid of a few pieces on this one)
// and written in order; the bytes are the same on any count.
std::string WriteBinaryStl(const Solid& solid, ByteSink& sink, const Progress& progress, WorkPool* pool) {
  const size_t faces = solid.triangles.size();
  char header[kStlHeaderBytes];
  PutStlHeader(header, faces);
  if (!sink.Put(header, kStlHeaderBytes)) return "cannot write";
  const size_t pieces = (faces + kStlPieceFacets - 1) / kStlPieceFacets;
  const int available = pool ? pool->Threads() : int(std::max(1u, std::thread::hardware_concurrency()));
  // Two pieces or fewer stay on one thread, which also keeps clamp's upper bound from falling
  // below 1 when there are no facets.
  const int threads = pieces <= 2 ? 1 : std::clamp(available, 1, int(pieces));
  size_t done = 0;
  const bool written = InOrder<std::string>(
      pieces, pool, threads,
      [&](size_t k) {
        const size_t first = k * kStlPieceFacets, count = std::min(kStlPieceFacets, faces - first);
        std::string bytes(kStlFacetBytes * count, '\0');
        char* at = bytes.data();
        for (size_t from = first; from < first + count; from += kStlBlock)
          at = PutStlFacets(solid, from, std::min(kStlBlock, first + count - from), at);
        return bytes;
      },
      [&](std::string bytes) {
        if (progress) progress(double(++done) / double(pieces));
        return sink.Put(bytes.data(), bytes.size());
      });
  return written ? "" : "cannot write";
}

std::string WriteAsciiStl(const Solid& solid, ByteSink& sink, const Progress& progress) {
  Buffer out(sink);
  out.Append("solid relief\n", 13);
  StlNormals normals;
  for (size_t f = 0; f < solid.triangles.size(); ++f) {
    Tell(progress, f, solid.triangles.size());
    const size_t inBlock = f % kStlBlock;
    // Normals are made a block at a time, so `normals` holds just the block that f is in.
    if (inBlock == 0) NormalsOf(solid, f, std::min(kStlBlock, solid.triangles.size() - f), normals);
    const auto& t = solid.triangles[f];
    // A facet needs at most 254 bytes: 40 of fixed words, 165 for three vertex lines and 49 for
    // the normal, at 15 characters a number.
    char* at = out.Reserve(512);
    auto text = [&](const char* s) {
      const size_t n = std::strlen(s);
      std::memcpy(at, s, n);
      at += n;
    };
    auto triple = [&](const std::array<float, 3>& v) {
      for (int k = 0; k < 3; ++k) {
        *at++ = ' ';
        at = PutNumber(at, v[k]);
      }
      *at++ = '\n';
    };
    text("facet normal");
    triple({normals.x[inBlock], normals.y[inBlock], normals.z[inBlock]});
    text("outer loop\n");
    for (uint32_t k : t) {
      text("vertex");
      triple(solid.vertices[k]);
    }
    text("endloop\nendfacet\n");
    out.Commit(at);
  }
  out.Append("endsolid relief\n", 16);
  return out.Flush() ? "" : "cannot write";
}

std::string WriteObj(const Solid& solid, ByteSink& sink, const Progress& progress) {
  Buffer out(sink);
  out.Append(kObjHead, sizeof kObjHead - 1);
  for (const auto& v : solid.vertices) out.Commit(PutObjVertex(out.Reserve(kObjLineBytes), v));
  for (size_t f = 0; f < solid.triangles.size(); ++f) {
    Tell(progress, f, solid.triangles.size());
    out.Commit(PutObjFace(out.Reserve(kObjLineBytes), solid.triangles[f]));
  }
  return out.Flush() ? "" : "cannot write";
}

}  // namespace

std::string WriteSolid(Solid& solid, ReliefFormat format, ByteSink& out, const Progress& progress,
                       const std::vector<PackageEntry>& extra, WorkPool* pool) {
  switch (format) {
    case ReliefFormat::Stl: return WriteBinaryStl(solid, out, progress, pool);
    case ReliefFormat::AsciiStl: return WriteAsciiStl(solid, out, progress);
    case ReliefFormat::Obj: return WriteObj(solid, out, progress);
    case ReliefFormat::ThreeMf: return Write3mfPackage(solid, out, extra, progress, pool);
    case ReliefFormat::Png: break;
  }
  return "unknown format";
}

}  // namespace relivox
