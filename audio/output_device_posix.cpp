#include "audio/output_device.h"

namespace zrv::audio {

// The native build plays nothing: it exists to test and measure; the wall-clock model consumes the AI.
std::unique_ptr<OutputDevice> make_default_output_device() { return nullptr; }

}  // namespace zrv::audio
