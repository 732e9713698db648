/*
 * Loads shared libraries at run time and fills tables of function pointers from them, one table
 * for each group of libraries. Each accessor keeps its table in a function-local static, so the
 * loading runs once, on the first call, even when threads race for it. The outcome is kept either
 * way: after a failure, later calls report the same reason and do not try again.
 */
#include "import/photo_libraries.h"

#include <dlfcn.h>

#include <initializer_list>
#include <type_traits>
#include <vector>

namespace relivox {

namespace {

// The table is to be used only when error is empty; otherwise some or all of its pointers are
// still null.
template <class Calls>
struct Opened {
  Calls calls{};
  std::string error;  // empty when every function was found
};

// Opens the libraries (never closed) and finds each function of `calls` by its name.
template <class Calls, class FindAll>
Opened<Calls> Open(std::initializer_list<const char*> sonames, const FindAll& findAll) {
  Opened<Calls> o;
  std::vector<void*> libraries;
  for (const char* soname : sonames) {
    // RTLD_NOW resolves the library's own undefined symbols here, so that a broken installation
    // fails at loading and not in the middle of a decode. RTLD_LOCAL keeps its names out of the
    // global scope, which is why the lookups below go through the handles.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = ::dlerror();
      o.error = std::string("cannot load ") + soname + ": " + (why ? why : "not found");
      return o;
    }
    libraries.push_back(library);
  }
  // Tries the libraries in the order given and takes the first that has the name. The cast gets
  // its type from the field itself, so the field's declaration alone decides how the function is
  // called.
  auto find = [&](const char* name, auto& function) {
    for (void* library : libraries)
      if (void* f = ::dlsym(library, name)) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(f);
        return;
      }
    // Only the first missing function is reported; the search goes on through the rest.
    if (o.error.empty()) o.error = std::string("cannot load ") + *sonames.begin() + ": it lacks " + name;
  };
  findAll(o.calls, find);
  return o;
}

// One token gives both the string looked up and the field filled, so the two cannot drift apart.
#define RELIVOX_FIND(calls, find, name) find(#name, calls.name)

}  // namespace

const TiffCalls* TiffLibrary(std::string& error) {
  static const Opened<TiffCalls> opened = Open<TiffCalls>({RELIVOX_TIFF_SONAME}, [](TiffCalls& c, auto& find) {
    RELIVOX_FIND(c, find, TIFFOpenOptionsAlloc);
    RELIVOX_FIND(c, find, TIFFOpenOptionsFree);
    RELIVOX_FIND(c, find, TIFFOpenOptionsSetErrorHandlerExtR);
    RELIVOX_FIND(c, find, TIFFOpenOptionsSetWarningHandlerExtR);
    RELIVOX_FIND(c, find, TIFFOpenOptionsSetMaxSingleMemAlloc);
    RELIVOX_FIND(c, find, TIFFClientOpenExt);
    RELIVOX_FIND(c, find, TIFFClose);
    RELIVOX_FIND(c, find, TIFFGetField);
    RELIVOX_FIND(c, find, TIFFGetFieldDefaulted);
    RELIVOX_FIND(c, find, TIFFIsTiled);
    RELIVOX_FIND(c, find, TIFFReadRGBAImageOriented);
    RELIVOX_FIND(c, find, TIFFScanlineSize);
    RELIVOX_FIND(c, find, TIFFReadScanline);
    RELIVOX_FIND(c, find, TIFFTileSize);
    RELIVOX_FIND(c, find, TIFFReadTile);
  });
  // Written on every call, so a success also clears whatever the caller's string held.
  error = opened.error;
  return error.empty() ? &opened.calls : nullptr;
}

const WebpCalls* WebpLibrary(std::string& error) {
  // The functions are spread over two libraries, and find searches both, so the list need not say
  // which one holds which.
  static const Opened<WebpCalls> opened =
      Open<WebpCalls>({RELIVOX_WEBP_SONAME, RELIVOX_WEBPDEMUX_SONAME}, [](WebpCalls& c, auto& find) {
        RELIVOX_FIND(c, find, WebPGetFeaturesInternal);
        RELIVOX_FIND(c, find, WebPGetInfo);
        RELIVOX_FIND(c, find, WebPDecodeRGBA);
        RELIVOX_FIND(c, find, WebPFree);
        RELIVOX_FIND(c, find, WebPDemuxInternal);
        RELIVOX_FIND(c, find, WebPDemuxGetChunk);
        RELIVOX_FIND(c, find, WebPDemuxReleaseChunkIterator);
        RELIVOX_FIND(c, find, WebPDemuxDelete);
      });
  error = opened.error;
  return error.empty() ? &opened.calls : nullptr;
}

const HeifCalls* HeifLibrary(std::string& error) {
  static const Opened<HeifCalls> opened = Open<HeifCalls>({RELIVOX_HEIF_SONAME}, [](HeifCalls& c, auto& find) {
    RELIVOX_FIND(c, find, heif_context_alloc);
    RELIVOX_FIND(c, find, heif_context_free);
    RELIVOX_FIND(c, find, heif_context_read_from_memory_without_copy);
    RELIVOX_FIND(c, find, heif_context_get_primary_image_handle);
    RELIVOX_FIND(c, find, heif_image_handle_release);
    RELIVOX_FIND(c, find, heif_image_handle_get_width);
    RELIVOX_FIND(c, find, heif_image_handle_get_height);
    RELIVOX_FIND(c, find, heif_decode_image);
    RELIVOX_FIND(c, find, heif_image_release);
    RELIVOX_FIND(c, find, heif_image_get_plane_readonly);
    RELIVOX_FIND(c, find, heif_image_get_width);
    RELIVOX_FIND(c, find, heif_image_get_height);
  });
  error = opened.error;
  return error.empty() ? &opened.calls : nullptr;
}

}  // namespace relivox
