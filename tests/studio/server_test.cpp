// The studio's server over loopback: each route, bad uploads, names that try to leave the
// folder, a save that would replace a file, files equal to `relivox relief`'s, and a stale
// request given up while it waits.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "studio/controls.h"
#include "studio/server.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
constexpr const char* kBytes = "application/octet-stream";

std::string Escaped(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, char(c)) : std::string(hex);
  }
  return out;
}

std::string Photo() { return test::ReadText(RELIVOX_TEST_DATA "/import/coffee.jpg"); }

// Black, orange and white, as a query's filament list.
constexpr const char* kFilaments = "&mode=2&filaments=black%3D%23141414%2F0.6%2Corange%3D%23E07020%2F1.5%2Cwhite%3D%23F5F5F5%2F4";

// A server on a free port of 127.0.0.1, serving a fresh folder with coffee.jpg in it.
class Studio : public ::testing::Test {
 protected:
  void Start(StudioConfig config = {}) {
    folder = test::MakeTempDir(std::string("studio-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directory(folder + "/photos");
    folder += "/photos";
    test::WriteText(folder + "/coffee.jpg", Photo());
    config.folder = folder;
    config.port = 0;
    config.page = RELIVOX_SHARE_DIR "/studio";
    ASSERT_EQ(OpenStudio(server, config), "");
    serving = std::thread([this] { ServeStudio(server); });
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port);
    client->set_read_timeout(120, 0);
  }
  void TearDown() override {
    StopStudio(server);
    if (serving.joinable()) serving.join();
  }
  httplib::Result Post(const std::string& path, const std::string& body = "") {
    return client->Post(path.c_str(), body, kBytes);
  }

  StudioServer server;
  std::thread serving;
  std::unique_ptr<httplib::Client> client;
  std::string folder;
};

TEST_F(Studio, ServesThePageItsScriptsAndItsTables) {
  Start();
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* contains;
  };
  const Case cases[] = {
      {"/", 200, "text/html", "<canvas id=\"view\">"},
      {"/js/main.js", 200, "text/javascript", "createView"},
      {"/three/build/three.module.js", 200, "text/javascript", "WebGLRenderer"},
      {"/three/examples/jsm/controls/OrbitControls.js", 200, "text/javascript", "OrbitControls"},
      {"/api/controls", 200, "application/json", "\"key\":\"maxError\",\"option\":\"--max-error\""},
      {"/api/photos", 200, "application/json", "[\"coffee.jpg\"]"},
      {"/../CMakeLists.txt", 404, "", ""},
      {"/api/nothing", 404, "application/json", "not found"},
  };
  for (const Case& c : cases) {
    auto res = client->Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.status != 200 && !*c.type) continue;
    EXPECT_EQ(res->get_header_value("Content-Type").rfind(c.type, 0), 0u) << c.path;
    EXPECT_NE(res->body.find(c.contains), std::string::npos) << c.path;
  }
}

// The view's bytes: the counts, then that many vertices and triangles, every corner a vertex.
TEST_F(Studio, TheViewGetsTheSolidAndACoarserOneWhileAControlMoves) {
  Start();
  size_t full = 0;
  for (const bool preview : {false, true}) {
    auto res = Post(std::string("/api/relief?photo=coffee.jpg&depth=4&preview=") + (preview ? "1" : "0"));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    uint32_t counts[2];
    ASSERT_GE(res->body.size(), sizeof counts);
    std::memcpy(counts, res->body.data(), sizeof counts);
    ASSERT_EQ(res->body.size(), 8 + counts[0] * 12ull + counts[1] * 12ull);
    std::vector<uint32_t> corners(counts[1] * 3ull);
    std::memcpy(corners.data(), res->body.data() + 8 + counts[0] * 12ull, corners.size() * 4);
    for (const uint32_t c : corners) ASSERT_LT(c, counts[0]);
    const std::string summary = res->get_header_value("X-Relief");
    EXPECT_NE(summary.find(preview ? "\"preview\":true" : "\"preview\":false"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"command\":\"relivox relief coffee.jpg -o coffee.stl --depth 4\""), std::string::npos)
        << summary;
    if (!preview) full = counts[1];
    if (preview) {
      EXPECT_LT(counts[1], full / 2);
    }
  }
}

// A colour print's view: each vertex's colour after the triangles, those on the bottom in
// the first filament (kept first), the top ones in the colour of a stack, and the filaments
// listed from the bottom up with the layers of their swaps.
TEST_F(Studio, AColourPrintComesWithItsColoursAndItsSwaps) {
  Start();
  auto res = Post(std::string("/api/relief?photo=coffee.jpg&pitch=0.5&keepOrder=1") + kFilaments);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  uint32_t counts[2];
  std::memcpy(counts, res->body.data(), sizeof counts);
  ASSERT_EQ(res->body.size(), 8 + counts[0] * 15ull + counts[1] * 12ull);
  std::vector<std::array<float, 3>> vertices(counts[0]);
  std::memcpy(vertices.data(), res->body.data() + 8, counts[0] * 12ull);
  const char* colours = res->body.data() + 8 + counts[0] * 12ull + counts[1] * 12ull;
  std::set<std::array<int, 3>> onTheBottom, onTop;
  for (size_t v = 0; v < counts[0]; ++v) {
    const std::array<int, 3> c = {uint8_t(colours[3 * v]), uint8_t(colours[3 * v + 1]), uint8_t(colours[3 * v + 2])};
    (vertices[v][2] == 0 ? onTheBottom : onTop).insert(c);
  }
  EXPECT_EQ(onTheBottom, (std::set<std::array<int, 3>>{{0x14, 0x14, 0x14}}));
  EXPECT_GT(onTop.size(), 10u);  // the shades between the filaments
  const std::string summary = res->get_header_value("X-Relief");
  EXPECT_NE(summary.find("\"command\":\"relivox relief coffee.jpg -o coffee.stl --filaments "
                         "'black=#141414/0.6,orange=#E07020/1.5,white=#F5F5F5/4' --keep-order --pitch 0.5\""),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\"filaments\":[{\"name\":\"black\",\"colour\":\"#141414\",\"layer\":1,\"mm\":0},"
                         "{\"name\":\"orange\",\"colour\":\"#E07020\",\"layer\":"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\"text\":\"filaments: black from the bottom, layer "), std::string::npos) << summary;
  EXPECT_NE(summary.find("mean CIEDE2000"), std::string::npos) << summary;
}

// A name with a space, a quote and an accent comes back whole in the headers (percent-encoded
// on the wire; the client library decodes header values), and quoted for the shell in the
// command line.
TEST_F(Studio, AnyPhotographNameReachesThePageIntact) {
  Start();
  const std::string name = "my caf\xc3\xa9's.jpg";
  fs::copy_file(folder + "/coffee.jpg", folder + "/" + name);
  auto view = Post("/api/relief?preview=1&photo=" + Escaped(name));
  ASSERT_TRUE(view);
  ASSERT_EQ(view->status, 200);
  const std::string summary = view->get_header_value("X-Relief");
  EXPECT_NE(summary.find("relivox relief 'my caf\xc3\xa9'\\\\''s.jpg' -o 'my caf\xc3\xa9'\\\\''s.stl'"), std::string::npos)
      << summary;
  auto download = Post("/api/download?pitch=2&format=obj&photo=" + Escaped(name));
  ASSERT_TRUE(download);
  ASSERT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Disposition"), "attachment; filename*=UTF-8''my caf\xc3\xa9's.obj");
}

TEST_F(Studio, BadRequestsGetAClearAnswerAndTheServerGoesOn) {
  StudioConfig config;
  config.maxUpload = 1 << 20;
  Start(config);
  struct Case {
    const char* what;
    std::string path, body;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"a damaged picture", "/api/upload?name=broken.png", std::string("\x89PNG\r\n\x1a\n") + std::string(64, '\x7f'), 400,
       "broken.png: "},
      {"not a picture", "/api/upload?name=notes.png", "hello", 400, "notes.png: "},
      {"an empty upload", "/api/upload?name=x.png", "", 400, "empty"},
      {"too large", "/api/upload?name=big.png", std::string((1 << 20) + 1, 'x'), 413, "too large"},
      {"a setting out of range", "/api/relief?photo=coffee.jpg&width=0.5", "", 400, "Width (mm) must be from 1"},
      {"a setting not a number", "/api/relief?photo=coffee.jpg&gamma=1e", "", 400, "Gamma"},
      {"a path for a photograph", "/api/relief?photo=../photos/coffee.jpg", "", 404, "no such photograph"},
      {"a photograph not there", "/api/relief?photo=tea.jpg", "", 400, "tea.jpg: no such file"},
      {"an upload that never was", "/api/relief?photo=upload:99", "", 404, "choose it again"},
      {"an unknown format", "/api/save?photo=coffee.jpg&format=dxf", "", 400, "stl, obj or 3mf"},
      {"a grid over the vertex bound", "/api/relief?photo=coffee.jpg&pitch=0.01&border=500", "", 400, "vertices"},
      {"a colour print with no filaments", "/api/relief?photo=coffee.jpg&mode=2", "", 400, "needs 2 to 8 filaments"},
      {"filaments from a file of the server's", "/api/relief?photo=coffee.jpg&mode=2&filaments=%40%2Fetc%2Fpasswd", "",
       400, "not a file"},
      {"a filament not a colour", "/api/save?photo=coffee.jpg&format=stl&mode=2&filaments=a%3Dred%2F1%2Cb%3D%23000000%2F1",
       "", 400, "Filaments: \\\"a=red/1\\\": the colour must be #RRGGBB"},
      {"shape options that do not go together", "/api/relief?photo=coffee.jpg&shape=2&diameter=30&height=50", "", 400,
       "a cylinder's --diameter sets its width"},
      {"a fit that the command line would refuse", "/api/relief?photo=coffee.jpg&fit=010x5", "", 400, "not WxH"},
      {"too few layers for the filaments kept", std::string("/api/relief?photo=coffee.jpg&depth=0.1&keepOrder=1") + kFilaments,
       "", 400, "too few for 3 filaments"},
  };
  for (const Case& c : cases) {
    auto res = Post(c.path, c.body);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
    EXPECT_NE(res->body.find(c.says), std::string::npos) << c.what << ": " << res->body.substr(0, 200);
  }
  auto after = client->Get("/api/controls");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "coffee.jpg");
}

// Whatever the name, the file lands in the folder under a plain name; a second save of the
// same name is refused until it says to replace.
TEST_F(Studio, SavedNamesStayInTheFolderAndNothingIsReplacedUnasked) {
  Start();
  const std::pair<std::string, std::string> names[] = {
      {"../../outside", "outside.stl"}, {"/etc/passwd", "passwd.stl"}, {"a\\..\\b.STL", "b.STL"},
      {"..", "coffee.stl"},            {".hidden", "hidden.stl"},     {"", "coffee.stl"},
      {std::string(300, 'n'), std::string(196, 'n') + ".stl"},  // room left for the temporary's name
  };
  for (const auto& [asked, saved] : names) {
    const std::string path = "/api/save?photo=coffee.jpg&format=stl&pitch=1&overwrite=1&name=" + Escaped(asked);
    auto res = Post(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << asked << ": " << res->body;
    EXPECT_NE(res->body.find("\"saved\":\"" + saved + "\""), std::string::npos) << asked << ": " << res->body;
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + saved)) << asked;
  }
  for (const auto& e : fs::recursive_directory_iterator(fs::path(folder).parent_path()))
    if (e.path() != fs::path(folder)) {
      EXPECT_EQ(e.path().parent_path(), fs::path(folder)) << e.path();
    }

  const std::string first = test::ReadText(folder + "/coffee.stl");
  auto again = Post("/api/save?photo=coffee.jpg&format=stl&depth=9&name=coffee");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 409);
  EXPECT_NE(again->body.find("\"exists\":\"coffee.stl\""), std::string::npos) << again->body;
  EXPECT_EQ(test::ReadText(folder + "/coffee.stl"), first);
  auto replaced = Post("/api/save?photo=coffee.jpg&format=stl&depth=9&name=coffee&overwrite=1");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->status, 200);
  EXPECT_NE(test::ReadText(folder + "/coffee.stl"), first);
  // A colour print's swap list counts as a file of the save: one there is not replaced unasked.
  test::WriteText(folder + "/tea.swaps.txt", "mine");
  auto colour = Post(std::string("/api/save?photo=coffee.jpg&format=obj&pitch=1&name=tea") + kFilaments);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->status, 409);
  EXPECT_NE(colour->body.find("\"exists\":\"tea.swaps.txt\""), std::string::npos) << colour->body;
  EXPECT_FALSE(fs::exists(folder + "/tea.obj"));
  for (const auto& e : fs::directory_iterator(folder)) EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
}

// The command line the answer names makes the same bytes, for an upload as for a photograph
// of the folder, and a download is the same file again; a colour print's swap list too.
TEST_F(Studio, SavedAndDownloadedFilesAreTheCommandLinesByteForByte) {
  Start();
  auto upload = Post("/api/upload?name=coffee.jpg", Photo());
  ASSERT_TRUE(upload);
  ASSERT_EQ(upload->status, 200) << upload->body;
  EXPECT_NE(upload->body.find("\"photo\":\"upload:1\""), std::string::npos) << upload->body;
  struct Case {
    const char* photo;
    const char* format;
    const char* settings;
    bool colour = false;  // with kFilaments
  };
  const Case cases[] = {
      {"coffee.jpg", "stl", "&width=60&pitch=0.5&border=2&borderHeight=1.5&invert=1"},
      {"upload:1", "3mf", "&mode=1&width=50&pitch=0.4&transmission=40&smooth=0.3"},
      {"coffee.jpg", "obj", "&pitch=0.7&gamma=1.3&level=1&maxError=0&base=2.5"},
      {"coffee.jpg", "3mf", "&pitch=0.5&layerHeight=0.1&firstLayer=0.2&smooth=0.4", true},
      {"upload:1", "stl", "&pitch=0.6&keepOrder=1&border=2&gamma=3", true},  // gamma: not a colour print's
      // Shapes; a row of another shape (the arc's angle on a cylinder) is left out.
      {"coffee.jpg", "stl", "&shape=1&angle=150&reliefSide=1&pitch=0.6&floor=2"},
      {"upload:1", "obj", "&mode=1&shape=2&floor=1.2&floorHole=10&mirror=1&pitch=0.8&angle=90"},
      {"coffee.jpg", "3mf", "&outline=1&hole=4&border=6&upright=1&fit=60x40&pitch=0.6"},
  };
  for (const Case& c : cases) {
    const std::string query =
        std::string("?photo=") + c.photo + "&format=" + c.format + c.settings + (c.colour ? kFilaments : "");
    auto saved = Post("/api/save" + query + "&name=made&overwrite=1");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    const std::string marker = "\"command\":\"relivox ";
    const size_t at = saved->body.find(marker);
    ASSERT_NE(at, std::string::npos) << saved->body;
    std::string args = saved->body.substr(at + marker.size());
    args = args.substr(0, args.find('"'));
    const std::string made = std::string("made.") + c.format;
    args.replace(args.find(made), made.size(), std::string("cli.") + c.format);
    const test::RunResult run = test::RunRelivox(folder, args + " -q");
    ASSERT_EQ(run.exitCode, 0) << args << "\n" << run.output;
    const std::string file = test::ReadText(folder + "/" + made);
    EXPECT_EQ(file, test::ReadText(folder + "/cli." + c.format)) << args;
    auto download = Post("/api/download" + query);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_TRUE(download->body == file) << args;
    if (c.colour && std::string_view(c.format) == "3mf") {
      EXPECT_NE(file.find("Prusa_Slicer_custom_gcode_per_print_z.xml"), std::string::npos) << args;
    } else if (c.colour) {
      ASSERT_NE(saved->body.find("\"swaps\":\"made.swaps.txt\""), std::string::npos) << saved->body;
      const std::string list = test::ReadText(folder + "/made.swaps.txt");
      EXPECT_EQ(list, test::ReadText(folder + "/cli.swaps.txt")) << args;
      EXPECT_EQ(download->get_header_value("X-Swap-List"), list);
    }
  }
}

// With the one slot held, an older request of a lane is answered "stale" as soon as a newer
// one comes, and the newer one is made once the slot is free.
TEST_F(Studio, AStaleRequestIsGivenUpNotQueued) {
  StudioConfig config;
  config.workers = 1;
  Start(config);
  StudioWorkSlots(server).acquire();
  auto older = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server.port);
    return c.Post("/api/relief?photo=coffee.jpg&preview=1&lane=a&seq=1", "", kBytes);
  });
  auto newer = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server.port);
    c.set_read_timeout(120, 0);
    return c.Post("/api/relief?photo=coffee.jpg&preview=1&lane=a&seq=2", "", kBytes);
  });
  auto other = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server.port);
    c.set_read_timeout(120, 0);
    return c.Post("/api/relief?photo=coffee.jpg&preview=1&lane=b&seq=1", "", kBytes);
  });
  auto stale = older.get();
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 409);
  EXPECT_NE(stale->body.find("stale"), std::string::npos);
  StudioWorkSlots(server).release();
  auto made = newer.get();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 200);
  auto ofAnotherLane = other.get();
  ASSERT_TRUE(ofAnotherLane);
  EXPECT_EQ(ofAnotherLane->status, 200);
}

// Requests that another web page in the browser could make are refused: one from another
// origin, or under a host name that is not the loopback's (DNS rebinding).
TEST_F(Studio, OnlyItsOwnPageIsAnswered) {
  Start();
  const std::string own = "127.0.0.1:" + std::to_string(server.port);
  struct Case {
    const char* what;
    bool post;
    std::string host, origin;
    int status;
  };
  const Case cases[] = {
      {"its own page", true, own, "http://" + own, 200},
      {"no origin (not a browser)", true, own, "", 200},
      {"localhost", false, "localhost:" + std::to_string(server.port), "", 200},
      {"another origin", true, own, "http://example.com", 403},
      {"another host name", false, "attacker.example:" + std::to_string(server.port), "", 403},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = {{"Host", c.host}};
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    auto res = c.post ? client->Post("/api/relief?photo=coffee.jpg&preview=1", headers, "", kBytes)
                      : client->Get("/api/photos", headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what;
  }
}

// A port that is taken gives way to a free one rather than failing.
TEST_F(Studio, ATakenPortFallsBackToAFreeOne) {
  Start();
  StudioServer second;
  StudioConfig config;
  config.folder = folder;
  config.page = RELIVOX_SHARE_DIR "/studio";
  config.port = server.port;
  ASSERT_EQ(OpenStudio(second, config), "");
  EXPECT_GT(second.port, 0);
  EXPECT_NE(second.port, server.port);
}

// `relivox studio` refuses what it cannot serve before it starts anything.
TEST(StudioCommand, RefusesAPortOutOfRangeAndAMissingFolder) {
  const std::string dir = test::MakeTempDir("studio-command");
  const std::tuple<const char*, int, const char*> cases[] = {
      {"studio --port 70000", 2, "--port"},
      {"studio no-such-folder", 1, "no-such-folder: not a folder"},
  };
  for (const auto& [args, status, says] : cases) {
    const test::RunResult run = test::RunRelivox(dir, args);
    EXPECT_EQ(run.exitCode, status) << args << "\n" << run.output;
    EXPECT_NE(run.output.find(says), std::string::npos) << args << "\n" << run.output;
  }
}

TEST(StudioControls, EveryRowTakesItsDefaultAndNamesItsOption) {
  const StudioSettings defaults = SettingsFromValues([](const std::string&) { return std::string(); });
  EXPECT_EQ(defaults.error, "");
  EXPECT_EQ(defaults.options, "");
  const StudioSettings lithophane =
      SettingsFromValues([](const std::string& key) { return key == "mode" ? std::string("1") : std::string(); });
  EXPECT_EQ(lithophane.options, " --lithophane");
  EXPECT_DOUBLE_EQ(lithophane.relief.mapping.depth, 2.2);
  EXPECT_DOUBLE_EQ(lithophane.relief.mapping.base, 0.8);
  // 0.1 + 0.2 is not 0.3: the command line must carry the very number the page sent.
  const StudioSettings odd =
      SettingsFromValues([](const std::string& key) { return key == "depth" ? std::string("0.30000000000000004") : std::string(); });
  EXPECT_EQ(odd.options, " --depth 0.30000000000000004");
  EXPECT_EQ(ShellWord("my photo's.jpg"), "'my photo'\\''s.jpg'");
}

// A row of another mode is neither applied nor named: the command line refuses --gamma with
// --filaments, --layer-height without it, and --transmission without --lithophane.
TEST(StudioControls, OnlyTheRowsOfTheModeChosenCount) {
  const std::map<std::string, std::string> given = {
      {"gamma", "2"}, {"transmission", "40"}, {"layerHeight", "0.1"}, {"keepOrder", "1"},
      {"filaments", "k=#000000/1,w=#FFFFFF/3"}};
  const std::pair<const char*, const char*> cases[] = {
      {"0", " --gamma 2"},
      {"1", " --lithophane --gamma 2 --transmission 40"},
      {"2", " --filaments 'k=#000000/1,w=#FFFFFF/3' --layer-height 0.1 --keep-order"},
  };
  for (const auto& [modeText, options] : cases) {
    const std::string mode = modeText;
    const StudioSettings s = SettingsFromValues([&](const std::string& key) {
      if (key == "mode") return mode;
      const auto it = given.find(key);
      return it == given.end() ? std::string() : it->second;
    });
    EXPECT_EQ(s.error, "") << mode;
    EXPECT_EQ(s.options, options) << mode;
    EXPECT_EQ(s.paint.filaments.size(), mode == "2" ? 2u : 0u) << mode;
    EXPECT_DOUBLE_EQ(s.relief.mapping.gamma, mode == "2" ? 1.0 : 2.0) << mode;
  }
}

}  // namespace
}  // namespace relivox
