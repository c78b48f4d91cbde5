#pragma once
// The test kit's synthetic car: a model of parts, meshes, palettes and texture lists laid out as the
// car loader reads it, a texture block and colour variants, compressed as the cartridge stores them
// and placed in a synthetic cartridge image with the car's CarSpec entry; and the game data the
// loader reads, with values of our own. Nothing here comes from a real game.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/synthetic_rom.h"

namespace zrv::test {

struct CarVertex {
    int16_t x, y, z;
};
using CarPalette = std::array<uint16_t, 16>;  // 5-5-5-1 colours
using CarPalettes = std::array<CarPalette, 8>;

constexpr uint32_t kCarParts = 41;

// What a synthetic car is made of. Parts 30..32 have no mesh (their words are single pointers).
struct CarDesign {
    std::array<std::array<float, 3>, 4> wheel_mounts{};
    std::array<std::vector<CarVertex>, kCarParts> meshes;
    std::array<bool, 3> single_parts_present{};  // parts 30..32: a pointer, or 0
    CarPalettes palettes{};                      // the model's own, replaced by a variant at load
    std::vector<std::vector<uint8_t>> textures;  // image bytes, even sizes of 2..8,192
    std::vector<CarPalettes> variants;           // at most three (a CarSpec has three slots)
};

// A small car: min x -101 (mesh 0), every measured part a few vertices, extreme values in the parts
// and vertices the box leaves out, three textures of different sizes and two variants.
CarDesign default_car_design();

// Offsets inside the unpacked model (from its start) of what the loader reaches.
struct CarModelMap {
    std::vector<uint32_t> offset_words;  // every word holding an offset that the relocation turns into an address
    std::vector<uint32_t> null_words;    // nullable words that hold 0 and must stay 0
    std::array<uint32_t, kCarParts> mesh_blocks{};    // 0 for parts 30..32
    std::array<uint32_t, kCarParts> vertex_arrays{};  // 0 for parts 30..32
    std::array<uint32_t, 8> palettes{};
    std::vector<uint32_t> texture_lists;
    std::vector<uint32_t> images;
};

struct SyntheticCar {
    CarDesign design;
    std::vector<uint8_t> model;          // unpacked, as the cartridge holds it (big-endian words)
    std::vector<uint8_t> texture_block;  // unpacked: the images back to back
    CarModelMap map;
    std::vector<uint8_t> model_resource, texture_resource;  // compressed resources
    // Cartridge addresses, set by place_synthetic_car.
    uint32_t model_rom = 0, texture_rom = 0;
    std::vector<uint32_t> variant_roms;
};

SyntheticCar build_synthetic_car(const CarDesign& design);

// Places the car's model, texture block and variants from `rom_offset` on (the resources compressed
// for that place), and its CarSpec entry for `car_id` in the image's data; returns the first free
// offset behind them.
uint32_t place_synthetic_car(SyntheticRom& rom, SyntheticCar& car, uint32_t rom_offset, uint32_t car_id);
// The CarSpec fields of a placed car, written straight into game memory (for cases that do not boot).
void seed_car_spec(uint8_t* rdram, const SyntheticCar& car, uint32_t car_id);

// The game data the car loader reads.
struct CarLoaderData {
    std::array<std::array<float, 6>, 12> shadow_table{};  // low x, y, z, high x, y, z: fractions of the box
    float wheel_centre_drop = 0.0f, inner_c1 = 0.0f, inner_c2 = 0.0f;
    std::string grey_profile_name, staged_overlap_text, one_shot_overlap_text;
};
CarLoaderData default_car_loader_data();
void seed_car_loader_data(uint8_t* rdram, const CarLoaderData& data);
void place_car_loader_data(SyntheticRom& rom, const CarLoaderData& data);

}  // namespace zrv::test
