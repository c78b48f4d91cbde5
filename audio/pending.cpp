// Stand-ins for the parts of the sound output that are not built yet.
#include "audio/audio_output.h"
#include "n64os/src/pending_report.h"

namespace zrv::audio {

// No sound output yet: the rate is not kept.
void audio_set_frequency(uint32_t) { ZRV_PENDING("[pendente] audio_set_frequency"); }

}  // namespace zrv::audio
