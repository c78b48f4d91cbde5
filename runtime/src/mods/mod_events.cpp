/*
 * Keeps a list of mod callbacks for each event number and runs them when the event is triggered.
 * The table must be sized before callbacks are registered, because registration does not check the
 * number; sorting then arranges each list by mod order. Triggering an unknown event ends the
 * process.
 */
#include <cstdio>

#include "n64os/src/error_report.h"
#include "runtime/src/mods/mod_hooks.h"
#include "runtime/src/mods/mods.h"

namespace recomp::mods {

namespace {

// Where the fatal report of an event out of range says it comes from.
constexpr const char* kEventsSource = "runtime/src/mod_events";
constexpr int kEventsSourceLine = 30;

std::vector<std::vector<HookEntry>> events;

}  // namespace

void resize_events(size_t count) { events.resize(count); }
void register_event_callback(size_t event, size_t mod_index, recomp_func_t* function) {
    events[event].push_back({mod_index, function});
}
void sort_event_callbacks(const ModContext& context) {
    for (std::vector<HookEntry>& callbacks : events) sort_by_order_position(callbacks, context, false);
}
void clear_events() { events.clear(); }

void recomp_trigger_event(uint8_t* rdram, CpuContext* ctx, uint32_t event) {
    if (event >= events.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event, events.size());
        n64os::message_box("Encountered an error with loaded mods: event index out of bounds");
        n64os::quick_exit(kEventsSource, kEventsSourceLine, "recomp_trigger_event", 1);
    }
    // Each callback starts with the registers of the trigger, and the caller gets them back
    // unchanged; only changes to memory last.
    const CpuContext called_with = *ctx;
    for (const HookEntry& callback : events[event]) {
        callback.function(rdram, ctx);
        *ctx = called_with;
    }
}

}  // namespace recomp::mods
