// lib3mf's own reader, opened at run time (as a second reader beside the command-line
// clients), for the tests that read our 3MF packages back.
#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>
#include <dlfcn.h>
#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace relivox::test {

// What lib3mf read from a package: empty `error` when it read it.
struct Read3mf {
  std::string error;
  // The unit code as lib3mf's getunit gives it. It is fetched before the mesh, so it can be set
  // even when error reports a later failure.
  DWORD unit = 0;
  std::vector<std::array<float, 3>> vertices;
  // Each entry holds three indices into vertices.
  std::vector<std::array<uint32_t, 3>> triangles;
};

// F is the pointer type of the function as lib3mf's header declares it, so the looked-up address
// is called with the header's signature.
template <class F>
inline F Call(void* library, const char* name) {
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
// Disabling and enabling must pair up, so the destructor does the second half on each way out of
// the scope.
struct LeaksIgnored {
  LeaksIgnored() { __lsan_disable(); }
  ~LeaksIgnored() { __lsan_enable(); }
};
#else
struct LeaksIgnored {};
#endif

// Takes the bytes by value because the reader wants a non-const buffer pointer.
inline Read3mf ReadWithLib3mf(std::string bytes) {
  [[maybe_unused]] const LeaksIgnored ignored;
  Read3mf r;
  // Loaded on the first call and kept open for the life of the process. A failed load is kept too:
  // later calls report the same error without trying again.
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
  // Notes a handle for release and tells whether there was one, so a null handle counts as a
  // failure even when the call that gave it returned 0.
  auto keep = [&](NMR::PLib3MFBase* p) { return p ? (held.push_back(p), true) : false; };
  NMR::PLib3MFModel* model = nullptr;
  NMR::PLib3MFModelReader* reader = nullptr;
  NMR::PLib3MFModelResourceIterator* meshes = nullptr;
  NMR::PLib3MFModelResource* mesh = nullptr;
  BOOL more = false;
  DWORD vertices = 0, triangles = 0;
  // Each condition stops at its first failure, so no call gets a handle that an earlier step
  // failed to deliver, and whatever was obtained by then is already in held.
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
    // lib3mf writes its vertex structs straight into the float triples, so the sizes must agree.
    static_assert(sizeof(NMR::MODELMESHVERTEX) == sizeof(r.vertices[0]));
    if (getvertices(mesh, reinterpret_cast<NMR::MODELMESHVERTEX*>(r.vertices.data()), vertices, nullptr) != 0 ||
        gettriangles(mesh, reinterpret_cast<NMR::MODELMESHTRIANGLE*>(r.triangles.data()), triangles, nullptr) != 0)
      r.error = "cannot take the mesh";
    // A package must hold exactly one mesh. With a second one the error is set, though the first
    // mesh's data stays in the result.
    if (movenext(meshes, &more) != 0 || more) r.error = "more than one mesh";
  }
  // Success and failure both end here. Handles go in reverse order of creation, the model last;
  // the result holds its own copies.
  for (auto it = held.rbegin(); it != held.rend(); ++it) release(*it);
  return r;
}

}  // namespace relivox::test
