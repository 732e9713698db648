// Turning a photograph into a sample picture for the modeller: read a PNG, take its
// brightness, fill a 320 x 200 frame with it and write an 8-bit PCX with a grey palette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace relivox {

inline constexpr int kSampleWidth = 320;
inline constexpr int kSampleHeight = 200;

struct GreyImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // brightness 0..255, row-major
};

// Any PNG (grey, palette or colour, with or without alpha, 8 or 16 bits) as luma with the
// Rec. 601 weights; transparent parts count as white. Nothing when the file cannot be read.
std::optional<GreyImage> ReadPngAsGrey(const std::string& path);

// Scales the image so that it covers 320 x 200 and crops the middle. Each output pixel is
// the area-weighted mean of the source pixels under it.
GreyImage FitToSample(const GreyImage& in);

// An 8-bit, version 5 PCX file: run-length coded lines and the 769-byte trailer with the
// marker 12 and the grey palette, entry i = (i, i, i), so that an index is a brightness.
std::vector<uint8_t> EncodeGreyPcx(const GreyImage& image);

}  // namespace relivox
