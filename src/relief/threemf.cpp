#include "relief/threemf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>
#include <thread>

#include "platform/in_order.h"
#include "platform/work_pool.h"
#include "relief/zip.h"

namespace relivox {

namespace {

constexpr const char* kModelName = "3D/3dmodel.model";
constexpr const char* kTypesName = "[Content_Types].xml";
constexpr const char* kRelsName = "_rels/.rels";

// Fixed identifiers, so that the same solid gives the same file.
constexpr const char kModelHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<model unit=\"millimeter\" xml:lang=\"en-US\" "
    "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
    "xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\">\n"
    "<resources>\n"
    "<object id=\"1\" name=\"relief\" type=\"model\" p:UUID=\"5e1ef000-0000-4000-8000-000000000001\">\n"
    "<mesh>\n<vertices>\n";
constexpr const char kModelMiddle[] = "</vertices>\n<triangles>\n";
constexpr const char kModelTail[] =
    "</triangles>\n</mesh>\n</object>\n</resources>\n"
    "<build p:UUID=\"5e1ef000-0000-4000-8000-000000000003\">\n"
    "<item objectid=\"1\" p:UUID=\"5e1ef000-0000-4000-8000-000000000002\"/>\n"
    "</build>\n</model>\n";

constexpr const char kRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\" "
    "Target=\"/3D/3dmodel.model\" Id=\"rel0\"/>\n"
    "</Relationships>\n";

struct ContentType {
  const char* extension;
  const char* type;
};
constexpr ContentType kContentTypes[] = {
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"model", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml"},
    {"png", "image/png"},
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"texture", "application/vnd.ms-package.3dmanufacturing-3dmodeltexture"},
};

// The longest lines the model can have: three shortest round-trip floats (15 characters at
// most) or three 32-bit indices, with their markup.
constexpr uint64_t kVertexLineMax = 25 + 3 * 15;
constexpr uint64_t kTriangleLineMax = 30 + 3 * 10;
// Lines per piece: about 200 KB of XML, large enough to deflate well on its own and small
// enough that a piece on every core stays a few megabytes.
constexpr size_t kLinesPerPiece = 4096;

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  return out;
}

// The content types: the usual ones, and one more for each further entry whose extension
// they lack (a name without an extension gets an override of its own).
std::string ContentTypes(const std::vector<PackageEntry>& extra) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n";
  std::set<std::string> known;
  for (const ContentType& t : kContentTypes) {
    out += std::string("<Default Extension=\"") + t.extension + "\" ContentType=\"" + t.type + "\"/>\n";
    known.insert(t.extension);
  }
  for (const PackageEntry& e : extra) {
    const size_t slash = e.name.rfind('/');
    const size_t dot = e.name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == e.name.size()) {
      out += "<Override PartName=\"/" + XmlEscaped(e.name) + "\" ContentType=\"application/octet-stream\"/>\n";
      continue;
    }
    std::string extension = e.name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (!known.insert(extension).second) continue;
    const char* type = extension == "xml" ? "application/xml" : "application/octet-stream";
    out += "<Default Extension=\"" + XmlEscaped(extension) + "\" ContentType=\"" + type + "\"/>\n";
  }
  return out + "</Types>\n";
}

// Why a further entry cannot go into the package, or empty.
std::string RefusedEntries(const std::vector<PackageEntry>& extra) {
  std::set<std::string> names{kModelName, kTypesName, kRelsName};
  for (const PackageEntry& e : extra) {
    if (e.name.empty() || e.name.front() == '/' || e.name.back() == '/' || e.name.size() > 0xFFFF ||
        e.name.find('\0') != std::string::npos || e.name.find('\\') != std::string::npos)
      return "cannot put \"" + e.name + "\" into a 3MF package";
    if (e.bytes.size() >= kZipLimit / 2) return "\"" + e.name + "\" is too large for a 3MF package";
    if (!names.insert(e.name).second) return "the 3MF package already has \"" + e.name + "\"";
  }
  return "";
}

// The model's XML in pieces: its head, the vertices a piece at a time, the middle, the
// triangles a piece at a time, its tail.
struct ModelPieces {
  size_t vertexPieces;
  size_t trianglePieces;
  size_t count() const { return vertexPieces + trianglePieces + 3; }
};

ModelPieces PiecesOf(const Solid& solid) {
  auto pieces = [](size_t lines) { return (lines + kLinesPerPiece - 1) / kLinesPerPiece; };
  return {pieces(solid.vertices.size()), pieces(solid.triangles.size())};
}

char* PutText(char* at, const char* text, size_t n) {
  std::memcpy(at, text, n);
  return at + n;
}
template <size_t N>
char* PutText(char* at, const char (&text)[N]) {
  return PutText(at, text, N - 1);
}

std::string ModelPiece(const Solid& solid, const ModelPieces& layout, size_t k) {
  if (k == 0) return kModelHead;
  if (k == layout.vertexPieces + 1) return kModelMiddle;
  if (k == layout.count() - 1) return kModelTail;
  const bool vertices = k <= layout.vertexPieces;
  const size_t first = (vertices ? k - 1 : k - layout.vertexPieces - 2) * kLinesPerPiece;
  const size_t total = vertices ? solid.vertices.size() : solid.triangles.size();
  const size_t last = std::min(total, first + kLinesPerPiece);
  std::string out((last - first) * (vertices ? kVertexLineMax : kTriangleLineMax), '\0');
  char* at = out.data();
  for (size_t i = first; i < last; ++i) {
    if (vertices) {
      const auto& v = solid.vertices[i];
      at = PutText(at, "<vertex x=\"");
      at = std::to_chars(at, at + 15, v[0]).ptr;
      at = PutText(at, "\" y=\"");
      at = std::to_chars(at, at + 15, v[1]).ptr;
      at = PutText(at, "\" z=\"");
      at = std::to_chars(at, at + 15, v[2]).ptr;
      at = PutText(at, "\"/>\n");
    } else {
      const auto& t = solid.triangles[i];
      at = PutText(at, "<triangle v1=\"");
      at = std::to_chars(at, at + 10, t[0]).ptr;
      at = PutText(at, "\" v2=\"");
      at = std::to_chars(at, at + 10, t[1]).ptr;
      at = PutText(at, "\" v3=\"");
      at = std::to_chars(at, at + 10, t[2]).ptr;
      at = PutText(at, "\"/>\n");
    }
  }
  out.resize(size_t(at - out.data()));
  return out;
}

// One piece of an entry, deflated, with the CRC and length of what it holds.
struct Piece {
  std::string deflated;
  uint32_t crc = 0;
  uint64_t size = 0;
};

Piece Deflated(std::string_view bytes, bool last) {
  return {DeflatePiece(bytes, last), Crc32(0, bytes), bytes.size()};
}

// Writes entries in order and keeps what the central directory needs.
struct Package {
  ByteSink& sink;
  uint64_t at = 0;
  std::vector<ZipEntry> entries;
  bool ok = true;

  bool Put(const std::string& bytes) {
    ok = ok && sink.Put(bytes.data(), bytes.size());
    at += bytes.size();
    return ok;
  }
  void Whole(const std::string& name, const std::string& bytes) {
    const Piece p = Deflated(bytes, true);
    ZipEntry e{name, p.crc, p.deflated.size(), p.size, at};
    ok = ok && !p.deflated.empty();
    Put(ZipLocalHeader(e));
    Put(p.deflated);
    entries.push_back(e);
  }
};

}  // namespace

std::string Write3mfPackage(const Solid& solid, ByteSink& sink, const std::vector<PackageEntry>& extra,
                            const std::function<void(double)>& progress, WorkPool* pool, int threads) {
  if (std::string refused = RefusedEntries(extra); !refused.empty()) return refused;
  const uint64_t bound = solid.vertices.size() * kVertexLineMax + solid.triangles.size() * kTriangleLineMax;
  if (bound >= kZipLimit - 4096) return "the solid is too large for a 3MF package";
  const ModelPieces layout = PiecesOf(solid);
  const size_t count = layout.count();
  const int available =
      threads > 0 ? threads : pool ? pool->Threads() : int(std::max(1u, std::thread::hardware_concurrency()));
  // A model of a few pieces is made on this thread: starting threads would cost more.
  const int workers = count <= 6 ? 1 : std::clamp(available, 1, int(count));

  Package out{sink, 0, {}, true};
  out.Whole(kTypesName, ContentTypes(extra));
  out.Whole(kRelsName, kRels);

  ZipEntry model{kModelName, 0, 0, 0, out.at};
  out.Put(ZipLocalHeader(model));
  const uint64_t dataAt = out.at;
  size_t done = 0;
  const bool streamed = out.ok && InOrder<Piece>(
      count, pool, workers,
      [&](size_t k) { return Deflated(ModelPiece(solid, layout, k), k + 1 == count); },
      [&](Piece p) {
        if (p.deflated.empty()) return out.ok = false;
        model.crc = Crc32Joined(model.crc, p.crc, p.size);
        model.size += p.size;
        if (progress) progress(double(++done) / double(count));
        return out.Put(p.deflated);
      });
  if (!streamed) return "cannot write";
  model.compressedSize = out.at - dataAt;
  const uint64_t end = out.at;
  if (!sink.Seek(model.offset + kZipLocalSizesAt) || !sink.Put(ZipSizes(model).data(), 12) || !sink.Seek(end))
    return "cannot write";
  out.entries.push_back(model);

  for (const PackageEntry& e : extra) out.Whole(e.name, e.bytes);
  if (out.at >= kZipLimit) return "the solid is too large for a 3MF package";
  out.Put(ZipCentralDirectory(out.entries, out.at));
  return out.ok ? "" : "cannot write";
}

}  // namespace relivox
