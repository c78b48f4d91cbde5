#pragma once
// The builders of the race set-up record: career races, single and versus races, the fixed one-car
// runs, demos, ghost runs and replays. The career ones take career_state in a0.
#include "game/abi.h"

namespace zrv::game {

void career_build_series_race(uint8_t* rdram, CpuContext* ctx);
void career_build_race_setup(uint8_t* rdram, CpuContext* ctx);  // a1 GameMode
void career_build_single_race(uint8_t* rdram, CpuContext* ctx);
void career_build_versus_race(uint8_t* rdram, CpuContext* ctx);
void race_setup_fill_quick(uint8_t* rdram, CpuContext* ctx);
void race_setup_fill_special(uint8_t* rdram, CpuContext* ctx);  // a1 flag: 0 track 11, else track 12
void race_setup_fill_single(uint8_t* rdram, CpuContext* ctx);

void load_attract_demo(uint8_t* rdram, CpuContext* ctx);  // a1 1-3
void load_demo_preset(uint8_t* rdram, CpuContext* ctx);   // a1 1-6
void start_demo_race(uint8_t* rdram, CpuContext* ctx);
void start_replay_race(uint8_t* rdram, CpuContext* ctx);
void start_saved_replay(uint8_t* rdram, CpuContext* ctx);
void career_keep_ghost(uint8_t* rdram, CpuContext* ctx);

// Shared by the builders: a 160-byte copy of one RaceSetup over another, and the ghost's car moved
// from the stored set-up's slot 0 into slot 1 of the live one beside the selected car.
void copy_race_setup(uint8_t* rdram, CpuContext* ctx, uint32_t dst, uint32_t src);
void race_setup_put_ghost_beside_player(uint8_t* rdram, CpuContext* ctx, uint32_t career);

}  // namespace zrv::game
