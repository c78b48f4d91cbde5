/*
 * Holds the counters and pointers shared between threads; all are atomics, so callers need no
 * lock.
 */
#include "shell/host_counters.h"

#include "shell/game_memory_base.h"

namespace zrv::shell {

std::atomic<uint64_t> vi_counter{0};
std::atomic<uint64_t> gfx_task_count{0};
std::atomic<uint64_t> screen_update_count{0};
std::atomic<uint8_t*> rdram_base_ptr{nullptr};
std::atomic<uint16_t> player1_buttons{0};

uint64_t vi_count() { return vi_counter.load(std::memory_order_relaxed); }

// Relaxed order is enough: no increment is lost, and no other data is published through the count.
void vi_callback() { vi_counter.fetch_add(1, std::memory_order_relaxed); }

uint8_t* rdram_base() { return rdram_base_ptr.load(std::memory_order_acquire); }

}  // namespace zrv::shell
