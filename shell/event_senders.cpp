// The events whose messages host threads raise: the translated microcode's SP and SP_BREAK, the RDP
// back end's DP. The game registers them through osSetEventMesg; the host sends from its own threads.
#include <cstdio>

#include "n64os/src/external_messages.h"
#include "shell/os_overrides.h"

namespace zrv::shell {

std::atomic<uint32_t> event_queue_table[kEventCount];
std::atomic<uint32_t> event_message_table[kEventCount];

namespace {

const char* event_name(uint32_t event) {
    if (event == kEventSp) return "SP";
    if (event == kEventDp) return "DP";
    return "SP_BREAK";
}

bool send_event(uint32_t event, n64os::MessageSource source) {
    const uint32_t queue = event_queue_table[event].load();
    if (queue == 0) return false;
    n64os::enqueue_external_message(queue, event_message_table[event].load(), false, source);
    return true;
}

}  // namespace

void remember_event_message(uint32_t event, uint32_t queue, uint32_t message) {
    if (event != kEventSp && event != kEventDp && event != kEventSpBreak) return;
    event_message_table[event].exchange(message);
    event_queue_table[event].exchange(queue);
    std::printf("[evt] osSetEventMesg(%s, fila=0x%08X, msg=0x%08X)\n", event_name(event), queue, message);
}

bool send_sp_event() { return send_event(kEventSp, n64os::MessageSource::SP); }
bool send_sp_break_event() { return send_event(kEventSpBreak, n64os::MessageSource::SP); }
bool send_dp_event() { return send_event(kEventDp, n64os::MessageSource::DP); }

}  // namespace zrv::shell
