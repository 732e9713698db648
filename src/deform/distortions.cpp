// The region distortions cell by cell. The "Z" methods compute a new height from the cell's
// own; the "XY" methods copy the height of a source cell found from the cell's position and
// the pointer, read through the flat index (BaseAt). Every expression keeps the order of its
// operations, since the last bit decides a Round now and then.
#include "deform/distortions.h"

#include <cmath>
#include <cstdlib>

#include "deform/distortion_walk.h"
#include "deform/source.h"

namespace relivox {

namespace {

double Deg(double degrees) { return degrees / kDegreesPerRadian; }
double Half(int resolution) { return resolution / 2.0; }
double Square(double x) { return x * x; }
int Base(const Store& s, int i, int j) { return At(s.BaseGrid, i, j); }
// An XY result: the source height, copied unchanged.
int8_t Source(const Store& s, long long row, long long column) { return static_cast<int8_t>(BaseAt(s, row, column)); }
int8_t CappedAt127(long long v) { return StoreByte(v > 127 ? 127 : v); }

// ---- The direct methods ------------------------------------------------------------------

int8_t Linear(const Store& s, int i, int j, const DistortionInput& in, double, double, long long) {
  return StoreByte(Round(Base(s, i, j) * in.strength * 0.2));
}

// (i - RX / 2)^2 and (j - RY / 2)^2: the two halves of the squared distance from the centre.
double RowFromCentre(int i, const DistortionInput& in) { return Square(i - Half(in.rx)); }
double ColumnFromCentre(int j, const DistortionInput& in) { return Square(j - Half(in.ry)); }

int8_t Sphere(const Store& s, int i, int j, const DistortionInput& in, double row, double column, long long) {
  const int b = Base(s, i, j);
  const double d2 = row + column;
  return StoreByte(b + Round(b * in.strength * 0.2 - static_cast<double>(Round(0.0075 * d2))));
}

double SinusRow(int i, const DistortionInput& in) { return std::cos(Deg(static_cast<double>(180 * i) / in.rx - 90)); }
double SinusColumn(int j, const DistortionInput& in) {
  return std::cos(Deg(static_cast<double>(180 * j) / in.ry - 90));
}
int8_t Sinus(const Store& s, int i, int j, const DistortionInput& in, double row, double column, long long) {
  const int b = Base(s, i, j);
  return StoreByte(b + Round(b * in.strength * 0.2 * 2 * row * column));
}

int8_t Inverse(const Store& s, int i, int j, const DistortionInput& in, double, double, long long) {
  return StoreByte(Round((128 - Base(s, i, j)) * in.strength * 0.2));
}

// An embossed difference: each height less the one a rows and b columns back.
int8_t Subtract(const Store& s, int i, int j, const DistortionInput& in, double, double, long long) {
  const long long a = Round(in.mouseX * (in.rx / 640.0));
  const long long b = Round(in.mouseY * (in.ry / 480.0));
  return StoreByte(Base(s, i, j) - BaseAt(s, i - a, j - b));
}

// The dip's centre follows the pointer (first phase) or stays at the release point.
double SpheroidCentreRow(int x, const DistortionInput& in) { return (in.rx - (320 - x) * (in.rx / 320.0)) / 2; }
double SpheroidCentreColumn(int y, const DistortionInput& in) { return (in.ry - (240 - y) * (in.ry / 240.0)) / 2; }
double SpheroidRow(int i, const DistortionInput& in) { return Square(i - SpheroidCentreRow(in.mouseX, in)); }
double SpheroidColumn(int j, const DistortionInput& in) { return Square(j - SpheroidCentreColumn(in.mouseY, in)); }
int8_t Spheroid(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  return StoreByte(Base(s, i, j) - Round(0.0075 * (row + column)));
}

int8_t IncZ(const Store& s, int i, int j, const DistortionInput& in, double, double, long long) {
  return StoreByte(Round(Base(s, i, j) + (240 - in.mouseY) * (in.ry / 240.0)));
}

// The exact centre exists only for even resolutions; it keeps its height. Within a drag an
// unchanged cell holds BaseGrid's value, so the step gives that back. RX / 2 - i is exact in
// a double, so it is 0 just when RX = 2 i.
bool AtExactCentre(int i, int j, const DistortionInput& in) { return (2 * i == in.rx) & (2 * j == in.ry); }

// (RX / 2 - i)^2 and (RY / 2 - j)^2, the halves of the squared radius of the ring methods.
double RowToCentre(int i, const DistortionInput& in) { return Square(Half(in.rx) - i); }
double ColumnToCentre(int j, const DistortionInput& in) { return Square(Half(in.ry) - j); }

// The ring term t of the squared distance d2 = row + column.
long long DoplerRing(double d2, const DistortionInput& in) {
  const double r = std::sqrt(d2);
  // The sine takes radians here, without the degree conversion.
  return Round((240 - in.mouseY) * 0.125 * std::sin(r * (in.mouseX * 0.5 * 0.0046875)) + r);
}
int8_t Dopler(const Store& s, int i, int j, const DistortionInput& in, double, double, long long t) {
  const int b = Base(s, i, j);
  if (AtExactCentre(i, j, in)) return static_cast<int8_t>(b);
  return CappedAt127(b - 50 + t);
}

double FlyerRow(int i, const DistortionInput& in) {
  return (in.mouseX - 320) * (in.rx / 320.0) * std::cos(Deg((180.0 / in.rx) * i));
}
double FlyerColumn(int j, const DistortionInput& in) {
  return (in.mouseY - 240) * (in.ry / 240.0) * std::cos(Deg((180.0 / in.ry) * j));
}
int8_t Flyer(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  const long long t = Round(column - row);
  return CappedAt127(Base(s, i, j) + std::llabs(t));
}

double RippleRow(int i, const DistortionInput& in) {
  return 10 * std::sin(Deg(in.mouseX * 0.01875 * i * (360.0 / in.rx)));
}
double RippleColumn(int j, const DistortionInput& in) {
  return 10 * std::sin(Deg(in.mouseY * 0.0375 * j * (360.0 / in.ry)));
}
int8_t Ripple(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  return StoreByte(Round(Base(s, i, j) + row + column));
}

// ---- The XY methods (dx = 320 - MX, dy = 240 - MY) -----------------------------------------

int Dx(const DistortionInput& in) { return 320 - in.mouseX; }
int Dy(const DistortionInput& in) { return 240 - in.mouseY; }

double LiquidRow(int i, const DistortionInput& in) {
  return Dx(in) * (in.rx / 320.0) * std::sin(Deg((180.0 / in.rx) * i));
}
double LiquidColumn(int j, const DistortionInput& in) {
  return Dy(in) * (in.ry / 240.0) * std::sin(Deg((180.0 / in.ry) * j));
}
int8_t Liquid(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  return Source(s, i + Round(row), j + Round(column));
}

double ElasticRow(int i, const DistortionInput& in) {
  return i * std::sin(Deg((180.0 / in.rx) * Dx(in) * (in.rx / 320.0)));
}
double ElasticColumn(int j, const DistortionInput& in) {
  return j * std::sin(Deg((180.0 / in.ry) * Dy(in) * (in.ry / 240.0)));
}
// Same cell form as "Liquid": the shifts differ only in their terms.
constexpr DistortionCell Elastic = Liquid;

// The row shift varies along the columns and the column shift along the rows.
double PushRow(int i, const DistortionInput& in) {
  return Dy(in) * (in.ry / 240.0) * std::sin(Deg((180.0 / in.rx) * i));
}
double PushColumn(int j, const DistortionInput& in) {
  return Dx(in) * (in.rx / 320.0) * std::sin(Deg((180.0 / in.ry) * j));
}
int8_t Push(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  return Source(s, i + Round(column), j + Round(row));
}

// One full wave across the grid; the vertical amplitude uses RY / 320.
double WaveRow(int i, const DistortionInput& in) {
  return Dy(in) * (in.ry / 320.0) * std::sin(Deg((360.0 / Half(in.rx)) * (i / 2.0)));
}
double WaveColumn(int j, const DistortionInput& in) {
  return Dx(in) * (in.rx / 320.0) * std::sin(Deg((360.0 / Half(in.ry)) * (j / 2.0)));
}
int8_t Vortex(const Store& s, int i, int j, const DistortionInput& in, double row, double column, long long) {
  return Source(s, Round((i - Half(in.rx)) + column), Round((j - Half(in.ry)) + row));
}
int8_t Waves(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  return Source(s, Round(i + column), Round(j + row));
}

double TilerRow(int i, const DistortionInput& in) {
  return Half(in.rx) - (in.mouseX - 320) * 0.00003125 * Square(i - Half(in.rx));
}
double TilerColumn(int j, const DistortionInput& in) {
  return Half(in.ry) - (in.mouseY - 240) * 0.0000416666666666667 * Square(j - Half(in.ry));
}
// The source is the rounded pair of terms; "CenterD" has the same form.
int8_t RoundedTerms(const Store& s, int, int, const DistortionInput&, double row, double column, long long) {
  return Source(s, Round(row), Round(column));
}

double DStortRow(int i, const DistortionInput& in) { return std::sin((180.0 / in.rx) * (i / kDegreesPerRadian)); }
double DStortColumn(int j, const DistortionInput& in) { return std::sin((180.0 / in.ry) * (j / kDegreesPerRadian)); }
int8_t DStort(const Store& s, int i, int j, const DistortionInput& in, double row, double column, long long) {
  return Source(s, Round((in.mouseX - 320) * (in.rx / 320.0) * (j / static_cast<double>(in.rx)) * row),
                Round((in.mouseY - 240) * (in.ry / 240.0) * (i / static_cast<double>(in.ry)) * column));
}

double CenterDRow(int i, const DistortionInput& in) {
  return in.mouseX * (in.rx / 640.0) * std::sin(Deg((180.0 / in.rx) * i));
}
double CenterDColumn(int j, const DistortionInput& in) {
  return in.mouseY * (in.ry / 480.0) * std::sin(Deg((180.0 / in.ry) * j));
}

// A radial pull; the offset 50 is fixed whatever the resolution.
// The ring term o of the squared distance d2 = row + column.
long long HyperDRing(double d2, const DistortionInput& in) {
  const double r = std::sqrt(d2);
  // The sine takes radians here, without the degree conversion.
  return Round((480 - in.mouseY) * (in.ry / 480.0) * std::sin(r * (in.mouseX * 0.5 * 0.003125)) + r);
}
int8_t HyperD(const Store& s, int i, int j, const DistortionInput& in, double, double, long long o) {
  if (AtExactCentre(i, j, in)) return static_cast<int8_t>(Base(s, i, j));
  return Source(s, i - 50 + o, j - 50 + o);
}

// The sines of the integer indices themselves, as radians: a scattered pattern.
double MondrianRow(int i, const DistortionInput& in) { return (in.mouseX - 320) * 0.03125 * std::sin(i); }
double MondrianColumn(int j, const DistortionInput& in) { return (in.mouseY - 240) * 0.0416666666666667 * std::sin(j); }
int8_t Mondrian(const Store& s, int i, int j, const DistortionInput&, double row, double column, long long) {
  return Source(s, Round(i + row), Round(j + column));
}

// ---- The second phases ---------------------------------------------------------------------

double SpheroidDepthRow(int i, const DistortionInput& in) { return Square(i - SpheroidCentreRow(in.releaseX, in)); }
double SpheroidDepthColumn(int j, const DistortionInput& in) {
  return Square(j - SpheroidCentreColumn(in.releaseY, in));
}
int8_t SpheroidDepth(const Store& s, int i, int j, const DistortionInput& in, double row, double column, long long) {
  const double k = (240 - in.mouseY) * 0.000083333333333333;
  return StoreByte(Base(s, i, j) - Round(k * (row + column)));
}

double RippleAmplitudeRow(int i, const DistortionInput& in) {
  return std::sin(Deg(in.releaseX * 0.01875 * i * (360.0 / in.rx)));
}
double RippleAmplitudeColumn(int j, const DistortionInput& in) {
  return std::sin(Deg(in.releaseY * 0.0375 * j * (360.0 / in.ry)));
}
int8_t RippleAmplitude(const Store& s, int i, int j, const DistortionInput& in, double row, double column, long long) {
  const double a = (240 - in.mouseY) * 0.125;
  return StoreByte(Round(Base(s, i, j) + a * row + a * column));
}

// The methods as the menu lists them.
// A method's step with its walk, the cell step compiled into it.
template <DistortionCell Cell>
constexpr DistortionStep Step(DistortionTerm row = nullptr, DistortionTerm column = nullptr,
                              DistortionRing ring = nullptr) {
  return {Cell, row, column, ring, WalkDistortion<Cell>};
}

constexpr DistortionMethodRow kMethods[] = {
    {"Linear", Step<Linear>()},
    {"Sphere", Step<Sphere>(RowFromCentre, ColumnFromCentre)},
    {"Sinus", Step<Sinus>(SinusRow, SinusColumn)},
    {"Inverse", Step<Inverse>()},
    {"Subtract", Step<Subtract>()},
    {"Spheroid", Step<Spheroid>(SpheroidRow, SpheroidColumn)},
    {"Inc-Z", Step<IncZ>()},
    {"Dopler", Step<Dopler>(RowToCentre, ColumnToCentre, DoplerRing)},
    {"Flyer", Step<Flyer>(FlyerRow, FlyerColumn)},
    {"Liquid", Step<Liquid>(LiquidRow, LiquidColumn)},
    {"Elastic", Step<Elastic>(ElasticRow, ElasticColumn)},
    {"Push", Step<Push>(PushRow, PushColumn)},
    {"Vortex", Step<Vortex>(WaveRow, WaveColumn)},
    {"Waves", Step<Waves>(WaveRow, WaveColumn)},
    {"Tiler", Step<RoundedTerms>(TilerRow, TilerColumn)},
    {"D-Stort", Step<DStort>(DStortRow, DStortColumn)},
    {"CenterD", Step<RoundedTerms>(CenterDRow, CenterDColumn)},
    {"Hyper-D", Step<HyperD>(RowToCentre, ColumnToCentre, HyperDRing)},
    {"Mondrian", Step<Mondrian>(MondrianRow, MondrianColumn)},
    {"Ripple", Step<Ripple>(RippleRow, RippleColumn)},
};

constexpr DistortionStep kSpheroidDepth = Step<SpheroidDepth>(SpheroidDepthRow, SpheroidDepthColumn);
constexpr DistortionStep kRippleAmplitude = Step<RippleAmplitude>(RippleAmplitudeRow, RippleAmplitudeColumn);

}  // namespace

DistortionInput MakeDistortionInput(const Store& s, int mouseX, int mouseY) {
  DistortionInput in;
  in.mouseX = mouseX;
  in.mouseY = mouseY;
  in.rx = s.ResolutionX;
  in.ry = s.ResolutionY;
  in.strength = (240 - mouseY) / 48.0;
  return in;
}

std::span<const DistortionMethodRow> DistortionMethods() { return kMethods; }

const DistortionStep* FindDistortionStep(std::string_view method) {
  for (const DistortionMethodRow& row : kMethods)
    if (row.method == method) return &row.step;
  return nullptr;
}

const DistortionStep& SpheroidDepthStep() { return kSpheroidDepth; }
const DistortionStep& RippleAmplitudeStep() { return kRippleAmplitude; }

int8_t PlainStep(const DistortionStep& step, const Store& s, int i, int j, const DistortionInput& in) {
  const double row = step.rowTerm ? step.rowTerm(i, in) : 0.0;
  const double column = step.columnTerm ? step.columnTerm(j, in) : 0.0;
  return step.cell(s, i, j, in, row, column, step.ringTerm ? step.ringTerm(row + column, in) : 0);
}

}  // namespace relivox
