#include "relief/streamed_stl.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

#include "export/stl.h"
#include "platform/in_order.h"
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
      : f_(f), left_(f.rows), right_(f.rows), top_(f.columns), bottom_(f.columns), x_(f.columns), y_(f.rows) {
    for (int c = 0; c < f.columns; ++c) x_[c] = static_cast<float>(f.X(c));
    for (int r = 0; r < f.rows; ++r) y_[r] = static_cast<float>(f.Y(r));
  }

  // Writes the records of the triangles of `parts`, one after another; false when the file
  // takes them not. The records are made in pieces on up to `threads` threads of `pool` and
  // written in order, so that a large surface is never held twice.
  bool Write(std::FILE* file, const std::vector<const Triangles*>& parts, WorkPool* pool, int threads) {
    std::vector<size_t> starts{0};  // of each part in the triangles of all
    for (const Triangles* part : parts) starts.push_back(starts.back() + part->size());
    const size_t total = starts.back();
    struct Piece {
      std::string bytes;
      std::vector<GridPoint> border;  // the border vertices its triangles use
      float topZ = std::numeric_limits<float>::lowest();
      size_t count = 0;
    };
    auto make = [&](size_t k) {
      Piece out;
      const size_t from = k * kPiece, to = std::min(total, from + kPiece);
      out.count = to - from;
      out.bytes.resize(kStlFacetBytes * out.count);
      char* at = out.bytes.data();
      // A block of facets at a time, as a small solid of three vertices a facet.
      Solid block;
      block.vertices.reserve(3 * kStlBlock);
      block.triangles.reserve(kStlBlock);
      size_t part = size_t(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
      for (size_t t = from; t < to;) {
        block.vertices.clear();
        block.triangles.clear();
        for (; t < to && block.triangles.size() < kStlBlock; ++t) {
          while (t >= starts[part + 1]) ++part;
          const auto& corners = (*parts[part])[t - starts[part]];
          const uint32_t first = static_cast<uint32_t>(block.vertices.size());
          for (uint32_t v : corners) Place(block, out, static_cast<int>(v % f_.columns), static_cast<int>(v / f_.columns));
          block.triangles.push_back({first, first + 1, first + 2});
        }
        at = PutStlFacets(block, 0, block.triangles.size(), at);
      }
      return out;
    };
    const size_t pieces = (total + kPiece - 1) / kPiece;
    return InOrder<Piece>(pieces, pool, pieces > 1 ? threads : 1, make, [&](Piece piece) {
      for (const GridPoint& p : piece.border) Used(p.column, p.row);
      topZ_ = std::max(topZ_, piece.topZ);
      count_ += piece.count;
      return Put(file, piece.bytes);
    });
  }

  // Writes the walls and the base under the border vertices that the surface used.
  bool WriteClosure(std::FILE* file) {
    const int last = f_.columns - 1, bottom = f_.rows - 1;
    const std::vector<GridPoint> border = UsedBorder(f_, [&](int c, int r) {
      return (c == 0 && left_[r]) || (c == last && right_[r]) || (r == 0 && top_[c]) || (r == bottom && bottom_[c]);
    });
    const Solid piece = ClosurePiece(f_, border);
    // The solid's extent across is that of its border, and its base is at z = 0.
    for (const auto& v : piece.vertices) Extend(v);
    count_ += piece.triangles.size();
    const std::string bytes = StlBytes(piece);  // the walls are few: their header is dropped
    return std::fwrite(bytes.data() + kStlHeaderBytes, 1, bytes.size() - kStlHeaderBytes, file) ==
           bytes.size() - kStlHeaderBytes;
  }

  size_t Count() const { return count_; }  // facets written
  std::array<double, 3> Size() const {
    return {double(hi_[0]) - lo_[0], double(hi_[1]) - lo_[1], double(std::max(hi_[2], topZ_)) - lo_[2]};
  }

 private:
  static constexpr size_t kPiece = 4096;  // facets made at a time on one thread

  // A vertex of the surface, into `block` for `piece`: every vertex with the least or largest
  // x or y is on the border, so only the height is followed here.
  void Place(Solid& block, auto& piece, int c, int r) const {
    if (c == 0 || r == 0 || c == f_.columns - 1 || r == f_.rows - 1) piece.border.push_back({c, r});
    const float z = f_.At(c, r);
    block.vertices.push_back({x_[c], y_[r], z});
    piece.topZ = std::max(piece.topZ, z);
  }
  void Used(int c, int r) {
    if (c == 0) left_[r] = 1;
    if (c == f_.columns - 1) right_[r] = 1;
    if (r == 0) top_[c] = 1;
    if (r == f_.rows - 1) bottom_[c] = 1;
  }
  void Extend(const std::array<float, 3>& v) {
    for (int k = 0; k < 3; ++k) lo_[k] = std::min(lo_[k], v[k]), hi_[k] = std::max(hi_[k], v[k]);
  }

  const Heightfield& f_;
  size_t count_ = 0;
  std::vector<char> left_, right_, top_, bottom_;  // used: column 0, the last column, row 0, the last row
  std::vector<float> x_, y_;                         // of every column and row
  float topZ_ = std::numeric_limits<float>::lowest();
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
  // A band's records are made on a few of the run's threads beside the meshers.
  const int writers = settings.pool ? std::min(4, settings.pool->Threads()) : 1;
  BandWriter writer;
  writer.started = [&] { records = std::make_unique<Facets>(in.field); };
  writer.band = [&](int, const std::vector<const Triangles*>& tiles, bool last) {
    return records->Write(file, tiles, settings.pool, writers) && PassedOn(file, !last);
  };
  const int streamed = ReadHandingOnBands(path, settings, in, writer, progress, out);
  if (streamed < 0) return out;
  MesherReport report;
  const SurfaceMesh rest = in.surface->Finish(&report, static_cast<size_t>(streamed) * in.surface->TilesAcross());
  in.surface.reset();
  errno = 0;
  out.writeFailed = !records->Write(file, {&rest.triangles}, settings.pool, writers) || !records->WriteClosure(file);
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
