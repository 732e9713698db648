#include "app/modeller.h"

namespace relivox {

int RunModeller(Platform&) { return 0; }

}  // namespace relivox
