#pragma once
// What the functions offered to mods share: strings read from game memory, string results copied
// into the mod heap for the mod to free, and configuration values put into result registers.
#include <cstdint>
#include <string>

#include "common/cpu_context.h"
#include "runtime/src/mods/config.h"

namespace recomp::mods {

// The NUL-ended string at a game address. A string with no NUL before the end of usable game memory
// (0xA0000000) is taken up to there; an address outside usable memory gives an empty string.
std::string read_rdram_string(const uint8_t* rdram, uint32_t address);

// Copies the text and a NUL into a new mod-heap block of (length rounded down to 16) + 16 bytes; v0
// gets its game address, or 0 when the heap cannot give one.
void return_heap_string(uint8_t* rdram, CpuContext* ctx, const std::string& text);

// v0: a bool as 0 or 1, an enum value sign-extended, a number truncated toward zero to 32 bits and
// sign-extended (NaN gives 0, numbers beyond the 32-bit range the nearest end); anything else 0.
void return_config_u32(CpuContext* ctx, const config::ConfigValue& value);
// f0, the whole slot: a number as it is, an enum value as unsigned, a bool as 0.0 or 1.0; else all zero.
void return_config_double(CpuContext* ctx, const config::ConfigValue& value);

}  // namespace recomp::mods
