// Our 3MF packages as lib3mf's own reader reads them (opened at run time, as a second reader
// beside the command-line clients): every vertex exactly, every triangle, the unit, the same
// bytes on any thread count, and further entries refused where they would break the package.
#include <Model/COM/NMR_DLLInterfaces.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstring>
#include <random>

#include "platform/work_pool.h"
#include "relief/threemf.h"
#include "relief/writers.h"

namespace relivox {
namespace {

// What lib3mf read from a package: empty `error` when it read it.
struct Read3mf {
  std::string error;
  DWORD unit = 0;
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
};

template <class F>
F Call(void* library, const char* name) {
  return reinterpret_cast<F>(::dlsym(library, name));
}

// lib3mf's reader leaves a few of libzip's allocations behind; the leak checker is told to
// pass over what it allocates.
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define RELIVOX_LEAK_CHECK 1
#endif
#endif
#ifdef RELIVOX_LEAK_CHECK
struct LeaksIgnored {
  LeaksIgnored() { __lsan_disable(); }
  ~LeaksIgnored() { __lsan_enable(); }
};
#else
struct LeaksIgnored {};
#endif

Read3mf ReadWithLib3mf(std::string bytes) {
  [[maybe_unused]] const LeaksIgnored ignored;
  Read3mf r;
  static void* library = ::dlopen(RELIVOX_LIB3MF_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    r.error = "cannot load lib3mf";
    return r;
  }
  auto createmodel = Call<decltype(&NMR::lib3mf_createmodel)>(library, "lib3mf_createmodel");
  auto release = Call<decltype(&NMR::lib3mf_release)>(library, "lib3mf_release");
  auto queryreader = Call<decltype(&NMR::lib3mf_model_queryreader)>(library, "lib3mf_model_queryreader");
  auto readfrombuffer = Call<decltype(&NMR::lib3mf_reader_readfrombuffer)>(library, "lib3mf_reader_readfrombuffer");
  auto getunit = Call<decltype(&NMR::lib3mf_model_getunit)>(library, "lib3mf_model_getunit");
  auto getmeshobjects = Call<decltype(&NMR::lib3mf_model_getmeshobjects)>(library, "lib3mf_model_getmeshobjects");
  auto movenext = Call<decltype(&NMR::lib3mf_resourceiterator_movenext)>(library, "lib3mf_resourceiterator_movenext");
  auto getcurrent =
      Call<decltype(&NMR::lib3mf_resourceiterator_getcurrent)>(library, "lib3mf_resourceiterator_getcurrent");
  auto getvertices = Call<decltype(&NMR::lib3mf_meshobject_getvertices)>(library, "lib3mf_meshobject_getvertices");
  auto gettriangles =
      Call<decltype(&NMR::lib3mf_meshobject_gettriangleindices)>(library, "lib3mf_meshobject_gettriangleindices");
  auto getvertexcount =
      Call<decltype(&NMR::lib3mf_meshobject_getvertexcount)>(library, "lib3mf_meshobject_getvertexcount");
  auto gettrianglecount =
      Call<decltype(&NMR::lib3mf_meshobject_gettrianglecount)>(library, "lib3mf_meshobject_gettrianglecount");
  std::vector<NMR::PLib3MFBase*> held;
  auto keep = [&](NMR::PLib3MFBase* p) { return p ? (held.push_back(p), true) : false; };
  NMR::PLib3MFModel* model = nullptr;
  NMR::PLib3MFModelReader* reader = nullptr;
  NMR::PLib3MFModelResourceIterator* meshes = nullptr;
  NMR::PLib3MFModelResource* mesh = nullptr;
  BOOL more = false;
  DWORD vertices = 0, triangles = 0;
  if (createmodel(&model) != 0 || !keep(model) || queryreader(model, "3mf", &reader) != 0 || !keep(reader))
    r.error = "no reader";
  else if (readfrombuffer(reader, reinterpret_cast<BYTE*>(bytes.data()), bytes.size()) != 0)
    r.error = "cannot read the package";
  else if (getunit(model, &r.unit) != 0 || getmeshobjects(model, &meshes) != 0 || !keep(meshes) ||
           movenext(meshes, &more) != 0 || !more || getcurrent(meshes, &mesh) != 0 || !keep(mesh))
    r.error = "no mesh";
  else if (getvertexcount(mesh, &vertices) != 0 || gettrianglecount(mesh, &triangles) != 0)
    r.error = "no counts";
  else {
    r.vertices.resize(vertices);
    r.triangles.resize(triangles);
    static_assert(sizeof(NMR::MODELMESHVERTEX) == sizeof(r.vertices[0]));
    if (getvertices(mesh, reinterpret_cast<NMR::MODELMESHVERTEX*>(r.vertices.data()), vertices, nullptr) != 0 ||
        gettriangles(mesh, reinterpret_cast<NMR::MODELMESHTRIANGLE*>(r.triangles.data()), triangles, nullptr) != 0)
      r.error = "cannot take the mesh";
    if (movenext(meshes, &more) != 0 || more) r.error = "more than one mesh";
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) release(*it);
  return r;
}

// A solid of `n` vertices that tries the numbers' text: every exponent a reader takes (lib3mf
// refuses coordinates beyond 1e9) and both signs, with zero, negative zero and the smallest floats.
Solid AwkwardSolid(size_t n) {
  Solid s;
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> bits;
  const float edges[] = {0.0f, -0.0f, 1e-45f, -1.17549435e-38f, -9.99999936e8f, 0.1f, 66.6f, 1.0f / 3};
  for (size_t i = 0; i < n; ++i) {
    std::array<float, 3> v;
    for (float& c : v) {
      c = std::bit_cast<float>(bits(random));
      if (!(std::fabs(c) < 1e9f)) c = edges[i % std::size(edges)];
    }
    s.vertices.push_back(v);
  }
  for (uint32_t i = 0; i + 2 < n; ++i) s.triangles.push_back({i, i + 1, i + 2});
  s.triangles.push_back({uint32_t(n - 1), 0, 1});
  return s;
}

std::string Package(const Solid& solid, int threads, const std::vector<PackageEntry>& extra = {}) {
  StringSink sink;
  EXPECT_EQ(Write3mfPackage(solid, sink, extra, {}, nullptr, threads), "");
  return sink.bytes;
}

TEST(ThreeMf, Lib3mfReadsEveryVertexExactlyOnAnyThreadCount) {
  // Large enough for many pieces, so that threads and the joins between pieces are tried.
  const Solid solid = AwkwardSolid(120'000);
  const std::string one = Package(solid, 1);
  for (int threads : {0, 3, 16}) EXPECT_EQ(Package(solid, threads), one) << threads << " threads";
  WorkPool pool(4);  // a run's pool, as a batch lends it
  StringSink pooled;
  ASSERT_EQ(Write3mfPackage(solid, pooled, {}, {}, &pool), "");
  EXPECT_EQ(pooled.bytes, one) << "on the run's pool";
  const Read3mf read = ReadWithLib3mf(one);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.unit, DWORD(NMR::MODELUNIT_MILLIMETER));
  ASSERT_EQ(read.vertices.size(), solid.vertices.size());
  for (size_t i = 0; i < solid.vertices.size(); ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(std::bit_cast<uint32_t>(read.vertices[i][k]), std::bit_cast<uint32_t>(solid.vertices[i][k]))
          << "vertex " << i << " " << solid.vertices[i][k];
  EXPECT_EQ(read.triangles, solid.triangles);
}

TEST(ThreeMf, FurtherEntriesGoBesideTheModel) {
  const Solid solid = AwkwardSolid(10);
  const std::string settings = "<?xml version=\"1.0\"?>\n<config a=\"1\"/>\n";
  const std::string bytes =
      Package(solid, 0, {{"Metadata/settings.config", settings}, {"Metadata/notes.xml", "<n/>"}, {"LICENSE", "x"}});
  EXPECT_NE(bytes.find("Metadata/settings.config"), std::string::npos);
  const Read3mf read = ReadWithLib3mf(bytes);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.vertices.size(), 10u);

  struct Case {
    std::vector<PackageEntry> extra;
    const char* error;
  };
  const Case refused[] = {
      {{{"3D/3dmodel.model", "x"}}, "the 3MF package already has \"3D/3dmodel.model\""},
      {{{"[Content_Types].xml", "x"}}, "the 3MF package already has \"[Content_Types].xml\""},
      {{{"a.xml", "1"}, {"a.xml", "2"}}, "the 3MF package already has \"a.xml\""},
      {{{"", "x"}}, "cannot put \"\" into a 3MF package"},
      {{{"/abs.xml", "x"}}, "cannot put \"/abs.xml\" into a 3MF package"},
      {{{"Metadata/", "x"}}, "cannot put \"Metadata/\" into a 3MF package"},
  };
  for (const Case& c : refused) {
    StringSink sink;
    EXPECT_EQ(Write3mfPackage(solid, sink, c.extra, {}), c.error);
    EXPECT_TRUE(sink.bytes.empty()) << "nothing is written for a refused entry";
  }
}

}  // namespace
}  // namespace relivox
