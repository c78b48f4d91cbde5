#pragma once
// The kit's spans and scan-out keep their per-thread state in zrv::per_thread (kit/threads).
#include "kit/threads/per_thread.h"

namespace rdp {
using zrv::per_thread;
}  // namespace rdp
