// A plain zip archive written as a stream: local headers, deflated data in pieces that
// several threads can make, and the central directory. Sizes and offsets stay in 32 bits
// (no ZIP64), and every entry carries a valid DOS date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace relivox {

// One file of the archive as its central directory lists it.
struct ZipEntry {
  std::string name;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t offset = 0;  // of its local header
};

// The largest size or offset a plain zip can hold.
inline constexpr uint64_t kZipLimit = 0xFFFFFFFFu;

inline constexpr size_t kZipLocalHeaderBytes = 30;
// Where the CRC and the two sizes sit in a local header; a streamed entry patches them last.
inline constexpr size_t kZipLocalSizesAt = 14;

// The local header of `entry` (its name after the 30 fixed bytes).
std::string ZipLocalHeader(const ZipEntry& entry);
// The CRC and the two sizes as the local header holds them at kZipLocalSizesAt.
std::string ZipSizes(const ZipEntry& entry);
// The central directory and its end record, for entries whose data ends at `end`.
std::string ZipCentralDirectory(const std::vector<ZipEntry>& entries, uint64_t end);

// Raw deflate of one piece of an entry at a fast level. Every piece but the last ends on a
// byte boundary (a sync flush), so that pieces made apart join into one stream.
std::string DeflatePiece(std::string_view bytes, bool last);
uint32_t Crc32(uint32_t crc, std::string_view bytes);
// The CRC of two pieces joined, from each one's CRC and the second's length.
uint32_t Crc32Joined(uint32_t first, uint32_t second, uint64_t secondSize);

}  // namespace relivox
