#include "relief/writers.h"

#include <Model/COM/NMR_DLLInterfaces.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace relivox {

bool StringSink::Put(const char* data, size_t size) {
  if (at_ + size > bytes.size()) bytes.resize(at_ + size);
  std::memcpy(bytes.data() + at_, data, size);
  at_ += size;
  return true;
}

bool StringSink::Seek(uint64_t position) {
  if (position > bytes.size()) return false;
  at_ = size_t(position);
  return true;
}

bool FileSink::Put(const char* data, size_t size) { return std::fwrite(data, 1, size, file_) == size; }

bool FileSink::Seek(uint64_t position) { return ::fseeko(file_, off_t(position), SEEK_SET) == 0; }

namespace {

// Collects output and hands it to the sink a megabyte at a time.
class Buffer {
 public:
  explicit Buffer(ByteSink& sink) : sink_(sink) { data_.resize(kSize); }
  // Room for `n` more bytes.
  char* Reserve(size_t n) {
    if (used_ + n > data_.size()) Flush();
    if (n > data_.size()) data_.resize(n);
    return data_.data() + used_;
  }
  void Commit(char* end) { used_ = size_t(end - data_.data()); }
  void Append(const char* text, size_t n) {
    char* at = Reserve(n);
    std::memcpy(at, text, n);
    Commit(at + n);
  }
  bool Flush() {
    if (used_ > 0 && ok_) ok_ = sink_.Put(data_.data(), used_);
    used_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kSize = 1 << 20;
  ByteSink& sink_;
  std::string data_;
  size_t used_ = 0;
  bool ok_ = true;
};

char* PutLe32(char* at, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &v, 4);
    return at + 4;
  }
  for (int k = 0; k < 4; ++k) *at++ = char((v >> (8 * k)) & 0xFF);
  return at;
}
char* PutFloat(char* at, float v) { return PutLe32(at, std::bit_cast<uint32_t>(v)); }

std::array<float, 3> UnitNormal(const Solid& solid, const std::array<uint32_t, 3>& t) {
  const auto& a = solid.vertices[t[0]];
  const auto& b = solid.vertices[t[1]];
  const auto& c = solid.vertices[t[2]];
  double u[3], w[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = double(b[k]) - a[k];
    w[k] = double(c[k]) - a[k];
  }
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length <= 0) return {0, 0, 0};
  return {float(n[0] / length), float(n[1] / length), float(n[2] / length)};
}

char* PutNumber(char* at, float v) { return std::to_chars(at, at + 32, v).ptr; }

std::string WriteBinaryStl(const Solid& solid, ByteSink& sink) {
  Buffer out(sink);
  char header[84] = "relivox relief solid, millimetres";
  PutLe32(header + 80, uint32_t(solid.triangles.size()));
  out.Append(header, sizeof header);
  for (const auto& t : solid.triangles) {
    char* at = out.Reserve(50);
    for (float v : UnitNormal(solid, t)) at = PutFloat(at, v);
    for (uint32_t k : t)
      for (float v : solid.vertices[k]) at = PutFloat(at, v);
    *at++ = 0;  // attribute byte count
    *at++ = 0;
    out.Commit(at);
  }
  return out.Flush() ? "" : "cannot write";
}

std::string WriteAsciiStl(const Solid& solid, ByteSink& sink) {
  Buffer out(sink);
  out.Append("solid relief\n", 13);
  for (const auto& t : solid.triangles) {
    char* at = out.Reserve(512);
    auto text = [&](const char* s) {
      const size_t n = std::strlen(s);
      std::memcpy(at, s, n);
      at += n;
    };
    auto triple = [&](const std::array<float, 3>& v) {
      for (int k = 0; k < 3; ++k) {
        *at++ = ' ';
        at = PutNumber(at, v[k]);
      }
      *at++ = '\n';
    };
    text("facet normal");
    triple(UnitNormal(solid, t));
    text("outer loop\n");
    for (uint32_t k : t) {
      text("vertex");
      triple(solid.vertices[k]);
    }
    text("endloop\nendfacet\n");
    out.Commit(at);
  }
  out.Append("endsolid relief\n", 16);
  return out.Flush() ? "" : "cannot write";
}

std::string WriteObj(const Solid& solid, ByteSink& sink) {
  Buffer out(sink);
  static constexpr char kHead[] = "# relivox relief solid, millimetres\no relief\n";
  out.Append(kHead, sizeof kHead - 1);
  for (const auto& v : solid.vertices) {
    char* at = out.Reserve(128);
    *at++ = 'v';
    for (float c : v) {
      *at++ = ' ';
      at = PutNumber(at, c);
    }
    *at++ = '\n';
    out.Commit(at);
  }
  for (const auto& t : solid.triangles) {
    char* at = out.Reserve(64);
    *at++ = 'f';
    for (uint32_t k : t) {
      *at++ = ' ';
      at = std::to_chars(at, at + 16, k + 1).ptr;  // OBJ counts from 1
    }
    *at++ = '\n';
    out.Commit(at);
  }
  return out.Flush() ? "" : "cannot write";
}

// lib3mf's objects, released in reverse order of making.
struct Lib3mf {
  std::vector<NMR::PLib3MFBase*> held;
  ~Lib3mf() {
    for (auto it = held.rbegin(); it != held.rend(); ++it) NMR::lib3mf_release(*it);
  }
  NMR::PLib3MFBase* Keep(NMR::PLib3MFBase* p) {
    if (p) held.push_back(p);
    return p;
  }
};

unsigned Write3mfBytes(unsigned char* data, unsigned size, void* user) {
  return static_cast<ByteSink*>(user)->Put(reinterpret_cast<const char*>(data), size) ? 0 : 1;
}
unsigned Seek3mf(unsigned long long position, void* user) {
  return static_cast<ByteSink*>(user)->Seek(position) ? 0 : 1;
}

std::string Write3mf(Solid& solid, ByteSink& sink) {
  static_assert(sizeof(NMR::MODELMESHVERTEX) == sizeof(solid.vertices[0]));
  static_assert(sizeof(NMR::MODELMESHTRIANGLE) == sizeof(solid.triangles[0]));
  Lib3mf lib;
  NMR::PLib3MFModel* model = nullptr;
  NMR::PLib3MFModelMeshObject* mesh = nullptr;
  NMR::PLib3MFModelBuildItem* item = nullptr;
  NMR::PLib3MFModelWriter* writer = nullptr;
  if (NMR::lib3mf_createmodel(&model) != 0 || !lib.Keep(model)) return "lib3mf cannot make a model";
  // Fixed identifiers, so that the same solid gives the same file.
  if (NMR::lib3mf_model_setunit(model, NMR::MODELUNIT_MILLIMETER) != 0 ||
      NMR::lib3mf_model_addmeshobject(model, &mesh) != 0 || !lib.Keep(mesh) ||
      NMR::lib3mf_object_setnameutf8(mesh, "relief") != 0 ||
      NMR::lib3mf_object_setuuidutf8(mesh, "5e1ef000-0000-4000-8000-000000000001") != 0)
    return "lib3mf cannot make the mesh";
  if (NMR::lib3mf_meshobject_setgeometry(
          mesh, reinterpret_cast<NMR::MODELMESHVERTEX*>(solid.vertices.data()), DWORD(solid.vertices.size()),
          reinterpret_cast<NMR::MODELMESHTRIANGLE*>(solid.triangles.data()),
          DWORD(solid.triangles.size())) != 0)
    return "lib3mf cannot take the mesh";
  solid.vertices = {};
  solid.triangles = {};
  if (NMR::lib3mf_model_addbuilditem(model, mesh, nullptr, &item) != 0 || !lib.Keep(item) ||
      NMR::lib3mf_builditem_setuuidutf8(item, "5e1ef000-0000-4000-8000-000000000002") != 0 ||
      NMR::lib3mf_model_setbuilduuidutf8(model, "5e1ef000-0000-4000-8000-000000000003") != 0)
    return "lib3mf cannot place the mesh";
  if (NMR::lib3mf_model_querywriter(model, "3mf", &writer) != 0 || !lib.Keep(writer))
    return "lib3mf has no 3MF writer";
  // lib3mf throws through its C interface when a callback fails.
  try {
    if (NMR::lib3mf_writer_writetocallback(writer, reinterpret_cast<void*>(&Write3mfBytes),
                                           reinterpret_cast<void*>(&Seek3mf), &sink) != 0)
      return "cannot write";
  } catch (...) {
    return "cannot write";
  }
  return "";
}

}  // namespace

std::string WriteSolid(Solid& solid, ReliefFormat format, ByteSink& out) {
  switch (format) {
    case ReliefFormat::Stl: return WriteBinaryStl(solid, out);
    case ReliefFormat::AsciiStl: return WriteAsciiStl(solid, out);
    case ReliefFormat::Obj: return WriteObj(solid, out);
    case ReliefFormat::ThreeMf: return Write3mf(solid, out);
    case ReliefFormat::Png: break;
  }
  return "unknown format";
}

}  // namespace relivox
