// The shape stage of the print path: the flat heightfield bent into an arc or wrapped into a
// cylinder (a lamp shade, with rims and a floor), or stood upright, and closed into a solid.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "export/solid.h"
#include "relief/heightfield.h"
#include "relief/surface.h"

namespace relivox {

enum class ShapeKind { Flat, Arc, Cylinder };
enum class ReliefSide { Outside, Inside };
enum class OutlineShape { Rect, Oval, Heart, Alpha };

// What the command line was told; an option not given stays empty, so that one that makes no
// sense with the shape can be refused.
struct ShapeSettings {
  ShapeKind kind = ShapeKind::Flat;
  std::optional<ReliefSide> side;       // which face carries the relief; outside if not given
  std::optional<double> angle;          // degrees of arc, 10..350; 120 if neither it nor diameter
  std::optional<double> diameter;       // mm of the back (smooth) face
  std::optional<double> rim, floor, floorHole;  // mm, cylinder only
  bool upright = false;                 // flat and arc: stood on the picture's bottom edge
  std::optional<double> height;         // mm of the picture's vertical side
  std::optional<std::array<double, 2>> fit;  // mm, the picture's middle cropped to fill W x H
  bool mirror = false;                  // the picture mirrored left to right
  bool widthGiven = false;              // --width was given on the command line
  OutlineShape outline = OutlineShape::Rect;  // flat and arc
  std::optional<double> hole;           // mm across a hanging hole in the frame's top band
};

inline constexpr double kDefaultArcDegrees = 120;

// Why the settings make no sense together, or empty; `pictureWidth` and `border` are --width
// and --border.
std::string ShapeProblem(const ShapeSettings& shape, double pictureWidth, double border);

// True when the settings ask for nothing but today's flat plate.
// (An outline other than the rectangle, or a hole, is made by BuildOutlinedSolid.)
bool IsPlainFlat(const ShapeSettings& shape);

// How a shape maps the flat relief: (u, v) are mm along the back face from the picture's
// left and bottom edges, h mm of relief off the back face.
struct ShapeMap {
  ShapeKind kind = ShapeKind::Flat;
  bool inside = false;   // the relief on the concave face (its height runs towards the axis)
  bool upright = false;
  double radius = 0;     // mm, the back face's radius (arc and cylinder)
  double width = 0;      // mm, u of the picture's right edge (a cylinder's seam, once round)
  double lift = 0;       // mm, z of v = 0 (a cylinder on its floor)
};

std::array<double, 3> MapPoint(const ShapeMap& map, double u, double v, double h);

// The angle about the axis that one mm of u turns: a cylinder's picture width is its back
// face's circumference, one pitch short of u at the seam.
double RadiansPerMm(const ShapeMap& map);

// The widest run of columns a triangle may span on a curved shape, so that the chord sag of
// a flat triangle stays within `sag` mm at radius `outer` (the relief's farthest from the axis).
int ColumnsWithinSag(const ShapeMap& map, double pitch, double outer, double sag);

struct FloorSettings {
  double thickness = 0;  // mm, 0 for none
  double hole = 0;       // mm, the diameter of the hole in it, 0 for none
  double maxError = 0.01;
};

// The closed solid of an arc or a cylinder over `field`, whose surface came from a mesher
// whose tiles were at most `cutColumns` wide. For a cylinder the field's last column is a copy
// of its first, and the two are joined into one seam.
Solid BuildCurvedSolid(const Heightfield& field, SurfaceMesh surface, const ShapeMap& map, int cutColumns,
                       const FloorSettings& floor);

// A flat solid (BuildReliefSolid's) turned so that the picture stands on its bottom edge, the
// relief facing -y.
void StandUpright(Solid& solid);

// Every vertex moved so that the solid's lowest point is at z = 0.
void RestOnBed(Solid& solid);

}  // namespace relivox
