#include "audio/output_device.h"

namespace zrv::audio {

// The native build exists to test and measure: the wall-clock model consumes the AI.
bool platform_has_output_device() { return false; }
std::unique_ptr<OutputDevice> make_default_output_device() { return nullptr; }

}  // namespace zrv::audio
