#pragma once
// The smoke of a player's car: a ring of 128 sprites whose positions are s16 in 1/128 unit relative
// to an origin that follows the car, so that the position array is itself a vertex batch for the
// signal processor; the display tables their age selects; and their drawing in the view passes.
#include "game/abi.h"

namespace zrv::game {

// CarParticles (28 bytes, at CarRecord +0xB78 of each player's car).
namespace car_particles {
constexpr uint32_t kPool = 0x00;        // u32 ParticlePool
constexpr uint32_t kOrigin = 0x04;      // three s32 16.16, low 9 bits clear
constexpr uint32_t kVelocities = 0x10;  // u32: three s16 per slot, emission velocity x 16
constexpr uint32_t kNextSlot = 0x14;    // s32
constexpr uint32_t kLiveCount = 0x18;   // s32
constexpr uint32_t kBytes = 28;
}  // namespace car_particles

// ParticlePool (20 bytes): its first two words are a vertex batch.
namespace particle_pool {
constexpr uint32_t kPositions = 0x00;  // u32: three s16 per slot
constexpr uint32_t kSlotCount = 0x04;  // s32
constexpr uint32_t kStates = 0x10;     // u32: 8 bytes per slot
constexpr uint32_t kBytes = 20;
constexpr int32_t kSlots = 128;
constexpr uint32_t kPositionBytes = 6;
constexpr uint32_t kVelocityBytes = 6;
}  // namespace particle_pool

namespace particle_state {
constexpr uint32_t kSize = 0x00;   // s16, 0 = free slot
constexpr uint32_t kSpare = 0x02;  // u8
constexpr uint32_t kAge = 0x03;    // u8: bits 5-7 the kind, 0-4 the life counter
constexpr uint32_t kRed = 0x04;    // u8 each
constexpr uint32_t kGreen = 0x05;
constexpr uint32_t kBlue = 0x06;
constexpr uint32_t kBytes = 8;
constexpr int16_t kBirthSize = 20;
}  // namespace particle_state

constexpr uint32_t kCheatToggleRedSmoke = 0x8007DC20;  // cheat_toggle_red_smoke: s32

// The display tables, indexed by a particle's age byte: set-up lists A and B, and the fade lists.
namespace particle_tables {
constexpr uint32_t kDlTables = 0x800AB5E0;  // particle_dl_tables
constexpr uint32_t kSetupA = kDlTables;
constexpr uint32_t kSetupB = 0x800AB6E0;
constexpr uint32_t kFades = 0x800AB7E0;
constexpr uint32_t kEntries = 64;
constexpr uint32_t kWhiteFadeLists = 0x800AB8E0;  // particle_fade_dls: 16 bytes each
constexpr uint32_t kOrangeFadeLists = 0x800ABAE0;
constexpr uint32_t kFadeListBytes = 16;
constexpr uint32_t kKindEntries = 32;
// Display lists and texts of the game image.
constexpr uint32_t kKind0SetupA = 0x8007DE38;
constexpr uint32_t kKind1SetupA = 0x8007DE68;
constexpr uint32_t kKind0SetupB = 0x8007DE98;
constexpr uint32_t kKind1SetupB = 0x8007DED8;
constexpr uint32_t kQuadState = 0x8007DE20;
constexpr uint32_t kTableSet = 0x8007DF18;  // particle_table_set: the three table addresses
constexpr uint32_t kTexture = 0x800AB3E0;   // particle_texture
constexpr uint32_t kTextureRom = 0x99A100;
constexpr uint32_t kOverflowText = 0x8009A400;
}  // namespace particle_tables

// The per-frame records of a queued set: draw item payload and batch node.
namespace particle_item {
constexpr uint32_t kNode = 0x0;       // of the payload (item +8)
constexpr uint32_t kTableSet = 0x4;
constexpr uint32_t kDrawType = 774;
}  // namespace particle_item
namespace particle_node {
constexpr uint32_t kSet = 0x0;     // u32 CarParticles
constexpr uint32_t kPoints = 0x4;  // u32: 16 bytes per slot, written by the signal processor
}  // namespace particle_node

// Alpha of fade list i: 0, 64, 128, 192, then falling from 133 to 19, and 8 at the end.
int32_t particle_fade_alpha(int32_t i);

void car_particles_init(uint8_t* rdram, CpuContext* ctx);  // a0 set, a1 start position
// a0 set, a1 start point, a2 strength, a3 velocity, sp+16 kind, sp+20 colour word (R, G, B in bits 31-8)
void car_particles_emit(uint8_t* rdram, CpuContext* ctx);
void car_particles_step(uint8_t* rdram, CpuContext* ctx);  // a0 set, a1 car position

// particle_drawing.cpp
void draw_car_attachment(uint8_t* rdram, CpuContext* ctx);          // a0 set
void draw_ordered_primitive_list(uint8_t* rdram, CpuContext* ctx);  // a0 item payload
// a0 batch node, a1 bucket tail cells, a2 last bucket index, a3 table set
void emit_ordered_primitives(uint8_t* rdram, CpuContext* ctx);

}  // namespace zrv::game
