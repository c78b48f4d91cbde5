#pragma once
// The per-view list of drawn cars, ordered by overlap and depth and spliced into the ordering table
// by the view's last queue item. deferred_cars_reset and flush_deferred_cars_node are in
// scene_drawers.h.
#include "game/abi.h"
#include "game/render/scene_drawers.h"

namespace zrv::game {

void deferred_car_add(uint8_t* rdram, CpuContext* ctx);           // a0 car record
void point_in_front_of_segment(uint8_t* rdram, CpuContext* ctx);  // a0 point, a1 segment: v0 1 or 0
void flush_deferred_cars(uint8_t* rdram, CpuContext* ctx);

namespace deferred_cars {
constexpr uint32_t kCount = 0x8007FA70;        // s32
constexpr uint32_t kCars = 0x800B4A10;         // 8 car records, in drawing order
constexpr uint32_t kBehindMasks = 0x800B4A30;  // bit k of word i: car i follows car k
constexpr uint32_t kGroupMembers = 0x800B4A50; // 8 groups of 8 car records
constexpr uint32_t kGroupSizes = 0x800B4B50;
constexpr uint32_t kGroupBuckets = 0x800B4B70;
constexpr uint32_t kSlots = 8;
constexpr uint32_t member(uint32_t group, uint32_t k) { return kGroupMembers + 4 * (kSlots * group + k); }
}  // namespace deferred_cars

}  // namespace zrv::game
