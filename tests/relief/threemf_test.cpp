// Our 3MF packages as lib3mf's own reader reads them (opened at run time, as a second reader
// beside the command-line clients): every vertex exactly, every triangle, the unit, the same
// bytes on any thread count, and further entries refused where they would break the package.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "lib3mf_reader.h"
#include "platform/work_pool.h"
#include "relief/threemf.h"
#include "relief/writers.h"

namespace relivox {
namespace {

using test::Read3mf;
using test::ReadWithLib3mf;

// A solid of `n` vertices that tries the numbers' text: every exponent a reader takes (lib3mf
// refuses coordinates beyond 1e9) and both signs, with zero, negative zero and the smallest floats.
Solid AwkwardSolid(size_t n) {
  Solid s;
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> bits;
  const float edges[] = {0.0f, -0.0f, 1e-45f, -1.17549435e-38f, -9.99999936e8f, 0.1f, 66.6f, 1.0f / 3};
  for (size_t i = 0; i < n; ++i) {
    std::array<float, 3> v;
    for (float& c : v) {
      c = std::bit_cast<float>(bits(random));
      if (!(std::fabs(c) < 1e9f)) c = edges[i % std::size(edges)];
    }
    s.vertices.push_back(v);
  }
  for (uint32_t i = 0; i + 2 < n; ++i) s.triangles.push_back({i, i + 1, i + 2});
  s.triangles.push_back({uint32_t(n - 1), 0, 1});
  return s;
}

std::string Package(const Solid& solid, int threads, const std::vector<PackageEntry>& extra = {}) {
  StringSink sink;
  EXPECT_EQ(Write3mfPackage(solid, sink, extra, {}, nullptr, threads), "");
  return sink.bytes;
}

TEST(ThreeMf, Lib3mfReadsEveryVertexExactlyOnAnyThreadCount) {
  // Large enough for many pieces, so that threads and the joins between pieces are tried.
  const Solid solid = AwkwardSolid(120'000);
  const std::string one = Package(solid, 1);
  for (int threads : {0, 3, 16}) EXPECT_EQ(Package(solid, threads), one) << threads << " threads";
  WorkPool pool(4);  // a run's pool, as a batch lends it
  StringSink pooled;
  ASSERT_EQ(Write3mfPackage(solid, pooled, {}, {}, &pool), "");
  EXPECT_EQ(pooled.bytes, one) << "on the run's pool";
  const Read3mf read = ReadWithLib3mf(one);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.unit, DWORD(NMR::MODELUNIT_MILLIMETER));
  ASSERT_EQ(read.vertices.size(), solid.vertices.size());
  for (size_t i = 0; i < solid.vertices.size(); ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(std::bit_cast<uint32_t>(read.vertices[i][k]), std::bit_cast<uint32_t>(solid.vertices[i][k]))
          << "vertex " << i << " " << solid.vertices[i][k];
  EXPECT_EQ(read.triangles, solid.triangles);
}

TEST(ThreeMf, FurtherEntriesGoBesideTheModel) {
  const Solid solid = AwkwardSolid(10);
  const std::string settings = "<?xml version=\"1.0\"?>\n<config a=\"1\"/>\n";
  const std::string bytes =
      Package(solid, 0, {{"Metadata/settings.config", settings}, {"Metadata/notes.xml", "<n/>"}, {"LICENSE", "x"}});
  EXPECT_NE(bytes.find("Metadata/settings.config"), std::string::npos);
  const Read3mf read = ReadWithLib3mf(bytes);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.vertices.size(), 10u);

  struct Case {
    std::vector<PackageEntry> extra;
    const char* error;
  };
  const Case refused[] = {
      {{{"3D/3dmodel.model", "x"}}, "the 3MF package already has \"3D/3dmodel.model\""},
      {{{"[Content_Types].xml", "x"}}, "the 3MF package already has \"[Content_Types].xml\""},
      {{{"a.xml", "1"}, {"a.xml", "2"}}, "the 3MF package already has \"a.xml\""},
      {{{"", "x"}}, "cannot put \"\" into a 3MF package"},
      {{{"/abs.xml", "x"}}, "cannot put \"/abs.xml\" into a 3MF package"},
      {{{"Metadata/", "x"}}, "cannot put \"Metadata/\" into a 3MF package"},
  };
  for (const Case& c : refused) {
    StringSink sink;
    EXPECT_EQ(Write3mfPackage(solid, sink, c.extra, {}), c.error);
    EXPECT_TRUE(sink.bytes.empty()) << "nothing is written for a refused entry";
  }
}

}  // namespace
}  // namespace relivox
