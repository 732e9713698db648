/*
 * Writes a solid as a 3MF package, a zip holding content types, relationships, the model's XML and
 * any further entries. Write3mfPackage cuts the XML into pieces that are formatted and deflated
 * independently, then passed in order to PackageStream, which appends them as one zip entry.
 * PackageStream needs Begin first, then PutModel for each piece in model order, then End. It keeps
 * the write position and a failure state across these calls, and End goes back to fill in the
 * model's checksum and sizes.
 */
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

// Zip names carry no leading slash, while the relationship's Target below names the same model
// part with one; the two must change together.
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
// The item's objectid must stay equal to the object id in kModelHead.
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
// The extensions are lower case because ContentTypes folds an entry's extension before looking it
// up.
constexpr ContentType kContentTypes[] = {
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"model", "application/vnd.ms-package.3dmanufacturing-3dmodel+xml"},
    {"png", "image/png"},
    {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
    {"texture", "application/vnd.ms-package.3dmanufacturing-3dmodeltexture"},
};

// An apostrophe may stay as it is, since the results are only put between double quotes.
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
    // A dot inside a folder name or at the very end gives no extension: "a.b/c" and "notes." both
    // get an override.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == e.name.size()) {
      out += "<Override PartName=\"/" + XmlEscaped(e.name) + "\" ContentType=\"application/octet-stream\"/>\n";
      continue;
    }
    std::string extension = e.name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // An extension may be declared only once, so "x.PNG" adds nothing: it folds to "png", which is
    // in the table.
    if (!known.insert(extension).second) continue;
    const char* type = extension == "xml" ? "application/xml" : "application/octet-stream";
    out += "<Default Extension=\"" + XmlEscaped(extension) + "\" ContentType=\"" + type + "\"/>\n";
  }
  return out + "</Types>\n";
}

}  // namespace

// Returns an empty string when all entries can be taken. The set starts with the package's own
// three names, so an entry can clash neither with those nor with another entry.
std::string Refused3mfEntries(const std::vector<PackageEntry>& extra) {
  std::set<std::string> names{kModelName, kTypesName, kRelsName};
  for (const PackageEntry& e : extra) {
    // The empty test must come first, as front() and back() need a character. A zip stores a
    // name's length in 16 bits, hence 0xFFFF.
    if (e.name.empty() || e.name.front() == '/' || e.name.back() == '/' || e.name.size() > 0xFFFF ||
        e.name.find('\0') != std::string::npos || e.name.find('\\') != std::string::npos)
      return "cannot put \"" + e.name + "\" into a 3MF package";
    if (e.bytes.size() >= kZipLimit / 2) return "\"" + e.name + "\" is too large for a 3MF package";
    if (!names.insert(e.name).second) return "the 3MF package already has \"" + e.name + "\"";
  }
  return "";
}

namespace {

// The model's XML in pieces: its head, the vertices a piece at a time, the middle, the
// triangles a piece at a time, its tail.
struct ModelPieces {
  size_t vertexPieces;
  size_t trianglePieces;
  size_t count() const { return vertexPieces + trianglePieces + 3; }
};

// Rounds up, so one line more than a full piece makes a second piece, and no lines make none.
ModelPieces PiecesOf(const Solid& solid) {
  auto pieces = [](size_t lines) { return (lines + kModelLinesPerPiece - 1) / kModelLinesPerPiece; };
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

// With 2 vertex pieces and 3 triangle pieces the count is 8: k = 0 is the head, 1 and 2 vertices,
// 3 the middle, 4 to 6 triangles, 7 the tail. So k = 5 gives 5 - 2 - 2 = 1, the second triangle
// piece.
std::string ModelPieceXml(const Solid& solid, const ModelPieces& layout, size_t k) {
  if (k == 0) return kModelHead;
  if (k == layout.vertexPieces + 1) return kModelMiddle;
  if (k == layout.count() - 1) return kModelTail;
  const bool vertices = k <= layout.vertexPieces;
  const size_t first = (vertices ? k - 1 : k - layout.vertexPieces - 2) * kModelLinesPerPiece;
  const size_t total = vertices ? solid.vertices.size() : solid.triangles.size();
  const size_t last = std::min(total, first + kModelLinesPerPiece);
  // Sized for the longest possible lines, because the Put functions check no bounds; the unused
  // end is cut off below.
  std::string out((last - first) * (vertices ? kModelVertexLineMax : kModelTriangleLineMax), '\0');
  char* at = out.data();
  if (vertices)
    for (size_t i = first; i < last; ++i) at = PutModelVertex(at, solid.vertices[i]);
  else
    for (size_t i = first; i < last; ++i) at = PutModelTriangle(at, solid.triangles[i]);
  out.resize(size_t(at - out.data()));
  return out;
}

}  // namespace

std::string_view ModelXmlHead() { return kModelHead; }
std::string_view ModelXmlMiddle() { return kModelMiddle; }
std::string_view ModelXmlTail() { return kModelTail; }

// Writes no terminating zero and returns the end of the line. The shortest text that reads back as
// the same float takes at most 15 characters, as in "-1.17549435e-38".
char* PutModelVertex(char* at, const std::array<float, 3>& v) {
  at = PutText(at, "<vertex x=\"");
  at = std::to_chars(at, at + 15, v[0]).ptr;
  at = PutText(at, "\" y=\"");
  at = std::to_chars(at, at + 15, v[1]).ptr;
  at = PutText(at, "\" z=\"");
  at = std::to_chars(at, at + 15, v[2]).ptr;
  return PutText(at, "\"/>\n");
}

// Gives the same line as the overload above only if x and y hold the text to_chars gives for those
// floats.
char* PutModelVertex(char* at, std::string_view x, std::string_view y, float z) {
  at = PutText(at, "<vertex x=\"");
  at = PutText(at, x.data(), x.size());
  at = PutText(at, "\" y=\"");
  at = PutText(at, y.data(), y.size());
  at = PutText(at, "\" z=\"");
  at = std::to_chars(at, at + 15, z).ptr;
  return PutText(at, "\"/>\n");
}

// Ten characters hold the largest index, 4294967295.
char* PutModelTriangle(char* at, const std::array<uint32_t, 3>& t) {
  at = PutText(at, "<triangle v1=\"");
  at = std::to_chars(at, at + 10, t[0]).ptr;
  at = PutText(at, "\" v2=\"");
  at = std::to_chars(at, at + 10, t[1]).ptr;
  at = PutText(at, "\" v3=\"");
  at = std::to_chars(at, at + 10, t[2]).ptr;
  return PutText(at, "\"/>\n");
}

// The checksum and size are those of the plain XML, as zip records them. `last` must be true for
// the final piece alone, since it ends the deflate stream.
ModelPiece DeflateModelPiece(std::string_view xml, bool last) {
  return {DeflatePiece(xml, last), Crc32(0, xml), xml.size()};
}

// After one failure nothing more reaches the sink, but at_ still advances, so it is the true
// position only while ok_ holds.
bool PackageStream::Put(std::string_view bytes) {
  ok_ = ok_ && sink_.Put(bytes.data(), bytes.size());
  at_ += bytes.size();
  return ok_;
}

void PackageStream::Whole(const std::string& name, const std::string& bytes) {
  const ModelPiece p = DeflateModelPiece(bytes, true);
  // The offset is taken before the header is put, as at_ moves with it.
  ZipEntry e{name, p.crc, p.deflated.size(), p.size, at_};
  ok_ = ok_ && !p.deflated.empty();
  Put(ZipLocalHeader(e));
  Put(p.deflated);
  entries_.push_back(e);
}

bool PackageStream::Begin(const std::vector<PackageEntry>& extra) {
  Whole(kTypesName, ContentTypes(extra));
  Whole(kRelsName, kRels);
  // Checksum and sizes are still unknown, so the header goes out with zeros that End overwrites.
  model_ = ZipEntry{kModelName, 0, 0, 0, at_};
  return Put(ZipLocalHeader(model_));
}

bool PackageStream::PutModel(const ModelPiece& piece) {
  if (piece.deflated.empty()) return ok_ = false;
  // The model and what follows it stay within 32 bits; the further entries are checked at the end.
  if (model_.size + piece.size >= kZipLimit - 4096 || at_ + piece.deflated.size() >= kZipLimit - 4096) {
    tooLarge_ = true;
    return ok_ = false;
  }
  // Joins the checksums from the piece's length without its text, which is why pieces must arrive
  // in model order.
  model_.crc = Crc32Joined(model_.crc, piece.crc, piece.size);
  model_.size += piece.size;
  return Put(piece.deflated);
}

std::string PackageStream::End(const std::vector<PackageEntry>& extra) {
  // Asked first, because a model that is too large clears ok_ as well.
  if (tooLarge_) return kTooLargeFor3mf;
  if (!ok_) return "cannot write";
  // With the header at 1000, 30 fixed bytes and the 16-byte name, data starts at 1046; if at_ is
  // 5046, the compressed size is 4000.
  const uint64_t dataAt = model_.offset + kZipLocalHeaderBytes + model_.name.size();
  model_.compressedSize = at_ - dataAt;
  // Goes to the sink directly, so at_ keeps the end of the data, and the last seek returns there
  // before anything is appended.
  if (!sink_.Seek(model_.offset + kZipLocalSizesAt) || !sink_.Put(ZipSizes(model_).data(), 12) || !sink_.Seek(at_))
    return "cannot write";
  entries_.push_back(model_);
  for (const PackageEntry& e : extra) Whole(e.name, e.bytes);
  if (at_ >= kZipLimit) return kTooLargeFor3mf;
  Put(ZipCentralDirectory(entries_, at_));
  return ok_ ? "" : "cannot write";
}

std::string Write3mfPackage(const Solid& solid, ByteSink& sink, const std::vector<PackageEntry>& extra,
                            const std::function<void(double)>& progress, WorkPool* pool, int threads) {
  if (std::string refused = Refused3mfEntries(extra); !refused.empty()) return refused;
  // Counts each line at its longest, so a solid near the limit can be refused though its real XML
  // would fit; nothing has been written by then.
  const uint64_t bound =
      solid.vertices.size() * kModelVertexLineMax + solid.triangles.size() * kModelTriangleLineMax;
  if (bound >= kZipLimit - 4096) return kTooLargeFor3mf;
  const ModelPieces layout = PiecesOf(solid);
  const size_t count = layout.count();
  // hardware_concurrency may return 0, hence the floor of 1.
  const int available =
      threads > 0 ? threads : pool ? pool->Threads() : int(std::max(1u, std::thread::hardware_concurrency()));
  // A model of a few pieces is made on this thread: starting threads would cost more.
  const int workers = count <= 6 ? 1 : std::clamp(available, 1, int(count));

  PackageStream out(sink);
  size_t done = 0;
  const bool streamed = out.Begin(extra) &&
                        InOrder<ModelPiece>(
                            count, pool, workers,
                            [&](size_t k) { return DeflateModelPiece(ModelPieceXml(solid, layout, k), k + 1 == count); },
                            [&](ModelPiece p) {
                              // Heard before the piece is written, so 1.0 comes before End has
                              // finished the package.
                              if (progress) progress(double(++done) / double(count));
                              return out.PutModel(p);
                            });
  // A model that is too large goes on to End, which returns that message without writing.
  if (!streamed && !out.TooLarge()) return "cannot write";
  return out.End(extra);
}

}  // namespace relivox
