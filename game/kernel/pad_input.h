#pragma once
// Controller reading: the serial-interface read, raw records mapped onto the game's input flags, sticks
// as floats, press-once reading, the stick as auto-repeating directions and the race response curve,
// and the per-block updates that run them for the four pads.
#include "game/abi.h"
#include "game/kernel/input_records.h"

namespace zrv::game {

// Serial interface and reads.
void serial_use_begin(uint8_t* rdram, CpuContext* ctx);
void serial_use_end(uint8_t* rdram, CpuContext* ctx);
void start_pad_read(uint8_t* rdram, CpuContext* ctx);
void read_pads(uint8_t* rdram, CpuContext* ctx);

// One PadRecord (a0 rec).
void map_pad_buttons(uint8_t* rdram, CpuContext* ctx);
void stick_byte_to_float(uint8_t* rdram, CpuContext* ctx);  // a1 signed byte; f0
void pad_sticks_to_float(uint8_t* rdram, CpuContext* ctx);
void pad_copy_inputs(uint8_t* rdram, CpuContext* ctx);      // a0 destination, a1 source
void consume_pressed(uint8_t* rdram, CpuContext* ctx);      // a1 mask
void refresh_consumed(uint8_t* rdram, CpuContext* ctx);
void take_pressed(uint8_t* rdram, CpuContext* ctx);         // a1 mask; v0 the bits that were set
void take_all_pressed(uint8_t* rdram, CpuContext* ctx);     // a1 mask; v0 mask or 0
void pad_bind_raw(uint8_t* rdram, CpuContext* ctx);         // a1 port

// The stick as directions, and the response curve.
void axis_repeat_positive(uint8_t* rdram, CpuContext* ctx);  // a1 timer, a2 axis, a3 flag
void axis_repeat_negative(uint8_t* rdram, CpuContext* ctx);  // a1 timer, a2 axis, a3 flag
void stick_to_directions(uint8_t* rdram, CpuContext* ctx);
void deadzone_square_curve(uint8_t* rdram, CpuContext* ctx);  // a1 float bits; f0
void shape_stick_axes(uint8_t* rdram, CpuContext* ctx);

// One InputBlock (a0 block).
void update_clock_and_input(uint8_t* rdram, CpuContext* ctx);
void read_and_map_pads(uint8_t* rdram, CpuContext* ctx);
void refresh_consumed_inputs(uint8_t* rdram, CpuContext* ctx);
void pads_sticks_to_float(uint8_t* rdram, CpuContext* ctx);
void detect_cheat_codes_all(uint8_t* rdram, CpuContext* ctx);
void input_update(uint8_t* rdram, CpuContext* ctx);
void apply_input_snapshot(uint8_t* rdram, CpuContext* ctx);  // a1 snapshot block
void input_block_bind(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
