// TIFF, WebP and HEIC photographs through every command that reads photographs, made at test
// time from one PNG by the usual tools: the same relief as from the PNG, to the byte where
// the format is lossless.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace relivox {
namespace {

using test::RunRelivox;

bool Made(const std::string& dir, const std::string& command) {
  return test::RunCommand("cd '" + dir + "' && " + command + " >/dev/null 2>&1").exitCode == 0;
}

TEST(PhotoInputs, EveryCommandReadsTiffWebpAndHeic) {
  const std::string dir = test::MakeTempDir("photo-inputs");
  // A 16-bit picture whose steps an 8-bit one cannot hold, and its TIFF.
  ASSERT_TRUE(Made(dir, "convert -size 90x60 gradient:black-white -depth 16 g16.png && "
                        "convert g16.png -depth 16 -compress zip g16.tif"));
  ASSERT_TRUE(Made(dir, "convert -size 90x60 radial-gradient:white-black -depth 8 g8.png"));
  struct Case {
    const char* file;
    const char* make;
    const char* twin;  // the PNG whose relief it must give byte for byte, if lossless
  };
  const Case cases[] = {
      {"g16.tif", "true", "g16.png"},
      {"g8.webp", "cwebp -quiet -lossless g8.png -o g8.webp", "g8.png"},
      {"g8.heic", "heif-enc -L -p chroma=444 --matrix_coefficients=0 g8.png -o g8.heic", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(Made(dir, c.make)) << c.make;
    for (const std::string& command : {std::string("relief ") + c.file + " -o r.stl --pitch 1",
                                       std::string("convert ") + c.file + " -o c.stl",
                                       std::string("import ") + c.file + " -o i.pcx"}) {
      const auto r = RunRelivox(dir, command);
      EXPECT_EQ(r.exitCode, 0) << command << ": " << r.output;
    }
    if (!c.twin) continue;
    ASSERT_EQ(RunRelivox(dir, std::string("relief ") + c.twin + " -o twin.stl --pitch 1").exitCode, 0);
    EXPECT_EQ(test::ReadText(dir + "/r.stl"), test::ReadText(dir + "/twin.stl"));
  }
}

}  // namespace
}  // namespace relivox
