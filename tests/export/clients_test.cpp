// Other programs read what we write: ezdxf audits the DXF and counts its faces, and assimp
// imports it. Each is run when installed and skipped otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "export/dxf.h"
#include "export_fixture.h"

namespace relivox {
namespace {

struct ShellRun {
  int status = -1;
  std::string output;
};

// Stderr is folded into the output, so a failed check can print the tool's own message. The status
// stays -1 if the pipe can't be opened. Otherwise it is the raw wait status from pclose, where
// only 0 means success and other values are not plain exit codes.
ShellRun Shell(const std::string& command) {
  ShellRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  r.status = ::pclose(pipe);
  return r;
}

constexpr const char* kPython = "/usr/bin/python3";

TEST(DxfClients, EzdxfAuditsWithoutErrorsAndCountsTheFaces) {
  if (Shell(std::string(kPython) + " -c 'import ezdxf'").status != 0) GTEST_SKIP() << "no ezdxf";
  test::InTempDir dir("export-ezdxf");
  struct Case {
    const char* name;
    int rx, ry;
    bool selectedOnly;
    int faces;
  };
  // A resolution of 100 x 100 gives 99 * 99 = 9801 squares. The mask is filled alike for each
  // case, so "full" also shows that it is ignored while the switch is off.
  const Case cases[] = {
      {"full", 100, 100, false, 9801},
      {"part", 30, 20, true, 29 * 10},  // rows 0..28 selected in columns 0..9
      {"empty", 1, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store s = test::PatternStore(c.rx, c.ry);
    s.MaskGrid.fill(0);
    for (int i = 0; i < kGridSide; ++i)
      for (int j = 0; j < 10; ++j) At(s.MaskGrid, i, j) = 1;
    s.SaveSelectedOnly = c.selectedOnly ? kOn : kOff;
    const std::string file = std::string(c.name) + ".DXF";
    test::WriteText(file, DxfText(s));
    ShellRun r = Shell(std::string(kPython) +
                  " -c 'import ezdxf, sys; d = ezdxf.readfile(sys.argv[1]); a = d.audit();"
                  " print(\"errors\", len(a.errors), \"faces\", len(d.modelspace().query(\"3DFACE\")))' " +
                  file);
    EXPECT_EQ(r.status, 0) << r.output;
    // The newline closes the number: without it, an expected 290 would also match 2901.
    EXPECT_NE(r.output.find("errors 0 faces " + std::to_string(c.faces) + "\n"), std::string::npos)
        << r.output;
  }
}

TEST(DxfClients, AssimpImportsTheMesh) {
  if (!std::filesystem::exists("/usr/bin/assimp")) GTEST_SKIP() << "no assimp";
  // The child process inherits this working directory, so the bare file name below reaches the
  // same file.
  test::InTempDir dir("export-assimp");
  test::WriteText("hill.DXF", DxfText(test::PatternStore(60, 40)));
  ShellRun r = Shell("/usr/bin/assimp info hill.DXF");
  ASSERT_EQ(r.status, 0) << r.output;
  // Each four-cornered face is read as two triangles.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(\nFaces:\s+(\d+))"))) << r.output;
  // 60 x 40 cells make 59 * 39 = 2301 squares, hence 4602 triangles.
  EXPECT_EQ(std::stoi(m[1]), 2 * 59 * 39);
  // Only X is checked: rows run from 0 to 59.
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex(R"(Maximum point\s+\(59\.0+ )"))) << r.output;
}

}  // namespace
}  // namespace relivox
