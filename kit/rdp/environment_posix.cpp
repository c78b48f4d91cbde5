/*
 * Tells whether an environment variable is set.
 */
#include <cstdlib>

#include "kit/rdp/pipeline_gate.h"

namespace rdp {

// One set to an empty string still counts.
bool environment_has(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace rdp
