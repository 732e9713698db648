// Reading 320 x 200 pictures with 8-bit colour indices from PCX files into the picture
// store, and showing them in the picture mode.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/screen.h"

namespace relivox {

using PictureMemory = std::array<uint8_t, kPlaneBytes>;
using PictureColours = std::array<Rgb6Entry, 256>;

// Header in front of the pixel data, and the marker byte plus 768 palette bytes behind it.
inline constexpr size_t kPcxHeaderBytes = 128;
inline constexpr size_t kPcxTrailerBytes = 769;
inline constexpr size_t kPcxMinimumBytes = kPcxHeaderBytes + kPcxTrailerBytes;

// Decodes a whole PCX file image into the picture memory (linearly, wrapping at 65,536) and,
// when the trailer carries the marker 12, into the palette. Returns true when the file could
// not be used: too short to hold header and trailer (nothing is decoded then), a version
// below 5 (nothing is decoded), or no palette marker (pixels decoded, palette kept).
bool DecodePcx(std::span<const uint8_t> file, PictureMemory& picture, PictureColours& palette);

// Reads the named file into the display's picture store and the store's PicturePalette.
// Sets and returns ImageError; a file that cannot be opened changes nothing else.
bool ReadPcx(Platform& p, Store& s, ScreenState& screen, const std::string& name);

// Enters the picture mode (which clears the picture store), blacks out the palette, reads
// the picture and then shows it with its own palette. The picture mode stays on.
void ShowPicture(Platform& p, Store& s, ScreenState& screen, const std::string& name);

// Back from the picture mode to the working screen: the main screen image again and an
// empty model area.
void RestoreMainScreen(Platform& p, ScreenState& screen);

}  // namespace relivox
