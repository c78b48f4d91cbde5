#include "tests/race/race_cartridge.h"

#include <cstring>
#include <vector>

#include "game/career/race_menu.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/inflate_arena.h"
#include "game/race/ai_driver.h"
#include "game/race/race_globals.h"
#include "game/render/glow_record.h"
#include "game/render/hud_words.h"
#include "tests/game/game_data_seeds.h"
#include "tests/kit/compressed_resource.h"
#include "tests/race/ai_fixture.h"
#include "tests/race/car_body_fixture.h"

namespace zrv::test {

namespace {

constexpr uint32_t kHudImageRoms[] = {0x998610u, 0x998650u, 0x998690u, 0x998710u, 0x998790u,
                                      0x998820u, 0x998990u, 0x998F30u, 0x999450u, 0x999A00u};
constexpr uint32_t kReplayChoiceText = 0x8009D954;
constexpr uint32_t kEffectTextureRoms = 0x9C0000u;  // 0x100 apart
constexpr uint32_t kSurfaceWalkStartGap = 0x8009A440u;  // f32: the surface walk's starting best gap

void put_game_word(SyntheticRom& rom, uint32_t addr, uint32_t v) { rom.put_u32(SyntheticRom::image_offset_of(addr), v); }

}  // namespace

void put_race_screens(SyntheticRom& rom) {
    using namespace zrv::game;
    rom.put_game_bytes(inflate_arena::kZlibVersionText, {'1', '.', '1', '.', '4', 0, 0, 0});
    for (uint32_t at : kHudImageRoms) {
        rom.put_bytes(at, make_compressed_resource({std::vector<uint8_t>(32, 0x5A)}, at).bytes);
    }
    // The HUD's state blocks of the game data only end: the microcode runs them and draws nothing.
    for (uint32_t block : {hud_words::kSpriteSetupBlock, hud_words::kEndBlock, hud_words::kColourDefault,
                           hud_words::kColourNearTarget, hud_words::kColourOverTarget, hud_words::kColourMarkers,
                           hud_words::kColourView0Car, hud_words::kColourView2Car}) {
        put_game_word(rom, block, uint32_t{kEndOfBlockWord} << 24);
    }
    for (uint32_t n = 0; n <= hud_texture::kCount; n++) {
        const uint32_t texture = n < hud_texture::kCount ? hud_texture::at(n) : hud_texture::kCountdownRecord;
        put_game_word(rom, texture + hud_texture::kImageStart, kHudImageRoms[0]);
        put_game_word(rom, texture + hud_texture::kImageEnd, kHudImageRoms[1]);
        put_game_word(rom, texture + hud_texture::kWidth, 8);
        put_game_word(rom, texture + hud_texture::kHeight, 8);
        put_game_word(rom, texture + hud_texture::kSetupBlock, hud_words::kEndBlock);
        // The loader writes the image's address into the block's second word, which the end word leaves unread.
        put_game_word(rom, texture + hud_texture::kImageBlock, hud_words::kEndBlock);
        put_game_word(rom, texture + hud_texture::kColourBlock, hud_words::kColourDefault);
    }
    for (uint32_t at : {0x9B1F90u, 0x9B2140u, 0x9B24A0u, 0xA0E240u}) {
        rom.put_bytes(at, make_compressed_resource({std::vector<uint8_t>(32, 0x33)}, at).bytes);
    }
    // The pause menu's line: the menu reads 160 bytes from here, of which the line's own are the first
    // 32; the rest belongs to the front end's ticker pictures (a header whose size word would be read).
    rom.put_bytes(0x9B2870u, std::vector<uint8_t>(32, 0x44));
    // The results page names the winner's position with one of eight texts: all are the (empty) text
    // of the replay choice, empty here.
    for (uint32_t p = 0; p < 8; p++) put_game_word(rom, results::kPositionTexts + 4 * p, kReplayChoiceText);
    for (uint32_t i = 0; i < glow_data::kEffectTextureCount; i++) {
        const uint32_t at = kEffectTextureRoms + 0x100 * i;
        rom.put_bytes(at, make_compressed_resource({std::vector<uint8_t>(64, static_cast<uint8_t>(0x10 * i))}, at).bytes);
        put_game_word(rom, glow_data::kEffectTextureRomTable + glow_data::kEffectTextureRomEntryBytes * i, at);
    }
}

TrackDesign straight_course_design() {
    TrackDesign d;
    d.layouts = 1;
    d.sections = {{{{100, 0, 0}, {150, 0, 0}, {200, 0, 0}}, {{0, 0}}},
                  {{{200, 0, 0}, {200, 300, 0}, {-40, 300, 0}, {-40, 0, 0}}, {{0, 0}}},
                  {{{-40, 0, 0}, {0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, {{0, 0}}}};
    MeshSection floor;
    // Every vertex names the straight's section of the path, where a path search starts.
    floor.vertices = {{{-40, -20, 0}, 2, 0}, {{200, -20, 0}, 2, 0}, {{-40, 20, 0}, 2, 0}, {{200, 20, 0}, 2, 0}};
    // Triangles (0, 1, 3) and (0, 3, 2) share the diagonal: edge 1 of the first, edge 0 of the second.
    floor.triangles = {{{0, 1, 3}, {0, 1, 0}}, {{0, 3, 2}, {0xFF, 0, 0}}};
    d.meshes = {floor};
    d.view_sets = 1;
    const float lane_y[3] = {0.0f, -4.0f, 4.0f};
    for (uint32_t lane = 0; lane < 3; lane++) {
        RacingLineSpec line;
        for (int x = -10; x <= 190; x += 10) line.points.push_back({static_cast<float>(x), lane_y[lane]});
        line.speed = kStraightCourseLineSpeed;
        d.racing_lines[lane] = {line};
        d.layout_lists[3 + lane] = {{0}};
    }
    d.layout_lists[0] = {{0}};
    d.layout_lists[1] = {{0}};
    d.layout_lists[2] = {{0, 1, 2}};
    d.markers = {{{0, -20, 0}, {0, 20, 0}, 1, 0}, {{50, -20, 0}, {50, 20, 0}, 0, 0}, {{100, -20, 0}, {100, 20, 0}, 1, 0}};
    // Each slot's car stands 2 units behind the middle of A and B, with B to the left of A.
    d.start_grid = {{{{0, 2, 0}, {0, 6, 0}}}, {{{-6, -6, 0}, {-6, -2, 0}}}};
    return d;
}

std::vector<uint8_t> full_speed_ai_block() {
    using namespace zrv::game;
    std::vector<uint8_t> b(ai_params::kBlockBytes, 0);
    const auto f = [](float v) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        return w;
    };
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t e = ai_params::kBytes * i;
        for (uint32_t field : {ai_params::kSpeedEarly, ai_params::kSpeedLate, ai_params::kThrottleFirst,
                               ai_params::kThrottleSecond, ai_params::kThrottleLast}) {
            put_be32(b, e + field, f(1.0f));
        }
        put_be32(b, e + ai_params::kSpeedFrames, 100000);
        put_be32(b, e + ai_params::kThrottleFirstEnd, 100000);
    }
    return b;
}

void seed_race_game_data(uint8_t* rdram, std::span<const int32_t> car_ids) {
    namespace fx = car_body_fixture;
    fx::seed_constants(rdram);
    seed_sine_table_data(rdram);
    fx::seed_drive_constants(rdram);
    for (int32_t id : car_ids) fx::seed_car_parameters(rdram, static_cast<uint32_t>(id));
    seed_ai_constants(rdram);
    recomp::store_f32(rdram, game::frame_clock::kDivisor, 1e9f);
    recomp::store_f32(rdram, kSurfaceWalkStartGap, 1e9f);
    recomp::store_f32(rdram, game::race_globals::kEstimateSpeedFloor, 1.0f);
    recomp::store_f32(rdram, game::race_globals::kEstimateSpeedRaised, 1.0f);
}

}  // namespace zrv::test
