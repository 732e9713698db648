// What decoding a picture file takes in memory, told from its header before it is decoded,
// so that a batch can keep the pictures decoded at once within a budget.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace relivox {

// Fills `out` with the file's bytes at `offset`; false when the file has not that many.
using HeaderRead = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

// The most a decode of a photograph the decoders take can cost: the JPEG library's cap on
// its coefficient buffers, the whole image of the most pixels taken for turning it upright,
// and the rows beside them.
inline constexpr uint64_t kWorstDecodeBytes = 640ull << 20;

// The memory a decode takes beside the file's own bytes. An interlaced PNG is held whole
// (4 bytes a pixel); a JPEG whose scans each carry only part of the picture (progressive,
// or one component at a time) keeps the coefficients of every component (2 bytes a sample),
// and one to be turned upright holds its whole grey image; otherwise rows and the averager.
// A file that is neither PNG nor JPEG costs what a PCX costs; a JPEG whose frame header is
// not found among its first markers costs kWorstDecodeBytes.
uint64_t DecodeBytes(const HeaderRead& read);

// What reading and decoding the picture file at `path` takes: its bytes (the read limit when
// the file reports no size, as files of /proc do) and DecodeBytes.
uint64_t PictureFileMemory(const std::string& path);

// The pixels across and down of a PNG or JPEG as it is to be seen (a JPEG turned upright by
// its EXIF orientation), from its header; false for other files and unreadable headers.
bool PhotoExtent(const HeaderRead& read, uint64_t& across, uint64_t& down);
bool PictureFileExtent(const std::string& path, uint64_t& across, uint64_t& down);

}  // namespace relivox
