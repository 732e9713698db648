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
  TooLarge,  // far larger than any model file (see kModelFileReadLimit): not read, defaults kept
};

// The longest file there can be: the header and 20,404 lines of at most 6 characters.
inline constexpr size_t kModelFileMaxBytes = 42 + 6 * (2 + 2 * kGridCells);
// A file the program wrote is at most kModelFileMaxBytes (a typical one is 72 KB); one
// edited by hand may carry blanks or notes after its values. Anything beyond this is not a
// model file and is refused while it is read, whatever size the file system reports.
inline constexpr size_t kModelFileReadLimit = 1 << 20;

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
