#pragma once
// The console's RSP task record as the game fills it: 16 words, each in host order in game memory,
// so a host view of whole words over game memory reads it correctly.
#include <cstddef>
#include <cstdint>

namespace recomp {

struct OSTask {
    uint32_t type;
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;
    uint32_t ucode_size;
    uint32_t ucode_data;
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;
    uint32_t data_size;
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);
static_assert(offsetof(OSTask, ucode_data) == 24);

constexpr uint32_t kTaskTypeGfx = 1;
constexpr uint32_t kTaskTypeAudio = 2;

}  // namespace recomp
