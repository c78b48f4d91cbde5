#pragma once
// The console-library calls of the kernel, each as the game makes it: arguments in the console calling
// convention, the call, the result from v0. Thread and queue calls go to the runtime's replacements,
// receives and sends to the host's wrappers, event registrations and the frame swap to the host's
// overrides; the video, controller and motor routines are reached at their game addresses.
#include "game/abi.h"
#include "game/kernel/kernel_layout.h"

namespace zrv::game {

// Game addresses of console-library routines that the kernel calls.
namespace library {
constexpr uint32_t kOsViBlack = 0x8006EF50;
constexpr uint32_t kOsViSetMode = 0x8006F360;
constexpr uint32_t kOsViSetSpecialFeatures = 0x8006F3D0;
constexpr uint32_t kOsViGetCurrentFramebuffer = 0x8006F5E0;
constexpr uint32_t kOsContInit = 0x8006F970;
constexpr uint32_t kOsMotorInit = 0x80073BEC;
constexpr uint32_t kOsContStartQuery = 0x80073ED0;
constexpr uint32_t kOsContGetQuery = 0x80073F54;
}  // namespace library

constexpr int32_t kNoBlock = 0;
constexpr int32_t kBlock = 1;

void os_create_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record, int32_t id, uint32_t entry, uint32_t arg,
                      uint32_t stack_top, int32_t priority);
void os_start_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record);
void os_stop_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record);
void os_destroy_thread(uint8_t* rdram, CpuContext* ctx, uint32_t record);
void os_set_thread_pri(uint8_t* rdram, CpuContext* ctx, uint32_t record, int32_t priority);  // 0: the caller
void os_create_queue(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t buffer, int32_t slots);
// Through the host's wrappers; 0 or -1.
int32_t os_recv(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t out, int32_t flag);
int32_t os_send(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t message, int32_t flag);
// Through the host's overrides.
void os_set_event_mesg(uint8_t* rdram, CpuContext* ctx, uint32_t event, uint32_t queue, uint32_t message);
void os_vi_set_event(uint8_t* rdram, CpuContext* ctx, uint32_t queue, uint32_t message, uint32_t retrace_count);
void os_vi_swap_buffer(uint8_t* rdram, CpuContext* ctx, uint32_t framebuffer);
// A library routine at its game address with up to three argument words; v0 as a word.
uint32_t os_call(uint8_t* rdram, CpuContext* ctx, uint32_t routine, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0);

// A kernel thread created with argument 0 and started.
void create_and_start(uint8_t* rdram, CpuContext* ctx, const kernel_layout::KernelThread& t);

}  // namespace zrv::game
