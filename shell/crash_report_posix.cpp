#include "shell/crash_report.h"

namespace zrv::shell {

// The native build is for tests, which run under the sanitizers' own crash reports.
void install_crash_handler() {}

}  // namespace zrv::shell
