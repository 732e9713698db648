// WriteAsc and WriteDxf on a screen: the file on disk, the store left as it was, the progress
// strip, and a failed write that is shown instead of passing silently.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/asc.h"
#include "export/dxf.h"
#include "export/export_file.h"
#include "export_fixture.h"
#include "ui/widgets.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::PatternStore;
using test::ReadText;

// Judges the two writers from outside, on a headless screen in a temporary directory: by their
// return value, the text on disk, the directory listing, the beeps counted by the scripted backend
// and the pixels of the progress strip. CountColour includes both end columns and rows, so 104 to
// 344 is 241 wide. The last two tests compare the smoothing panel pixel by pixel and probe the
// rule for plain file names.
int CountColour(const Platform& p, int x1, int y1, int x2, int y2, int colour) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += GetPixel(p, x, y) == colour;
  return n;
}

// The order of directory_iterator is unspecified, so the names are sorted before they are
// compared. Comparing the full list also catches a temporary file left under any name.
std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ExportWriters, WriteTheFileAndLeaveTheStoreAsItWas) {
  test::InTempDir dir("export-writers");
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& backend = test::UseScriptedBackend(p);
  SetDisplayMode(p, kGraphicsMode);
  const int hideLevel = p.mouse.hideLevel;

  Store s = PatternStore(60, 40);
  s.SaveName = "hill";
  // Starts as DXF so that the switch to ASC by the first writer is visible.
  s.SaveFormat = "DXF";
  ASSERT_TRUE(WriteAsc(p, s));
  EXPECT_EQ(s.SaveFormat, "ASC");
  ASSERT_TRUE(WriteDxf(p, s));
  EXPECT_EQ(s.SaveFormat, "DXF");

  EXPECT_EQ(ReadText("hill.ASC"), AscText(s));
  EXPECT_EQ(ReadText("hill.DXF"), DxfText(s));
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"hill.ASC", "hill.DXF"})) << "no temporary left";
  EXPECT_EQ(s.ResolutionX, 60);
  EXPECT_EQ(s.ResolutionY, 40);
  EXPECT_EQ(p.mouse.hideLevel, hideLevel);
  EXPECT_EQ(backend.beeps(), 0);
  // The progress bar was drawn and then cleared: the whole strip is colour 4.
  EXPECT_EQ(CountColour(p, 104, 460, 344, 470, 4), 241 * 11);
}

TEST(ExportWriters, AFailedWriteBeepsAndSaysSo) {
  test::InTempDir dir("export-failure");
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& backend = test::UseScriptedBackend(p);
  SetDisplayMode(p, kGraphicsMode);

  // A directory in the way of the file: the rename cannot replace it.
  fs::create_directory("relivox.ASC");
  fs::create_directory("relivox.DXF");
  Store s = PatternStore(10, 10);
  EXPECT_FALSE(WriteAsc(p, s));
  EXPECT_EQ(backend.beeps(), 1);
  EXPECT_GT(CountColour(p, 104, 460, 344, 470, 14), 50) << "a message in the progress strip";
  EXPECT_FALSE(WriteDxf(p, s));
  // Beeps add up over the test, so 2 means one for each failed write.
  EXPECT_EQ(backend.beeps(), 2);
  EXPECT_TRUE(fs::is_directory("relivox.ASC"));
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"relivox.ASC", "relivox.DXF"}));
}

// Replacing a file keeps its permission bits; a write-protected file is not replaced.
TEST(ExportWriters, ReplacingKeepsPermissionBitsAndLeavesAProtectedFile) {
  test::InTempDir dir("export-permissions");
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& backend = test::UseScriptedBackend(p);
  SetDisplayMode(p, kGraphicsMode);
  Store s = PatternStore(10, 10);
  test::WriteText("relivox.ASC", "old");
  // Mode 0640, which a newly created file would seldom get by default, so bits that were not
  // carried over show up.
  fs::permissions("relivox.ASC", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteAsc(p, s));
  EXPECT_EQ(fs::status("relivox.ASC").permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_NE(test::ReadText("relivox.ASC"), "old");

  test::WriteText("relivox.DXF", "old");
  // On POSIX a rename needs write permission on the directory, not on the target, so the refusal
  // has to come from the writer itself.
  fs::permissions("relivox.DXF", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(WriteDxf(p, s));
  EXPECT_EQ(backend.beeps(), 1);
  EXPECT_GT(CountColour(p, 104, 460, 344, 470, 14), 50) << "the Cannot write message";
  EXPECT_EQ(test::ReadText("relivox.DXF"), "old");
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"relivox.ASC", "relivox.DXF"})) << "no temporary file left";
}

TEST(AscSettingsPanel, ShowsTheSmoothingValue) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  AscSettingsPanel(p, 7);
  EXPECT_EQ(GetPixel(p, 4, 478), 4);
  EXPECT_EQ(GetPixel(p, 100, 400), 4);
  EXPECT_GT(CountColour(p, 4, 400, 60, 467, 10), 0) << "labels";

  // The value's place holds exactly the digit drawn there.
  Platform q = MakeHeadlessPlatform();
  // The second screen gets the same bar, colour and digit as a reference. The 30 x 8 pixels
  // compared are wide enough to show strays beside the digit.
  SetDisplayMode(q, kGraphicsMode);
  SetFillColor(q, 4);
  Bar(q, 4, 400, 100, 478);
  SetColor(q, 10);
  OutTextXY(q, 70, 400, "7");
  for (int y = 400; y < 408; ++y)
    for (int x = 70; x < 100; ++x) ASSERT_EQ(GetPixel(p, x, y), GetPixel(q, x, y)) << x << "," << y;
  // Without this, two blank areas would match and the loop above would prove nothing.
  EXPECT_GT(CountColour(q, 70, 400, 77, 407, 10), 0);
}

TEST(IsPlainFileName, RefusesPathsAndControlCharacters) {
  // A name may hold dots, even at its ends, and may be empty.
  for (const char* ok : {"relivox", "abc", "", "a.b", "x-1_2", "a..b", "..a", "b.."})
    EXPECT_TRUE(IsPlainFileName(ok)) << ok;
  for (const char* bad : {"a/b", "/etc", "a\\b", ".", "..", "../x", "\x1b[A", "ab\x7f", "\t"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  // The explicit length keeps the zero byte; a bare literal would end at the a and pass.
  EXPECT_FALSE(IsPlainFileName(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace relivox
