#include "shell/launch.h"

namespace zrv::shell {

void prepare_play_platform() {}

}  // namespace zrv::shell
