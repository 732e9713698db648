// The real window lives in a module of its own, relivox-window.so, loaded only when the
// window opens: the display and sound libraries behind it cost every start of the program
// a few milliseconds, and the command line and replays never need them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace relivox {

inline constexpr const char* kWindowModuleName = "relivox-window.so";

// Where the module is looked for, given the program's own path: beside the program (the
// build tree), then in ../lib/relivox (an installed program).
std::vector<std::string> WindowModulePlaces(const std::string& programPath);

struct WindowOpening {
  std::unique_ptr<Backend> backend;  // nullptr when the window did not open
  std::string error;                 // the reason, when it did not
  bool moduleMissing = false;        // no usable module was found: the installation is broken
};

// Loads the module and opens the window.
WindowOpening OpenWindow();

// --- Between the program and the module ------------------------------------------------
// The module is built from the same sources, but a stale one from another build could see
// different structures: it carries the layout it was built with, and the program loads it
// only when that is its own.
struct WindowLayout {
  int version;
  size_t platform, display, mouse, image;
  bool operator==(const WindowLayout&) const = default;
};
inline constexpr WindowLayout kWindowLayout{1, sizeof(Platform), sizeof(Display), sizeof(MouseDriver),
                                            sizeof(IndexedImage)};
inline constexpr const char* kWindowLayoutSymbol = "relivox_window_layout";

// What the window needs of the machine layer. Handed over, rather than linked into the
// module, so that the module holds only the window's own code.
struct WindowServices {
  IndexedImage (*captureDisplay)(const Platform&, bool) = nullptr;
  void (*expandToArgb)(const IndexedImage&, uint32_t*) = nullptr;
  bool (*mouseCursorVisible)(const Platform&) = nullptr;
};

// The module's entry point: a new window, or nullptr with the reason in error.
inline constexpr const char* kOpenWindowSymbol = "relivox_open_window";
using OpenWindowEntry = Backend* (*)(const WindowServices& services, std::string& error);

}  // namespace relivox
