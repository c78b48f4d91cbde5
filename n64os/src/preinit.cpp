#include "n64os/src/audio_interface.h"
#include "n64os/src/events.h"
#include "n64os/src/runtime_callbacks.h"
#include "n64os/src/threads.h"
#include "n64os/src/timers.h"

namespace n64os {

void preinit(uint8_t* rdram, renderer::WindowHandle window) {
    // The Game Start Thread runs the game's boot code: its sends go straight to the queues.
    set_main_thread();
    init_events(rdram, window);
    init_timers(rdram);
    init_audio();
    start_thread_cleaner();
}

}  // namespace n64os
