// The machine layer's common part: drawing into the Display, the mouse driver's bookkeeping,
// the text screen and program end. Backends only supply input, time and the window.
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <pthread.h>

#include "platform/files.h"
#include <unistd.h>

namespace relivox {

namespace {

#include "font8x8.inc"  // kFont8x8[256][8], one byte per glyph row, bit 7 leftmost

bool OnScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// One row of a bar. A row is a few hundred pixels at most, where a string instruction's start
// costs more than the stores themselves: 16 at a time, the last 16 overlapping.
void FillSpan(uint8_t* at, int count, uint8_t colour) {
#if defined(__SSE2__)
  // The loop stops short of the end and the final store finishes exactly at count: for 40 pixels
  // the stores start at 0, 16 and 24. Below 16 that last store would begin before the span, so
  // short rows go to the byte loop.
  if (count >= 16) {
    const __m128i fill = _mm_set1_epi8(static_cast<char>(colour));
    for (int k = 0; k < count - 16; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + k), fill);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + count - 16), fill);
    return;
  }
#endif
  for (int k = 0; k < count; ++k) at[k] = colour;
}

// A backend with no input: no buttons, no keys, and a clock that only waits move.
class HeadlessBackend final : public Backend {
 public:
  // Hands back the driver's own position, and moves the clock 20 microseconds a call, so that a
  // loop polling the mouse until some time has passed still ends without a Delay.
  DeviceMouse ReadMouse(Platform& p) override {
    now_ += 20;
    return {p.mouse.x, p.mouse.y, 0, 0};
  }
  void WarpMouse(Platform&, int, int) override {}
  bool KeyWaiting(Platform&) override { return false; }
  // Returns a carriage return at once, although KeyWaiting reports nothing, so that a caller
  // waiting for a key does not hang.
  int ReadKey(Platform&) override { return 13; }
  void DiscardKeys(Platform&) override {}
  void Sound(Platform&, int) override {}
  void NoSound(Platform&) override {}
  // Milliseconds are widened to 64 bits before they become microseconds; a negative wait counts as
  // none, so the clock never runs backwards.
  void Delay(Platform&, int ms) override { now_ += static_cast<uint64_t>(std::max(ms, 0)) * 1000; }
  uint64_t Microseconds(Platform&) override { return now_; }
  // Each poll moves the clock 50 microseconds. The bit is set for the first 1200 of every 16667,
  // about 24 polls, then clear for about 310, so loops waiting for either edge finish.
  bool RetraceBit(Platform&) override {
    now_ += 50;
    return (now_ % 16667) < 1200;
  }

 private:
  uint64_t now_ = 0;
};

}  // namespace

Platform MakeHeadlessPlatform() {
  Platform p;
  p.backend = std::make_unique<HeadlessBackend>();
  p.echoText = false;
  return p;
}

// Names are compared by exact spelling and kept once, in the order they were first added; "a" and
// "./a" would be two entries.
void KeepFile(Platform& p, const std::string& name) {
  if (std::find(p.keptFiles.begin(), p.keptFiles.end(), name) == p.keptFiles.end()) p.keptFiles.push_back(name);
}

void InstallExitHandler(Platform& p, std::function<void()> handler) {
  p.exitHandlers.push_back(std::move(handler));
}

void RunExitHandlers(Platform& p) {
  // The list is emptied before any handler runs, so a handler that ends the program again does not
  // start the others twice. They run last installed first; one installed meanwhile waits in the
  // platform's list for another call.
  auto handlers = std::move(p.exitHandlers);
  p.exitHandlers.clear();
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
}

bool CloseBackendFiles(Platform& p) {
  std::string error;
  // No backend counts as success. On failure stdout is flushed first, so that the message comes
  // after the output already written.
  if (!p.backend || p.backend->CloseFiles(error)) return true;
  std::fflush(stdout);
  std::fprintf(stderr, "relivox: %s\n", error.c_str());
  return false;
}

SignalHold::SignalHold() {
  // Blocks signals for the calling thread only and keeps its former mask in before_. Holds may
  // nest: an inner one restores the outer one's mask, and signals that arrived meanwhile are
  // delivered once unblocked.
  sigset_t held;
  sigfillset(&held);
  // Signals a thread raises by its own fault stay deliverable: POSIX leaves the result undefined
  // when such a fault occurs while its signal is blocked.
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&held, fault);
  ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalHold::~SignalHold() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

// Handlers run before the backend closes its files, so they can still use it. A failed close turns
// exit code 0 into 1 but leaves another code alone. std::exit does not unwind the stack, so
// destructors of the callers' local objects do not run.
void EndProgram(Platform& p, int exitCode) {
  RunExitHandlers(p);
  if (!CloseBackendFiles(p) && exitCode == 0) exitCode = 1;
  std::fflush(stdout);
  std::exit(exitCode);
}

namespace {

// Every line of the text screen is printed here; names in it come from the file system, so
// control characters are written out rather than sent to the terminal.
void PrintTextLine(std::FILE* out, std::string_view line, int foreground, int background) {
  // The two orders differ by swapping the lowest and highest of the three bits: 1 becomes 4, 6
  // becomes 3, and 0, 2, 5 and 7 stay.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // text colours to ANSI order
  const std::string text = EscapeControls(line);
  // Colour sequences go only to a terminal; output sent to a file or pipe stays plain text.
  if (::isatty(::fileno(out))) {
    int fg = foreground & 15, bg = background & 7;
    // Foregrounds 8 to 15 use the bright range from 90. Foreground 14 on background 1 gives 93 and
    // 44.
    std::fprintf(out, "\033[%d;%dm%s\033[0m\n", (fg >= 8 ? 90 : 30) + kAnsi[fg & 7], 40 + kAnsi[bg], text.c_str());
  } else {
    std::fprintf(out, "%s\n", text.c_str());
  }
  std::fflush(out);
}

}  // namespace

// The text screen keeps the line as given; control characters are escaped only in the printed
// copy.
void WriteTextLine(Platform& p, std::string_view line, int foreground, int background) {
  p.textScreen.emplace_back(line);
  if (p.echoText) PrintTextLine(stdout, line, foreground, background);
}

void WriteErrorLine(Platform& p, std::string_view line) {
  p.textScreen.emplace_back(line);
  if (!p.echoText) return;
  // stdout goes out before the line on stderr, so that the two streams appear in the order they
  // were written.
  std::fflush(stdout);
  PrintTextLine(stderr, line, 15, 0);
}

// --- Display modes and palette ------------------------------------------------------------

void SetDisplayMode(Platform& p, int mode) {
  Display& d = p.display;
  d.mode = mode;
  // Entering graphics mode clears the frame and restores the drawing state, with each colour
  // mapped to the palette entry of the same number. The palette itself is kept, in this and every
  // other mode.
  if (mode == kGraphicsMode) {
    std::fill(d.pixels.begin(), d.pixels.end(), 0);
    d.writePlanes = 0x0F;
    d.color = 15;
    d.fillColor = 15;
    for (int i = 0; i < 16; ++i) d.colourMap[i] = static_cast<uint8_t>(i);
  } else if (mode == kPictureMode) {
    d.pictureStore.fill(0);
  }
}

void SetPaletteEntry(Platform& p, int index, Rgb6 value) {
  if (index < 0 || index > 255) return;
  // Components keep six bits, the range Expand6 relies on; larger values wrap, so 64 becomes 0.
  p.display.palette[index] = {static_cast<uint8_t>(value.r & 63), static_cast<uint8_t>(value.g & 63),
                              static_cast<uint8_t>(value.b & 63)};
}

Rgb6 GetPaletteEntry(const Platform& p, int index) {
  if (index < 0 || index > 255) return {};
  return p.display.palette[index];
}

void SetColourMapEntry(Platform& p, int colourIndex, int paletteEntry) {
  if (colourIndex < 0 || colourIndex > 15) return;
  // The mask lets the 16 colours reach only the first 64 palette entries: 70 is stored as 6.
  p.display.colourMap[colourIndex] = static_cast<uint8_t>(paletteEntry & 63);
}

void SetDisplayVisible(Platform& p, bool visible) { p.display.visible = visible; }

bool RetraceBit(Platform& p) { return p.backend->RetraceBit(p); }

// --- 16-colour graphics -------------------------------------------------------------------

void SetColor(Platform& p, int color) { p.display.color = color & 15; }
void SetFillColor(Platform& p, int color) { p.display.fillColor = color & 15; }

// Both corners belong to the bar and may come in either order, which is why they are swapped
// before clipping.
void Bar(Platform& p, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  y2 = std::min(y2, kScreenHeight - 1);
  // A bar wholly off the screen ends up with crossed limits: x from 700 to 800 clips to 700 and
  // 639.
  if (x1 > x2 || y1 > y2) return;
  auto c = static_cast<uint8_t>(p.display.fillColor);
  for (int y = y1; y <= y2; ++y) FillSpan(p.display.pixels.data() + y * kScreenWidth + x1, x2 - x1 + 1, c);
}

void PutPixel(Platform& p, int x, int y, int color) {
  if (OnScreen(x, y)) p.display.pixels[y * kScreenWidth + x] = static_cast<uint8_t>(color & 15);
}

// Outside the screen the answer is 0, the same as for a pixel of colour 0.
int GetPixel(const Platform& p, int x, int y) {
  return OnScreen(x, y) ? p.display.pixels[y * kScreenWidth + x] : 0;
}

// Only the set bits of a glyph are drawn, so the background shows through. Text does not wrap: x
// moves on 8 pixels a byte, and PutPixel drops what leaves the screen.
void OutTextXY(Platform& p, int x, int y, std::string_view text) {
  for (unsigned char ch : text) {
    for (int row = 0; row < 8; ++row) {
      uint8_t bits = kFont8x8[ch][row];
      for (int col = 0; col < 8; ++col)
        if (bits & (0x80 >> col)) PutPixel(p, x + col, y + row, p.display.color);
    }
    x += 8;
  }
}

void SelectWritePlanes(Platform& p, uint8_t planeMask) { p.display.writePlanes = planeMask & 0x0F; }

// One address covers eight neighbouring pixels, the top bit being the leftmost, and wraps at the
// plane's size. A set bit turns on the selected planes in its pixel, a clear bit turns them off,
// and other planes keep theirs: with planes 5, a pixel of 2 becomes 7 for a set bit, and 7 becomes
// 2 for a clear one.
void WritePlaneByte(Platform& p, uint32_t address, uint8_t value) {
  uint8_t* px = p.display.pixels.data() + (address % kPlaneBytes) * 8;
  uint8_t planes = p.display.writePlanes;
  for (int bit = 0; bit < 8; ++bit) {
    bool on = value & (0x80 >> bit);
    uint8_t c = px[bit];
    c = on ? (c | planes) : (c & ~planes);
    px[bit] = c & 0x0F;
  }
}

// Gathers one plane's bit from eight pixels into a byte, in the bit order of WritePlaneByte; the
// write plane selection plays no part.
uint8_t ReadPlaneByte(const Platform& p, int plane, uint32_t address) {
  const uint8_t* px = p.display.pixels.data() + (address % kPlaneBytes) * 8;
  uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (px[bit] & (1 << plane)) value |= static_cast<uint8_t>(0x80 >> bit);
  return value;
}

// Corners are inclusive, so 10,10 to 17,12 gives 8 by 3 pixels. Parts off the screen are stored as
// 0, which keeps the full size asked for.
void GetImage(const Platform& p, int x1, int y1, int x2, int y2, ScreenRect& out) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  out.width = x2 - x1 + 1;
  out.height = y2 - y1 + 1;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(GetPixel(p, x1 + x, y1 + y));
}

void PutImage(Platform& p, int x, int y, const ScreenRect& image, bool inverted) {
  for (int row = 0; row < image.height; ++row)
    for (int col = 0; col < image.width; ++col) {
      int c = image.pixels[static_cast<size_t>(row) * image.width + col];
      // Every pixel is drawn, colour 0 too. Inversion flips all four bits, so 5 becomes 10.
      PutPixel(p, x + col, y + row, inverted ? 15 - c : c);
    }
}

// --- Mouse driver -------------------------------------------------------------------------

bool ResetMouseDriver(Platform& p) {
  MouseDriver& m = p.mouse;
  m.present = p.backend->MouseDriverPresent(p);
  m.x = 320;
  m.y = 240;
  m.buttons = 0;
  // The pointer starts hidden one level deep, so a single ShowMouseCursor reveals it. The shape is
  // left as it was.
  m.hideLevel = -1;
  m.minX = 0;
  m.maxX = kScreenWidth - 1;
  m.minY = 0;
  m.maxY = kScreenHeight - 1;
  m.leftReleases = 0;
  p.backend->PointerChanged(p);
  return m.present;
}

void ShowMouseCursor(Platform& p) {
  // Level 0 is visible and each hide goes one lower, so two hides need two shows. Shows beyond 0
  // are not counted, and the backend hears only of real changes in visibility.
  if (p.mouse.hideLevel < 0) {
    ++p.mouse.hideLevel;
    if (p.mouse.hideLevel == 0) p.backend->PointerChanged(p);
  }
}

void HideMouseCursor(Platform& p) {
  if (p.mouse.hideLevel == 0) {
    --p.mouse.hideLevel;
    p.backend->PointerChanged(p);
  } else {
    --p.mouse.hideLevel;
  }
}

bool MouseCursorVisible(const Platform& p) { return p.mouse.hideLevel == 0; }

DeviceMouse ReadMouseDriver(Platform& p) {
  DeviceMouse dev = p.backend->ReadMouse(p);
  MouseDriver& m = p.mouse;
  m.x = std::clamp(dev.x, m.minX, m.maxX);
  m.y = std::clamp(dev.y, m.minY, m.maxY);
  // The pointer the user moves stays inside the limits too, so that moving back is felt at
  // once and the band follows the hand.
  if (m.x != dev.x || m.y != dev.y) p.backend->WarpMouse(p, m.x, m.y);
  m.buttons = dev.buttons;
  // Releases add up over reads until ReadLeftReleases collects them; the returned state carries 0
  // in their place, so that none is counted twice.
  m.leftReleases += dev.leftReleases;
  return {m.x, m.y, m.buttons, 0};
}

void SetMouseDriverPosition(Platform& p, int x, int y) {
  MouseDriver& m = p.mouse;
  m.x = std::clamp(x, m.minX, m.maxX);
  m.y = std::clamp(y, m.minY, m.maxY);
  p.backend->WarpMouse(p, m.x, m.y);
}

void SetMouseDriverLimits(Platform& p, int xMin, int xMax, int yMin, int yMax) {
  MouseDriver& m = p.mouse;
  // The limits may come in either order and are held to the screen: 700 and 100 give 100 to 639.
  // The minimum thus never exceeds the maximum, which std::clamp requires.
  m.minX = std::clamp(std::min(xMin, xMax), 0, kScreenWidth - 1);
  m.maxX = std::clamp(std::max(xMin, xMax), 0, kScreenWidth - 1);
  m.minY = std::clamp(std::min(yMin, yMax), 0, kScreenHeight - 1);
  m.maxY = std::clamp(std::max(yMin, yMax), 0, kScreenHeight - 1);
  // Move the device's pointer only when it is outside: a warp to where the pointer already
  // is would undo any motion the device has not reported yet.
  if (m.x < m.minX || m.x > m.maxX || m.y < m.minY || m.y > m.maxY) SetMouseDriverPosition(p, m.x, m.y);
}

int ReadLeftReleases(Platform& p) {
  int count = p.mouse.leftReleases;
  p.mouse.leftReleases = 0;
  return count;
}

void SetMouseDriverShape(Platform& p, const PointerShape& shape) {
  p.mouse.shape = shape;
  p.backend->PointerChanged(p);
}

// --- Keyboard, tone, time -------------------------------------------------------------------

bool KeyWaiting(Platform& p) { return p.backend->KeyWaiting(p); }
int ReadKey(Platform& p) { return p.backend->ReadKey(p); }
void DiscardKeys(Platform& p) { p.backend->DiscardKeys(p); }
void Sound(Platform& p, int hz) { p.backend->Sound(p, hz); }
void NoSound(Platform& p) { p.backend->NoSound(p); }
void Delay(Platform& p, int milliseconds) { p.backend->Delay(p, milliseconds); }
uint64_t Microseconds(Platform& p) { return p.backend->Microseconds(p); }

// The clock advances in ticks of 1 / 18.2065 s; the time starts at noon.
uint64_t ClockTicks(Platform& p) { return Microseconds(p) * 182065 / 10000000000ULL; }

TimeOfDay GetTimeOfDay(Platform& p) { return TimeOfDayAt(ClockTicks(p)); }

TimeOfDay TimeOfDayAt(uint64_t ticks) {
  // Ticks become microseconds, then hundredths, and noon is added as 4,320,000 of them. Tick 18 is
  // 988657 microseconds, so 12:00:00.98. The product fits 64 bits up to about 1.8 billion ticks,
  // over three years.
  uint64_t centis = ticks * 10000000000ULL / 182065 / 10000 + 12ULL * 3600 * 100;
  TimeOfDay t;
  t.hundredths = static_cast<int>(centis % 100);
  t.seconds = static_cast<int>(centis / 100 % 60);
  t.minutes = static_cast<int>(centis / 6000 % 60);
  t.hours = static_cast<int>(centis / 360000 % 24);
  return t;
}

// --- Showing the display ---------------------------------------------------------------------

namespace {

// Repeating the top two bits at the bottom spreads 0 to 63 over the full 0 to 255: 63 gives 255
// and 32 gives 130.
uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Draws into the captured copy, so the display needs no restoring afterwards. The hot spot, not
// the shape's corner, lands on the mouse position.
void DrawPointer(const Platform& p, IndexedImage& img, uint8_t allOnes) {
  const MouseDriver& m = p.mouse;
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 16; ++col) {
      int x = m.x - m.shape.hotX + col, y = m.y - m.shape.hotY + row;
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      bool screenBit = m.shape.screenMask[row] & (0x8000 >> col);
      bool cursorBit = m.shape.cursorMask[row] & (0x8000 >> col);
      uint8_t& px = img.pixels[static_cast<size_t>(y) * img.width + x];
      // The screen mask keeps or blacks out the pixel, then the cursor mask inverts it. With both
      // bits set and allOnes 15, colour 6 becomes 9; with neither, the pixel becomes 0.
      uint8_t value = screenBit ? px : 0;
      if (cursorBit) value ^= allOnes;
      px = value;
    }
}

}  // namespace

IndexedImage CaptureDisplay(const Platform& p, bool withPointer) {
  const Display& d = p.display;
  IndexedImage img;
  if (d.mode == kPictureMode) {
    img.width = kPictureWidth;
    img.height = kPictureHeight;
    img.colours = 256;
    img.pixels.assign(d.pictureStore.begin(), d.pictureStore.begin() + kPictureWidth * kPictureHeight);
    for (int i = 0; i < 256; ++i)
      img.palette[i] = {Expand6(d.palette[i].r), Expand6(d.palette[i].g), Expand6(d.palette[i].b)};
    // A hidden display keeps its pixels and loses only its palette, so every index shows as black.
    if (!d.visible) img.palette = {};
    if (withPointer && MouseCursorVisible(p)) DrawPointer(p, img, 0xFF);
    return img;
  }
  img.width = kScreenWidth;
  img.height = kScreenHeight;
  img.colours = 16;
  if (d.mode == kGraphicsMode) {
    img.pixels.assign(d.pixels.begin(), d.pixels.begin() + kScreenWidth * kScreenHeight);
    for (int i = 0; i < 16; ++i) {
      // Colours take two steps here: the pixel picks a colour map entry, and that picks the
      // palette entry.
      const Rgb6& e = d.palette[d.colourMap[i]];
      img.palette[i] = {Expand6(e.r), Expand6(e.g), Expand6(e.b)};
    }
    if (!d.visible) img.palette = {};
    if (withPointer && MouseCursorVisible(p)) DrawPointer(p, img, 0x0F);
  } else {
    // In any other mode the image is blank, and no pointer is drawn.
    img.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
  }
  return img;
}

// The caller provides room for width times height words. Colours are packed once per palette
// entry, opaque: 255, 130, 0 becomes 0xFFFF8200.
void ExpandToArgb(const IndexedImage& image, uint32_t* out) {
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const auto& e = image.palette[i];
    lut[i] = 0xFF000000u | uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
  }
  const uint8_t* in = image.pixels.data();
  // The smaller count keeps the read inside the pixel vector if it is shorter than the dimensions
  // say; the rest of out is then left untouched.
  size_t n = std::min(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < n; ++i) out[i] = lut[in[i]];
}

}  // namespace relivox
