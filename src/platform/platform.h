// Our own small machine layer: the 16-colour graphics surface and the picture mode, the
// display palette, the mouse driver, keyboard, tone, clock and the text screen. The core
// draws into the Display held here; a Backend (a real window, or a replay script) supplies
// input and time and shows the Display. Nothing outside src/platform knows the backends.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace relivox {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;
inline constexpr int kPlaneBytes = 65536;

// Display modes by their traditional numbers.
inline constexpr int kTextMode = 3;
inline constexpr int kGraphicsMode = 0x12;  // 640 x 480, 16 colours, four planes
inline constexpr int kPictureMode = 0x13;   // 320 x 200, 256 colours

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};

// A 16 x 16 pointer: each pixel is (screen AND screenMask) XOR cursorMask; bit 15 is leftmost.
struct PointerShape {
  std::array<uint16_t, 16> screenMask{};
  std::array<uint16_t, 16> cursorMask{};
  int hotX = 0, hotY = 0;
  bool operator==(const PointerShape&) const = default;
};

struct Display {
  int mode = kTextMode;
  // The four planes of the 16-colour mode, kept one byte per pixel: pixel k of the plane
  // address space (address k / 8, bit 7 - k % 8) holds bit p of its colour for plane p.
  // Screen pixel (x, y) is element 640 * y + x.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kPlaneBytes * 8, 0);
  uint8_t writePlanes = 0x0F;                   // plane-byte writes go to these planes
  std::array<uint8_t, kPlaneBytes> pictureStore{};  // the picture mode's memory
  std::array<Rgb6, 256> palette{};              // the display palette, 6-bit channels
  std::array<uint8_t, 16> colourMap{};          // 16-colour index -> palette entry
  bool visible = true;                          // false while the display is blanked
  int color = 15;                               // current drawing colour
  int fillColor = 15;                           // solid fill colour
};

struct MouseDriver {
  bool present = true;
  int x = 320, y = 240;
  int buttons = 0;          // bit 0 left, bit 1 right, bit 2 middle
  int hideLevel = -1;       // 0 = visible; each hide lowers it, each show raises it up to 0
  int minX = 0, maxX = 639, minY = 0, maxY = 479;
  int leftReleases = 0;     // counted since the last LeftReleases question
  PointerShape shape{};
};

// What the pointing device reports on one read: where it is, which buttons are down, and
// how many left releases happened since the previous read.
struct DeviceMouse {
  int x = 0, y = 0;
  int buttons = 0;
  int leftReleases = 0;
};

struct Platform;

class Backend {
 public:
  virtual ~Backend() = default;
  // Reads the pointing device. A backend presents the display and paces the caller here.
  virtual DeviceMouse ReadMouse(Platform& p) = 0;
  // Moves the device's pointer (the driver has already clamped the position).
  virtual void WarpMouse(Platform& p, int x, int y) = 0;
  virtual bool KeyWaiting(Platform& p) = 0;
  virtual int ReadKey(Platform& p) = 0;  // waits for a key if none is waiting
  virtual void DiscardKeys(Platform& p) = 0;
  virtual void Sound(Platform& p, int hz) = 0;
  virtual void NoSound(Platform& p) = 0;
  virtual void Delay(Platform& p, int milliseconds) = 0;
  virtual uint64_t Microseconds(Platform& p) = 0;  // monotonic time since start
  virtual bool RetraceBit(Platform& p) = 0;
  virtual bool MouseDriverPresent(Platform&) { return true; }
  // Told when the pointer shape or visibility changed, for backends that log it.
  virtual void PointerChanged(Platform&) {}
  // Closes the files the backend writes (a recording, a log). False, with the reason, when
  // any write, flush or close of them failed; after the first call there is nothing left to
  // close and it answers true.
  virtual bool CloseFiles(std::string&) { return true; }
  // The temporary a file is being written under, for a fatal-signal handler to remove (it
  // must not allocate); nullptr when there is none.
  virtual const char* PendingTemporary() const { return nullptr; }
};

struct Platform {
  std::unique_ptr<Backend> backend;
  Display display;
  MouseDriver mouse;
  bool closeRequested = false;           // the window's close button was pressed
  std::vector<std::string> textScreen;   // every line written to the text screen
  std::vector<std::function<void()>> exitHandlers;
  bool echoText = true;                  // also print text-screen lines to stdout
  bool displayLost = false;              // the window's display went away under the program
  // Files a screenshot may not replace: the script, the artwork and every picture read.
  std::vector<std::string> keptFiles;
};

// Adds a name to the files a screenshot may not replace.
void KeepFile(Platform& p, const std::string& name);

// A platform with a backend that reports nothing, does not wait and advances its clock by
// each wait: for tests of drawing and pure code.
Platform MakeHeadlessPlatform();

// --- Program end -------------------------------------------------------------------------
// Handlers run in reverse order of installation when the program ends, each only once.
void InstallExitHandler(Platform& p, std::function<void()> handler);
void RunExitHandlers(Platform& p);
// Runs the handlers, closes the backend's files, then exits; a failure to close them turns a
// status of 0 into 1.
[[noreturn]] void EndProgram(Platform& p, int exitCode);
// Closes the backend's files; false, with one line on standard error, when writing them failed.
bool CloseBackendFiles(Platform& p);

// While one lives, the signals that would end the program wait (on this thread), so that the
// fatal-signal guard never meets a half-done file or a state changed only for a moment. The
// faults of the running instruction (SEGV, BUS, FPE, ILL, TRAP, SYS, ABRT) cannot wait.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t before_;
};

// --- Text screen -------------------------------------------------------------------------
// Writes one line in the given text colours (0..15 foreground; the background keeps its low
// three bits), shown in colour where the terminal shows colours.
void WriteTextLine(Platform& p, std::string_view line, int foreground = 15, int background = 0);
// The same for a message that something went wrong: on the text screen, and on standard error.
void WriteErrorLine(Platform& p, std::string_view line);

// --- Display modes and palette ------------------------------------------------------------
// Enters a mode: kGraphicsMode clears the planes and resets colours (15, fill 15) and the
// colour map to the identity; kPictureMode clears the picture store; kTextMode shows text.
void SetDisplayMode(Platform& p, int mode);
void SetPaletteEntry(Platform& p, int index, Rgb6 value);  // channels masked to 6 bits
Rgb6 GetPaletteEntry(const Platform& p, int index);
void SetColourMapEntry(Platform& p, int colourIndex, int paletteEntry);
void SetDisplayVisible(Platform& p, bool visible);
bool RetraceBit(Platform& p);

// --- 16-colour graphics -------------------------------------------------------------------
void SetColor(Platform& p, int color);
void SetFillColor(Platform& p, int color);
// Solid bar over the inclusive rectangle in the fill colour; corners in either order.
void Bar(Platform& p, int x1, int y1, int x2, int y2);
// Line in the current colour, both ends included; pixels off the screen are skipped.
void Line(Platform& p, int x1, int y1, int x2, int y2);
void PutPixel(Platform& p, int x, int y, int color);
int GetPixel(const Platform& p, int x, int y);  // 0 off the screen
// 8 x 8 text in the current colour, top-left corner at (x, y); the background stays.
void OutTextXY(Platform& p, int x, int y, std::string_view text);
// Plane access for the screen-image loader.
void SelectWritePlanes(Platform& p, uint8_t planeMask);
void WritePlaneByte(Platform& p, uint32_t address, uint8_t value);
uint8_t ReadPlaneByte(const Platform& p, int plane, uint32_t address);

// A saved screen rectangle.
struct ScreenRect {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
void GetImage(const Platform& p, int x1, int y1, int x2, int y2, ScreenRect& out);
// Puts a saved rectangle back with its top-left corner at (x, y); inverted gives 15 - colour.
void PutImage(Platform& p, int x, int y, const ScreenRect& image, bool inverted = false);

// --- Mouse driver -------------------------------------------------------------------------
bool ResetMouseDriver(Platform& p);  // false when no driver answers
void ShowMouseCursor(Platform& p);
void HideMouseCursor(Platform& p);
bool MouseCursorVisible(const Platform& p);
// Reads the device and returns the driver's position (within its limits) and buttons.
DeviceMouse ReadMouseDriver(Platform& p);
void SetMouseDriverPosition(Platform& p, int x, int y);
void SetMouseDriverLimits(Platform& p, int xMin, int xMax, int yMin, int yMax);  // sorted
int ReadLeftReleases(Platform& p);  // releases since the previous call
void SetMouseDriverShape(Platform& p, const PointerShape& shape);

// --- Keyboard, tone, time -------------------------------------------------------------------
bool KeyWaiting(Platform& p);
int ReadKey(Platform& p);
void DiscardKeys(Platform& p);
void Sound(Platform& p, int hz);
void NoSound(Platform& p);
void Delay(Platform& p, int milliseconds);
uint64_t Microseconds(Platform& p);

struct TimeOfDay {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
// The time of day; hundredths advance in clock ticks of about 1/18.2 s.
TimeOfDay GetTimeOfDay(Platform& p);
// The same in two parts, for a caller that reads the clock often: the ticks so far, and the
// time of day they make (GetTimeOfDay(p) is TimeOfDayAt(ClockTicks(p))).
uint64_t ClockTicks(Platform& p);
TimeOfDay TimeOfDayAt(uint64_t ticks);

// --- Showing the display ---------------------------------------------------------------------
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;                  // palette indices
  std::array<std::array<uint8_t, 3>, 256> palette{};  // 8-bit RGB
  int colours = 16;                              // palette entries in use
};
// What the monitor shows: 640 x 480 with indices 0..15 (colour-mapped palette) in the
// graphics mode, 320 x 200 with 0..255 in the picture mode, a black screen in text mode.
// The pointer is drawn in only when asked and when it is visible.
IndexedImage CaptureDisplay(const Platform& p, bool withPointer);
// Expands an image through its palette to 0xAARRGGBB pixels (alpha 255), width * height of
// them, as a window shows it.
void ExpandToArgb(const IndexedImage& image, uint32_t* out);
bool WritePng(const std::string& path, const IndexedImage& image);  // 8-bit indexed, `colours` entries
bool ReadPng(const std::string& path, IndexedImage& image);  // indexed PNGs only

}  // namespace relivox
