#include "relief/streamed_stl.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "export/stl.h"
#include "relief/mapping.h"
#include "relief/mesher.h"
#include "relief/solid.h"

namespace relivox {

namespace {

using Triangles = BandTriangles;

bool Put(std::FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Facets of surface triangles (grid vertex numbers) with the vertex positions the solid gives
// them, so the bytes are the solid's; the border vertices they use and their extent are noted
// for the walls and the summary.
class Facets {
 public:
  explicit Facets(const Heightfield& f)
      : f_(f), left_(f.rows), right_(f.rows), top_(f.columns), bottom_(f.columns) {}

  // Writes the records of the triangles of `parts`, one after another, made a piece at a time
  // so that a large surface is never held twice; false when the file takes them not.
  bool Write(std::FILE* file, const std::vector<const Triangles*>& parts) {
    // The piece and its records keep their room from piece to piece and band to band.
    constexpr size_t kPiece = 16384;
    Solid& piece = piece_;
    piece.vertices.reserve(3 * kPiece);
    piece.triangles.reserve(kPiece);
    auto flush = [&] {
      Records(piece, bytes_);
      const bool ok = Put(file, bytes_);
      count_ += piece.triangles.size();
      piece.vertices.clear();
      piece.triangles.clear();
      return ok;
    };
    for (const Triangles* part : parts)
      for (const auto& t : *part) {
        const uint32_t first = static_cast<uint32_t>(piece.vertices.size());
        for (uint32_t v : t) Place(piece, static_cast<int>(v % f_.columns), static_cast<int>(v / f_.columns));
        piece.triangles.push_back({first, first + 1, first + 2});
        if (piece.triangles.size() == kPiece && !flush()) return false;
      }
    return flush();
  }

  // Writes the walls and the base under the border vertices that the surface used.
  bool WriteClosure(std::FILE* file) {
    const int last = f_.columns - 1, bottom = f_.rows - 1;
    const std::vector<GridPoint> border = UsedBorder(f_, [&](int c, int r) {
      return (c == 0 && left_[r]) || (c == last && right_[r]) || (r == 0 && top_[c]) || (r == bottom && bottom_[c]);
    });
    const Solid piece = ClosurePiece(f_, border);
    for (const auto& v : piece.vertices) Extend(v);
    count_ += piece.triangles.size();
    Records(piece, bytes_);
    return Put(file, bytes_);
  }

  size_t Count() const { return count_; }  // facets written
  std::array<double, 3> Size() const {
    return {double(hi_[0]) - lo_[0], double(hi_[1]) - lo_[1], double(hi_[2]) - lo_[2]};
  }

 private:
  void Place(Solid& piece, int c, int r) {
    if (c == 0) left_[r] = 1;
    if (c == f_.columns - 1) right_[r] = 1;
    if (r == 0) top_[c] = 1;
    if (r == f_.rows - 1) bottom_[c] = 1;
    piece.vertices.push_back({static_cast<float>(f_.X(c)), static_cast<float>(f_.Y(r)), f_.At(c, r)});
    Extend(piece.vertices.back());
  }
  void Extend(const std::array<float, 3>& v) {
    for (int k = 0; k < 3; ++k) lo_[k] = std::min(lo_[k], v[k]), hi_[k] = std::max(hi_[k], v[k]);
  }
  static void Records(const Solid& piece, std::string& bytes) {
    const size_t count = piece.triangles.size();
    bytes.resize(kStlFacetBytes * count);
    char* at = bytes.data();
    for (size_t from = 0; from < count; from += kStlBlock)
      at = PutStlFacets(piece, from, std::min(kStlBlock, count - from), at);
  }

  const Heightfield& f_;
  Solid piece_;
  std::string bytes_;
  size_t count_ = 0;
  std::vector<char> left_, right_, top_, bottom_;  // used: column 0, the last column, row 0, the last row
  std::array<float, 3> lo_{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::max()};
  std::array<float, 3> hi_{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                           std::numeric_limits<float>::lowest()};
};

}  // namespace

StreamedRelief WriteReliefStlAsRead(const std::string& path, const ReliefSettings& settings, std::FILE* file,
                                    const std::function<void(double)>& progress) {
  StreamedRelief out;
  char header[kStlHeaderBytes];
  PutStlHeader(header, 0);  // the count is put in at the end
  if (std::fwrite(header, 1, kStlHeaderBytes, file) != kStlHeaderBytes) {
    out.writeFailed = true;
    out.writeErrno = errno;
    return out;
  }
  RowWiseRelief in;
  std::unique_ptr<Facets> records;
  BandWriter writer;
  writer.started = [&] { records = std::make_unique<Facets>(in.field); };
  writer.band = [&](int, const std::vector<const Triangles*>& tiles, bool last) {
    return records->Write(file, tiles) && PassedOn(file, !last);
  };
  const int streamed = ReadHandingOnBands(path, settings, in, writer, progress, out);
  if (streamed < 0) return out;
  MesherReport report;
  const SurfaceMesh rest = in.surface->Finish(&report, static_cast<size_t>(streamed) * in.surface->TilesAcross());
  in.surface.reset();
  errno = 0;
  out.writeFailed = !records->Write(file, {&rest.triangles}) || !records->WriteClosure(file);
  out.triangles = records->Count();
  out.size = records->Size();
  out.maxError = report.maxError;
  PutStlHeader(header, out.triangles);
  out.writeFailed = out.writeFailed || std::fseek(file, 0, SEEK_SET) != 0 ||
                    std::fwrite(header, 1, kStlHeaderBytes, file) != kStlHeaderBytes ||
                    std::fseek(file, 0, SEEK_END) != 0 || std::fflush(file) != 0;
  if (out.writeFailed) out.writeErrno = errno;
  return out;
}

}  // namespace relivox
