/*
 * Declares the studio subcommand and then turns the running process into the studio's server
 * program. The two functions share only the StudioOptions object: the parser writes into it by
 * reference, so it must outlive parsing, and RunStudio reads it afterwards. The folder, page and
 * program are checked before the exec, because a successful exec does not return and nothing here
 * could report a problem after it.
 */
#include "app/studio_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "platform/files.h"

namespace relivox {

namespace fs = std::filesystem;

CLI::App* AddStudioCommand(CLI::App& app, StudioOptions& o) {
  CLI::App* c = app.add_subcommand("studio", "a page in the browser that makes reliefs and lithophanes, with a 3D preview");
  c->add_option("FOLDER", o.folder, "where the page lists photographs and saves files")->capture_default_str();
  c->add_option("--port", o.port, "the port, 0..65535 (0 for any free one); a taken port falls back to a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  c->add_flag("--open", o.open, "open the page in the browser (xdg-open)");
  c->add_option("--listen", o.listen, "the address to serve on; other than 127.0.0.1, anyone who reaches it may use it")
      ->capture_default_str();
  return c;
}

int RunStudio(const StudioOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.folder, ec)) {
    std::fprintf(stderr, "relivox: %s: not a folder\n", o.folder.c_str());
    return 1;
  }
  const std::string page = InstalledDataFile("studio/index.html");
  // This call sets or clears ec again, so the test in the loop speaks of the link and not of the
  // folder check above.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  std::string program;
  // Beside the program in the build tree, in lib/relivox when installed.
  for (const fs::path& place : {self.parent_path() / "relivox-studio", self.parent_path() / "../lib/relivox/relivox-studio"}) {
    std::error_code typeError;
    if (!ec && fs::is_regular_file(place, typeError)) {
      // Resolves the dots in the text alone: /usr/bin/../lib/relivox/relivox-studio becomes
      // /usr/lib/relivox/relivox-studio.
      program = place.lexically_normal().string();
      break;
    }
  }
  if (page.empty() || program.empty()) {
    std::fprintf(stderr, "relivox: the studio is not installed (%s missing)\n",
                 program.empty() ? "relivox-studio" : "share/relivox/studio");
    return 1;
  }
  if (o.listen != "127.0.0.1" && o.listen != "localhost" && o.listen != "::1")
    std::fprintf(stderr,
                 "relivox: warning: serving on %s: anyone who can reach it may read the photographs in %s and "
                 "write files there\n",
                 o.listen.c_str(), o.folder.c_str());
  // port and pageFolder are named strings because args holds bare pointers into them, which must
  // stay valid until the exec.
  const std::string port = std::to_string(o.port);
  const std::string pageFolder = fs::path(page).parent_path().string();
  // An exec discards whatever stdio still buffers, so the warning goes out first.
  std::fflush(stderr);
  const char* args[] = {program.c_str(), o.listen.c_str(), port.c_str(), o.folder.c_str(), pageFolder.c_str(),
                        o.open ? "1" : "0", nullptr};
  ::execv(program.c_str(), const_cast<char**>(args));
  // Reached only when execv failed, with errno still holding its reason.
  std::fprintf(stderr, "relivox: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace relivox
