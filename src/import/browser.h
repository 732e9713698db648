// The picture browser: one 80 x 40 thumbnail per "*.pcx" file of the working directory (at
// most 50), cached for the run in the text files 0.BRW, 1.BRW, ..., drawn as a grid over the
// model area, and a click on one picks that picture.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "import/pcx.h"
#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace relivox {

inline constexpr int kThumbWidth = 80;
inline constexpr int kThumbHeight = 40;
inline constexpr int kThumbFields = kThumbWidth * kThumbHeight;  // two digits each
inline constexpr int kThumbFileBytes = 2 * kThumbFields;
inline constexpr int kMaxThumbs = 50;

using ThumbPixels = std::array<uint8_t, kThumbFields>;

// Brightness of a colour index on the thumbnail's 0..15 scale: a half sine, so that black
// and white give 0 and mid-grey 15, as the heights of a conversion would.
int ThumbnailShade(uint8_t index);

// The 6,400 characters of a cache file for the picture in the picture memory.
std::string ThumbnailText(const PictureMemory& picture);

// The fields of a cache file. A field that is not two digits counts as 0, one above 15 as
// 15, and fields missing from a short file as 0.
ThumbPixels ParseThumbnail(std::span<const uint8_t> text);

// Draws thumbnail fields with their origin at (x, y). Field k goes one place further on, to
// column (k + 1) mod 80 of row (k + 1) div 80, and drawing stops with the field that lands
// on the last row, so each row shows shifted one pixel right.
void DrawThumbnail(Platform& p, int x, int y, const ThumbPixels& fields);

// Where thumbnail m of the grid has its origin.
struct ThumbOrigin {
  int x, y;
};
constexpr ThumbOrigin ThumbnailOrigin(int m) { return {109 + 82 * (m % 5), 30 + 40 * (m / 5)}; }

// The cell number a left press addresses, or -1 outside the selection area. Columns are
// counted on an 80-pixel pitch although thumbnails are drawn 82 apart, so a press at
// x 509..521 addresses the first cell of the next row.
int AddressedCell(int x, int y);

// The cache file name of thumbnail n.
std::string ThumbFileName(int n);

// Builds the cache on the first call of a run (when the directory holds pictures), shows
// the thumbnails and waits for a left press on one, which sets PictureName, or on the cell
// after the last one, which leaves without a pick. A window-close request also leaves.
void BrowsePictures(Platform& p, Store& s, UiState& ui);

// Deletes the cache files this session wrote (0.BRW up to the last), each only while it is
// still the file the session wrote; missing or replaced files are left alone.
void RemoveThumbCache(const Store& s);
// Whether the file `name` is cache file k as this session wrote it. System calls only, so
// that the fatal-signal guard may ask too.
bool IsOwnThumbFile(const Store& s, int k, const char* name);

}  // namespace relivox
