#include "studio/server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "colour/print.h"
#include "colour/slicer.h"
#include "platform/files.h"
#include "relief/relief.h"
#include "relief/writers.h"
#include "shape/shaped_relief.h"
#include "studio/controls.h"

namespace relivox {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array kPictureExtensions = {".png", ".jpg", ".jpeg", ".pcx", ".dta"};
constexpr size_t kMaxUploads = 8;               // the oldest upload goes when a ninth comes
constexpr size_t kGridCacheBytes = 256u << 20;  // brightness grids kept for the next request
constexpr int kWaitSeconds = 60;                // a request waits this long for a free slot

struct Upload {
  std::string name, path;
};

struct CachedGrid {
  std::string key;
  std::shared_ptr<const BrightnessGrid> grid;
};

}  // namespace

struct StudioState {
  StudioConfig config;
  httplib::Server http;
  std::counting_semaphore<64> slots{0};
  std::string uploads;  // a private folder of this server's uploads
  std::mutex mutex;     // guards the members below
  std::list<std::pair<std::string, Upload>> uploaded;  // id and file, the newest last
  uint64_t nextUpload = 1;
  std::map<std::string, uint64_t> newest;  // each lane's newest request
  std::list<CachedGrid> grids;             // the most recently used first
  uint64_t saveCount = 0;
  bool serving = false, stopped = false;  // ServeStudio under way; StopStudio called
};

namespace {

// --- Answers ----------------------------------------------------------------------------

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Bytes other than letters, digits and -._~ as %XX: a header value that carries any name,
// read back with decodeURIComponent.
std::string PercentEncoded(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

void Fail(httplib::Response& res, int status, const std::string& error) {
  res.status = status;
  res.set_content("{\"error\":" + Json(error) + "}", "application/json");
}

// --- Photographs ------------------------------------------------------------------------

bool IsPictureName(const std::string& name) {
  const std::string extension = LowerExtension(name);
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) != kPictureExtensions.end();
}

// The last part of what the client named, without control characters or leading dots: never
// a path, never a hidden file.
std::string PlainFileName(const std::string& asked) {
  std::string name = asked.substr(std::min(asked.size(), asked.find_last_of("/\\") + 1));
  name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
             name.end());
  name.erase(0, name.find_first_not_of(". "));
  return name;
}

struct Source {
  std::string path, name, error;
};

// The photograph a request names: "upload:ID" for one sent to the page, otherwise a
// picture's plain file name in the folder.
Source FindSource(StudioState& st, const std::string& photo) {
  Source s;
  if (photo.rfind("upload:", 0) == 0) {
    std::lock_guard lock(st.mutex);
    for (const auto& [id, upload] : st.uploaded) {
      if ("upload:" + id == photo) {
        s.path = upload.path;
        s.name = upload.name;
        return s;
      }
    }
    s.error = "that photograph is no longer here: choose it again";
    return s;
  }
  if (photo.empty() || PlainFileName(photo) != photo || !IsPictureName(photo)) {
    s.error = "no such photograph in the folder";
    return s;
  }
  s.path = (fs::path(st.config.folder) / photo).string();
  s.name = photo;
  return s;
}

// --- Stale requests and the work slots --------------------------------------------------

// A request of a lane ("view") is stale once a newer one of the same lane has come.
struct Lane {
  std::string name;
  uint64_t number = 0;
};

Lane JoinLane(StudioState& st, const httplib::Request& req) {
  Lane lane{req.get_param_value("lane"), 0};
  if (lane.name.empty()) return lane;
  lane.number = std::strtoull(req.get_param_value("seq").c_str(), nullptr, 10);
  std::lock_guard lock(st.mutex);
  uint64_t& newest = st.newest[lane.name];
  newest = std::max(newest, lane.number);
  return lane;
}

bool IsStale(StudioState& st, const Lane& lane) {
  if (lane.name.empty()) return false;
  std::lock_guard lock(st.mutex);
  return st.newest[lane.name] > lane.number;
}

// Holds a work slot while it lives; `ok` is false when the request went stale or waited too long.
class WorkSlot {
 public:
  WorkSlot(StudioState& st, const Lane& lane) : st_(st) {
    const auto until = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (Clock::now() < until) {
      if (IsStale(st, lane)) {
        stale = true;
        return;
      }
      if (st.slots.try_acquire_for(std::chrono::milliseconds(10))) {
        ok = true;
        return;
      }
    }
  }
  ~WorkSlot() {
    if (ok) st_.slots.release();
  }
  WorkSlot(const WorkSlot&) = delete;
  WorkSlot& operator=(const WorkSlot&) = delete;
  bool ok = false, stale = false;

 private:
  StudioState& st_;
};

void AnswerUnworked(httplib::Response& res, const WorkSlot& slot) {
  if (slot.stale)
    Fail(res, 409, "stale: a newer request took its place");
  else
    Fail(res, 503, "busy: try again");
}

// --- The grid, kept for the next request -------------------------------------------------

std::shared_ptr<const BrightnessGrid> GridFor(StudioState& st, const std::string& path, GridRequest request,
                                              double border, std::string& error, bool colour = false) {
  request.border = border;  // the bound counts the frame too, as MakeRelief does
  request.colour = colour;  // a colour print's grid holds each vertex's colour besides
  char key[128];
  std::snprintf(key, sizeof key, "|%.17g|%.17g|%.17g|%d", request.width, request.pitch, border, colour ? 1 : 0);
  const std::string fullKey = path + key;
  {
    std::lock_guard lock(st.mutex);
    for (auto it = st.grids.begin(); it != st.grids.end(); ++it) {
      if (it->key == fullKey) {
        st.grids.splice(st.grids.begin(), st.grids, it);
        return it->grid;
      }
    }
  }
  BrightnessResult read = ReadReliefSource(path, request);
  if (!read.error.empty()) {
    error = read.error;
    return nullptr;
  }
  auto grid = std::make_shared<const BrightnessGrid>(std::move(read.grid));
  std::lock_guard lock(st.mutex);
  st.grids.push_front({fullKey, grid});
  size_t bytes = 0;
  for (auto it = st.grids.begin(); it != st.grids.end();) {
    bytes += (it->grid->values.size() + it->grid->linearRgb.size()) * sizeof(float);
    it = bytes > kGridCacheBytes && it != st.grids.begin() ? st.grids.erase(it) : std::next(it);
  }
  return grid;
}

void ForgetGrids(StudioState& st, const std::string& path) {
  std::lock_guard lock(st.mutex);
  st.grids.remove_if([&](const CachedGrid& g) { return g.key.rfind(path + "|", 0) == 0; });
}

// --- Settings of a request ---------------------------------------------------------------

StudioSettings SettingsOf(const httplib::Request& req) {
  return SettingsFromValues([&](const std::string& key) { return req.get_param_value(key.c_str()); });
}

std::string SummaryJson(const ReliefResult& r, double ms, bool preview, double pitch, const std::string& command,
                        const std::string& colour = "") {
  char line[320];
  std::snprintf(line, sizeof line,
                "{\"size\":[%.3f,%.3f,%.3f],\"triangles\":%zu,\"vertices\":%zu,\"maxError\":%.4g,\"ms\":%.1f,"
                "\"preview\":%s,\"pitch\":%.6g,\"command\":",
                r.size[0], r.size[1], r.size[2], r.triangles, r.solid.vertices.size(), r.maxError, ms,
                preview ? "true" : "false", pitch);
  return line + Json(command) + (colour.empty() ? "" : ",\"colour\":" + colour) + "}";
}

// A colour print's part of the summary: the filaments from the bottom up, each from the
// layer and height where it is loaded, the mean CIEDE2000 (and the plain mapping's), and the
// summary line the command line prints.
std::string ColourJson(const ColourPrint& print, const PaintSettings& paint) {
  const PaintPlan& plan = print.painted.fit.plan;
  std::string out = "{\"filaments\":[";
  for (size_t i = 0; i < plan.order.size(); ++i) {
    const Filament& f = paint.filaments[plan.order[i]];
    const int layer = i == 0 ? 1 : plan.swaps[i - 1];
    char at[96];
    std::snprintf(at, sizeof at, ",\"layer\":%d,\"mm\":%.6g}", layer, paint.layers.Top(layer - 1));
    out += std::string(i ? "," : "") + "{\"name\":" + Json(f.name) + ",\"colour\":" + Json(HexColour(f.srgb)) + at;
  }
  char differences[96];
  std::snprintf(differences, sizeof differences, "],\"meanDifference\":%.4g,\"plainDifference\":%.4g,\"text\":",
                print.painted.fit.meanDifference, print.painted.plainDifference);
  return out + differences + Json(print.summary) + "}";
}

std::string CommandLine(const std::string& photo, const std::string& out, const StudioSettings& s) {
  return "relivox relief " + ShellWord(photo) + " -o " + ShellWord(out) + s.options;
}

struct FormatName {
  const char* key;
  ReliefFormat format;
  const char* extension;
  const char* mime;
};
constexpr std::array kFormats = {
    FormatName{"stl", ReliefFormat::Stl, ".stl", "model/stl"},
    FormatName{"obj", ReliefFormat::Obj, ".obj", "model/obj"},
    FormatName{"3mf", ReliefFormat::ThreeMf, ".3mf", "model/3mf"},
};
const FormatName* FindFormat(const std::string& key) {
  for (const FormatName& f : kFormats)
    if (key == f.key) return &f;
  return nullptr;
}

// The file's name: the client's name made plain, with the format's extension, short enough
// for its temporary's name beside it.
std::string SaveName(const std::string& asked, const std::string& photoName, const FormatName& f) {
  std::string name = PlainFileName(asked);
  if (name.empty()) name = PlainFileName(fs::path(photoName).stem().string());
  if (name.empty()) name = "relief";
  if (LowerExtension(name) != f.extension) name += f.extension;
  constexpr size_t kLongest = 200;
  if (name.size() > kLongest) name = name.substr(0, kLongest - 4) + f.extension;
  return name;
}

// --- Routes ------------------------------------------------------------------------------

void Controls(StudioState&, const httplib::Request&, httplib::Response& res) {
  res.set_content(StudioControlsJson(), "application/json");
}

void Photos(StudioState& st, const httplib::Request&, httplib::Response& res) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(st.config.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    if (IsPictureName(name) && name[0] != '.' && it->is_regular_file(typeError)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string out = "[";
  for (const std::string& name : names) out += (out.size() > 1 ? "," : "") + Json(name);
  res.set_content(out + "]", "application/json");
}

// The body is the file; `name` its name on the client's disk (only its extension is used:
// a model.dta is read as a model).
void UploadPhoto(StudioState& st, const httplib::Request& req, httplib::Response& res) {
  const std::string name = PlainFileName(req.get_param_value("name"));
  if (req.body.empty()) return Fail(res, 400, "the photograph is empty");
  std::string id, path;
  {
    std::lock_guard lock(st.mutex);
    id = std::to_string(st.nextUpload++);
    path = (fs::path(st.uploads) / (id + LowerExtension(name))).string();
  }
  if (!ReplaceFile(path, req.body)) return Fail(res, 500, "cannot keep the photograph");
  // Read at once onto the preview's grid, so that a damaged file is told now and the first
  // preview finds its grid ready.
  StudioSettings defaults = SettingsFromValues([](const std::string&) { return std::string(); });
  const ReliefSettings coarse = CoarseSettings(defaults.relief, st.config.previewVertices);
  std::string error;
  const Lane none;
  WorkSlot slot(st, none);
  if (!slot.ok) {
    fs::remove(path);
    return AnswerUnworked(res, slot);
  }
  if (!GridFor(st, path, coarse.grid, coarse.mapping.border, error)) {
    fs::remove(path);
    return Fail(res, 400, (name.empty() ? std::string("the photograph") : name) + ": " + error);
  }
  std::string dropped;
  {
    std::lock_guard lock(st.mutex);
    st.uploaded.push_back({id, {name.empty() ? "photo" + LowerExtension(name) : name, path}});
    if (st.uploaded.size() > kMaxUploads) {
      dropped = st.uploaded.front().second.path;
      st.uploaded.pop_front();
    }
  }
  if (!dropped.empty()) {
    ForgetGrids(st, dropped);
    fs::remove(dropped);
  }
  res.set_content("{\"photo\":" + Json("upload:" + id) + ",\"name\":" + Json(name) + "}", "application/json");
}

// The solid for the 3D view: little-endian vertex and triangle counts, the vertices as
// float x, y, z, the triangles as uint32 corners; the summary in the X-Relief header (JSON,
// percent-encoded).
// `preview=1` makes it on a coarser grid.
void MakeView(StudioState& st, const httplib::Request& req, httplib::Response& res) {
  const auto start = Clock::now();
  const Lane lane = JoinLane(st, req);
  StudioSettings s = SettingsOf(req);
  if (!s.error.empty()) return Fail(res, 400, s.error);
  const Source source = FindSource(st, req.get_param_value("photo"));
  if (!source.error.empty()) return Fail(res, 404, source.error);
  const bool preview = req.get_param_value("preview") == "1";
  const ReliefSettings settings = preview ? CoarseSettings(s.relief, st.config.previewVertices) : s.relief;
  WorkSlot slot(st, lane);
  if (!slot.ok) return AnswerUnworked(res, slot);
  const bool colour = !s.paint.filaments.empty();
  std::string error;
  auto grid = GridFor(st, source.path, settings.grid, settings.mapping.border, error, colour);
  if (!grid) return Fail(res, 400, source.name + ": " + error);
  if (IsStale(st, lane)) return Fail(res, 409, "stale: a newer request took its place");
  ColourPrint print;
  if (colour) {
    print = MakeColourPrint(*grid, settings, s.paint, true);
    if (!print.error.empty()) return Fail(res, 400, print.error);
  } else if (!IsPlainFlat(s.shape)) {
    // A shape sizes, crops and mirrors the picture itself: it reads the file as the command
    // line does.
    print.relief = MakeShapedRelief(source.path, settings, s.shape).relief;
    if (!print.relief.error.empty()) return Fail(res, 400, source.name + ": " + print.relief.error);
  } else {
    print.relief = MakeReliefFromGrid(*grid, settings);
  }
  const ReliefResult& r = print.relief;
  if (IsStale(st, lane)) return Fail(res, 409, "stale: a newer request took its place");
  if (r.triangles == 0) return Fail(res, 400, "no solid could be made");
  const std::vector<uint8_t> colours =
      colour ? ColourOfVertices(r.solid, print.painted.fit.plan, s.paint) : std::vector<uint8_t>();
  const uint32_t counts[2] = {static_cast<uint32_t>(r.solid.vertices.size()), static_cast<uint32_t>(r.triangles)};
  const size_t vertexBytes = r.solid.vertices.size() * 12, cornerBytes = r.triangles * 12;
  std::string bytes(sizeof counts + vertexBytes + cornerBytes + colours.size(), '\0');
  std::memcpy(bytes.data(), counts, sizeof counts);
  std::memcpy(bytes.data() + sizeof counts, r.solid.vertices.data(), vertexBytes);
  std::memcpy(bytes.data() + sizeof counts + vertexBytes, r.solid.triangles.data(), cornerBytes);
  if (!colours.empty()) std::memcpy(bytes.data() + sizeof counts + vertexBytes + cornerBytes, colours.data(), colours.size());
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const std::string out = fs::path(source.name).stem().string() + ".stl";
  res.set_header("X-Relief", PercentEncoded(SummaryJson(r, ms, preview, settings.grid.pitch,
                                                        CommandLine(source.name, out, s),
                                                        colour ? ColourJson(print, s.paint) : "")));
  res.set_content(std::move(bytes), "application/octet-stream");
}

struct Made {
  ReliefResult relief;
  ColourPrintFiles files;  // a colour print's: the 3MF's entries or the swap list
  const FormatName* format = nullptr;
  StudioSettings settings;
  Source source;
};

// The solid of a save or download, made as `relivox relief` makes it; false with the answer
// set when it cannot be.
bool MakeFile(StudioState& st, const httplib::Request& req, httplib::Response& res, Made& m) {
  m.settings = SettingsOf(req);
  if (!m.settings.error.empty()) return Fail(res, 400, m.settings.error), false;
  m.format = FindFormat(req.get_param_value("format"));
  if (!m.format) return Fail(res, 400, "the format must be stl, obj or 3mf"), false;
  m.source = FindSource(st, req.get_param_value("photo"));
  if (!m.source.error.empty()) return Fail(res, 404, m.source.error), false;
  const Lane none;
  WorkSlot slot(st, none);
  if (!slot.ok) return AnswerUnworked(res, slot), false;
  if (!m.settings.paint.filaments.empty()) {
    BrightnessResult read = ReadColourGrid(m.source.path, m.settings.relief);
    if (!read.error.empty()) return Fail(res, 400, m.source.name + ": " + read.error), false;
    ColourPrint print = MakeColourPrint(read.grid, m.settings.relief, m.settings.paint, true);
    if (!print.error.empty()) return Fail(res, 400, m.source.name + ": " + print.error), false;
    m.files = FilesOfColourPrint(print, m.settings.paint, m.format->format);
    m.relief = std::move(print.relief);
  } else {
    m.relief = MakeShapedRelief(m.source.path, m.settings.relief, m.settings.shape).relief;
  }
  if (!m.relief.error.empty()) return Fail(res, 400, m.source.name + ": " + m.relief.error), false;
  if (m.relief.triangles == 0) return Fail(res, 400, "no solid could be made"), false;
  return true;
}

// Writes into the folder under `name`: a temporary beside it first, then linked in (never
// over a file) or, when `overwrite`, renamed over it. False with the reason.
bool WriteInto(StudioState& st, const std::string& name, const std::function<std::string(ByteSink&)>& write,
               bool overwrite, bool& exists, std::string& error) {
  const fs::path target = fs::path(st.config.folder) / name;
  std::string temporary;
  {
    std::lock_guard lock(st.mutex);
    temporary = (fs::path(st.config.folder) / ("." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(st.saveCount++)))
                    .string();
  }
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return error = "cannot write in the folder: " + std::string(std::strerror(errno)), false;
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return error = "cannot write in the folder", false;
  }
  FileSink sink(file);
  error = write(sink);
  const int written = errno;
  std::string closeError;
  const bool closed = ::fflush(file) == 0 && ::fsync(fd) == 0;
  if (!CloseWrittenFile(file, name, closeError, written) || !closed || !error.empty()) {
    if (error.empty()) error = closeError.empty() ? "cannot write " + name : closeError;
    ::unlink(temporary.c_str());
    return false;
  }
  bool placed = false;
  if (overwrite) {
    placed = ::rename(temporary.c_str(), target.c_str()) == 0;
  } else {
    placed = ::link(temporary.c_str(), target.c_str()) == 0;
    exists = !placed && errno == EEXIST;
    ::unlink(temporary.c_str());
  }
  if (!placed) {
    if (overwrite) ::unlink(temporary.c_str());
    error = exists ? name + " is there already" : "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  SyncFolderOf(target.c_str());
  return true;
}

void AnswerExists(httplib::Response& res, const std::string& name, const std::string& error) {
  res.status = 409;
  res.set_content("{\"exists\":" + Json(name) + ",\"error\":" + Json(error) + "}", "application/json");
}

// Saves into the folder, and a colour print's swap list beside an STL or OBJ under the name
// the command line gives it. A file of either name is never replaced unless `overwrite=1`:
// the answer 409 with "exists" lets the page ask first.
void SaveFile(StudioState& st, const httplib::Request& req, httplib::Response& res) {
  const FormatName* format = FindFormat(req.get_param_value("format"));
  if (!format) return Fail(res, 400, "the format must be stl, obj or 3mf");
  const bool overwrite = req.get_param_value("overwrite") == "1";
  // The names are checked before the work, so that a question comes at once.
  const Source source = FindSource(st, req.get_param_value("photo"));
  const std::string name = SaveName(req.get_param_value("name"), source.name, *format);
  const bool swaps = !SettingsOf(req).paint.filaments.empty() && format->format != ReliefFormat::ThreeMf;
  const std::string listName = swaps ? SwapListNameFor(name) : "";
  std::error_code ec;
  for (const std::string& each : {name, listName})
    if (!overwrite && !each.empty() && fs::exists(fs::path(st.config.folder) / each, ec))
      return AnswerExists(res, each, each + " is there already");
  Made m;
  if (!MakeFile(st, req, res, m)) return;
  bool exists = false;
  std::string error;
  auto solid = [&](ByteSink& sink) { return WriteSolid(m.relief.solid, m.format->format, sink, {}, m.files.entries); };
  auto list = [&](ByteSink& sink) {
    return sink.Put(m.files.swapList.data(), m.files.swapList.size()) ? std::string() : "cannot write " + listName;
  };
  for (const auto& [each, write] : {std::pair<std::string, std::function<std::string(ByteSink&)>>{name, solid},
                                    {listName, list}}) {
    if (each.empty()) continue;
    if (!WriteInto(st, each, write, overwrite, exists, error))
      return exists ? AnswerExists(res, each, error) : Fail(res, 500, error);
  }
  res.set_content("{\"saved\":" + Json(name) + (swaps ? ",\"swaps\":" + Json(listName) : "") +
                      ",\"command\":" + Json(CommandLine(m.source.name, name, m.settings)) + "}",
                  "application/json");
}

// The file to the browser; a colour print's swap list goes with an STL or OBJ in the
// X-Swap-List header (percent-encoded), for the page to give as a second file.
void DownloadFile(StudioState& st, const httplib::Request& req, httplib::Response& res) {
  Made m;
  if (!MakeFile(st, req, res, m)) return;
  StringSink sink;
  if (std::string error = WriteSolid(m.relief.solid, m.format->format, sink, {}, m.files.entries); !error.empty())
    return Fail(res, 500, error);
  const std::string name = SaveName(req.get_param_value("name"), m.source.name, *m.format);
  res.set_header("Content-Disposition", "attachment; filename*=UTF-8''" + PercentEncoded(name));
  if (!m.files.swapList.empty()) res.set_header("X-Swap-List", PercentEncoded(m.files.swapList));
  res.set_content(std::move(sink.bytes), m.format->mime);
}

enum class Method { Get, Post };
struct Route {
  Method method;
  const char* path;
  void (*handle)(StudioState&, const httplib::Request&, httplib::Response&);
};

constexpr std::array kRoutes = {
    Route{Method::Get, "/api/controls", Controls},   Route{Method::Get, "/api/photos", Photos},
    Route{Method::Post, "/api/upload", UploadPhoto}, Route{Method::Post, "/api/relief", MakeView},
    Route{Method::Post, "/api/save", SaveFile},      Route{Method::Post, "/api/download", DownloadFile},
};

}  // namespace

StudioServer::StudioServer() : state(std::make_unique<StudioState>()) {}
StudioServer::~StudioServer() {
  if (state && !state->uploads.empty()) {
    std::error_code ec;
    fs::remove_all(state->uploads, ec);
  }
}

std::string OpenStudio(StudioServer& server, const StudioConfig& config) {
  StudioState& st = *server.state;
  st.config = config;
  std::error_code ec;
  if (!fs::is_directory(config.folder, ec)) return config.folder + ": not a folder";
  if (!fs::is_regular_file(fs::path(config.page) / "index.html", ec))
    return "the studio's page is not installed (no index.html in " + config.page + ")";
  const int workers = std::clamp(config.workers, 1, 64);
  st.slots.release(workers);
  std::string pattern = (fs::temp_directory_path(ec) / "relivox-studio-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return "cannot make a folder for uploads: " + std::string(std::strerror(errno));
  st.uploads = pattern;

  httplib::Server& http = st.http;
  // A few connections at once: the page's requests, the work itself bounded by the slots.
  http.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers) + 6); };
  http.set_payload_max_length(config.maxUpload);
  // The library's own options add SO_REUSEPORT, with which a second studio would share the
  // port with the first instead of falling back to a free one.
  http.set_socket_options([](int sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http.set_file_extension_and_mimetype_mapping("js", "text/javascript");
  http.set_mount_point("/", config.page);
  for (const Route& route : kRoutes) {
    auto handle = [&st, route](const httplib::Request& req, httplib::Response& res) { route.handle(st, req, res); };
    if (route.method == Method::Get)
      http.Get(route.path, handle);
    else
      http.Post(route.path, handle);
  }
  const std::string tooLarge = "too large: at most " + std::to_string(config.maxUpload >> 20) + " MB";
  http.set_error_handler([tooLarge](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    Fail(res, res.status, res.status == 413 ? tooLarge : "not found");
  });
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
    std::string what = "the request failed";
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      what = "out of memory";
    } catch (const std::exception& x) {
      what = x.what();
    } catch (...) {
    }
    Fail(res, 500, what);
  });

  if (config.port > 0 && http.bind_to_port(config.host, config.port)) {
    server.port = config.port;
  } else {
    server.port = http.bind_to_any_port(config.host);
    if (server.port <= 0) return "cannot listen on " + config.host;
  }

  // Other web pages in the same browser can send requests here too. A page of another origin
  // says so in its Origin header and is refused; a Host other than the loopback names (a
  // name of the attacker's that now points at 127.0.0.1) is refused while serving on loopback.
  const std::string port = ":" + std::to_string(server.port);
  const bool loopback = config.host == "127.0.0.1" || config.host == "localhost" || config.host == "::1";
  http.set_pre_routing_handler([port, loopback](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    const bool ownHost = host == "127.0.0.1" + port || host == "localhost" + port || host == "[::1]" + port;
    const std::string origin = req.get_header_value("Origin");
    if ((loopback && !ownHost) || (!origin.empty() && origin != "http://" + host)) {
      Fail(res, 403, "refused: the studio answers only its own page");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  return "";
}

void ServeStudio(StudioServer& server) {
  StudioState& st = *server.state;
  {
    std::lock_guard lock(st.mutex);
    if (st.stopped) return;
    st.serving = true;
  }
  st.http.listen_after_bind();
  std::lock_guard lock(st.mutex);
  st.serving = false;
}

// The library's stop does nothing before its loop runs: a stop that comes just as serving
// starts waits for the loop, so that it is never lost.
void StopStudio(StudioServer& server) {
  StudioState& st = *server.state;
  for (;;) {
    {
      std::lock_guard lock(st.mutex);
      st.stopped = true;
      if (!st.serving) return;
    }
    if (st.http.is_running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  st.http.stop();
}

std::counting_semaphore<64>& StudioWorkSlots(StudioServer& server) { return server.state->slots; }

}  // namespace relivox
