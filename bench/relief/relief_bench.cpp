// The print path end to end on a 12-megapixel photograph: to a 100 mm 3MF at the default
// pitch (500 x 375 vertices), the goal being 200 ms or less; and its stages on their own.
// The photograph is the sample coffee.jpg scaled up to 4000 x 3000 with a little sensor
// noise, written once as a JPEG of quality 90 (bench/support/photo_12mp.h).
#include <benchmark/benchmark.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/photo_12mp.h"
#include "relief/relief.h"
#include "relief/streamed_3mf.h"
#include "relief/streamed_stl.h"
#include "relief/threemf.h"
#include "relief/writers.h"
#include "relief/zip.h"

namespace relivox {
namespace {

using bench::Photo12Mp;

void RunToFile(benchmark::State& state, ReliefFormat format) {
  const std::string& photo = Photo12Mp();
  const std::string out = (std::filesystem::temp_directory_path() / "relivox-bench.out").string();
  ReliefSettings settings;
  size_t triangles = 0;
  for (auto _ : state) {
    ReliefResult r = MakeRelief(photo, settings);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    FileSink sink(f);
    if (!r.error.empty() || !WriteSolid(r.solid, format, sink).empty()) state.SkipWithError("relief failed");
    std::fclose(f);
    triangles = r.triangles;
  }
  state.counters["triangles"] = double(triangles);
  std::filesystem::remove(out);
}

void BM_ReliefJpeg12MpTo3mf(benchmark::State& state) { RunToFile(state, ReliefFormat::ThreeMf); }
BENCHMARK(BM_ReliefJpeg12MpTo3mf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReliefJpeg12MpToStl(benchmark::State& state) { RunToFile(state, ReliefFormat::Stl); }
BENCHMARK(BM_ReliefJpeg12MpToStl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same STL and 3MF written band by band while the photograph is read, as `relivox
// relief` does.
void RunAsRead(benchmark::State& state, StreamedRelief (*write)(const std::string&, const ReliefSettings&,
                                                                std::FILE*, const std::function<void(double)>&)) {
  const std::string& photo = Photo12Mp();
  const std::string out = (std::filesystem::temp_directory_path() / "relivox-bench.out").string();
  ReliefSettings settings;
  size_t triangles = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    const StreamedRelief r = write(photo, settings, f, {});
    if (!r.error.empty() || r.writeFailed) state.SkipWithError("relief failed");
    std::fclose(f);
    triangles = r.triangles;
  }
  state.counters["triangles"] = double(triangles);
  std::filesystem::remove(out);
}

void BM_ReliefJpeg12MpToStlAsRead(benchmark::State& state) { RunAsRead(state, WriteReliefStlAsRead); }
BENCHMARK(BM_ReliefJpeg12MpToStlAsRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReliefJpeg12MpTo3mfAsRead(benchmark::State& state) { RunAsRead(state, WriteRelief3mfAsRead); }
BENCHMARK(BM_ReliefJpeg12MpTo3mfAsRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stages: reading and averaging the photograph onto the grid; heights, surface and
// solid; the 3MF writer alone.
void BM_Read12MpJpegOntoTheGrid(benchmark::State& state) {
  // Fetched before the loop, so creating the photograph on a first run is not timed.
  const std::string& photo = Photo12Mp();
  ReliefSettings settings;
  for (auto _ : state) benchmark::DoNotOptimize(ReadReliefSource(photo, settings.grid));
}
BENCHMARK(BM_Read12MpJpegOntoTheGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshAndCloseTheGrid(benchmark::State& state) {
  ReliefSettings settings;
  // Read once outside the loop, so the timing covers only the work from the grid onwards.
  const BrightnessResult read = ReadReliefSource(Photo12Mp(), settings.grid);
  for (auto _ : state) benchmark::DoNotOptimize(MakeReliefFromGrid(read.grid, settings));
}
BENCHMARK(BM_MeshAndCloseTheGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Write3mfOfTheSolid(benchmark::State& state) {
  ReliefSettings settings;
  const ReliefResult relief = MakeRelief(Photo12Mp(), settings);
  for (auto _ : state) {
    // This copy is made inside the timed loop, so its cost is part of the figure.
    Solid solid = relief.solid;
    // Collects the output in memory, which keeps the disk out of the measurement; a new sink
    // starts empty on each pass.
    StringSink sink;
    WriteSolid(solid, ReliefFormat::ThreeMf, sink);
    benchmark::DoNotOptimize(sink.bytes.data());
  }
}
BENCHMARK(BM_Write3mfOfTheSolid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on this thread alone: the writer's cost against the one-thread deflate below,
// whatever else the machine runs.
void BM_Write3mfOnOneThread(benchmark::State& state) {
  ReliefSettings settings;
  const ReliefResult relief = MakeRelief(Photo12Mp(), settings);
  for (auto _ : state) {
    StringSink sink;
    Write3mfPackage(relief.solid, sink, {}, {}, nullptr, 1);
    benchmark::DoNotOptimize(sink.bytes.data());
  }
}
BENCHMARK(BM_Write3mfOnOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same solid through lib3mf's writer, as the 3MF was written before (17-byte pieces into
// zlib, numbers by sprintf), for the comparison.
std::string WriteThroughLib3mf(const Solid& solid) {
  using namespace NMR;
  PLib3MFModel* model = nullptr;
  PLib3MFModelMeshObject* mesh = nullptr;
  PLib3MFModelBuildItem* item = nullptr;
  PLib3MFModelWriter* writer = nullptr;
  lib3mf_createmodel(&model);
  lib3mf_model_setunit(model, MODELUNIT_MILLIMETER);
  lib3mf_model_addmeshobject(model, &mesh);
  lib3mf_object_setnameutf8(mesh, "relief");
  lib3mf_meshobject_setgeometry(mesh, (MODELMESHVERTEX*)solid.vertices.data(), DWORD(solid.vertices.size()),
                                (MODELMESHTRIANGLE*)solid.triangles.data(), DWORD(solid.triangles.size()));
  lib3mf_model_addbuilditem(model, mesh, nullptr, &item);
  lib3mf_model_querywriter(model, "3mf", &writer);
  UINT64 size = 0;
  lib3mf_writer_getstreamsize(writer, &size);
  std::string bytes(size, '\0');
  lib3mf_writer_writetobuffer(writer, reinterpret_cast<BYTE*>(bytes.data()), size);
  for (PLib3MFBase* p : {(PLib3MFBase*)writer, (PLib3MFBase*)item, (PLib3MFBase*)mesh, (PLib3MFBase*)model})
    lib3mf_release(p);
  return bytes;
}

void BM_Write3mfThroughLib3mf(benchmark::State& state) {
  ReliefSettings settings;
  const ReliefResult relief = MakeRelief(Photo12Mp(), settings);
  for (auto _ : state) benchmark::DoNotOptimize(WriteThroughLib3mf(relief.solid));
}
BENCHMARK(BM_Write3mfThroughLib3mf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model's XML of our package, inflated back out of it.
std::string ModelXml(const std::string& package) {
  const size_t at = package.find("3D/3dmodel.model") - kZipLocalHeaderBytes;
  auto le = [&](size_t i, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint32_t(uint8_t(package[i + k])) << (8 * k);
    return v;
  };
  std::string xml(le(at + 22, 4), '\0');
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(package.data() + at + kZipLocalHeaderBytes + le(at + 26, 2)));
  z.avail_in = le(at + 18, 4);
  z.next_out = reinterpret_cast<Bytef*>(xml.data());
  z.avail_out = uInt(xml.size());
  inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return xml;
}

// The floor: the same XML deflated raw at level 1 in one call on one thread, and its CRC.
void BM_RawDeflateOfTheSameModel(benchmark::State& state) {
  ReliefSettings settings;
  ReliefResult relief = MakeRelief(Photo12Mp(), settings);
  StringSink sink;
  WriteSolid(relief.solid, ReliefFormat::ThreeMf, sink);
  const std::string xml = ModelXml(sink.bytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DeflatePiece(xml, true));
    benchmark::DoNotOptimize(Crc32(0, xml));
  }
  state.counters["xml_MB"] = double(xml.size()) / 1e6;
}
BENCHMARK(BM_RawDeflateOfTheSameModel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace relivox
