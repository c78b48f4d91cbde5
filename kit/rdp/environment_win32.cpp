#include <windows.h>

#include "kit/rdp/pipeline_gate.h"

namespace rdp {

// The system's environment block, which the C library's copy does not follow.
bool environment_has(const char* name) { return GetEnvironmentVariableA(name, nullptr, 0) != 0; }

}  // namespace rdp
