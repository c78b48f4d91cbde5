// The car loader: model, textures, measurements and colour variant of one car, all in one call (race
// set-up) or one stage per call (the front end keeps drawing its menu between the stages).
#include "game/race/car_loader.h"

#include <vector>

#include "game/call_args.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/rom_dma.h"
#include "game/race/race_services.h"
#include "game/race/relocation.h"
#include "game/render/display_list_words.h"
#include "runtime/src/capped_warning.h"

namespace zrv::game {

using recomp::load_s32;
using recomp::load_u32;
using recomp::store_s32;
using recomp::store_u32;

namespace {

// Loads one car through numbered stages, with the progress kept in two words of game memory: the
// car in a staged load and the next stage. car_load turns a car id into a spec address and hands
// over to car_load_step, which makes the entry checks and then runs on from the stored stage. A
// staged call stops after the model and again after the textures, while a one-shot call falls
// through to the end. The order matters: the textures are found through pointers that the model
// stage relocates. car_load_abandon_staged clears the same state for a load that will not be
// finished.
enum CarLoadStage : int32_t { kReadHeader = 0, kModelStage = 1, kTextureStage = 2, kMeasureStage = 3 };

recomp::CappedWarning warn_abandoned_load(4);

uint32_t transform_list_start(const uint8_t* rdram) { return load_u32(rdram, display_list_words::kTransformListBuffer); }

// All bytes are read into a host buffer before the first is written, so source and destination may
// overlap.
void copy_game_bytes(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n) {
    std::vector<uint8_t> bytes(n);
    recomp::copy_from_game(rdram, src, bytes.data(), n);
    recomp::copy_to_game(rdram, dst, bytes.data(), n);
}

// The entry checks of a load. A load that would overlap the staged load in progress records the game's
// message and is refused before anything changes, so that the load in progress completes as it would.
bool car_load_may_start(uint8_t* rdram, CpuContext* ctx, uint32_t car, bool staged) {
    const uint32_t current = load_u32(rdram, car_loader::kCurrent);
    if (staged) {
        // A further call for the same car returns here, before the reset and the stage store
        // below, and so goes on from its stored stage.
        if (current == car) return true;
        if (current != 0) {
            call_game(rdram, ctx, fatal_error, car_loader::kStagedOverlapText);
            return false;
        }
        call_game(rdram, ctx, reset_load_state, car_loader::kLoadState, load_u32(rdram, compressed_loader::kStreamBuffer));
        // The flag stays set between the calls; the last stage or car_load_abandon_staged clears
        // it.
        store_s32(rdram, car + car_record::kLoading, 1);
        store_u32(rdram, car_loader::kCurrent, car);
    } else if (current != 0) {
        // A one-shot load is refused during a staged one even for the same car.
        call_game(rdram, ctx, fatal_error, car_loader::kOneShotOverlapText);
        return false;
    }
    // Only a fresh staged load and a one-shot load get here, and both begin at the first stage.
    store_s32(rdram, car_loader::kStage, kReadHeader);
    return true;
}

}  // namespace

void car_load_abandon_staged(uint8_t* rdram) {
    const uint32_t car = load_u32(rdram, car_loader::kCurrent);
    if (car == 0) return;
    warn_abandoned_load("[corrida] carga em etapas do carro %08x abandonada no estagio %d\n", car, load_s32(rdram, car_loader::kStage));
    store_s32(rdram, car + car_record::kLoading, 0);
    store_s32(rdram, car_loader::kStage, car_loader::kStageDone);
    // Clearing this word is what lets the next load pass car_load_may_start.
    store_u32(rdram, car_loader::kCurrent, 0);
}

void car_load(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0);
    const uint32_t spec = car_data::kCarSpecs + car_data::kCarSpecBytes * arg_word(rdram, ctx, 1);
    const uint32_t variant = arg_word(rdram, ctx, 2), staged = arg_word(rdram, ctx, 3);
    // car_load sets no result of its own: the step's v0 stays in ctx for the caller.
    call_game(rdram, ctx, car_load_step, car, spec, variant, staged);
}

void car_load_step(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t car = arg_word(rdram, ctx, 0), spec = arg_word(rdram, ctx, 1);
    const uint32_t variant = arg_word(rdram, ctx, 2);
    const bool staged = arg_word(rdram, ctx, 3) != 0;
    if (!car_load_may_start(rdram, ctx, car, staged)) {
        // A refusal returns 0 just as a pause does, so v0 alone does not tell them apart.
        return_s32(ctx, 0);
        return;
    }
    call_game(rdram, ctx, set_inflate_arena, transform_list_start(rdram), car_loader::kInflateArenaBytes);

    const uint32_t model = load_u32(rdram, car + car_record::kModel);
    int32_t stage = load_s32(rdram, car_loader::kStage);
    const auto pause_at = [&](int32_t next) {
        store_s32(rdram, car_loader::kStage, next);
        return_s32(ctx, 0);
    };
    // Reading the table entry does not end a call. A staged load therefore takes three: the first
    // returns 0 with stage 2 stored, the second 0 with stage 3, the third 1 with stage 4.
    if (stage == kReadHeader) {
        call_game(rdram, ctx, read_rom_table_entry, load_u32(rdram, spec + car_spec::kModelRom));
        stage = kModelStage;
    }
    if (stage == kModelStage) {
        call_game(rdram, ctx, load_compressed, model, load_u32(rdram, spec + car_spec::kModelRom), 0u);
        // The base is the model's own address, as its pointers count from the start of the
        // unpacked data.
        call_game(rdram, ctx, car_model_relocate, model, model);
        if (staged) return pause_at(kTextureStage);
        stage = kTextureStage;
    }
    if (stage == kTextureStage) {
        call_game(rdram, ctx, car_load_textures, load_u32(rdram, spec + car_spec::kTextureRom), model + car_model::kDlSetA);
        if (staged) return pause_at(kMeasureStage);
    }
    measure_car_model(rdram, ctx, car);
    // The spec must be in the record before the variant is chosen, because car_select_variant
    // reads it from there.
    store_u32(rdram, car + car_record::kSpec, spec);
    call_game(rdram, ctx, car_select_variant, car, variant);
    store_s32(rdram, car + car_record::kLoading, 0);
    store_s32(rdram, car_loader::kStage, car_loader::kStageDone);
    store_u32(rdram, car_loader::kCurrent, 0);
    return_s32(ctx, 1);
}

void car_model_relocate(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t model = arg_word(rdram, ctx, 0), base = arg_word(rdram, ctx, 1);
    // Palettes 1 and 2 in the game's own order.
    for (uint32_t k : {0u, 2u, 1u, 3u, 4u, 5u, 6u, 7u}) {
        call_game(rdram, ctx, reloc_ptr_nonnull, model + car_model::kPalettes + 4 * k, base);
    }
    for (uint32_t i = 0; i < car_model::kPartCount; i++) {
        const uint32_t slot = model + car_model::kParts + car_model::kPartBytes * i;
        // Parts 30 to 32 have just their own pointer relocated; taking what they point at for a
        // mesh block would alter other data as if it were pointers.
        const bool single = i >= car_model::kFirstSinglePart && i <= car_model::kLastSinglePart;
        call_game(rdram, ctx, single ? reloc_ptr_nonnull : reloc_block_ptr, slot, base);
    }
    call_game(rdram, ctx, dl_set_relocate, model + car_model::kDlSetA, base);
    call_game(rdram, ctx, dl_set_relocate, model + car_model::kDlSetB, base);
}

void car_load_textures(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rom = arg_word(rdram, ctx, 0), set = arg_word(rdram, ctx, 1);
    const uint32_t arena = transform_list_start(rdram);
    call_game(rdram, ctx, set_inflate_arena, arena, car_loader::kInflateArenaBytes);
    // The texture block unpacks right behind the decompressor's working memory.
    uint32_t scratch = arena + car_loader::kInflateArenaBytes;
    call_game(rdram, ctx, load_compressed, scratch, rom, 0u);
    const uint32_t lists = load_u32(rdram, set + dl_set::kTextureLists);
    const int32_t count = load_s32(rdram, set + dl_set::kTextureListCount);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t list = load_u32(rdram, lists + 4 * static_cast<uint32_t>(i));
        // The 12-bit field holds the index of the last texel, at two bytes a texel: 0x3FF gives
        // 1023 * 2 + 2 = 2048 bytes.
        const uint32_t n = ((load_u32(rdram, list + car_texture_list::kLoadWord) >> 12) & 0xFFF) * 2 + 2;
        copy_game_bytes(rdram, load_u32(rdram, list + car_texture_list::kImage), scratch, n);
        // The images lie back to back in list order, so one wrong size would shift every image
        // after it.
        scratch += n;
    }
}

}  // namespace zrv::game
