// Reading a picture file of any kind the program takes: PCX as the modeller reads it, PNG and
// JPEG as photographs turned into 320 x 200 grey indices. The kind is told by the contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/photo.h"
#include "model/store.h"
#include "platform/platform.h"
#include "ui/screen.h"

namespace relivox {

// Every picture the command line takes fits well within this; a larger file is refused, so
// that a stray huge file cannot exhaust memory.
inline constexpr uint64_t kLargestPictureFile = 512ull << 20;

// Reads and decodes the file. A PCX that the modeller's reader flags (too short, a version
// below 5, no palette marker) is refused here, as is anything unreadable or damaged; the
// error then says why, without the file name.
PhotoResult LoadPictureFile(const std::string& path);

// The 64,000 picture bytes as an 8-bit PCX with a grey palette (entry i = (i, i, i)), which
// the modeller's reader and browser take as they are.
std::vector<uint8_t> EncodeGreyPcx(const PictureMemory& picture);

// A name with a photograph's extension (.png, .jpg, .jpeg, in any case), which the modeller
// reads as a photograph; every other name is read as a PCX.
bool IsPhotoName(const std::string& name);

// The photographs of the working directory, in name order.
std::vector<std::string> FindPhotos();

// ShowPicture for any picture the browser lists. A photograph is decoded as LoadPictureFile
// decodes it and shown with the grey palette that its PCX from EncodeGreyPcx carries, so it
// converts to the same heights; one that cannot be read sets ImageError and stays black, as
// an unreadable PCX does. Returns ImageError.
bool ShowPictureFile(Platform& p, Store& s, ScreenState& screen, const std::string& name);

}  // namespace relivox
