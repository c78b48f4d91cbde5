// The race set-up game state: from the RaceSetup record it frees the whole main heap and rebuilds
// everything a race needs in a fixed order (counts and modes, display lists, demo records, the track
// buffer, the cars, the track, views and cameras, the controller thread, sound, HUD, AI, the course
// state, the fade), then installs the race loop. Every set-up seeds the generator alike and gives all
// cars the same random state, so a set-up replayed with its recorded pads reproduces its race.
#include "game/call_args.h"
#include "game/career/race_menu_services.h"
#include "game/frontend/frontend_services.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/demo_record.h"
#include "game/kernel/frame_clock.h"
#include "game/kernel/game_state.h"
#include "game/kernel/main_heap.h"
#include "game/kernel/random.h"
#include "game/kernel/video_mode_words.h"
#include "game/kernel/video_modes.h"
#include "game/module_lists.h"
#include "game/race/ai_driver.h"
#include "game/race/car_loader.h"
#include "game/race/debug_text.h"
#include "game/race/race_loop.h"
#include "game/race/race_progress.h"
#include "game/race/race_start.h"
#include "game/race/track_data.h"
#include "game/race/track_loading.h"
#include "game/race/track_state.h"
#include "game/race/wall_contacts.h"
#include "game/render/camera_routines.h"
#include "game/render/frame_lists.h"
#include "game/render/mesh_layout.h"
#include "game/render/player_camera.h"
#include "game/render/race_hud.h"
#include "game/render/renderer_services.h"
#include "game/render/view_layout.h"
#include "game/render/view_passes.h"
#include "game/render/view_records.h"
#include "game/sound/race_sound_slots.h"
#include "game/sound/sound_services.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
namespace rs = race_setup;
namespace gm = game_mode;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

constexpr int32_t kSetupRaceSeed = 1545439;
// Versus races get the larger transform list: 0x60000 is half as much again as the 0x40000 of the
// other modes.
constexpr uint32_t kSetupTransformListBytes = 0x40000;
constexpr uint32_t kSetupTransformListBytesVersus = 0x60000;
constexpr uint32_t kSetupMainListBytes = 0x3C000;
constexpr uint32_t kSetupOutputBytes = 0x8000;
constexpr uint32_t kSetupTrackBufferBytes = 1331200;
constexpr uint32_t kSetupCarModelBytes = 55296;
constexpr uint32_t kSetupRecordedDemoRom = 0x99A2A0;  // the compressed recording game mode 17 plays
// Slot A gets the first buffer's address with the size of two, so the second buffer has to follow
// the first directly in memory.
constexpr uint32_t kSetupBothDemoBuffers = 2 * demo_buffers::kBufferBytes;
// Valid track numbers run from 0 to 12; setup_load_track replaces anything else with 0.
constexpr int32_t kSetupTrackCount = 13;
constexpr int32_t kSetupOpponentDrawWord = 136;
constexpr int32_t kSetupPlayerSlots = 2;

// Game words and data the set-up reads or writes that no other module names.
constexpr uint32_t kSetupTimeRunNoDemo = 0x8007D6E4;     // s32: non-zero keeps the time run's records idle
constexpr uint32_t kSetupTrackPassModeSource = 0x8007D704;
constexpr uint32_t kSetupTrackPassSwitch = 0x8007DF6C;
constexpr uint32_t kSetupCarDrawSwitchA = 0x8007D7F4;
constexpr uint32_t kSetupTrackPassMode = 0x8007DF84;
constexpr uint32_t kSetupCarDrawModeWord = 0x8007F748;
constexpr uint32_t kSetupRaceTrackIndex = race_globals::kTrackIndex;
constexpr uint32_t kSetupRaceMirrorOption = 0x8007DF60;
constexpr uint32_t kSetupRaceReverseFlag = 0x8007DF64;
constexpr uint32_t kSetupRaceLayoutIndex = 0x8007DF68;
constexpr uint32_t kSetupParticleOrigin = 0x80092400;    // Vec3 of the game image
constexpr uint32_t kSetupRacePadCallback = 0x8000C0D0;

// The smoke of a player's car: its CarParticles, the ParticlePool and the position, state and velocity arrays.
constexpr uint32_t kSetupParticleSetBytes = car_particles::kBytes;
constexpr uint32_t kSetupParticleQueueBytes = particle_pool::kBytes;
constexpr uint32_t kSetupParticleBufferABytes = 768;
constexpr uint32_t kSetupParticleBufferBBytes = 1024;
constexpr uint32_t kSetupParticleBufferCBytes = 768;
constexpr uint32_t kSetupSetQueue = car_particles::kPool;
constexpr uint32_t kSetupSetBufferC = car_particles::kVelocities;
constexpr uint32_t kSetupQueueBufferA = particle_pool::kPositions;
constexpr uint32_t kSetupQueueCapacity = particle_pool::kSlotCount;
constexpr uint32_t kSetupQueueBufferB = particle_pool::kStates;
constexpr int32_t kSetupParticleCapacity = particle_pool::kSlots;

constexpr int32_t kSetupFadeInStep = -24;
// The active video mode is changed when it exceeds either of these limits; one of exactly 320 by
// 240 is kept.
constexpr int32_t kSetupLowResWidth = 320;
constexpr int32_t kSetupLowResHeight = 240;

// Reads the record afresh on each call, so later steps see the corrections that earlier ones write
// back: the track and layout from setup_load_track, and the replay flag from
// setup_set_up_demo_records.
int32_t setup_setup_word(const uint8_t* rdram, uint32_t field) { return load_s32(rdram, rs::kCurrent + field); }

bool setup_is_one_of(int32_t mode, std::initializer_list<int32_t> modes) {
    for (int32_t m : modes) {
        if (m == mode) return true;
    }
    return false;
}
// Modes without a countdown and without a fade-in: shows and previews that drive no race.
bool setup_no_countdown(int32_t mode) { return setup_is_one_of(mode, {gm::kCoursePreview, gm::kFixedRun, gm::kSpecialRun, gm::kSpecialRun2, gm::kRecordedDemo}); }

// The address comes back in the context's result register, so it has to be fetched before the next
// game call can overwrite it.
uint32_t setup_heap_block(uint8_t* rdram, CpuContext* ctx, uint32_t bytes) {
    call_game(rdram, ctx, heap_alloc, bytes);
    return result_u32(ctx);
}

// Prints the record as it was handed over, before the set-up corrects it, so an out-of-range track
// number shows up here unchanged. Six values fill argument places 1 to 6; with the format text in
// front, the count passed is 7.
void setup_print_setup(uint8_t* rdram, CpuContext* ctx) {
    debug_print_text(rdram, ctx, "race_setup: %d jogadores, %d carros, pista %d percurso %d, modo %d, demo %d", 7, [&] {
        set_arg(rdram, ctx, 1, static_cast<uint32_t>(setup_setup_word(rdram, rs::kHumanCount)));
        set_arg(rdram, ctx, 2, static_cast<uint32_t>(setup_setup_word(rdram, rs::kCarsInRace)));
        set_arg(rdram, ctx, 3, static_cast<uint32_t>(setup_setup_word(rdram, rs::kTrack)));
        set_arg(rdram, ctx, 4, static_cast<uint32_t>(setup_setup_word(rdram, rs::kLayout)));
        set_arg(rdram, ctx, 5, static_cast<uint32_t>(setup_setup_word(rdram, rs::kGameMode)));
        set_arg(rdram, ctx, 6, static_cast<uint32_t>(setup_setup_word(rdram, rs::kReplay)));
    });
}

// Both masks take one bit per player, bit 0 for the first. They are written before demo_init is
// called on the record.
void setup_set_demo_masks(uint8_t* rdram, uint32_t record, uint32_t mask) {
    store_u32(rdram, record + demo::kPadMask, mask);
    store_u32(rdram, record + demo::kPresentMask, mask);
}

// Every driven race is recorded unless it is a playback; the time run plays its opponent's record
// beside the player's.
void setup_set_up_demo_records(uint8_t* rdram, CpuContext* ctx, int32_t mode) {
    const uint32_t buffer = load_u32(rdram, demo_buffers::kDemoBuffer);
    // The time run keeps two separate records, each with its own buffer and a single player: mask
    // 1 selects player 0 for slot A and mask 2 selects player 1 for slot B.
    if (mode == gm::kTimeRun) {
        setup_set_demo_masks(rdram, demo::kSlotA, 1);
        setup_set_demo_masks(rdram, demo::kSlotB, 2);
        call_game(rdram, ctx, demo_init, demo::kSlotA, buffer, demo_buffers::kBufferBytes, 0u);
        call_game(rdram, ctx, demo_init, demo::kSlotB, load_u32(rdram, demo_buffers::kDemoBuffer2),
                  demo_buffers::kBufferBytes, 0u);
        call_game(rdram, ctx, demo_rewind, demo::kSlotA);
        call_game(rdram, ctx, demo_rewind, demo::kSlotB);
        // Leaves before either record is started: both stay initialised and rewound, and the
        // replay flag is not looked at.
        if (load_s32(rdram, kSetupTimeRunNoDemo) != 0) return;
        // Slot B plays only when the race has a second player slot for it to drive; slot A is then
        // started below, for playback or recording.
        if (load_s32(rdram, rg::kPlayerCount) == 2) call_game(rdram, ctx, demo_start_playback, demo::kSlotB);
    } else {
        // The recording is unpacked into the same buffer that slot A is given below. Setting the
        // replay flag sends this mode down the playback branch, and the view set-up later reads
        // the same flag to choose a single view.
        if (mode == gm::kRecordedDemo) {
            call_game(rdram, ctx, load_compressed, buffer, kSetupRecordedDemoRom, 0u);
            store_s32(rdram, rs::kCurrent + rs::kReplay, 1);
        }
        // Sets one bit for each player: one player gives 1, two give 3, four give 15.
        const uint32_t mask = (1u << load_s32(rdram, rg::kPlayerCount)) - 1u;
        setup_set_demo_masks(rdram, demo::kSlotA, mask);
        call_game(rdram, ctx, demo_init, demo::kSlotA, buffer, kSetupBothDemoBuffers, 0u);
        call_game(rdram, ctx, demo_rewind, demo::kSlotA);
        // The preview leaves with its record ready but neither playing nor recording.
        if (mode == gm::kCoursePreview) return;
    }
    if (setup_setup_word(rdram, rs::kReplay) != 0) {
        call_game(rdram, ctx, demo_start_playback, demo::kSlotA);
    } else {
        call_game(rdram, ctx, demo_start_recording, demo::kSlotA);
    }
}

// Out-of-range track and layout numbers load track 0 or layout 0 and are written back.
int32_t setup_load_track(uint8_t* rdram, CpuContext* ctx, int32_t mode) {
    const uint32_t state = track_state::kAddress;
    int32_t track = setup_setup_word(rdram, rs::kTrack);
    if (track < 0 || track >= kSetupTrackCount) {
        track = 0;
        store_s32(rdram, rs::kCurrent + rs::kTrack, 0);
    }
    // The model has to be loaded first, because the layout check below takes the number of layouts
    // from the loaded track data.
    call_game(rdram, ctx, track_model_load, state, track);
    const uint32_t data = load_u32(rdram, state + track_state::kData);
    int32_t layout = setup_setup_word(rdram, rs::kLayout);
    // With a layout count of 4, layouts 0 to 3 pass; 4 or -1 becomes 0.
    if (layout < 0 || layout >= load_s32(rdram, data + track_data::kSurfaceParts + track_part::kLayoutCount)) {
        layout = 0;
        store_s32(rdram, rs::kCurrent + rs::kLayout, 0);
    }
    call_game(rdram, ctx, track_load, state, layout);
    // The direction is applied by a toggle and not by a set, so it must run at most once for each
    // track_load.
    if (setup_setup_word(rdram, rs::kTrackFlag) != 0) call_game(rdram, ctx, track_toggle_reverse, state);
    if (mode == gm::kAiTwin) {
        // Every racing line becomes the last one.
        const uint32_t last = data + track_data::kRacingLineParts + 3 * track_data::kRacingLinePartBytes;
        for (uint32_t line = 0; line < 3; line++) {
            const uint32_t to = data + track_data::kRacingLineParts + line * track_data::kRacingLinePartBytes;
            // Copies 32-bit words, so the size of a racing-line part has to be a multiple of four.
            for (uint32_t w = 0; w < track_data::kRacingLinePartBytes; w += 4) store_u32(rdram, to + w, load_u32(rdram, last + w));
        }
    }
    // These words are published after the range checks, so they carry the numbers really loaded:
    // the track from the corrected local, the layout from the record it was written back to.
    store_s32(rdram, kSetupRaceTrackIndex, track);
    store_s32(rdram, kSetupRaceReverseFlag, setup_setup_word(rdram, rs::kTrackFlag));
    store_s32(rdram, kSetupRaceMirrorOption, setup_setup_word(rdram, rs::kTrackOption));
    store_s32(rdram, kSetupRaceLayoutIndex, setup_setup_word(rdram, rs::kLayout));
    const uint32_t def = game_tables::kTrackDefs + track_def::kBytes * static_cast<uint32_t>(track);
    call_game(rdram, ctx, select_render_preset, load_s32(rdram, def + track_def::kRenderPreset));
    call_game(rdram, ctx, track_reset_runtime_state, state);
    return track;
}

// Builds the smoke data of one car from five heap blocks. The car points to the set, the set to
// the pool and the velocities, and the pool to the positions and states. All links and the slot
// count are in place before car_particles_init runs on the set. The blocks are not freed one by
// one; they go when the next set-up resets the heap.
void setup_set_up_particles(uint8_t* rdram, CpuContext* ctx, uint32_t car) {
    const uint32_t set = setup_heap_block(rdram, ctx, kSetupParticleSetBytes);
    const uint32_t queue = setup_heap_block(rdram, ctx, kSetupParticleQueueBytes);
    const uint32_t buffer_a = setup_heap_block(rdram, ctx, kSetupParticleBufferABytes);
    const uint32_t buffer_b = setup_heap_block(rdram, ctx, kSetupParticleBufferBBytes);
    const uint32_t buffer_c = setup_heap_block(rdram, ctx, kSetupParticleBufferCBytes);
    store_u32(rdram, car + car_record::kParticleSet, set);
    store_u32(rdram, set + kSetupSetQueue, queue);
    store_u32(rdram, set + kSetupSetBufferC, buffer_c);
    store_u32(rdram, queue + kSetupQueueBufferA, buffer_a);
    store_u32(rdram, queue + kSetupQueueBufferB, buffer_b);
    store_s32(rdram, queue + kSetupQueueCapacity, kSetupParticleCapacity);
    call_game(rdram, ctx, car_particles_init, set, kSetupParticleOrigin);
}

// Writes every switch in every mode, so nothing set during an earlier race carries over. It has to
// run before setup_choose_layout, which replaces the car draw mode and the screen flash level for
// some modes.
void setup_set_drawing_switches(uint8_t* rdram, int32_t mode) {
    store_u32(rdram, video_mode_words::kScreenClearFrames, 2);
    store_s32(rdram, view_pass::kViewOverlayMode, mode == gm::kAiTwin ? 1 : 0);
    for (uint32_t on : {view_pass::kTrackDetailSwitch, render_switches::kModelPartSwitch, kSetupTrackPassSwitch, cheat::kCarDrawB,
                        kSetupCarDrawSwitchA, view_pass::kModelDrawSwitch}) {
        store_s32(rdram, on, 1);
    }
    store_u32(rdram, kSetupTrackPassMode, load_u32(rdram, kSetupTrackPassModeSource));
    store_s32(rdram, kSetupCarDrawModeWord, 1);
    store_s32(rdram, rg::kScreenFlashLevel, 0);
    store_s32(rdram, cheat::kCarDrawC, 0);
    store_s32(rdram, cheat::kFullClear, 0);
    store_s32(rdram, cheat::kTrackLodLimit, 8);
}

// The layout flag of the view request; some modes also pick the first view's camera program.
int32_t setup_choose_layout(uint8_t* rdram, int32_t mode) {
    // The camera programs chosen here go to view record 0, the main view of player 0.
    const uint32_t view0 = views::record(0);
    switch (mode) {
    case gm::kCoursePreview:
        store_s32(rdram, view0 + view::kCameraProgram, 1);
        return 1;
    case gm::kSpecialRun:
    case gm::kSpecialRun2:
        store_s32(rdram, view0 + view::kCameraProgram, 3);
        store_s32(rdram, kSetupCarDrawModeWord, 0);
        return 1;
    case gm::kFixedRun:
        store_s32(rdram, rg::kScreenFlashLevel, 192);
        store_s32(rdram, kSetupCarDrawModeWord, 0);
        return 1;
    case gm::kRecordedDemo:
        store_s32(rdram, kSetupCarDrawModeWord, 0);
        store_s32(rdram, camera_programs::kMode17Changes, 0);
        return 1;
    case gm::kTimedShowA:
    case gm::kTimedShowB:
        return 1;
    default:
        // A replay takes layout 1 whatever the player's saved option says; only a race that is
        // really driven follows the option.
        if (setup_setup_word(rdram, rs::kReplay) != 0) return 1;
        return load_u8(rdram, game_options::kAddress + game_options::kLayoutOption) == game_options::kSecondLayout ? 1 : 0;
    }
}

// Shows, the time run and any replay use one view; other modes use one per human player. A
// two-player race asks for 2 views, and its replay for 1. The replay flag must be final by now,
// which is why the demo records are set up earlier.
int32_t setup_requested_views(const uint8_t* rdram, int32_t mode) {
    const bool single = setup_is_one_of(mode, {gm::kTimeRun, gm::kCoursePreview, gm::kFixedRun, gm::kSpecialRun, gm::kSpecialRun2,
                                         gm::kRecordedDemo, gm::kTimedShowA, gm::kTimedShowB}) ||
                        setup_setup_word(rdram, rs::kReplay) != 0;
    return single ? 1 : setup_setup_word(rdram, rs::kHumanCount);
}

int32_t setup_default_camera_mode(const uint8_t* rdram, int32_t mode) {
    if (mode == gm::kCoursePreview) return 3;
    const int32_t option = load_s32(rdram, game_options::kAddress + game_options::kCameraOption);
    // The option's numbering differs from the camera modes: option 0 gives mode 1, option 1 gives
    // mode 0, and any other value gives mode 3.
    return option == 0 ? 1 : option == 1 ? 0 : 3;
}

// Players 0 and 1 get their two views whatever the player count: the main view with the chosen
// camera and the second one fixed on the car.
void setup_set_up_player_views(uint8_t* rdram, CpuContext* ctx, int32_t camera_mode, uint32_t track_def_entry) {
    // The background colour is three consecutive bytes of the track's table entry, read once and
    // given to all four views.
    const uint32_t r = load_u8(rdram, track_def_entry + track_def::kBackground);
    const uint32_t g = load_u8(rdram, track_def_entry + track_def::kBackground + 1);
    const uint32_t b = load_u8(rdram, track_def_entry + track_def::kBackground + 2);
    for (uint32_t i = 0; i < kSetupPlayerSlots; i++) {
        store_s32(rdram, rg::kViewTargetCars + 4 * i, static_cast<int32_t>(i));
        // Each player owns two neighbouring view records: player 0 has 0 and 1, player 1 has 2 and
        // 3.
        const uint32_t main = views::record(2 * i), second = views::record(2 * i + 1);
        // Slot 1 is tied to car record 1 even when the race has a single car and that record was
        // not loaded in this set-up.
        const uint32_t car = car_record_at(i);
        call_game(rdram, ctx, camera_follow_car, main, car);
        call_game(rdram, ctx, camera_set_mode, main, camera_mode);
        call_game(rdram, ctx, camera_set_yaw, main + view::kChaseCamera, 0.0f);
        // Only the main view starts with a display mode of 1; the second is fully set up but
        // starts at 0.
        store_s32(rdram, main + view::kDisplayMode, 1);
        store_s32(rdram, main + view::kDisplayOverride, 0);
        call_game(rdram, ctx, camera_set_mode, second, 2);
        call_game(rdram, ctx, camera_follow_car, second, car);
        store_s32(rdram, second + view::kDisplayMode, 0);
        store_s32(rdram, second + view::kDisplayOverride, 0);
        call_game(rdram, ctx, view_set_background_color, main, r, g, b);
        call_game(rdram, ctx, view_set_background_color, second, r, g, b);
    }
}

// Players drive their own cars (mode 7's twin excepted); the others, and the twin, go to the AI with
// an automatic gearbox.
void setup_hand_cars_to_drivers(uint8_t* rdram, CpuContext* ctx, int32_t mode) {
    const int32_t cars = load_s32(rdram, rg::kCarCount), players = load_s32(rdram, rg::kPlayerCount);
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        call_game(rdram, ctx, car_track_query, car);
        call_game(rdram, ctx, car_find_path_position, car);
        // With one player and six cars, car 0 gets 0 and cars 1 to 5 get 1; in the twin mode car 0
        // gets 1 as well.
        const int32_t ai = i >= players || mode == gm::kAiTwin ? 1 : 0;
        store_s32(rdram, car + car_record::kAiDriven, ai);
        if (ai != 0) {
            const uint32_t flags = car + car_record::kGearboxFlags;
            // Clears the manual gearbox bit alone and keeps the other bits of the byte.
            store_u8(rdram, flags, load_u8(rdram, flags) & ~car_record::kManualGearbox);
        }
        // Runs for the players' cars too, after the AI flag of the car has been stored.
        call_game(rdram, ctx, ai_car_init, car);
    }
}

}  // namespace

// The order of the steps matters: the seed and the heap reset come before anything is allocated or
// loaded, the counts before the loops that use them, and the track before the cars are placed and
// handed to their drivers. The mode is read once here and passed to the helpers.
void race_setup_state(uint8_t* rdram, CpuContext* ctx) {
    const int32_t mode = setup_setup_word(rdram, rs::kGameMode);
    setup_print_setup(rdram, ctx);

    store_s32(rdram, rg::kFrameCounter, -1);
    call_game(rdram, ctx, random_seed, kSetupRaceSeed);
    // Discards all heap blocks at once, so pointers kept from the previous state are dead from
    // here on and every allocation of the race must come after it.
    heap_reset(rdram, ctx);
    car_load_abandon_staged(rdram);
    call_game(rdram, ctx, select_video_mode, 1);
    call_game(rdram, ctx, alloc_display_lists, mode == gm::kVersus ? kSetupTransformListBytesVersus : kSetupTransformListBytes,
              kSetupMainListBytes, kSetupOutputBytes);

    store_s32(rdram, rg::kCarCount, setup_setup_word(rdram, rs::kCarsInRace));
    store_s32(rdram, rg::kPlayerCount, setup_setup_word(rdram, rs::kHumanCount));
    // The two special runs are marked as not live, which also makes the set-up skip the wall
    // windows further down.
    store_s32(rdram, rg::kRaceIsLive, mode == gm::kSpecialRun || mode == gm::kSpecialRun2 ? 0 : 1);
    // The preview works with one player and one car during the set-up, so the loops and views
    // below have a car to work on; both counts return to zero near the end.
    if (mode == gm::kCoursePreview) {
        store_s32(rdram, rg::kPlayerCount, 1);
        store_s32(rdram, rg::kCarCount, 1);
    }
    // Needs the player count stored just above, since the pad masks are built from it.
    setup_set_up_demo_records(rdram, ctx, mode);

    call_game(rdram, ctx, heap_alloc_buffer, track_state::kAddress, kSetupTrackBufferBytes);
    // Taken after the preview's override and kept in a local, so the later loops run over the same
    // cars.
    const int32_t cars = load_s32(rdram, rg::kCarCount);
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        // Each car gets its own model block before car_load is called; six cars take 6 * 55296 =
        // 331776 bytes.
        store_u32(rdram, car + car_record::kModel, setup_heap_block(rdram, ctx, kSetupCarModelBytes));
        // The record holds one 32-bit entry per race slot in each of its slot arrays, hence the
        // step of 4 bytes.
        call_game(rdram, ctx, car_load, car, setup_setup_word(rdram, rs::kSlotCar + 4 * static_cast<uint32_t>(i)),
                  setup_setup_word(rdram, rs::kSlotOption + 4 * static_cast<uint32_t>(i)), 0u);
        call_game(rdram, ctx, car_struct_init, car);
    }
    const int32_t track = setup_load_track(rdram, ctx, mode);

    const int32_t players = load_s32(rdram, rg::kPlayerCount);
    // A second pass over the cars, now that the track is loaded. The grid value is handed to each
    // car before its race initialisation.
    for (int32_t i = 0; i < cars; i++) {
        const uint32_t car = car_record_at(static_cast<uint32_t>(i));
        call_game(rdram, ctx, car_set_setup_value, car, setup_setup_word(rdram, rs::kSlotGrid + 4 * static_cast<uint32_t>(i)));
        call_game(rdram, ctx, car_race_init, car);
        // Only the players' cars get smoke blocks; the set-up leaves the particle pointer of the
        // other cars alone.
        if (i < players) setup_set_up_particles(rdram, ctx, car);
    }
    // A separate loop on purpose: the state is copied once the initialisation of the last car is
    // over. Inside the loop above, any number drawn by one car's initialisation would give the
    // next car a different state.
    for (int32_t i = 0; i < cars; i++) {
        store_s32(rdram, car_record_at(static_cast<uint32_t>(i)) + car_record::kRandomState, load_s32(rdram, kRandomState));
    }
    // Car 1 is the time run's opponent. Its draw word is set after car_struct_init and
    // car_race_init, so neither can overwrite it.
    if (mode == gm::kTimeRun) store_s32(rdram, car_record_at(1) + car_record::kDrawWord, kSetupOpponentDrawWord);
    cars_refresh_palettes(rdram, ctx);
    setup_set_drawing_switches(rdram, mode);

    init_all_views(rdram, ctx);
    store_s32(rdram, views::kHiResRequested, 0);
    const uint32_t active = load_u32(rdram, video_mode_words::kVideoModeActive);
    // Exceeding one of the two dimensions is enough: a mode of 320 by 480 is changed as well.
    if (load_s32(rdram, active + video_mode_words::kHeight) > kSetupLowResHeight ||
        load_s32(rdram, active + video_mode_words::kWidth) > kSetupLowResWidth) {
        call_game(rdram, ctx, change_video_mode, 1);
    }
    const int32_t layout = setup_choose_layout(rdram, mode);
    call_game(rdram, ctx, set_view_layout_request, layout, setup_requested_views(rdram, mode));
    setup_set_up_player_views(rdram, ctx, setup_default_camera_mode(rdram, mode),
                        game_tables::kTrackDefs + track_def::kBytes * static_cast<uint32_t>(track));
    // Overrides the display mode of 1 that setup_set_up_player_views has just given view 0, so it
    // has to stay after that call.
    if (mode == gm::kCoursePreview) {
        store_s32(rdram, views::record(0) + view::kDisplayMode, 0);
        store_s32(rdram, views::record(0) + view::kDisplayOverride, 0);
    }
    call_game(rdram, ctx, set_views_mirror_mode, setup_setup_word(rdram, rs::kTrackOption));
    invalidate_view_layout(rdram, ctx);
    load_effect_resources(rdram, ctx);

    // The pad callback is handed over only now, when the demo records have been initialised and
    // started.
    call_game(rdram, ctx, start_controller_thread, kSetupRacePadCallback, 1u);
    sound_race_init(rdram, ctx);
    store_s32(rdram, rg::kPaused, 0);
    hud_textures_init(rdram, ctx);
    ai_race_init(rdram, ctx);
    setup_hand_cars_to_drivers(rdram, ctx, mode);
    call_game(rdram, ctx, race_course_init, race_course::kState, setup_setup_word(rdram, rs::kLaps));
    store_s32(rdram, rg::kResultsTaken, 0);
    // Covers the cars of the local count, so the preview's single car is included although its
    // count is cleared later.
    if (load_s32(rdram, rg::kRaceIsLive) != 0) {
        for (int32_t i = 0; i < cars; i++) call_game(rdram, ctx, wall_window_init, car_record_at(static_cast<uint32_t>(i)));
    }

    // Only selects the state to run next; the rest of this function still completes the set-up.
    call_game(rdram, ctx, set_game_state, kRaceLoopState);
    layout_viewports(rdram, ctx);
    store_s32(rdram, rg::kFadeActive, 0);
    // Started in every mode; the modes without a countdown undo it just below, so that block must
    // stay after this call.
    countdown_start(rdram, ctx);
    // The fade starts at full level in black, all three colours being 0, and its negative step
    // lowers the level from there.
    store_s32(rdram, rg::kFadeState + race_fade::kLevel, race_fade::kFull);
    store_s32(rdram, rg::kFadeState + race_fade::kStep, kSetupFadeInStep);
    for (uint32_t colour : {race_fade::kRed, race_fade::kGreen, race_fade::kBlue}) store_s32(rdram, rg::kFadeState + colour, 0);
    // Releases the cars, sets the clock to 0.0, which means no countdown, and drops the fade level
    // to 0 so the picture shows at once.
    if (setup_no_countdown(mode)) {
        store_s32(rdram, countdown::kHold, 0);
        store_f32(rdram, countdown::kClock, 0.0f);
        store_s32(rdram, rg::kFadeState + race_fade::kLevel, 0);
    }
    reset_camera_shot_sequence(rdram, ctx);
    racemenu_load_assets(rdram, ctx);
    racemenu_create_widgets(rdram, ctx);
    // The preview shows the track alone: from here on its race has no cars.
    if (mode == gm::kCoursePreview) {
        // Cleared this late because the steps above read the global counts;
        // setup_hand_cars_to_drivers, for one, would have skipped the car.
        store_s32(rdram, rg::kPlayerCount, 0);
        store_s32(rdram, rg::kCarCount, 0);
    }
    // Settings are scaled by 7 to volumes, so a setting of 5 gives 35. Both volumes are stored
    // before sound_apply_setting is called.
    store_s32(rdram, kSfxVolume, load_s32(rdram, game_options::kAddress + game_options::kEffectSetting) * 7);
    store_s32(rdram, kMusicVolume, load_s32(rdram, game_options::kAddress + game_options::kMusicSetting) * 7);
    sound_apply_setting(rdram, ctx);
    // Names the front end as the state that follows the race.
    call_game(rdram, ctx, set_race_next_state, kFrontEndEntry);

    call_game(rdram, ctx, heap_free_bytes);
    // The result is copied before debug_print_text, whose own call reuses the context's registers.
    const uint32_t free_bytes = result_u32(ctx);
    debug_print_text(rdram, ctx, "race_setup: %d bytes livres no heap", 2, [&] { set_arg(rdram, ctx, 1, free_bytes); });
}

namespace {
// Ties the game's address for this state to the function above, so that the state can be found by
// its address.
const GameFunction kRaceSetupFunctions[] = {
    {kRaceSetupState, race_setup_state},
};
}  // namespace

// The array has static storage, so the returned list stays valid after the call.
FunctionList race_setup_functions() { return kRaceSetupFunctions; }

}  // namespace zrv::game
