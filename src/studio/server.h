// The studio's web server: the page and its scripts from the install's share folder, and a
// few routes, each a thin call into the print path that `relivox relief` runs, so that a file
// saved from the page is byte for byte the command line's.
#pragma once

#include <cstdint>
#include <memory>
#include <semaphore>
#include <string>

namespace relivox {

struct StudioConfig {
  std::string host = "127.0.0.1";
  int port = 8329;         // 0 for any free port; a taken port falls back to a free one
  std::string folder = ".";  // where photographs are listed and files saved
  std::string page;        // the folder of index.html and its scripts
  size_t maxUpload = 64u << 20;
  int workers = 2;         // reliefs made at once; more requests wait, or give up when stale
  int previewVertices = 240;  // along the longer side of the preview while a control moves
};

struct StudioState;

struct StudioServer {
  StudioServer();
  ~StudioServer();
  std::unique_ptr<StudioState> state;
  int port = 0;  // the port bound
};

// Binds the address; the reason it cannot, or empty.
std::string OpenStudio(StudioServer& server, const StudioConfig& config);
// Serves until StopStudio (from any thread).
void ServeStudio(StudioServer& server);
void StopStudio(StudioServer& server);

// The slots the reliefs are made in; a test holds them to keep requests waiting.
std::counting_semaphore<64>& StudioWorkSlots(StudioServer& server);

}  // namespace relivox
