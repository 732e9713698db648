// `relivox studio`: its options, and the start of the studio's server program.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace relivox {

struct StudioOptions {
  int port = 8329;
  bool open = false;
  std::string listen = "127.0.0.1";
  std::string folder = ".";
};

CLI::App* AddStudioCommand(CLI::App& app, StudioOptions& o);

// Starts the server program in place of this one; returns only when it cannot.
int RunStudio(const StudioOptions& o);

}  // namespace relivox
