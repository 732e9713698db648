#include "relief/zip.h"

#include <zlib.h>

namespace relivox {

namespace {

// 1980-01-01 00:00, the first date a DOS date can hold: the same solid gives the same file.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kVersion = 20;  // deflate, no ZIP64
constexpr uint16_t kDeflated = 8;

void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint64_t v) {
  Put16(out, uint32_t(v & 0xFFFF));
  Put16(out, uint32_t((v >> 16) & 0xFFFF));
}

// Bit 11 says the name is UTF-8; set only when it is not plain ASCII, as zip tools do.
uint16_t Flags(const std::string& name) {
  for (unsigned char c : name)
    if (c >= 0x80) return 1 << 11;
  return 0;
}

}  // namespace

std::string ZipSizes(const ZipEntry& e) {
  std::string out;
  Put32(out, e.crc);
  Put32(out, e.compressedSize);
  Put32(out, e.size);
  return out;
}

std::string ZipLocalHeader(const ZipEntry& e) {
  std::string out;
  Put32(out, 0x04034b50);
  Put16(out, kVersion);
  Put16(out, Flags(e.name));
  Put16(out, kDeflated);
  Put16(out, kDosTime);
  Put16(out, kDosDate);
  out += ZipSizes(e);
  Put16(out, uint32_t(e.name.size()));
  Put16(out, 0);  // no extra field
  return out + e.name;
}

std::string ZipCentralDirectory(const std::vector<ZipEntry>& entries, uint64_t end) {
  std::string out;
  for (const ZipEntry& e : entries) {
    Put32(out, 0x02014b50);
    Put16(out, kVersion);  // made by: MS-DOS, 2.0
    Put16(out, kVersion);
    Put16(out, Flags(e.name));
    Put16(out, kDeflated);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    out += ZipSizes(e);
    Put16(out, uint32_t(e.name.size()));
    Put16(out, 0);  // extra field
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, e.offset);
    out += e.name;
  }
  const uint64_t size = out.size();
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, uint32_t(entries.size()));
  Put16(out, uint32_t(entries.size()));
  Put32(out, size);
  Put32(out, end);
  Put16(out, 0);  // no comment
  return out;
}

std::string DeflatePiece(std::string_view bytes, bool last) {
  z_stream z{};
  // Level 1 and raw deflate (negative window bits): the zip entry has no zlib header.
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, uLong(bytes.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int done = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? done == Z_STREAM_END : done == Z_OK && z.avail_in == 0;
  out.resize(ok ? z.total_out : 0);
  out.shrink_to_fit();  // a piece waits to be written: keep only what it holds
  deflateEnd(&z);
  return out;
}

uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  return uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

uint32_t Crc32Joined(uint32_t first, uint32_t second, uint64_t secondSize) {
  return uint32_t(crc32_combine64(first, second, z_off64_t(secondSize)));
}

}  // namespace relivox
