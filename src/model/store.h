// The model store: the five height grids, the resolution in use and every shared setting.
// The application owns one Store and passes it to the plain functions that act on it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/numbers.h"

namespace relivox {

inline constexpr int kGridSide = 101;
inline constexpr int kGridCells = kGridSide * kGridSide;

// 101 x 101 signed bytes, row-major: cell (i, j) is element 101 * i + j.
using HeightGrid = std::array<int8_t, kGridCells>;

constexpr int CellIndex(int i, int j) { return kGridSide * i + j; }
inline int8_t& At(HeightGrid& grid, int i, int j) { return grid[CellIndex(i, j)]; }
inline int8_t At(const HeightGrid& grid, int i, int j) { return grid[CellIndex(i, j)]; }

struct Rgb6Entry {
  uint8_t r = 0, g = 0, b = 0;
};

struct Store {
  // The five layers.
  HeightGrid UndoGrid{};
  HeightGrid BaseGrid{};
  HeightGrid ModelGrid{};
  HeightGrid BufferGrid{};
  HeightGrid MaskGrid{};

  // Last row and last column index in use (the area in use is inclusive of both).
  uint8_t ResolutionX = 100;
  uint8_t ResolutionY = 100;

  // Tool, method and mode settings, compared by exact value.
  std::string ToolMode = "rotate";
  std::string CursorName = "mano";
  std::string CorrectionMethod = "Linear";
  std::string DistortionMethod = "Sinus";
  std::string DistortionTiming = "";
  std::string SelectionType = "Color";
  std::string SelectionMode = "Normal";
  std::string CopyMethod = "Normal";
  std::string PasteMethod = "Normal";

  Real SelectionSense = 50.0;
  Real ColorSets = 0.7;
  Real CorrectionStrength = 1.0;
  int16_t FxSeed = 1254;
  int16_t SmoothingGroup = 1;
  uint8_t Zoom = 30;
  int16_t ScreenOffsetX = 0;
  int16_t ScreenOffsetY = 0;
  uint8_t ColorizeModel = kOff;
  uint8_t SaveSelectedOnly = kOff;
  int8_t HeightMax = 0;
  int8_t HeightMin = 0;

  // Sampling window of the picture conversion.
  Real PictureStepX = 3.2;
  Real PictureStepY = 2.0;
  int16_t PictureOriginX = 0;
  int16_t PictureOriginY = 0;
  std::string PictureName = "new-6";
  std::string SaveName = "relivox";
  std::string SaveFormat = "ASC";

  // Effect state, reset at start and by every picture conversion.
  Real ButtonizerScale = 6.0;
  int16_t ButtonizerPhase = 0;
  int16_t PixelSize = 0;

  // Picture browser bookkeeping and the palette of the last picture read.
  bool ThumbsBuilt = false;
  uint8_t LastThumbIndex = 0;
  // Device, inode and change time of each cache file this session wrote: only those are
  // removed at exit.
  std::array<std::array<uint64_t, 3>, 50> ThumbFiles{};
  std::vector<std::string> ThumbPhotos;  // the photographs with thumbnails, after the PCX files
  std::array<Rgb6Entry, 256> PicturePalette{};

  // Shell state shared by the drag loops and the dialogs.
  uint8_t ExitRequested = kOff;
  int16_t LastMouseX = 0;
  int16_t LastMouseY = 0;
  uint8_t DialogResult = 0;
};

// A fresh store: defaults, resolutions 100 x 100, every grid 0 except the mask, all selected.
Store MakeStore();

// Whole-layer copies over the area in use (rows 0..ResolutionX, columns 0..ResolutionY).
void SnapshotUndo(Store& s);    // UndoGrid := ModelGrid
void RestoreUndo(Store& s);     // ModelGrid := UndoGrid
void CommitBase(Store& s);      // BaseGrid := ModelGrid
void CopyMaskToBase(Store& s);  // BaseGrid := MaskGrid
void ClearBuffer(Store& s);     // BufferGrid := 0

}  // namespace relivox
