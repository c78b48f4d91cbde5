// The native build has no Direct3D: the presenter never starts and the producers find it inactive.
#include "video/presenter.h"
#include "video/presenter_shared.h"

namespace zrv::video {

bool presenter_start(void*, const zrv::shell::Settings&) { return false; }
void presenter_stop() {}
void presenter_fail_next_present(uint32_t) {}
void signal_presenter_frame() {}

}  // namespace zrv::video
