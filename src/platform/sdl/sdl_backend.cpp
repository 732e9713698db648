#include "platform/sdl/sdl_backend.h"

namespace relivox {

std::unique_ptr<Backend> MakeSdlBackend(std::string& error) {
  error = "not built yet";
  return nullptr;
}

}  // namespace relivox
