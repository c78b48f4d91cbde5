#pragma once
// The shapes shared by the career's one-field accessors: a0 is the record, a1 the value.
#include "game/abi.h"
#include "game/career/career_layout.h"

namespace zrv::game::career_access {

inline uint32_t record(const uint8_t* rdram, const CpuContext* ctx) { return arg_word(rdram, ctx, 0); }
inline int32_t word(const uint8_t* rdram, uint32_t addr) { return static_cast<int32_t>(recomp::load_u32(rdram, addr)); }
inline void put_word(uint8_t* rdram, uint32_t addr, int32_t v) { recomp::store_u32(rdram, addr, static_cast<uint32_t>(v)); }

// Sub-records of the career at c by index; series by id count from the first set whatever set is active.
inline uint32_t career_team_addr(uint32_t c, int32_t i) { return c + career::kTeams + career_team::kBytes * static_cast<uint32_t>(i); }
inline uint32_t career_car_addr(uint32_t c, int32_t i) { return c + career::kCars + career_car::kBytes * static_cast<uint32_t>(i); }
inline uint32_t career_course_addr(uint32_t c, int32_t i) { return c + career::kCourses + career_course::kBytes * static_cast<uint32_t>(i); }
inline uint32_t career_series_addr(uint32_t c, int32_t id) { return c + career::kFirstSetSeries + career_series::kBytes * static_cast<uint32_t>(id); }
inline uint32_t career_slot_addr(uint32_t c, int32_t slot) { return c + career::kSlots + career::kSlotBytes * static_cast<uint32_t>(slot); }
// Entry p of the standings or the grid order.
inline uint32_t career_order_addr(uint32_t c, uint32_t order, int32_t p) { return c + order + 4 * static_cast<uint32_t>(p); }

// v0 = the word or byte at a0 + field.
inline void return_word(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return_u32_sign_extended(ctx, recomp::load_u32(rdram, record(rdram, ctx) + field));
}
inline void return_byte(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    return_s32(ctx, recomp::load_u8(rdram, record(rdram, ctx) + field));
}
// The word or the low byte of a1 stored at a0 + field.
inline void store_word_arg(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    recomp::store_u32(rdram, record(rdram, ctx) + field, arg_word(rdram, ctx, 1));
}
inline void store_byte_arg(uint8_t* rdram, CpuContext* ctx, uint32_t field) {
    recomp::store_u8(rdram, record(rdram, ctx) + field, static_cast<uint8_t>(arg_word(rdram, ctx, 1)));
}
inline void store_byte(uint8_t* rdram, CpuContext* ctx, uint32_t field, uint8_t v) {
    recomp::store_u8(rdram, record(rdram, ctx) + field, v);
}

// Copies at most 12 characters of a zero-terminated text and a terminating zero (13 bytes at dst).
inline void copy_name12(uint8_t* rdram, uint32_t dst, uint32_t src) {
    uint32_t n = 0;
    for (; n < 12; n++) {
        const uint8_t ch = recomp::load_u8(rdram, src + n);
        if (ch == 0) break;
        recomp::store_u8(rdram, dst + n, ch);
    }
    recomp::store_u8(rdram, dst + n, 0);
}

}  // namespace zrv::game::career_access
