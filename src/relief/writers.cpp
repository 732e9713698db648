#include "relief/writers.h"

#include <Model/COM/NMR_DLLInterfaces.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "export/obj.h"
#include "export/stl.h"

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

char* PutNumber(char* at, float v) { return std::to_chars(at, at + 32, v).ptr; }

using Progress = std::function<void(double)>;

// Tells the share of `count` done every 2^20 items.
void Tell(const Progress& progress, size_t done, size_t count) {
  if (progress && (done & 0xFFFFF) == 0) progress(double(done) / double(count));
}

std::string WriteBinaryStl(const Solid& solid, ByteSink& sink, const Progress& progress) {
  Buffer out(sink);
  const size_t faces = solid.triangles.size();
  char* header = out.Reserve(kStlHeaderBytes);
  PutStlHeader(header, faces);
  out.Commit(header + kStlHeaderBytes);
  for (size_t from = 0; from < faces; from += kStlBlock) {
    Tell(progress, from, faces);
    const size_t count = std::min(kStlBlock, faces - from);
    out.Commit(PutStlFacets(solid, from, count, out.Reserve(kStlFacetBytes * count)));
  }
  return out.Flush() ? "" : "cannot write";
}

std::string WriteAsciiStl(const Solid& solid, ByteSink& sink, const Progress& progress) {
  Buffer out(sink);
  out.Append("solid relief\n", 13);
  StlNormals normals;
  for (size_t f = 0; f < solid.triangles.size(); ++f) {
    Tell(progress, f, solid.triangles.size());
    const size_t inBlock = f % kStlBlock;
    if (inBlock == 0) NormalsOf(solid, f, std::min(kStlBlock, solid.triangles.size() - f), normals);
    const auto& t = solid.triangles[f];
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
    triple({normals.x[inBlock], normals.y[inBlock], normals.z[inBlock]});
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

std::string WriteObj(const Solid& solid, ByteSink& sink, const Progress& progress) {
  Buffer out(sink);
  out.Append(kObjHead, sizeof kObjHead - 1);
  for (const auto& v : solid.vertices) out.Commit(PutObjVertex(out.Reserve(kObjLineBytes), v));
  for (size_t f = 0; f < solid.triangles.size(); ++f) {
    Tell(progress, f, solid.triangles.size());
    out.Commit(PutObjFace(out.Reserve(kObjLineBytes), solid.triangles[f]));
  }
  return out.Flush() ? "" : "cannot write";
}

// lib3mf is opened when the first 3MF file is written, not when the program starts: it brings
// libzip, libcrypto and the shared C++ library, which would add to the start-up time of every
// run. Its functions are looked up by name, once for the whole run.
struct Lib3mfCalls {
  decltype(&NMR::lib3mf_createmodel) createmodel = nullptr;
  decltype(&NMR::lib3mf_release) release = nullptr;
  decltype(&NMR::lib3mf_model_setunit) setunit = nullptr;
  decltype(&NMR::lib3mf_model_addmeshobject) addmeshobject = nullptr;
  decltype(&NMR::lib3mf_object_setnameutf8) setnameutf8 = nullptr;
  decltype(&NMR::lib3mf_object_setuuidutf8) setuuidutf8 = nullptr;
  decltype(&NMR::lib3mf_meshobject_setgeometry) setgeometry = nullptr;
  decltype(&NMR::lib3mf_model_addbuilditem) addbuilditem = nullptr;
  decltype(&NMR::lib3mf_builditem_setuuidutf8) builditemsetuuidutf8 = nullptr;
  decltype(&NMR::lib3mf_model_setbuilduuidutf8) setbuilduuidutf8 = nullptr;
  decltype(&NMR::lib3mf_model_querywriter) querywriter = nullptr;
  decltype(&NMR::lib3mf_writer_writetocallback) writetocallback = nullptr;
  decltype(&NMR::lib3mf_writer_setprogresscallback) setprogresscallback = nullptr;
  decltype(&NMR::lib3mf_model_addattachmentutf8) addattachmentutf8 = nullptr;
  decltype(&NMR::lib3mf_attachment_readfrombuffer) attachmentreadfrombuffer = nullptr;
};

struct OpenedLib3mf {
  Lib3mfCalls calls;
  std::string error;  // empty when every function was found
};

template <class F>
bool Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

OpenedLib3mf OpenLib3mf() {
  OpenedLib3mf o;
  void* library = ::dlopen(RELIVOX_LIB3MF_SONAME, RTLD_NOW | RTLD_LOCAL);  // never closed
  if (!library) {
    const char* why = ::dlerror();
    o.error = std::string("cannot load lib3mf: ") + (why ? why : RELIVOX_LIB3MF_SONAME);
    return o;
  }
  Lib3mfCalls& c = o.calls;
  if (!(Find(library, "lib3mf_createmodel", c.createmodel) && Find(library, "lib3mf_release", c.release) &&
        Find(library, "lib3mf_model_setunit", c.setunit) &&
        Find(library, "lib3mf_model_addmeshobject", c.addmeshobject) &&
        Find(library, "lib3mf_object_setnameutf8", c.setnameutf8) &&
        Find(library, "lib3mf_object_setuuidutf8", c.setuuidutf8) &&
        Find(library, "lib3mf_meshobject_setgeometry", c.setgeometry) &&
        Find(library, "lib3mf_model_addbuilditem", c.addbuilditem) &&
        Find(library, "lib3mf_builditem_setuuidutf8", c.builditemsetuuidutf8) &&
        Find(library, "lib3mf_model_setbuilduuidutf8", c.setbuilduuidutf8) &&
        Find(library, "lib3mf_model_querywriter", c.querywriter) &&
        Find(library, "lib3mf_writer_writetocallback", c.writetocallback) &&
        Find(library, "lib3mf_writer_setprogresscallback", c.setprogresscallback) &&
        Find(library, "lib3mf_model_addattachmentutf8", c.addattachmentutf8) &&
        Find(library, "lib3mf_attachment_readfrombuffer", c.attachmentreadfrombuffer)))
    o.error = std::string("cannot load lib3mf: ") + RELIVOX_LIB3MF_SONAME + " lacks a function";
  return o;
}

// The calls, or nullptr with the reason; opened by the first caller of the run.
const Lib3mfCalls* Lib3mfOfThisRun(std::string& error) {
  static const OpenedLib3mf opened = OpenLib3mf();
  error = opened.error;
  return opened.error.empty() ? &opened.calls : nullptr;
}

// lib3mf's objects, released in reverse order of making.
struct Lib3mf {
  const Lib3mfCalls& call;
  std::vector<NMR::PLib3MFBase*> held;
  ~Lib3mf() {
    for (auto it = held.rbegin(); it != held.rend(); ++it) call.release(*it);
  }
  NMR::PLib3MFBase* Keep(NMR::PLib3MFBase* p) {
    if (p) held.push_back(p);
    return p;
  }
};

// lib3mf answers a failed callback by throwing through its C interface, which no handler of
// ours can catch: the program would end. So the callbacks always report success and keep the
// failure here instead, and nothing more reaches the sink after it.
struct Stream3mf {
  ByteSink& sink;
  bool failed = false;
};
unsigned Write3mfBytes(unsigned char* data, unsigned size, void* user) {
  auto& s = *static_cast<Stream3mf*>(user);
  s.failed = s.failed || !s.sink.Put(reinterpret_cast<const char*>(data), size);
  return 0;
}
unsigned Seek3mf(unsigned long long position, void* user) {
  auto& s = *static_cast<Stream3mf*>(user);
  s.failed = s.failed || !s.sink.Seek(position);
  return 0;
}

bool Lib3mfProgress(int percent, NMR::ProgressIdentifier, void* user) {
  const auto* progress = static_cast<const Progress*>(user);
  if (percent >= 0 && *progress) (*progress)(percent / 100.0);
  return true;  // go on
}

// The relationship that ties a further entry to the package.
constexpr char kEntryRelationship[] = "http://schemas.relivox.org/3mf/2026/entry";

std::string Write3mf(Solid& solid, ByteSink& sink, const Progress& progress, const std::vector<PackageEntry>& extra) {
  static_assert(sizeof(NMR::MODELMESHVERTEX) == sizeof(solid.vertices[0]));
  static_assert(sizeof(NMR::MODELMESHTRIANGLE) == sizeof(solid.triangles[0]));
  std::string error;
  const Lib3mfCalls* calls = Lib3mfOfThisRun(error);
  if (!calls) return error;
  const Lib3mfCalls& call = *calls;
  Lib3mf lib{call, {}};
  NMR::PLib3MFModel* model = nullptr;
  NMR::PLib3MFModelMeshObject* mesh = nullptr;
  NMR::PLib3MFModelBuildItem* item = nullptr;
  NMR::PLib3MFModelWriter* writer = nullptr;
  if (call.createmodel(&model) != 0 || !lib.Keep(model)) return "lib3mf cannot make a model";
  // Fixed identifiers, so that the same solid gives the same file.
  if (call.setunit(model, NMR::MODELUNIT_MILLIMETER) != 0 ||
      call.addmeshobject(model, &mesh) != 0 || !lib.Keep(mesh) ||
      call.setnameutf8(mesh, "relief") != 0 ||
      call.setuuidutf8(mesh, "5e1ef000-0000-4000-8000-000000000001") != 0)
    return "lib3mf cannot make the mesh";
  if (call.setgeometry(
          mesh, reinterpret_cast<NMR::MODELMESHVERTEX*>(solid.vertices.data()), DWORD(solid.vertices.size()),
          reinterpret_cast<NMR::MODELMESHTRIANGLE*>(solid.triangles.data()),
          DWORD(solid.triangles.size())) != 0)
    return "lib3mf cannot take the mesh";
  solid.vertices = {};
  solid.triangles = {};
  if (call.addbuilditem(model, mesh, nullptr, &item) != 0 || !lib.Keep(item) ||
      call.builditemsetuuidutf8(item, "5e1ef000-0000-4000-8000-000000000002") != 0 ||
      call.setbuilduuidutf8(model, "5e1ef000-0000-4000-8000-000000000003") != 0)
    return "lib3mf cannot place the mesh";
  for (const PackageEntry& entry : extra) {
    NMR::PLib3MFModelAttachment* attachment = nullptr;
    std::string uri = "/" + entry.name, relationship = kEntryRelationship;
    std::string bytes = entry.bytes;  // lib3mf takes it as writable
    if (call.addattachmentutf8(model, uri.data(), relationship.data(), &attachment) != 0 || !lib.Keep(attachment) ||
        call.attachmentreadfrombuffer(attachment, reinterpret_cast<BYTE*>(bytes.data()), bytes.size()) != 0)
      return "lib3mf cannot take the entry " + entry.name;
  }
  if (call.querywriter(model, "3mf", &writer) != 0 || !lib.Keep(writer))
    return "lib3mf has no 3MF writer";
  if (progress) call.setprogresscallback(writer, Lib3mfProgress, const_cast<Progress*>(&progress));
  Stream3mf stream{sink};
  if (call.writetocallback(writer, reinterpret_cast<void*>(&Write3mfBytes), reinterpret_cast<void*>(&Seek3mf),
                           &stream) != 0 ||
      stream.failed)
    return "cannot write";
  return "";
}

}  // namespace

std::string WriteSolid(Solid& solid, ReliefFormat format, ByteSink& out, const Progress& progress,
                       const std::vector<PackageEntry>& extra) {
  switch (format) {
    case ReliefFormat::Stl: return WriteBinaryStl(solid, out, progress);
    case ReliefFormat::AsciiStl: return WriteAsciiStl(solid, out, progress);
    case ReliefFormat::Obj: return WriteObj(solid, out, progress);
    case ReliefFormat::ThreeMf: return Write3mf(solid, out, progress, extra);
    case ReliefFormat::Png: break;
  }
  return "unknown format";
}

}  // namespace relivox
