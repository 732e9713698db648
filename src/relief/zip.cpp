#include "relief/zip.h"

#include <vector>

#include <isa-l/igzip_lib.h>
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
  // ISA-L's level 1: three times zlib's speed at level 1 on the model's XML, and a tenth
  // smaller. Raw deflate (no header), as a zip entry holds it.
  isal_zstream z;
  isal_deflate_init(&z);
  std::vector<uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
  z.level = 1;
  z.level_buf = levelBuffer.data();
  z.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
  z.gzip_flag = IGZIP_DEFLATE;
  z.end_of_stream = last ? 1 : 0;
  z.flush = last ? NO_FLUSH : SYNC_FLUSH;
  z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uint32_t>(bytes.size());
  std::string out(bytes.size() + bytes.size() / 8 + 1024, '\0');
  size_t used = 0;
  for (;;) {
    z.next_out = reinterpret_cast<uint8_t*>(out.data()) + used;
    z.avail_out = static_cast<uint32_t>(out.size() - used);
    if (isal_deflate(&z) != COMP_OK) return {};
    used = out.size() - z.avail_out;
    // Done once the input is in and the flush (or the last block) is out with room to spare.
    const bool done = last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0 && z.avail_out > 0;
    if (done) break;
    out.resize(2 * out.size());
  }
  out.resize(used);
  out.shrink_to_fit();  // a piece waits to be written: keep only what it holds
  return out;
}

uint32_t Crc32(uint32_t crc, std::string_view bytes) {
  return uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

uint32_t Crc32Joined(uint32_t first, uint32_t second, uint64_t secondSize) {
  return uint32_t(crc32_combine64(first, second, z_off64_t(secondSize)));
}

}  // namespace relivox
