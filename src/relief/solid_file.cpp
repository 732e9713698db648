/*
 * Reads STL, OBJ and 3MF files back into a Solid. ReadSolidFile picks a reader by extension; each
 * one appends to the same solid and returns a problem text, empty on success, which is passed up
 * unchanged until ReadSolidFile wraps it and drops the partly filled solid. The text formats go
 * line by line through EachLine, while a 3MF's model is located in the zip directory, unpacked in
 * pieces and parsed as it comes. Limits on vertices and triangles are tested as the solid grows,
 * or up front for a binary STL.
 */
#include "relief/solid_file.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

namespace relivox {

namespace {

struct FileCloser {
  // unique_ptr calls this for a non-null pointer only, so a failed fopen never reaches fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Extension(const std::string& name) {
  std::string e = std::filesystem::path(name).extension().string();
  // The unsigned char parameter matters: tolower is undefined for the negative values that a plain
  // char can give.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e;
}

// Little-endian number of n bytes, at most 4 since v has 32 bits. Building it byte by byte works
// at any alignment and on any host: 50 4B 03 04 gives 0x04034b50.
uint32_t Le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v |= uint32_t(p[k]) << (8 * k);
  return v;
}

// A number of a text line; false when there is none or it is not finite.
bool TakeFloat(std::string_view& text, float& v) {
  size_t at = text.find_first_not_of(" \t\r");
  if (at == std::string_view::npos) return false;
  // from_chars does not accept a leading plus sign, so it is stepped over.
  if (text[at] == '+') ++at;
  const auto r = std::from_chars(text.data() + at, text.data() + text.size(), v);
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  // Drops what was read, so that the next call goes on with the number after it.
  text.remove_prefix(size_t(r.ptr - text.data()));
  return true;
}

// Adds a vertex and its triangle corner by corner (STL keeps no shared corners).
bool AddCorner(Solid& s, const std::array<float, 3>& v) {
  s.vertices.push_back(v);
  if (s.vertices.size() % 3 == 0) {
    if (s.triangles.size() >= kMaxReadTriangles) return false;
    // The three newest vertices make the triangle: after the sixth corner n is 6 and the triangle
    // is {3, 4, 5}.
    const uint32_t n = uint32_t(s.vertices.size());
    s.triangles.push_back({n - 3, n - 2, n - 1});
  }
  return true;
}

// Calls `line` for each line of the file; lines are at most 64 KB.
template <class Line>
std::string EachLine(std::FILE* f, const Line& line) {
  std::string buffer(1 << 16, '\0');
  while (std::fgets(buffer.data(), int(buffer.size()), f)) {
    std::string_view text(buffer.data());
    // fgets cuts a line that does not fit the buffer, which shows as a missing newline. The file's
    // last line may lack one too, hence the feof test.
    if (!text.empty() && text.back() != '\n' && !std::feof(f)) return "a line is too long";
    if (std::string problem = line(text); !problem.empty()) return problem;
  }
  return std::ferror(f) ? "cannot read" : "";
}

// Takes the lines that start with "vertex" and passes over the rest, so facet normals and loop
// markers play no part; every three corners make a triangle.
std::string ReadAsciiStl(std::FILE* f, Solid& s) {
  std::string problem = EachLine(f, [&](std::string_view text) -> std::string {
    const size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos || text.substr(at, 6) != "vertex") return "";
    text.remove_prefix(at + 6);
    std::array<float, 3> v;
    if (!TakeFloat(text, v[0]) || !TakeFloat(text, v[1]) || !TakeFloat(text, v[2])) return "a vertex is not three numbers";
    return AddCorner(s, v) ? "" : "more triangles than a solid can have";
  });
  if (problem.empty() && s.vertices.size() % 3 != 0) problem = "a facet is not a triangle";
  return problem;
}

std::string ReadStl(std::FILE* f, uint64_t fileSize, Solid& s) {
  unsigned char head[84];
  const size_t got = std::fread(head, 1, sizeof head, f);
  // Held in 64 bits so that 50 * count below cannot wrap, whatever the header says. A file too
  // short for a header counts as 0 and falls through to the text test.
  const uint64_t count = got == sizeof head ? Le(head + 80, 4) : 0;
  // A binary STL is exactly its header and 50 bytes a triangle; anything else that starts
  // with "solid" is read as text.
  if (got == sizeof head && fileSize == 84 + 50 * count) {
    if (count > kMaxReadTriangles) return "more triangles than a solid can have";
    s.vertices.reserve(3 * count);
    s.triangles.reserve(count);
    unsigned char facet[50];
    for (uint64_t t = 0; t < count; ++t) {
      if (std::fread(facet, 1, sizeof facet, f) != sizeof facet) return "cannot read";
      for (int k = 0; k < 3; ++k) {
        std::array<float, 3> v;
        // A facet is a 12-byte normal, three corners of 12 bytes and 2 more bytes. The z of the
        // last corner, k = 2 and c = 2, is at 12 + 24 + 8 = 44.
        for (int c = 0; c < 3; ++c) v[c] = std::bit_cast<float>(Le(facet + 12 + 12 * k + 4 * c, 4));
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return "a vertex is not a number";
        // The result needs no test, as count was held against the limit before the loop.
        AddCorner(s, v);
      }
    }
    return "";
  }
  if (got < 5 || std::memcmp(head, "solid", 5) != 0) return "neither a binary nor a text STL";
  // The 84 bytes taken as a header are the beginning of the text, so reading starts over.
  std::rewind(f);
  return ReadAsciiStl(f, s);
}

// An OBJ face corner, "v", "v/vt", "v//vn" or "v/vt/vn", counted from 1 or back from the end.
bool TakeCorner(std::string_view& text, size_t vertices, uint32_t& index) {
  const size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return false;
  text.remove_prefix(at);
  long long i = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), i);
  if (r.ec != std::errc()) return false;
  text.remove_prefix(size_t(r.ptr - text.data()));
  // Skips the "/vt/vn" part up to the next blank; only the position index is used.
  while (!text.empty() && text.front() != ' ' && text.front() != '\t' && text.front() != '\r' && text.front() != '\n')
    text.remove_prefix(1);
  const long long n = (long long)vertices;
  // Counts back from the newest vertex: with 8 read so far, -1 becomes 8 and gives index 7, while
  // -9 becomes 0 and is refused below, as a plain 0 is.
  if (i < 0) i += n + 1;
  if (i < 1 || i > n) return false;
  index = uint32_t(i - 1);
  return true;
}

// Reads positions and faces and ignores other statements. A face is resolved against the vertices
// read so far, so it cannot name one that comes later in the file.
std::string ReadObj(std::FILE* f, Solid& s) {
  return EachLine(f, [&](std::string_view text) -> std::string {
    if (text.starts_with("v ") || text.starts_with("v\t")) {
      text.remove_prefix(2);
      std::array<float, 3> v;
      if (!TakeFloat(text, v[0]) || !TakeFloat(text, v[1]) || !TakeFloat(text, v[2])) return "a vertex is not three numbers";
      if (s.vertices.size() >= kMaxReadVertices) return "more vertices than a solid can have";
      s.vertices.push_back(v);
    } else if (text.starts_with("f ") || text.starts_with("f\t")) {
      text.remove_prefix(2);
      uint32_t first = 0, previous = 0, next = 0;
      if (!TakeCorner(text, s.vertices.size(), first) || !TakeCorner(text, s.vertices.size(), previous))
        return "a face names a vertex it does not have";
      int corners = 2;
      while (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        if (!TakeCorner(text, s.vertices.size(), next)) return "a face names a vertex it does not have";
        if (s.triangles.size() >= kMaxReadTriangles) return "more triangles than a solid can have";
        // Corners 1 2 3 4 give {0, 1, 2} and then {0, 2, 3}.
        s.triangles.push_back({first, previous, next});  // a polygon as a fan
        previous = next;
        ++corners;
      }
      if (corners < 3) return "a face has fewer than three corners";
    }
    return "";
  });
}

// Where a 3MF's model lies in its zip: the local header's offset, the method and the size
// of the stored data.
struct ZipPart {
  uint64_t offset = 0, compressedSize = 0;
  uint32_t method = 0, crc = 0;
};

// Works from the end of the file backwards: end record, then the ZIP64 record if there is one,
// then the central directory, whose entries are searched by name. On success `part` holds what the
// directory says of the model; the local header is left to Read3mf.
std::string FindModel(std::FILE* f, uint64_t fileSize, ZipPart& part) {
  // The end record is in the last 64 KB + 22 bytes (a comment at most 64 KB long).
  const uint64_t tail = std::min<uint64_t>(fileSize, 65557);
  std::string end(tail, '\0');
  if (::fseeko(f, off_t(fileSize - tail), SEEK_SET) != 0 || std::fread(end.data(), 1, tail, f) != tail)
    return "cannot read";
  const size_t at = end.rfind("PK\5\6");
  if (at == std::string::npos || at + 22 > end.size()) return "not a zip package";
  const auto* e = reinterpret_cast<const unsigned char*>(end.data() + at);
  // Fields of the end record: the entry count, then the directory's size and its offset in the
  // file.
  uint64_t entries = Le(e + 10, 2), size = Le(e + 12, 4), offset = Le(e + 16, 4);
  // A ZIP64 archive (as lib3mf writes) keeps the real figures in a record the locator before
  // the end record points to.
  if ((entries == 0xFFFF || size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu) && at >= 20 &&
      end.compare(at - 20, 4, "PK\6\7") == 0) {
    // The locator is 20 bytes long and ends where the end record begins; its bytes 8 to 15 hold
    // the position of the ZIP64 record.
    const auto* locator = reinterpret_cast<const unsigned char*>(end.data() + at - 20);
    const uint64_t recordAt = uint64_t(Le(locator + 8, 4)) | uint64_t(Le(locator + 12, 4)) << 32;
    unsigned char record[56];
    if (recordAt + 56 > fileSize || ::fseeko(f, off_t(recordAt), SEEK_SET) != 0 ||
        std::fread(record, 1, 56, f) != 56 || Le(record, 4) != 0x06064b50)
      return "its zip directory is damaged";
    auto wide = [&](int k) { return uint64_t(Le(record + k, 4)) | uint64_t(Le(record + k + 4, 4)) << 32; };
    entries = wide(32);
    size = wide(40);
    offset = wide(48);
  }
  // The size comes from the file and is allocated next, so a directory over 16 MB is refused.
  if (size > (1u << 24) || offset + size > fileSize) return "its zip directory is damaged";
  std::string dir(size, '\0');
  if (::fseeko(f, off_t(offset), SEEK_SET) != 0 || std::fread(dir.data(), 1, size, f) != size)
    return "its zip directory is damaged";
  const auto* d = reinterpret_cast<const unsigned char*>(dir.data());
  // The usual name of the model, or else the first part named *.model.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t p = 0, i = 0; i < entries; ++i) {
      // An entry has 46 fixed bytes before its name, extra data and comment. They must lie inside
      // the directory before any field is read, and the variable parts are tested next.
      if (p + 46 > size || Le(d + p, 4) != 0x02014b50) return "its zip directory is damaged";
      const size_t nameLength = Le(d + p + 28, 2), extraLength = Le(d + p + 30, 2), commentLength = Le(d + p + 32, 2);
      if (p + 46 + nameLength + extraLength + commentLength > size) return "its zip directory is damaged";
      const std::string_view name(dir.data() + p + 46, nameLength);
      if (pass == 0 ? name == "3D/3dmodel.model" || name == "/3D/3dmodel.model" : name.ends_with(".model")) {
        part.method = Le(d + p + 10, 2);
        part.crc = Le(d + p + 16, 4);
        part.compressedSize = Le(d + p + 20, 4);
        part.offset = Le(d + p + 42, 4);
        // ZIP64 sizes and offset, for the fields that say they are there.
        const unsigned char* x = d + p + 46 + nameLength;
        // The extra data is a run of blocks, each with a 2-byte id, a 2-byte length and its body;
        // a block that overruns the data ends the search.
        for (size_t q = 0; q + 4 <= extraLength;) {
          const uint32_t id = Le(x + q, 2), length = Le(x + q + 2, 2);
          if (q + 4 + length > extraLength) break;
          if (id == 1) {
            const unsigned char* v = x + q + 4;
            size_t k = 0;
            // The block holds 8-byte values only for the fields marked 0xFFFFFFFF, packed in a
            // fixed order, so k moves on for those alone. If just the offset is marked, its value
            // is at byte 0 of the block.
            auto wide = [&](uint64_t& field) {
              if (field != 0xFFFFFFFFu) return;
              if (k + 8 <= length) field = uint64_t(Le(v + k, 4)) | uint64_t(Le(v + k + 4, 4)) << 32;
              k += 8;
            };
            // Not used afterwards, but it has to go through `wide` so that the values after it are
            // read from the right place.
            uint64_t uncompressed = Le(d + p + 24, 4);  // first in the field, when it is there
            wide(uncompressed);
            wide(part.compressedSize);
            wide(part.offset);
          }
          q += 4 + length;
        }
        return "";
      }
      p += 46 + nameLength + extraLength + commentLength;
    }
  }
  return "no model in the package";
}

// The number in attribute `name` of a tag, as in `x="1.5"` or `v1='3'`.
template <class T>
bool Attribute(std::string_view tag, std::string_view name, T& value) {
  // The name may first turn up inside another name or a value, so the search goes on until a match
  // stands alone.
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const size_t after = at + name.size();
    // Blank space must come before the name, so looking for "x" passes over the one in "max=".
    if (at == 0 || (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r')) continue;
    size_t q = tag.find_first_not_of(" \t\r\n", after);
    if (q == std::string_view::npos || tag[q] != '=') continue;
    q = tag.find_first_not_of(" \t\r\n", q + 1);
    if (q == std::string_view::npos || (tag[q] != '"' && tag[q] != '\'')) return false;
    const size_t close = tag.find(tag[q], q + 1);
    if (close == std::string_view::npos) return false;
    const auto r = std::from_chars(tag.data() + q + 1, tag.data() + close, value);
    // The number must fill the quotes: "1.5" is taken, "1.5mm" is not.
    return r.ec == std::errc() && r.ptr == tag.data() + close;
  }
  return false;
}

// The local name of a tag: "vertex" of "<vertex ..." or "<m:vertex ...".
std::string_view TagName(std::string_view tag) {
  // With no delimiter find_first_of gives npos, which min turns into the tag's length. In a
  // closing tag the slash at position 1 ends the name at once, so "</mesh" has an empty name and
  // matches nothing in Tag.
  const size_t end = std::min(tag.find_first_of(" \t\r\n/>", 1), tag.size());
  std::string_view name = tag.substr(1, end - 1);
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The model's vertices and triangles, each object's triangles counted from its own first vertex.
struct ModelParser {
  Solid& s;
  // Index in s.vertices of the current mesh's first vertex.
  size_t objectBase = 0;
  // Text received but not yet parsed; between calls to Feed it holds at most the start of an
  // unfinished tag.
  std::string pending;

  std::string Tag(std::string_view tag) {
    const std::string_view name = TagName(tag);
    if (name == "mesh") {
      // Indices start at 0 again in each mesh: if 8 vertices came before, v1="0" of this one means
      // vertex 8.
      objectBase = s.vertices.size();
    } else if (name == "vertex") {
      std::array<float, 3> v;
      if (!Attribute(tag, "x", v[0]) || !Attribute(tag, "y", v[1]) || !Attribute(tag, "z", v[2]) ||
          !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return "a vertex is not three numbers";
      if (s.vertices.size() >= kMaxReadVertices) return "more vertices than a solid can have";
      s.vertices.push_back(v);
    } else if (name == "triangle") {
      std::array<uint32_t, 3> t;
      if (!Attribute(tag, "v1", t[0]) || !Attribute(tag, "v2", t[1]) || !Attribute(tag, "v3", t[2]))
        return "a triangle is not three vertices";
      for (uint32_t& k : t) {
        // Compared before the base is added, against the vertices this mesh has so far, so a
        // triangle can neither reach into another mesh nor wrap round.
        if (k >= s.vertices.size() - objectBase) return "a triangle names a vertex it does not have";
        k += uint32_t(objectBase);
      }
      if (s.triangles.size() >= kMaxReadTriangles) return "more triangles than a solid can have";
      s.triangles.push_back(t);
    }
    return "";
  }

  // Takes more of the text; a tag cut by the end of a piece waits for the next.
  std::string Feed(std::string_view text) {
    pending.append(text);
    size_t at = 0;
    for (;;) {
      const size_t open = pending.find('<', at);
      if (open == std::string::npos) {
        // No tag begins in the rest, so it is dropped as text between tags.
        at = pending.size();
        break;
      }
      const size_t close = pending.find('>', open);
      if (close == std::string::npos) {
        // Keeps the tag from its opening bracket on, to be completed by the next piece.
        at = open;
        break;
      }
      if (std::string problem = Tag(std::string_view(pending).substr(open, close - open)); !problem.empty())
        return problem;
      at = close + 1;
    }
    pending.erase(0, at);
    // Bounds what is carried over, so a bracket that is never closed cannot gather the whole model
    // in memory.
    return pending.size() > (1u << 16) ? "a tag is too long" : "";
  }
};

std::string Read3mf(std::FILE* f, uint64_t fileSize, Solid& s) {
  ZipPart part;
  if (std::string problem = FindModel(f, fileSize, part); !problem.empty()) return problem;
  unsigned char local[30];
  if (part.offset + 30 > fileSize || ::fseeko(f, off_t(part.offset), SEEK_SET) != 0 ||
      std::fread(local, 1, 30, f) != 30 || Le(local, 4) != 0x04034b50)
    return "its model's zip entry is damaged";
  // The local header has name and extra lengths of its own, which may differ from the directory's,
  // so the data's start is worked out from these.
  const uint64_t dataAt = part.offset + 30 + Le(local + 26, 2) + Le(local + 28, 2);
  if (dataAt + part.compressedSize > fileSize || ::fseeko(f, off_t(dataAt), SEEK_SET) != 0)
    return "its model's zip entry is damaged";
  if (part.method != 0 && part.method != 8) return "its model is compressed in a way this reader does not know";
  ModelParser parser{s, 0, {}};
  uint32_t crc = 0;
  std::string in(1 << 16, '\0'), out(1 << 18, '\0');
  uint64_t left = part.compressedSize;
  // Method 0 is stored data, fed to the parser as it is; method 8 is deflate and goes through zlib
  // below.
  if (part.method == 0) {
    while (left > 0) {
      const size_t n = size_t(std::min<uint64_t>(left, in.size()));
      if (std::fread(in.data(), 1, n, f) != n) return "cannot read";
      left -= n;
      crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(in.data()), n));
      if (std::string problem = parser.Feed(std::string_view(in.data(), n)); !problem.empty()) return problem;
    }
    return crc == part.crc ? "" : "its model's data is damaged";
  }
  z_stream z{};
  // Negative window bits mean raw deflate: a zip entry carries no zlib header or trailer.
  if (inflateInit2(&z, -15) != Z_OK) return "cannot inflate";
  // Frees zlib's state on every return below, the error ones included.
  std::unique_ptr<z_stream, decltype(&inflateEnd)> ending(&z, inflateEnd);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (left == 0) return "its model is cut short";
      const size_t n = size_t(std::min<uint64_t>(left, in.size()));
      if (std::fread(in.data(), 1, n, f) != n) return "cannot read";
      left -= n;
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = uInt(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return "its model's compressed data is damaged";
    // The output buffer is offered whole each round, so what inflate left free tells how much it
    // made.
    const size_t made = out.size() - z.avail_out;
    crc = uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(out.data()), made));
    if (std::string problem = parser.Feed(std::string_view(out.data(), made)); !problem.empty()) return problem;
  }
  // The checksum covers the unpacked data and is known only at the end, after the parser has
  // filled the solid; on a mismatch ReadSolidFile throws that solid away.
  return crc == part.crc ? "" : "its model's data is damaged";
}

}  // namespace

bool IsSolidFileName(const std::string& name) {
  const std::string e = Extension(name);
  return e == ".stl" || e == ".obj" || e == ".3mf";
}

SolidRead ReadSolidFile(const std::string& name) {
  SolidRead r;
  std::error_code ec;
  // Tested before opening because fopen can succeed on a directory on some systems. The error_code
  // overloads report failure without throwing.
  if (!std::filesystem::is_regular_file(name, ec)) {
    r.error = std::filesystem::exists(name, ec) ? "not a file" : "no such file";
    return r;
  }
  File f(std::fopen(name.c_str(), "rb"));
  if (!f) {
    r.error = std::string("cannot open: ") + std::strerror(errno);
    return r;
  }
  const uint64_t size = std::filesystem::file_size(name, ec);
  const std::string e = Extension(name);
  const char* kind = e == ".stl" ? "STL" : e == ".obj" ? "OBJ" : "3MF";
  std::string problem = e == ".stl"   ? ReadStl(f.get(), size, r.solid)
                        : e == ".obj" ? ReadObj(f.get(), r.solid)
                        : e == ".3mf" ? Read3mf(f.get(), size, r.solid)
                                      : "not a solid file";
  // A file can parse without a problem and still have no faces, such as an OBJ with nothing but
  // "v" lines.
  if (problem.empty() && r.solid.triangles.empty()) problem = "it holds no triangles";
  if (!problem.empty()) {
    r.error = std::string("not a solid that can be drawn (") + kind + ": " + problem + ")";
    // A reader that stops midway leaves the vertices and triangles it had added, so the caller
    // gets an empty solid with the error.
    r.solid = {};
  }
  return r;
}

}  // namespace relivox
