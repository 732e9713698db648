// The browser with photographs beside the PCX files: the photographs that can be read get
// thumbnails after the PCX ones, and a pick converts one exactly as its imported PCX converts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "import/pcx_fixture.h"
#include "import/photo_fixture.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::kBrowse;
using test::kExitWithOk;
using test::PixelOf;
using test::ReadText;
using test::ReplayRun;
using test::Shot;

// The 80 x 40 pixels of thumbnail cell m on a browser screenshot.
std::vector<int> ThumbCell(const IndexedImage& shot, int m) {
  std::vector<int> pixels;
  const int x0 = 109 + 82 * (m % 5), y0 = 30 + 40 * (m / 5);
  for (int y = y0; y < y0 + 40; ++y)
    for (int x = x0; x < x0 + 80; ++x) pixels.push_back(PixelOf(shot, x, y));
  return pixels;
}

// Browses in dir, takes a shot of the thumbnails, presses cell m and exits.
ReplayRun BrowseAndPick(const std::string& dir, int m) {
  ReplayRun run{dir, {}};
  const int x = 109 + 80 * (m % 5) + 40, y = 30 + 40 * (m / 5) + 20;
  run.result = test::RunReplay(dir, "polls 3\n" + Click(kBrowse) + "shot thumbs.png\n" + Click(x, y) + kExitWithOk);
  return run;
}

TEST(BrowsePhotos, PhotographsFollowThePcxFilesAndConvertAsTheirImportedPcx) {
  // Two PCX files, a PNG, a damaged JPEG and a JPEG stored on its side (EXIF orientation 6),
  // whose upright view is 320 x 200. The damaged one sorts between the other two photographs.
  const auto gradient = [](int x, int y) {
    const uint8_t v = static_cast<uint8_t>((x * 3 + y) % 256);
    return test::Rgba{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(y), 255};
  };
  std::vector<uint8_t> broken = test::MakeJpeg(64, 64, 3, gradient);
  broken.resize(broken.size() / 3);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"a.pcx", test::EncodePcx(test::GradientPicture())},
      {"b.pcx", test::EncodePcx(test::FlatPicture(90))},
      {"c.png", test::MakePng(480, 260, 3, gradient)},
      {"d-broken.jpg", broken},
      {"e.jpg", test::MakeJpeg(200, 320, 3, gradient, false, test::ExifBlock(6))},
  };

  struct Case {
    int cell;
    const char* photo;
  };
  for (const Case& c : {Case{2, "c.png"}, Case{3, "e.jpg"}}) {
    SCOPED_TRACE(c.photo);
    const std::string dir = test::ReplayDir(std::string("browse-photos-") + c.photo);
    for (const auto& [name, bytes] : files) test::WriteBytes(dir + "/" + name, bytes);
    ReplayRun run = BrowseAndPick(dir, c.cell);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

    // The photograph imported by the command line, alone in a folder, picked there.
    const std::string ref = test::ReplayDir(std::string("browse-photos-ref-") + c.photo);
    auto imported = test::RunRelivox(ref, "import -q '" + dir + "/" + c.photo + "' -o photo.pcx");
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    ReplayRun refRun = BrowseAndPick(ref, 0);
    ASSERT_EQ(refRun.result.exitCode, 0) << refRun.result.output;

    EXPECT_EQ(ReadText(dir + "/model.dta"), ReadText(ref + "/model.dta"));
    const Store saved = test::SavedModel(dir);
    const std::set<int8_t> heights(saved.ModelGrid.begin(), saved.ModelGrid.end());
    EXPECT_GT(heights.size(), 20u) << "the pick converted the photograph, not a black picture";

    const IndexedImage thumbs = Shot(run, "thumbs.png"), refThumbs = Shot(refRun, "thumbs.png");
    EXPECT_EQ(ThumbCell(thumbs, c.cell), ThumbCell(refThumbs, 0));
    // Four thumbnails: the damaged photograph has none, and cell 4 is empty.
    for (int m = 0; m < 4; ++m) {
      const std::vector<int> cell = ThumbCell(thumbs, m);
      EXPECT_NE(std::count(cell.begin(), cell.end(), 0), static_cast<long>(cell.size())) << "cell " << m;
    }
    const std::vector<int> empty = ThumbCell(thumbs, 4);
    EXPECT_EQ(std::count(empty.begin(), empty.end(), 0), static_cast<long>(empty.size()));
    EXPECT_FALSE(fs::exists(dir + "/0.BRW")) << "the thumbnail cache is removed at exit";
  }
}

}  // namespace
}  // namespace relivox
