#include "relief/streamed_3mf.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/files.h"
#include "platform/in_order.h"
#include "platform/work_pool.h"
#include "relief/mesher.h"
#include "relief/solid.h"
#include "relief/threemf.h"
#include "relief/used_vertices.h"

namespace relivox {

namespace {

// Threads that make a band's pieces while the picture is still being read: beside the
// decoder and the mesher's workers, within the cores.
constexpr int kBandThreads = 4;

constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();

// The triangle pieces that wait for the last vertex are joined up to about this size.
constexpr size_t kKeptBytes = 1 << 20;

using Vertex = std::array<float, 3>;
using Triangle = std::array<uint32_t, 3>;

// The x of every column and the y of every row as the model writes them, each formatted once:
// a vertex's line then takes one number's formatting, not three.
class Coordinates {
 public:
  void Of(const Heightfield& f) {
    text_.assign(16 * static_cast<size_t>(f.columns + f.rows), '\0');
    length_.assign(static_cast<size_t>(f.columns + f.rows), 0);
    columns_ = static_cast<size_t>(f.columns);
    for (int c = 0; c < f.columns; ++c) Put(static_cast<size_t>(c), static_cast<float>(f.X(c)));
    for (int r = 0; r < f.rows; ++r) Put(columns_ + static_cast<size_t>(r), static_cast<float>(f.Y(r)));
  }
  std::string_view X(uint32_t column) const { return Text(column); }
  std::string_view Y(uint32_t row) const { return Text(columns_ + row); }

 private:
  void Put(size_t k, float v) {
    length_[k] = static_cast<uint8_t>(std::to_chars(&text_[16 * k], &text_[16 * k] + 16, v).ptr - &text_[16 * k]);
  }
  std::string_view Text(size_t k) const { return {&text_[16 * k], length_[k]}; }
  std::vector<char> text_;
  std::vector<uint8_t> length_;
  size_t columns_ = 0;
};

// A vertex of the model by its column, its row and its height.
struct GridVertex {
  uint32_t column, row;
  float z;
};

// The lines of one kind (vertices or triangles) cut into pieces of kModelLinesPerPiece lines
// from the first, as Write3mfPackage cuts them: what comes after the last piece cut waits, as
// XML, for the lines that complete it.
struct Cut {
  std::string carried;
  size_t lines = 0;
};

// One piece of the model to make on a thread: fixed text, a piece made before, or lines
// after those carried from before. It goes to the file, is kept to go after the last vertex,
// or is carried on (when it is not yet a whole piece).
enum class Goes { Out, Kept, Carried };
struct Lines {
  Goes goes = Goes::Out;
  std::string_view text;
  ModelPiece* made = nullptr;
  std::string carried;
  const GridVertex* vertices = nullptr;
  const Coordinates* coordinates = nullptr;  // of the vertices
  const Triangle* triangles = nullptr;
  size_t count = 0;
  Cut* cut = nullptr;  // where carried lines wait
  bool last = false;   // the model's last piece
};

struct Made {
  Goes goes = Goes::Out;
  ModelPiece piece;  // to the file or kept
  std::string xml;   // carried
  Cut* cut = nullptr;
};

Made Make(Lines& l) {
  Made m{l.goes, {}, {}, l.cut};
  if (l.made) {
    m.piece = std::move(*l.made);
    return m;
  }
  std::string xml = l.text.empty() ? std::move(l.carried) : std::string(l.text);
  const size_t from = xml.size();
  xml.resize(from + l.count * (l.vertices ? kModelVertexLineMax : kModelTriangleLineMax));
  char* at = xml.data() + from;
  if (l.vertices)
    for (size_t i = 0; i < l.count; ++i) {
      const GridVertex& v = l.vertices[i];
      at = PutModelVertex(at, l.coordinates->X(v.column), l.coordinates->Y(v.row), v.z);
    }
  if (l.triangles)
    for (size_t i = 0; i < l.count; ++i) at = PutModelTriangle(at, l.triangles[i]);
  xml.resize(static_cast<size_t>(at - xml.data()));
  if (l.goes == Goes::Carried)
    m.xml = std::move(xml);
  else
    m.piece = DeflateModelPiece(xml, l.last);
  return m;
}

// Adds the pieces of `count` more lines of a kind: each whole piece goes as `goes`; the lines
// after the last whole one are carried, or, at the `end` of the kind, go too.
template <class Item>
void CutLines(Cut& cut, const Item* items, size_t count, Goes goes, bool end, std::vector<Lines>& out,
              const Coordinates* coordinates = nullptr) {
  for (size_t k = 0;;) {
    const size_t room = kModelLinesPerPiece - cut.lines;
    const size_t n = std::min(room, count - k);
    const bool whole = n == room;
    if (!whole && (n == 0 && (!end || cut.lines == 0))) return;
    Lines l;
    l.goes = whole || end ? goes : Goes::Carried;
    l.carried = std::move(cut.carried);
    cut.carried.clear();
    if constexpr (std::is_same_v<Item, GridVertex>)
      l.vertices = items + k;
    else
      l.triangles = items + k;
    l.coordinates = coordinates;
    l.count = n;
    l.cut = &cut;
    out.push_back(std::move(l));
    cut.lines = whole || end ? 0 : cut.lines + n;
    k += n;
    if (!whole) return;
  }
}

Lines Text(std::string_view text, bool last = false) {
  Lines l;
  l.text = text;
  l.last = last;
  return l;
}

// The extent of the vertices written.
struct Extent {
  Vertex lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vertex hi{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
            std::numeric_limits<float>::lowest()};
  void Add(const Vertex& v) {
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
  }
};

// The model as its bands come: the package, the vertices numbered so far (in grid order), the
// slots of the border's vertices for the walls, and the triangle pieces that wait for the last
// vertex.
class StreamedModel {
 public:
  StreamedModel(std::FILE* file, WorkPool* pool) : file_(file), sink_(file), package_(sink_), pool_(pool) {}

  // The package up to the model's first vertex; false when the file takes it not (errno
  // says why).
  bool Begin() {
    std::vector<Lines> head;
    head.push_back(Text(ModelXmlHead()));
    return package_.Begin({}) && Put(head, 1);
  }

  // The field whose bands come, once its shape is known.
  void Over(const Heightfield& f) {
    f_ = &f;
    left_.assign(f.rows, kUnused);
    right_.assign(f.rows, kUnused);
    top_.assign(f.columns, kUnused);
    bottom_.assign(f.columns, kUnused);
    lastRow_.assign(f.columns, kUnused);
    coordinates_.Of(f);
  }

  // A band's vertex pieces to the file and its triangle pieces kept. The grid's last band is
  // only numbered: its pieces are made with the end, so that the kept pieces are written
  // while its triangle pieces are still being made.
  bool Band(const std::vector<const BandTriangles*>& tiles, bool last) {
    std::vector<GridVertex> vertices;
    std::vector<Triangle> triangles;
    if (!Number(tiles, -1, vertices, triangles)) return false;
    if (numbered_ == f_->rows) {
      lastVertices_ = std::move(vertices);
      lastTriangles_ = std::move(triangles);
      return true;
    }
    std::vector<Lines> pieces;
    CutLines(vertexCut_, vertices.data(), vertices.size(), Goes::Out, false, pieces, &coordinates_);
    CutLines(triangleCut_, triangles.data(), triangles.size(), Goes::Kept, false, pieces);
    return Put(pieces, last ? pool_->Threads() : kBandThreads);
  }

  // The rest of the surface (the bands from the first with a flat tile on), the walls and the
  // base, and the package's end.
  bool End(const SurfaceMesh& rest) {
    std::vector<GridVertex> vertices = std::move(lastVertices_);
    std::vector<Triangle> triangles = std::move(lastTriangles_);
    if (!rest.triangles.empty() && !Number({&rest.triangles}, f_->rows - 1, vertices, triangles)) return false;
    if (numbered_ != f_->rows) return Mismatch();
    const std::vector<GridPoint> border = UsedBorder(*f_, [&](int c, int r) { return Slot(c, r) != kUnused; });
    const Solid closure = ClosurePiece(*f_, border);
    const uint32_t n = static_cast<uint32_t>(border.size());
    for (size_t k = n; k < closure.vertices.size(); ++k) {
      const GridPoint& p = border[k - n];
      vertices.push_back({static_cast<uint32_t>(p.column), static_cast<uint32_t>(p.row), closure.vertices[k][2]});
      extent_.Add(closure.vertices[k]);
    }
    for (const Triangle& t : closure.triangles) {
      Triangle& s = triangles.emplace_back();
      for (int k = 0; k < 3; ++k) s[k] = t[k] < n ? Slot(border[t[k]].column, border[t[k]].row) : count_ + t[k] - n;
    }
    triangles_ += closure.triangles.size();
    std::vector<Lines> pieces;
    CutLines(vertexCut_, vertices.data(), vertices.size(), Goes::Out, true, pieces, &coordinates_);
    pieces.push_back(Text(ModelXmlMiddle()));
    for (ModelPiece& kept : kept_) {
      Lines l;
      l.made = &kept;
      pieces.push_back(std::move(l));
    }
    CutLines(triangleCut_, triangles.data(), triangles.size(), Goes::Out, true, pieces);
    pieces.push_back(Text(ModelXmlTail(), true));
    if (!Put(pieces, pool_->Threads())) return false;
    if (!package_.End({}).empty()) {
      errno = package_.TooLarge() ? EFBIG : errno;
      return false;
    }
    return std::fflush(file_) == 0;
  }

  size_t Triangles() const { return triangles_; }
  std::array<double, 3> Size() const {
    return {double(extent_.hi[0]) - extent_.lo[0], double(extent_.hi[1]) - extent_.lo[1],
            double(extent_.hi[2]) - extent_.lo[2]};
  }

 private:
  // The surface's bands do not meet as they must: a fault of ours, which is not written on.
  static bool Mismatch() {
    errno = EIO;
    return false;
  }

  uint32_t Slot(int c, int r) const {
    if (c == 0) return left_[r];
    if (c == f_->columns - 1) return right_[r];
    return r == 0 ? top_[c] : bottom_[c];
  }

  // Numbers the used vertices of the triangles' rows below those numbered, down to their
  // lowest row (or `bottom`): their positions in `vertices`, the triangles with their numbers
  // in `triangles`; notes the border's slots. The triangles start on the last row numbered,
  // with the same vertices there (a seam's vertices are the same on both sides), or the
  // numbers of every vertex below would be wrong: false then.
  bool Number(const std::vector<const BandTriangles*>& parts, int bottom, std::vector<GridVertex>& vertices,
              std::vector<Triangle>& triangles) {
    const Heightfield& f = *f_;
    const int columns = f.columns;
    const int top = std::max(numbered_ - 1, 0);
    if (bottom < 0) {
      // A band's last vertex is its last tile's corner.
      uint32_t most = 0;
      for (const Triangle& t : *parts.back()) most = std::max({most, t[0], t[1], t[2]});
      bottom = static_cast<int>(most / static_cast<uint32_t>(columns));
    }
    if (bottom < numbered_) return Mismatch();
    const size_t first = static_cast<size_t>(top) * columns;
    const size_t size = static_cast<size_t>(bottom - top + 1) * columns;
    UsedVertices used(size);
    size_t count = 0;
    for (const BandTriangles* p : parts) {
      count += p->size();
      for (const Triangle& t : *p)
        for (uint32_t v : t) {
          if (v < first || v - first >= size) return Mismatch();
          used.Mark(v - first);
        }
    }
    const uint32_t base = numbered_ == 0 ? 0 : aboveLastRow_;  // the used vertices above row `top`
    const uint32_t total = used.Count();
    for (int c = 0; numbered_ > 0 && c < columns; ++c)
      if (used.Used(static_cast<size_t>(c)) != (lastRow_[c] != kUnused)) return Mismatch();
    auto slot = [&](size_t v) { return used.Used(v) ? base + used.Slot(v) : kUnused; };
    vertices.reserve(vertices.size() + (total - used.Slot(static_cast<size_t>(numbered_ - top) * columns)));
    for (int r = numbered_; r <= bottom; ++r) {
      const size_t row = static_cast<size_t>(r - top) * columns;
      const float y = static_cast<float>(f.Y(r));
      const float* heights = &f.heights[static_cast<size_t>(r) * columns];
      for (int c = 0; c < columns; ++c)
        if (used.Used(row + c)) {
          vertices.push_back({static_cast<uint32_t>(c), static_cast<uint32_t>(r), heights[c]});
          extent_.Add({static_cast<float>(f.X(c)), y, heights[c]});
        }
      left_[r] = slot(row);
      right_[r] = slot(row + columns - 1);
      if (r == 0)
        for (int c = 0; c < columns; ++c) top_[c] = slot(row + c);
      if (r == f.rows - 1)
        for (int c = 0; c < columns; ++c) bottom_[c] = slot(row + c);
    }
    triangles.reserve(triangles.size() + count);
    for (const BandTriangles* p : parts)
      for (const Triangle& t : *p) triangles.push_back({base + used.Slot(t[0] - first), base + used.Slot(t[1] - first),
                                                        base + used.Slot(t[2] - first)});
    triangles_ += count;
    const size_t lastRow = static_cast<size_t>(bottom - top) * columns;
    for (int c = 0; c < columns; ++c) lastRow_[c] = slot(lastRow + c);
    aboveLastRow_ = base + used.Slot(lastRow);
    count_ = base + total;
    numbered_ = bottom + 1;
    return true;
  }

  // Makes the pieces on up to `threads` threads and hands each on in order; false when the
  // file takes one not (errno says why).
  bool Put(std::vector<Lines>& pieces, int threads) {
    int failed = 0;
    const bool ok = InOrder<Made>(
        pieces.size(), pool_, std::clamp(threads, 1, static_cast<int>(std::max<size_t>(pieces.size(), 1))),
        [&](size_t k) { return Make(pieces[k]); },
        [&](Made m) {
          if (m.goes == Goes::Carried) {
            m.cut->carried = std::move(m.xml);
            return true;
          }
          if (m.piece.deflated.empty()) {
            failed = ENOMEM;
            return false;
          }
          if (m.goes == Goes::Kept) {
            // Joined into pieces of a megabyte or so, as PackageStream joins them, so that the
            // end takes a write for each megabyte instead of one for each 30 KB.
            if (kept_.empty() || kept_.back().deflated.size() >= kKeptBytes) {
              kept_.push_back(std::move(m.piece));
            } else {
              ModelPiece& joined = kept_.back();
              joined.deflated += m.piece.deflated;
              joined.crc = Crc32Joined(joined.crc, m.piece.crc, m.piece.size);
              joined.size += m.piece.size;
            }
            return true;
          }
          if (package_.PutModel(m.piece)) return true;
          failed = package_.TooLarge() ? EFBIG : errno != 0 ? errno : EIO;
          return false;
        });
    if (!ok) errno = failed;
    return ok;
  }

  const Heightfield* f_ = nullptr;
  std::FILE* file_;
  FileSink sink_;
  PackageStream package_;
  WorkPool* pool_;
  std::vector<uint32_t> left_, right_, top_, bottom_;  // the slots of column 0, the last column, row 0, the last row
  std::vector<uint32_t> lastRow_;                      // and of the last row numbered
  int numbered_ = 0;           // rows whose vertices are numbered
  uint32_t count_ = 0;         // vertices numbered
  uint32_t aboveLastRow_ = 0;  // of those, the ones above the last row numbered
  size_t triangles_ = 0;
  Extent extent_;
  Cut vertexCut_, triangleCut_;
  std::vector<ModelPiece> kept_;  // the triangle pieces made before the last vertex, joined
  Coordinates coordinates_;
  std::vector<GridVertex> lastVertices_;  // the last band's, numbered
  std::vector<Triangle> lastTriangles_;
};

}  // namespace

StreamedRelief WriteRelief3mfAsRead(const std::string& path, const ReliefSettings& settings, std::FILE* file,
                                    const std::function<void(double)>& progress) {
  StreamedRelief out;
  // The mesher's tiles and the model's pieces share the run's threads (or threads of our own).
  std::unique_ptr<WorkPool> ownPool;
  ReliefSettings shared = settings;
  if (!shared.pool) {
    ownPool = std::make_unique<WorkPool>(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    shared.pool = ownPool.get();
  }
  StreamedModel model(file, shared.pool);
  if (!model.Begin()) {
    out.writeFailed = true;
    out.writeErrno = errno;
    return out;
  }
  RowWiseRelief in;
  BandWriter writer;
  writer.started = [&] { model.Over(in.field); };
  writer.band = [&](int, const std::vector<const BandTriangles*>& tiles, bool last) {
    if (!model.Band(tiles, last) || std::fflush(file) != 0) return false;
    // On its way to the disk while the picture is read, so that the sync at the end finds
    // less to do; not waited for, so that the writer keeps up with the mesher (a sync waits
    // for the disk, the first one of a new file up to 20 ms).
    StartWriteback(::fileno(file));
    return true;
  };
  const int streamed = ReadHandingOnBands(path, shared, in, writer, progress, out);
  if (streamed < 0) return out;
  MesherReport report;
  const SurfaceMesh rest = in.surface->Finish(&report, static_cast<size_t>(streamed) * in.surface->TilesAcross());
  in.surface.reset();
  if (streamed == 0 && rest.triangles.empty()) {
    out.error = "no solid could be made";
    return out;
  }
  errno = 0;
  if (!model.End(rest)) {
    out.writeFailed = true;
    out.writeErrno = errno;
    return out;
  }
  out.triangles = model.Triangles();
  out.size = model.Size();
  out.maxError = report.maxError;
  return out;
}

}  // namespace relivox
