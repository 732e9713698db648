// Feeds arbitrary text to the "model.dta" reader: an accepted file leaves both resolutions
// within 1..100, a refused one leaves the store untouched, and an accepted file written
// back reads again to the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/model_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  relivox::Store s = relivox::MakeStore();
  const relivox::Store fresh = s;
  if (!relivox::ParseModelFile(text, s)) {
    if (s.ResolutionX != fresh.ResolutionX || s.ModelGrid != fresh.ModelGrid || s.MaskGrid != fresh.MaskGrid)
      std::abort();
    return 0;
  }
  if (s.ResolutionX < 1 || s.ResolutionX > 100 || s.ResolutionY < 1 || s.ResolutionY > 100) std::abort();
  s.BaseGrid = s.ModelGrid;
  relivox::Store again = relivox::MakeStore();
  if (!relivox::ParseModelFile(relivox::ModelFileText(s), again)) std::abort();
  if (again.ModelGrid != s.ModelGrid || again.MaskGrid != s.MaskGrid || again.ResolutionX != s.ResolutionX ||
      again.ResolutionY != s.ResolutionY)
    std::abort();
  return 0;
}
