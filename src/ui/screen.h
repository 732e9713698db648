// Full-screen images and the display palette: the four-plane screen-image loader, palette
// entries and blocks, blanking, the retrace wait and the 64-step fades.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace relivox {

struct ScreenState {
  std::array<Rgb6, 16> ScreenPalette{};  // from the header of the screen image loaded last
  bool ImageError = false;               // shared with the PCX reader
};

void SetVideoMode(Platform& p, int mode);
void SetDacBlock(Platform& p, const uint8_t (&table)[768]);
void SetScreenVisible(Platform& p, bool on);
Rgb6 ReadDacEntry(Platform& p, int index);
void WriteDacEntry(Platform& p, int index, Rgb6 value);
void WaitRetrace(Platform& p);
void FadeOut(Platform& p);
void FadeIn(Platform& p);

// Decodes a screen image file into the planes and ScreenPalette; sets ImageError.
// A file shorter than its 128-byte header ends the program with an input/output error.
void DecodeScreenImage(Platform& p, ScreenState& s, const std::string& name);
// Enters the 640 x 480 mode and shows the image with its palette; a missing file ends the
// program with "File <full path> not found." and exit code 0.
void LoadScreenImage(Platform& p, ScreenState& s, const std::string& name);

// Ends the program after a file could not be read or written: back to the text screen, the
// message, and exit code kFileErrorExit (the exit handlers run first, so the model is kept).
inline constexpr int kFileErrorExit = 2;
[[noreturn]] void FatalFileError(Platform& p, const std::string& message);

}  // namespace relivox
