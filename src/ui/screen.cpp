// Full-screen images and the display palette: the loader that decodes a four-plane
// run-length image straight into the screen planes, palette access and the fades.
#include "ui/screen.h"

#include <span>

#include "platform/files.h"

namespace relivox {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr int kFadeSteps = 64;
constexpr int kFadeEntries = 16;

// The decoder's position in the run-length stream; it carries over from chunk to chunk.
struct PlaneWriter {
  int bytesPerLine = 0;
  int plane = 0;
  uint32_t address = 0;  // kept within one plane, wrapping at 65536
  int lineCount = 0;     // bytes written into the current plane line
  int repeat = 0;        // pending repeat count from a control byte
};

void PutImageByte(Platform& p, PlaneWriter& w, uint8_t value) {
  WritePlaneByte(p, w.address, value);
  w.address = (w.address + 1) % kPlaneBytes;
  // Without a line length the line counter never comes round: every byte goes to plane 0.
  if (w.bytesPerLine == 0 || ++w.lineCount < w.bytesPerLine) return;
  w.lineCount = 0;
  if (w.plane < 3) {
    // The next plane receives the same scan line.
    ++w.plane;
    w.address = (w.address + kPlaneBytes - static_cast<uint32_t>(w.bytesPerLine)) % kPlaneBytes;
  } else {
    w.plane = 0;  // the next scan line follows in plane 0
  }
  SelectWritePlanes(p, static_cast<uint8_t>(1u << w.plane));
}

void DecodeRuns(Platform& p, PlaneWriter& w, std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) {
    if (w.repeat > 0) {
      for (int k = 0; k < w.repeat; ++k) PutImageByte(p, w, b);
      w.repeat = 0;
    } else if (b >= 192) {
      w.repeat = b - 192;  // 192 itself sets no count
    } else {
      PutImageByte(p, w, b);
    }
  }
}

}  // namespace

void SetVideoMode(Platform& p, int mode) { SetDisplayMode(p, mode); }

void SetDacBlock(Platform& p, const uint8_t (&table)[768]) {
  for (int i = 0; i < 256; ++i)
    SetPaletteEntry(p, i, {table[3 * i], table[3 * i + 1], table[3 * i + 2]});
}

void SetScreenVisible(Platform& p, bool on) { SetDisplayVisible(p, on); }

Rgb6 ReadDacEntry(Platform& p, int index) { return GetPaletteEntry(p, index); }

void WriteDacEntry(Platform& p, int index, Rgb6 value) { SetPaletteEntry(p, index, value); }

void WaitRetrace(Platform& p) {
  while (RetraceBit(p)) {
  }
  while (!RetraceBit(p)) {
  }
}

void FadeOut(Platform& p) {
  for (int step = 0; step < kFadeSteps; ++step) {
    WaitRetrace(p);
    for (int i = 0; i < kFadeEntries; ++i) {
      Rgb6 e = ReadDacEntry(p, i);
      if (e.r > 0) --e.r;
      if (e.g > 0) --e.g;
      if (e.b > 0) --e.b;
      WriteDacEntry(p, i, e);
    }
  }
}

void FadeIn(Platform& p) {
  SetScreenVisible(p, true);
  Rgb6 target[kFadeEntries];
  for (int i = 0; i < kFadeEntries; ++i) {
    target[i] = ReadDacEntry(p, i);
    WriteDacEntry(p, i, {0, 0, 0});
  }
  for (int step = 0; step < kFadeSteps; ++step) {
    WaitRetrace(p);
    for (int i = 0; i < kFadeEntries; ++i) {
      Rgb6 e = ReadDacEntry(p, i);
      if (e.r < target[i].r) ++e.r;
      if (e.g < target[i].g) ++e.g;
      if (e.b < target[i].b) ++e.b;
      WriteDacEntry(p, i, e);
    }
  }
}

void DecodeScreenImage(Platform& p, ScreenState& s, const std::string& name) {
  std::string path = name.substr(0, 79);
  // A directory or any other file that is not a regular one cannot be opened as an image.
  ChunkedFile file;
  if (!file.Open(path)) {
    s.ImageError = true;
    return;
  }
  uint8_t header[kHeaderBytes];
  if (!file.ReadAt(0, header)) FatalFileError(p, "Input/output error reading " + FullPath(path) + ".");
  for (int e = 0; e < 16; ++e)
    s.ScreenPalette[e] = {static_cast<uint8_t>(header[16 + 3 * e] / 4),
                          static_cast<uint8_t>(header[17 + 3 * e] / 4),
                          static_cast<uint8_t>(header[18 + 3 * e] / 4)};

  PlaneWriter w;
  w.bytesPerLine = header[66];
  SelectWritePlanes(p, 1);
  const bool read = file.ForEachChunk(kHeaderBytes, file.Size(), [&](std::span<const uint8_t> chunk) {
    DecodeRuns(p, w, chunk);
  });
  if (!read) FatalFileError(p, "Input/output error reading " + FullPath(path) + ".");
  SelectWritePlanes(p, 0x0F);
  s.ImageError = false;
}

void LoadScreenImage(Platform& p, ScreenState& s, const std::string& name) {
  SetVideoMode(p, kGraphicsMode);
  SetScreenVisible(p, false);
  DecodeScreenImage(p, s, name);
  if (s.ImageError) {
    SetVideoMode(p, kTextMode);
    WriteErrorLine(p, "File " + FullPath(name) + " not found.");
    // The screen image is read from the working folder only; say where the copy that came
    // with the program is.
    const std::string installed = InstalledDataFile(name);
    WriteErrorLine(p, installed.empty() ? "Copy " + name + " from the share/relivox folder of the installation into this folder."
                                       : "Copy the installed " + installed + " into this folder.");
    EndProgram(p, 1);
  }
  for (int i = 0; i < 16; ++i) WriteDacEntry(p, i, s.ScreenPalette[i]);
  for (int i = 0; i < 16; ++i) SetColourMapEntry(p, i, i);
  SetScreenVisible(p, true);
}

void FatalFileError(Platform& p, const std::string& message) {
  SetVideoMode(p, kTextMode);
  WriteErrorLine(p, message);
  EndProgram(p, kFileErrorExit);
}

}  // namespace relivox
