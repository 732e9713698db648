// A window module from another build of the program: the structures it was built with are
// not the program's. The program must refuse it without calling into it.
#include <cstdlib>

#include "platform/window.h"

extern "C" {

__attribute__((visibility("default"))) extern const relivox::WindowLayout relivox_window_layout;
const relivox::WindowLayout relivox_window_layout{relivox::kWindowLayout.version, relivox::kWindowLayout.platform + 8,
                                                  relivox::kWindowLayout.display, relivox::kWindowLayout.mouse,
                                                  relivox::kWindowLayout.image};

__attribute__((visibility("default"))) relivox::Backend* relivox_open_window(const relivox::WindowServices&,
                                                                           std::string&) {
  std::abort();
}

}  // extern "C"
