#pragma once
// The front end's records keep positions, sizes and counters as signed words at fixed offsets.
#include <cstdint>

#include "common/game_memory.h"

namespace zrv::game {

inline int32_t field_get(const uint8_t* rdram, uint32_t record, uint32_t field) {
    return recomp::load_s32(rdram, record + field);
}
inline void field_set(uint8_t* rdram, uint32_t record, uint32_t field, int32_t v) {
    recomp::store_u32(rdram, record + field, static_cast<uint32_t>(v));
}

}  // namespace zrv::game
