#pragma once
// FormatSpec: the record through which the formatter's routines share one conversion, kept in the
// engine's frame on the game stack (56 bytes). A field is delivered as: filling spaces (right-justified),
// prefix (from the text buffer), zeros, part 1 (from `text`), zeros, part 2 (from text + part1_len),
// zeros, filling spaces (left-justified).
#include <cstdint>

#include "common/game_memory.h"

namespace zrv::game {

namespace format_spec {
constexpr uint32_t kValue = 0x00;             // 8 bytes: 64-bit integer or double, high word first
constexpr uint32_t kText = 0x08;              // u32 game address of the converted text
constexpr uint32_t kPrefixLen = 0x0C;         // s32
constexpr uint32_t kZerosAfterPrefix = 0x10;  // s32
constexpr uint32_t kPart1Len = 0x14;          // s32
constexpr uint32_t kZerosAfterPart1 = 0x18;   // s32
constexpr uint32_t kPart2Len = 0x1C;          // s32
constexpr uint32_t kZerosAfterPart2 = 0x20;   // s32
constexpr uint32_t kPrecision = 0x24;         // s32, -1 when none
constexpr uint32_t kWidth = 0x28;             // s32, 0 when none
constexpr uint32_t kCount = 0x2C;             // s32 characters delivered so far
constexpr uint32_t kFlags = 0x30;             // u32 flag bits below
constexpr uint32_t kQualifier = 0x34;         // u8: 0, 'h', 'l' or 'L'
constexpr uint32_t kSize = 56;

// The six counts of a field, in delivery order.
constexpr uint32_t kCounts[6] = {kPrefixLen, kZerosAfterPrefix, kPart1Len, kZerosAfterPart1, kPart2Len, kZerosAfterPart2};

constexpr uint32_t kFlagSpace = 0x01;      // ' '
constexpr uint32_t kFlagPlus = 0x02;       // '+'
constexpr uint32_t kFlagLeft = 0x04;       // '-'
constexpr uint32_t kFlagAlternate = 0x08;  // '#'
constexpr uint32_t kFlagZeroPad = 0x10;    // '0'
}  // namespace format_spec

// Typed view of one FormatSpec in game memory.
class FormatSpecRef {
public:
    FormatSpecRef(uint8_t* rdram, uint32_t addr) : rdram_(rdram), addr_(addr) {}
    uint32_t addr() const { return addr_; }
    int32_t get(uint32_t field) const { return recomp::load_s32(rdram_, addr_ + field); }
    void set(uint32_t field, int32_t v) const { recomp::store_s32(rdram_, addr_ + field, v); }
    uint32_t text() const { return recomp::load_u32(rdram_, addr_ + format_spec::kText); }
    void set_text(uint32_t a) const { recomp::store_u32(rdram_, addr_ + format_spec::kText, a); }
    uint32_t flags() const { return recomp::load_u32(rdram_, addr_ + format_spec::kFlags); }
    uint64_t value() const { return recomp::load_u64(rdram_, addr_ + format_spec::kValue); }
    void set_value(uint64_t v) const { recomp::store_u64(rdram_, addr_ + format_spec::kValue, v); }
    uint8_t qualifier() const { return recomp::load_u8(rdram_, addr_ + format_spec::kQualifier); }
    void set_qualifier(uint8_t q) const { recomp::store_u8(rdram_, addr_ + format_spec::kQualifier, q); }

private:
    uint8_t* rdram_;
    uint32_t addr_;
};

}  // namespace zrv::game
