// Stand-ins for the parts of the sound output that are not built yet.
#include "audio/audio_output.h"
#include "n64os/src/pending_report.h"

namespace zrv::audio {

// No sound output yet: the rate is not kept.
void audio_set_frequency(uint32_t) { ZRV_PENDING("[pendente] audio_set_frequency"); }

void audio_output_init(const std::optional<std::string>&, bool) { ZRV_PENDING("[pendente] audio_output_init"); }
void audio_output_shutdown() { ZRV_PENDING("[pendente] audio_output_shutdown"); }

}  // namespace zrv::audio
