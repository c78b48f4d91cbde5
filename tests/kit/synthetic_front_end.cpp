#include "tests/kit/synthetic_front_end.h"

#include <stdexcept>

#include "game/career/pak_manager.h"
#include "game/frontend/front_end_context.h"
#include "game/kernel/inflate_arena.h"
#include "game/race/car_record.h"
#include "game/sound/sound_sources.h"
#include "tests/kit/synthetic_car.h"
#include "tests/kit/synthetic_track.h"

namespace zrv::test {

namespace {
constexpr uint32_t kShowroomCarId = 0;
constexpr uint32_t kShowroomTrack = 10;
// The car model renderer's part orders, one per region around the car (full and reduced detail),
// and its wheel-speed table.
constexpr uint32_t kPartOrderFull = 0x8007EF60, kPartOrderFullBytes = 96;
constexpr uint32_t kPartOrderReduced = 0x8007F628, kPartOrderReducedBytes = 16;
constexpr uint32_t kPartOrderRegions = 18;
constexpr uint32_t kWheelSpeedTable = 0x8007FA30;
constexpr uint32_t kPakMessageLines = 32;
}  // namespace

uint32_t place_synthetic_front_end(SyntheticRom& rom) {
    // The decompressor refuses to start without its version text.
    rom.put_game_bytes(game::inflate_arena::kZlibVersionText, {'1', '.', '1', '.', '4', 0, 0, 0});
    // Bytes of game data lie in the image in address order.
    rom.put_game_bytes(game::front_end_words::kFrontEndActive, {1});
    // No race has opened the frame's sound sources before these menus, whose cars add theirs: the
    // list being built is the first.
    rom.put_u32(SyntheticRom::image_offset_of(game::race_sound::at(game::race_sound::state::kBuildListAddr)),
                game::race_sound::kSourceLists);

    // The menus' start shows a pak message when no pak is inserted: its lines must be texts (empty ones).
    for (uint32_t line = 0; line < kPakMessageLines; line++) {
        rom.put_u32(SyntheticRom::image_offset_of(game::pak_screen::kMessageTexts + 4 * line), kSyntheticEmptyText);
    }

    // Every wheel is drawn, so each of the single parts is there.
    CarDesign design = default_car_design();
    design.single_parts_present = {true, true, true};
    SyntheticCar car = build_synthetic_car(design);
    // The showroom's cars are drawn as bodies alone: every part order is empty, and the first wheel
    // speed is above any speed.
    for (uint32_t r = 0; r < kPartOrderRegions; r++) {
        rom.put_game_bytes(kPartOrderFull + kPartOrderFullBytes * r, {0x10, 0x00});
        rom.put_game_bytes(kPartOrderReduced + kPartOrderReducedBytes * r, {0x10, 0x00});
    }
    rom.put_u32(SyntheticRom::image_offset_of(kWheelSpeedTable), 0x4E6E6B28u);  // 1.0e9f
    // The car preview moves the cars along the path, so their wheels turn: by the distance over the
    // wheel radius, wrapped at one turn.
    rom.put_u32(SyntheticRom::image_offset_of(game::car_data::kWheelRadius), 0x3E99999Au);  // 0.3
    rom.put_u32(SyntheticRom::image_offset_of(game::car_data::kTurn), 0x40C90FDBu);         // 2 pi
    const uint32_t car_end = place_synthetic_car(rom, car, kFrontEndRom, kShowroomCarId);
    place_car_loader_data(rom, default_car_loader_data());
    SyntheticTrack track = build_synthetic_track(default_track_design());
    const uint32_t end = place_synthetic_track(rom, track, (car_end + 0xFFF) & ~0xFFFu, kShowroomTrack);
    if (end > kFrontEndRomEnd) throw std::length_error("the showroom outgrew its part of the image");
    // Whole words: the runtime pads a stored image to them, which would change its digest.
    const uint32_t padded = (end + 3) & ~3u;
    if (rom.big_endian().size() < padded) rom.put_bytes(end, std::vector<uint8_t>(padded - end, 0));
    return padded;
}

}  // namespace zrv::test
