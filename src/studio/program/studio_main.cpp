// relivox-studio: the studio's server as a program of its own, started by `relivox studio`
// (which checks the options), so that the modeller's program loads no web libraries.
//   relivox-studio HOST PORT FOLDER PAGE OPEN
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include "studio/server.h"

extern char** environ;

int main(int argc, char** argv) {
  using namespace relivox;
  if (argc != 6) {
    std::fprintf(stderr, "relivox-studio: started by `relivox studio`; see relivox studio --help\n");
    return 2;
  }
  StudioConfig config;
  config.host = argv[1];
  config.port = std::atoi(argv[2]);
  config.folder = argv[3];
  config.page = argv[4];
  const bool open = std::string(argv[5]) == "1";

  // Ctrl-C and TERM are waited for on a thread of their own, which stops the server; the
  // server's threads never see them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  StudioServer server;
  if (std::string error = OpenStudio(server, config); !error.empty()) {
    std::fprintf(stderr, "relivox: %s\n", error.c_str());
    return 1;
  }
  const std::string host = config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
  const std::string address = "http://" + host + ":" + std::to_string(server.port) + "/";
  if (config.port > 0 && server.port != config.port)
    std::printf("relivox: port %d is taken; using %d\n", config.port, server.port);
  std::printf("relivox studio: %s (Ctrl-C ends it)\n", address.c_str());
  std::fflush(stdout);

  std::thread waiter([&server, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    StopStudio(server);
  });
  if (open) {
    pid_t pid = 0;
    const char* args[] = {"xdg-open", address.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
      std::fprintf(stderr, "relivox: cannot run xdg-open; open %s in a browser\n", address.c_str());
  }
  ServeStudio(server);
  // The server may also end on its own (its socket failed): the waiter is woken to finish.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  std::printf("relivox studio: stopped\n");
  return 0;
}
