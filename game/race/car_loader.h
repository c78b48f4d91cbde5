#pragma once
// Car asset loading: a car's model, textures and colour variant from the cartridge image into its
// record, relocated and measured, all at once or one stage per call (the front end's preview).
#include "game/abi.h"
#include "game/kernel/cheat_codes.h"
#include "game/race/car_record.h"

namespace zrv::game {

#define ZRV_GAME_FN(name) void name(uint8_t* rdram, CpuContext* ctx)
// car_loader.cpp
ZRV_GAME_FN(car_load);            // a0 car, a1 car id, a2 variant, a3 staged; v0 1 when loaded
ZRV_GAME_FN(car_load_step);       // a0 car, a1 CarSpec, a2 variant, a3 staged; v0 as car_load
ZRV_GAME_FN(car_model_relocate);  // a0 model, a1 base
ZRV_GAME_FN(car_load_textures);   // a0 cartridge offset of the texture block, a1 DlSet
// car_palettes.cpp
ZRV_GAME_FN(car_select_variant);         // a0 car, a1 variant
ZRV_GAME_FN(car_read_variant_palettes);  // a0 cartridge address of the variant, a1 model
ZRV_GAME_FN(rom_read_32);                // a0 cartridge address, a1 destination
ZRV_GAME_FN(cars_refresh_palettes);
// car_refresh_palettes (a0 car) is declared with the race services the kernel calls.
#undef ZRV_GAME_FN

// Drops a staged load left unfinished (the front end left while its preview car was loading): its
// model buffer went with the heap, and while it stands every later load is refused.
void car_load_abandon_staged(uint8_t* rdram);

// Stage 3 of a load (car_geometry.cpp): the wheel centre, the body box, the footprint, the shadow
// points and the ground rectangle, from the loaded model's vertices.
void measure_car_model(uint8_t* rdram, CpuContext* ctx, uint32_t car);

// The CarSpec fields the loader reads (128-byte entries at car_data::kCarSpecs).
namespace car_spec {
constexpr uint32_t kModelRom = 0x14;    // u32: compressed model
constexpr uint32_t kTextureRom = 0x1C;  // u32: compressed texture block
constexpr uint32_t kVariantRoms = 0x24;  // u32 per variant, 8 bytes apart: eight 32-byte palettes
constexpr uint32_t kVariantStride = 8;
constexpr uint32_t kVariantCount = 3;    // +0x24, +0x2C, +0x34: the car's kind follows at +0x3C
}  // namespace car_spec

// The loaded model beyond what the car steps read; every pointer is relocated by the load.
namespace car_model {
constexpr uint32_t kWheelMountBytes = 12;
constexpr uint32_t kPalettes = 0x7C;  // 8 x u32: 32-byte palettes 0..7
constexpr uint32_t kPaletteCount = 8;
constexpr uint32_t kPaletteBytes = 32;
constexpr uint32_t kDlSetA = 0x9C;    // its texture lists are the textures of the car
constexpr uint32_t kDlSetB = 0xC4;
constexpr uint32_t kParts = 0xF4;     // 41 entries of 16 bytes; word +0 the part's mesh block
constexpr uint32_t kPartBytes = 16;
constexpr uint32_t kPartCount = 41;
constexpr uint32_t kFirstSinglePart = 30;  // parts 30..32 point at no mesh block
constexpr uint32_t kLastSinglePart = 32;
constexpr uint32_t kBytes = 55296;    // the model buffer race set-up takes for each car
}  // namespace car_model

// Mesh block of a part (relocated as a block of five pointers).
namespace car_mesh {
constexpr uint32_t kVertices = 0x00;  // u32: s16 x, y, z per vertex
constexpr uint32_t kVertexCount = 0x04;
constexpr uint32_t kVertexBytes = 6;
constexpr int32_t kUnmeasuredTail = 5;  // the last five vertices are not the body's
}  // namespace car_mesh

// A texture display list of the model: the image address and the load command's texel field.
namespace car_texture_list {
constexpr uint32_t kImage = 0x04;
constexpr uint32_t kLoadWord = 0x14;
}  // namespace car_texture_list

// The loader's state and the game data it reads.
namespace car_loader {
constexpr uint32_t kCurrent = 0x80080F00;    // u32 car_load_current: car in a staged load, 0 = none
constexpr uint32_t kStage = 0x800C6CF4;      // s32 car_load_stage: next stage 0..4
constexpr uint32_t kLoadState = 0x800C6CF8;  // LoadState, reset when a staged load starts
constexpr int32_t kStageDone = 4;
constexpr uint32_t kInflateArenaBytes = 0x20000;
constexpr uint32_t kStagedOverlapText = 0x8009B1A0;  // game text: a staged load while another runs
constexpr uint32_t kOneShotOverlapText = 0x8009B1DC;  // game text: a one-shot load during a staged one
constexpr uint32_t kShadowTable = 0x80080F04;  // 12 x {low Vec3, high Vec3}, fractions of the box
constexpr uint32_t kShadowTableEntries = 12;
constexpr uint32_t kWheelCentreDrop = 0x8009B21C;  // f32
constexpr uint32_t kInnerBoxC1 = 0x8009B220;       // f32
constexpr uint32_t kInnerBoxC2 = 0x8009B224;       // f32
constexpr uint32_t kGreyProfileName = 0x8009B214;  // text: the profile name that greys the cars
constexpr uint32_t kBlackCarsSwitch = cheat::kGreyCars;  // s32, set by a cheat effect
constexpr uint32_t kGreyCarsSwitch = 0x8007DF80;   // s32, set by a cheat effect
}  // namespace car_loader

}  // namespace zrv::game
