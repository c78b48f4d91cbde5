#include "shell/runtime_handoff.h"

#include "runtime/src/recomp.h"
#include "shell/runtime_callback_set.h"

namespace zrv::shell {

void hand_over_to_runtime() {
    recomp::RuntimeStartInfo info;  // argc 0, no argv, version -1.-1.-1, no window yet
    fill_runtime_callbacks(info);
    recomp::start_runtime(info);
}

}  // namespace zrv::shell
