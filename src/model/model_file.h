// "model.dta": the model and its selection, carried from one run to the next.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "model/store.h"

namespace relivox {

inline constexpr const char* kModelFileName = "model.dta";
inline constexpr const char* kModelFileHeader = "Velmoraq -RELIVOX- 1998 Export File Data";

enum class ModelFileStatus {
  Loaded,    // the file was read into the store
  Missing,   // there was no file: the store keeps its defaults
  Unusable,  // unreadable, short, or a resolution outside 1..100: the store keeps its defaults
};

// The longest file there can be: the header and 20,404 lines of at most 6 characters.
inline constexpr size_t kModelFileMaxBytes = 42 + 6 * (2 + 2 * kGridCells);

// Formats the file into a fixed buffer without allocating, so that it can also be written
// from a fatal-signal handler; returns its length.
size_t FormatModelFile(const Store& s, std::span<char, kModelFileMaxBytes> out);
// The file's text: header, both resolutions, then height (BaseGrid) and mask of all
// 101 x 101 cells, one value per line, DOS line ends.
std::string ModelFileText(const Store& s);
// Reads such a text into the resolutions, ModelGrid and MaskGrid; values keep their low
// 8 bits. Leaves the store untouched and returns false when the text is not usable.
bool ParseModelFile(const std::string& text, Store& s);

ModelFileStatus LoadModelFile(Store& s, const std::string& path = kModelFileName);
// Writes through a temporary file renamed over the old one; false when that failed.
bool SaveModelFile(const Store& s, const std::string& path = kModelFileName);

}  // namespace relivox
