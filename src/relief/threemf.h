// The solid as a 3MF package: the model's XML made in pieces on several threads, each piece
// deflated apart, and the whole written as a plain zip (relief/zip.h) in millimetres. The
// pieces and the package's stream are here too for a writer that makes the model as its
// relief is meshed (relief/streamed_3mf.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "relief/writers.h"
#include "relief/zip.h"

namespace relivox {

class WorkPool;

// The reason it failed, or empty. `progress` (may be empty) hears the share written, 0..1.
// The pieces are made on threads of `pool` (the run's, so that a batch keeps to its threads),
// or on threads of its own when it is null: `threads` of them, 0 for the pool's count or one
// per hardware thread. The bytes are the same on any count.
std::string Write3mfPackage(const Solid& solid, ByteSink& sink, const std::vector<PackageEntry>& extra,
                            const std::function<void(double)>& progress, WorkPool* pool = nullptr,
                            int threads = 0);

// The model's XML: its head, then a line a vertex, the middle, a line a triangle, its tail.
std::string_view ModelXmlHead();
std::string_view ModelXmlMiddle();
std::string_view ModelXmlTail();

// The longest lines the model can have: three shortest round-trip floats (15 characters at
// most) or three 32-bit indices, with their markup.
inline constexpr size_t kModelVertexLineMax = 25 + 3 * 15;
inline constexpr size_t kModelTriangleLineMax = 30 + 3 * 10;
// Lines per piece: about 200 KB of XML, large enough to deflate well on its own and small
// enough that a piece on every core stays a few megabytes.
inline constexpr size_t kModelLinesPerPiece = 4096;

// A vertex's or a triangle's line, put at `at` (room for the longest); where it ends.
char* PutModelVertex(char* at, const std::array<float, 3>& v);
// The same line from x and y already formatted (as std::to_chars gives them) and z.
char* PutModelVertex(char* at, std::string_view x, std::string_view y, float z);
char* PutModelTriangle(char* at, const std::array<uint32_t, 3>& t);

// One piece of the model's XML, deflated, with the CRC and length of what it holds.
struct ModelPiece {
  std::string deflated;  // empty when deflate failed
  uint32_t crc = 0;
  uint64_t size = 0;
};
// Only the model's last piece is `last`: the others end on a byte boundary, so that pieces
// deflated apart join into one stream.
ModelPiece DeflateModelPiece(std::string_view xml, bool last);

// A 3MF package written front to back: the content types and relationships, the model's
// pieces in their order, then its sizes (patched into its local header), the further entries
// and the central directory.
class PackageStream {
 public:
  explicit PackageStream(ByteSink& sink) : sink_(sink) {}
  // Everything before the model's data; false when it could not be written. `extra` must
  // have passed Refused3mfEntries.
  bool Begin(const std::vector<PackageEntry>& extra);
  // The model's next piece; false when it could not be written or the model grows too large
  // for a plain zip (TooLarge).
  bool PutModel(const ModelPiece& piece);
  // The rest, once the model's last piece is in; the reason it failed, or empty.
  std::string End(const std::vector<PackageEntry>& extra);
  bool TooLarge() const { return tooLarge_; }

 private:
  bool Put(std::string_view bytes);
  void Whole(const std::string& name, const std::string& bytes);
  ByteSink& sink_;
  uint64_t at_ = 0;
  std::vector<ZipEntry> entries_;
  ZipEntry model_;
  bool ok_ = true, tooLarge_ = false;
};

// Why the further entries cannot go into a 3MF package, or empty.
std::string Refused3mfEntries(const std::vector<PackageEntry>& extra);

// Said when a solid's model passes what a plain zip can hold.
inline constexpr const char* kTooLargeFor3mf = "the solid is too large for a 3MF package";

}  // namespace relivox
