#include <windows.h>
#include <mmsystem.h>

#include "shell/launch.h"

namespace zrv::shell {

void prepare_play_platform() {
    timeBeginPeriod(1);
    // Execution-speed and timer-resolution throttling off: a game that is throttled misses retraces.
    PROCESS_POWER_THROTTLING_STATE state = {};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = 5;
    state.StateMask = 0;
    SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof(state));
}

}  // namespace zrv::shell
