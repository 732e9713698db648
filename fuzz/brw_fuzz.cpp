// Feeds arbitrary bytes to the thumbnail cache reader and draws the result: every field
// must land inside its 80 x 40 box with a colour of 0..15, whatever the file holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "import/browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static relivox::Platform p = [] {
    relivox::Platform made = relivox::MakeHeadlessPlatform();
    relivox::SetDisplayMode(made, relivox::kGraphicsMode);
    return made;
  }();
  const relivox::ThumbPixels fields = relivox::ParseThumbnail({data, size});
  for (uint8_t v : fields) {
    if (v > 15) std::abort();
  }
  // The last cell of the grid, nearest the bottom right of the model area.
  const relivox::ThumbOrigin at = relivox::ThumbnailOrigin(relivox::kMaxThumbs - 1);
  relivox::SetFillColor(p, 0);
  relivox::Bar(p, at.x - 1, at.y - 1, at.x + relivox::kThumbWidth, at.y + relivox::kThumbHeight);
  relivox::DrawThumbnail(p, at.x, at.y, fields);
  // Nothing on the ring just outside the box.
  for (int x = at.x - 1; x <= at.x + relivox::kThumbWidth; ++x) {
    if (relivox::GetPixel(p, x, at.y - 1) != 0 || relivox::GetPixel(p, x, at.y + relivox::kThumbHeight) != 0) std::abort();
  }
  for (int y = at.y; y < at.y + relivox::kThumbHeight; ++y) {
    if (relivox::GetPixel(p, at.x - 1, y) != 0 || relivox::GetPixel(p, at.x + relivox::kThumbWidth, y) != 0) std::abort();
  }
  return 0;
}
