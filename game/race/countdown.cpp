// The start countdown: seven seconds in which the cars are held on the grid, each player's camera
// swings in to its normal place, 3, 2, 1 and the start sign are shown and announced, and each human
// player may choose the gearbox with the stick and confirm it. Below one second the cars go and an
// open choice is taken as it stands.
#include "game/call_args.h"
#include "game/kernel/input_records.h"
#include "game/kernel/pad_input.h"
#include "game/kernel/video_mode_words.h"
#include "game/module_lists.h"
#include "game/race/race_loop.h"
#include "game/race/race_start.h"
#include "game/render/camera_routines.h"
#include "game/render/race_hud.h"
#include "game/render/renderer_services.h"
#include "game/render/view_records.h"
#include "game/sound/sound_services.h"

namespace zrv::game {

namespace {

namespace rg = race_globals;
namespace cd = countdown;
namespace rs = race_setup;
using recomp::load_f32;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_f32;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;

// Game data of the countdown.
constexpr uint32_t kCountdownStartYawEven = 0x8009DD50;    // f32 camera start yaw of an even grid slot
// Odd and even grid slots each have their own start yaw, and it is taken as an absolute value, not
// added to the normal yaw.
constexpr uint32_t kCountdownStartYawOdd = 0x8009DD54;     // f32 ... of an odd one
constexpr uint32_t kCountdownStartDistanceScale = 0x8009DD58;  // f32 K
constexpr uint32_t kCountdownSwingScale = 0x8009DD5C;      // f32 Q: the countdown_swing goes with (Q x clock)^2
// The clock runs down, so a digit appears when the clock falls below the whole second above it and
// vanishes once the clock drops under its value here.
constexpr uint32_t kCountdownDigitOneFrom = 0x8009DD60;    // f32 T1..T3: each digit is shown from here
constexpr uint32_t kCountdownDigitTwoFrom = 0x8009DD64;
constexpr uint32_t kCountdownDigitThreeFrom = 0x8009DD68;
constexpr uint32_t kCountdownStepSounds = 0x80092D38;      // word n (1..4): its low byte is step n's sound
constexpr uint32_t kCountdownLabelWidth = 0x80092D94;      // s32 width the first gearbox label is placed by
constexpr uint32_t kCountdownDigitThree = 0x80092DAC;      // glyph strings
constexpr uint32_t kCountdownDigitTwo = 0x80092DB4;
constexpr uint32_t kCountdownDigitOne = 0x80092DBC;
constexpr uint32_t kCountdownStartSign = 0x80092DC4;
constexpr uint32_t kCountdownAutomaticLabel = 0x80092DCC;
constexpr uint32_t kCountdownManualLabel = 0x80092DD4;
constexpr uint32_t kCountdownTexture = hud_texture::kCountdownRecord;
constexpr uint32_t kCountdownNormalColours = hud_words::kColourDefault;
constexpr uint32_t kCountdownHighlightColours = hud_words::kColourNearTarget;

// In seconds. The first three pass with no sign and no sound, since the digits begin below 4.0.
constexpr float kCountdownClockStart = 7.0f;
constexpr float kCountdownStartHeightScale = 0.25f;
constexpr uint32_t kCountdownConfirmKeys = input_flag::kStart | input_flag::kA;
constexpr uint32_t kCountdownToggleKeys = input_flag::kLeft | input_flag::kRight;
constexpr int32_t kCountdownHighResWidth = 512;
constexpr int32_t kCountdownHighResHeight = 256;
constexpr int32_t kCountdownSignRaise = 9;

// A player's own view is the even record of a pair: player 0 has record 0, player 1 has record 2.
uint32_t countdown_player_view(uint32_t p) { return views::record(2 * p); }
uint32_t countdown_followed_car(const uint8_t* rdram, uint32_t p) {
    return car_record_at(load_u32(rdram, rg::kViewTargetCars + 4 * p));
}

// Only the one bit changes; the other flags in the byte are read and written back as they were.
void countdown_set_manual_gearbox(uint8_t* rdram, uint32_t car, bool manual) {
    const uint32_t flags = car + car_record::kGearboxFlags;
    const uint8_t bits = load_u8(rdram, flags);
    store_u8(rdram, flags, manual ? bits | car_record::kManualGearbox : bits & ~car_record::kManualGearbox);
}

// The gearbox word of the set-up and the car's own flag follow the choice; the choice closes.
void countdown_confirm_choice(uint8_t* rdram, uint32_t p) {
    // Read before the entry is cleared below. An open choice holds kAutomatic or kManual, and 0
    // means that there is none.
    const int32_t choice = load_s32(rdram, cd::player(cd::kChoice, p));
    store_s32(rdram, rs::player_word(rs::kCurrent, p), choice);
    countdown_set_manual_gearbox(rdram, countdown_followed_car(rdram, p), choice == cd::kManual);
    // With 0 here countdown_update stops reading the pad for this player and countdown_draw leaves
    // the labels out.
    store_s32(rdram, cd::player(cd::kChoice, p), 0);
}

// No choice: the car keeps a manual gearbox exactly when `manual`, and the set-up says which.
void countdown_fix_gearbox(uint8_t* rdram, uint32_t p, uint32_t car, bool manual) {
    store_s32(rdram, cd::player(cd::kChoice, p), 0);
    countdown_set_manual_gearbox(rdram, car, manual);
    store_s32(rdram, rs::player_word(rs::kCurrent, p), manual ? cd::kManual : cd::kAutomatic);
}

// The cases are tried in order and the first that fits wins. An AI car outside kAiTwin gets the
// automatic, a replay or the second player of a time run keeps what the set-up says, and the
// gearbox option settles it when the view count is 2. Only what falls through all three opens a
// choice.
void countdown_open_gearbox_choice(uint8_t* rdram, uint32_t p) {
    const uint32_t car = countdown_followed_car(rdram, p);
    const int32_t mode = current_game_mode(rdram);
    const uint32_t gearbox_word = rs::player_word(rs::kCurrent, p);
    if (load_s32(rdram, car + car_record::kAiDriven) != 0 && mode != game_mode::kAiTwin) {
        countdown_fix_gearbox(rdram, p, car, false);
    } else if (load_s32(rdram, rs::kCurrent + rs::kReplay) != 0 || (mode == game_mode::kTimeRun && p == 1)) {
        // The set-up word is read and then written back by the call; a value other than kManual
        // ends up as kAutomatic.
        countdown_fix_gearbox(rdram, p, car, load_s32(rdram, gearbox_word) == cd::kManual);
    } else if (load_s32(rdram, views::kViewCount) == 2 &&
               load_s32(rdram, game_options::kAddress + game_options::kGearboxSetting) != game_options::kGearboxChoose) {
        countdown_fix_gearbox(rdram, p, car,
                    load_s32(rdram, game_options::kAddress + game_options::kGearboxSetting) == game_options::kGearboxManual);
    } else {
        // The choice opens on the gearbox the car has now, so a player who touches nothing keeps
        // it. The set-up word is left alone until the choice is confirmed.
        const bool manual = (load_u8(rdram, car + car_record::kGearboxFlags) & car_record::kManualGearbox) != 0;
        store_s32(rdram, cd::player(cd::kChoice, p), manual ? cd::kManual : cd::kAutomatic);
    }
}

// Blends from the end value (t2 = 0) to the start value (t2 = 1). With end 8, start 20 and t2 =
// 0.25 the result is 8 + 12 x 0.25 = 11. Nothing is clamped, so a t2 above 1 would go beyond the
// start value.
float countdown_swing(const uint8_t* rdram, uint32_t end, uint32_t start, uint32_t p, float t2) {
    const float e = load_f32(rdram, cd::player(end, p));
    return e + (load_f32(rdram, cd::player(start, p)) - e) * t2;
}

}  // namespace

// Call this while the chase cameras still hold their normal distance, height and yaw: these are
// saved as the end of the swing. The cameras themselves are not moved here; the first
// countdown_update does that.
void countdown_start(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, hud_texture_load, kCountdownTexture);
    // Only two players have camera and choice entries and gearbox words in the set-up record.
    const int32_t players = load_s32(rdram, rg::kPlayerCount);
    // The count is compared as signed, so zero or a negative number sets up no player.
    for (uint32_t p = 0; p < cd::kPlayers && static_cast<int32_t>(p) < players; p++) {
        const uint32_t rig = countdown_player_view(p) + view::kChaseCamera;
        const float distance = load_f32(rdram, rig + camera::kDistance);
        const float height = load_f32(rdram, rig + camera::kHeight);
        store_f32(rdram, cd::player(cd::kEndDistance, p), distance);
        store_f32(rdram, cd::player(cd::kEndHeight, p), height);
        store_f32(rdram, cd::player(cd::kEndYaw, p), load_f32(rdram, rig + camera::kYaw));
        // Distance and height start as fractions of the player's own normal values, so the swing
        // follows the camera set-up; a normal height of 8 starts at 2.
        store_f32(rdram, cd::player(cd::kStartDistance, p), distance * load_f32(rdram, kCountdownStartDistanceScale));
        store_f32(rdram, cd::player(cd::kStartHeight, p), height * kCountdownStartHeightScale);
        const bool odd_slot = (load_s32(rdram, rs::slot_grid(rs::kCurrent, p)) & 1) != 0;
        store_f32(rdram, cd::player(cd::kStartYaw, p), load_f32(rdram, odd_slot ? kCountdownStartYawOdd : kCountdownStartYawEven));
        countdown_open_gearbox_choice(rdram, p);
    }
    // A clock other than 0.0 is what switches on the update, the sounds and the drawing.
    store_f32(rdram, cd::kClock, kCountdownClockStart);
    store_s32(rdram, cd::kHold, 1);
    // 0 matches none of the steps 1 to 4, so the first one is sure to be announced.
    store_s32(rdram, cd::kLastStep, 0);
}

// Runs once per frame and does nothing while the race is paused or after the clock has reached
// 0.0. The frame that reaches 0.0 still goes through the whole body, which puts the cameras
// exactly on their end values.
void countdown_update(uint8_t* rdram, CpuContext* ctx) {
    if (load_s32(rdram, rg::kPaused) != 0 || load_f32(rdram, cd::kClock) == 0.0f) return;
    // Counts only frames in which the countdown runs, so the blinking label in countdown_draw
    // stands still during a pause.
    store_s32(rdram, cd::kFrame, load_s32(rdram, cd::kFrame) + 1);
    float clock = load_f32(rdram, cd::kClock) - load_f32(rdram, input_block::kLiveFrameSeconds);
    // Exactly 0.0 is the mark for a finished countdown. A negative clock would pass the test at
    // the top and keep the countdown running.
    if (clock < 0.0f) clock = 0.0f;
    store_f32(rdram, cd::kClock, clock);
    // Squaring makes the swing fast at first and gentle at the end: when the clock has halved, a
    // quarter of the offset is left.
    const float q = load_f32(rdram, kCountdownSwingScale) * clock;
    const float t2 = q * q;
    // Steps over the odd records: v = 0 serves player 0 and v = 2 serves player 1, who is reached
    // only when the view count is above 2.
    for (int32_t v = 0; v < load_s32(rdram, views::kViewCount); v += 2) {
        const uint32_t p = static_cast<uint32_t>(v) / 2;
        const uint32_t rig = views::record(static_cast<uint32_t>(v)) + view::kChaseCamera;
        call_game(rdram, ctx, camera_set_distance, rig, countdown_swing(rdram, cd::kEndDistance, cd::kStartDistance, p, t2));
        call_game(rdram, ctx, camera_set_height, rig, countdown_swing(rdram, cd::kEndHeight, cd::kStartHeight, p, t2));
        call_game(rdram, ctx, camera_set_yaw, rig, countdown_swing(rdram, cd::kEndYaw, cd::kStartYaw, p, t2));
        const uint32_t choice = cd::player(cd::kChoice, p);
        if (load_s32(rdram, choice) != 0) {
            const uint32_t pad = input_block::pad(input_block::kLive, p);
            // Confirm is asked for first, so in a frame with both a confirm key and a direction
            // the choice is taken as it stood.
            call_game(rdram, ctx, take_pressed, pad, kCountdownConfirmKeys);
            if (result_u32(ctx) != 0) {
                countdown_confirm_choice(rdram, p);
            } else {
                // Has to come before the next call, which looks for left and right as keys.
                call_game(rdram, ctx, stick_to_directions, pad);
                call_game(rdram, ctx, take_pressed, pad, kCountdownToggleKeys);
                // 3 - choice swaps the two values 1 and 2 and cannot give 0, so a toggle never
                // closes the choice. Left and right do the same thing.
                if (result_u32(ctx) != 0) store_s32(rdram, choice, 3 - load_s32(rdram, choice));
            }
        }
        // A clock of exactly 1.0 still holds the cars. The store repeats in each later frame
        // without further effect.
        if (clock < 1.0f) {
            store_s32(rdram, cd::kHold, 0);
            // Ends an open choice just as a confirm key would. The entry is 0 afterwards, so this
            // happens once per player.
            if (load_s32(rdram, choice) != 0) countdown_confirm_choice(rdram, p);
        }
    }
}

// Announced once per frame, from the first view's pass.
void countdown_sound_step(uint8_t* rdram, CpuContext* ctx) {
    // This runs in each view's pass, and the other views leave here.
    if (load_u32(rdram, views::kCurrentView) != views::record(0)) return;
    const float clock = load_f32(rdram, cd::kClock);
    if (clock == 0.0f) return;
    int32_t step;
    // The steps go up as the clock goes down: 3.5 gives step 1, 2.5 step 2, 1.5 step 3 and 0.5
    // step 4, which goes with the start sign. At 4.0 and above there is nothing to announce.
    if (clock < 1.0f) {
        step = 4;
    } else if (clock < 2.0f) {
        step = 3;
    } else if (clock < 3.0f) {
        step = 2;
    } else if (clock < 4.0f) {
        step = 1;
    } else {
        return;
    }
    // Each step sounds once, however many frames it lasts. Only the current step is looked at: a
    // long frame from 3.1 to 1.9 goes from step 1 to step 3 and leaves out step 2.
    if (step == load_s32(rdram, cd::kLastStep)) return;
    const uint32_t sound = load_u32(rdram, kCountdownStepSounds + 4 * static_cast<uint32_t>(step)) & 0xFFu;
    call_game(rdram, ctx, sound_set_countdown, sound);
    store_s32(rdram, cd::kLastStep, step);
}

// Draws into the current view, so it runs once for each view that shows the countdown. The sign
// comes first, then the two gearbox labels if that player's choice is open.
void countdown_draw(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t v = load_u32(rdram, views::kCurrentView);
    const float clock = load_f32(rdram, cd::kClock);
    if (clock == 0.0f || load_s32(rdram, v + view::kOwnFlip) != 0) return;
    const uint32_t mode = load_u32(rdram, video_mode_words::kVideoModeCurrent);
    // The shifts are only ever raised to 1 here; in a smaller mode the value already in the word
    // stays, which is why both are read back below.
    if (load_s32(rdram, mode + video_mode_words::kScreenWidth) > kCountdownHighResWidth) store_s32(rdram, hud_words::kCoordShiftX, 1);
    if (load_s32(rdram, mode + video_mode_words::kScreenHeight) > kCountdownHighResHeight) store_s32(rdram, hud_words::kCoordShiftY, 1);
    const int32_t shift_x = load_s32(rdram, hud_words::kCoordShiftX);
    const int32_t shift_y = load_s32(rdram, hud_words::kCoordShiftY);
    const int32_t height = load_s32(rdram, v + view::kHeight);
    // Centre of the view, halved when the shift is 1: a view at x = 0 with width 640 gives 320 >>
    // 1 = 160.
    const int32_t x = (load_s32(rdram, v + view::kX) + (load_s32(rdram, v + view::kWidth) >> 1)) >> shift_x;
    // The raise is taken off after the shift, so it counts in drawing units: height 480 at y = 0
    // with shift 1 gives 120 - 9 = 111.
    const int32_t y = ((load_s32(rdram, v + view::kY) + (height >> 1)) >> shift_y) - kCountdownSignRaise;

    // Stays 0, and no sign is drawn, above 4.0 and in the gap between a digit's lower limit and
    // the next whole second.
    uint32_t sign = 0;
    if (clock < 1.0f) {
        sign = kCountdownStartSign;
    } else if (clock >= load_f32(rdram, kCountdownDigitOneFrom) && clock < 2.0f) {
        sign = kCountdownDigitOne;
    } else if (clock >= load_f32(rdram, kCountdownDigitTwoFrom) && clock < 3.0f) {
        sign = kCountdownDigitTwo;
    } else if (clock >= load_f32(rdram, kCountdownDigitThreeFrom) && clock < 4.0f) {
        sign = kCountdownDigitThree;
    }
    if (sign != 0) call_game(rdram, ctx, hud_draw_glyph_string_centred, kCountdownTexture, sign, x, y);

    // Turns the record address back into an index and the index into a player: records 0 and 1
    // give 0, records 2 and 3 give 1.
    const uint32_t p = ((v - views::kRecords) / views::kRecordBytes) >> 1;
    const int32_t choice = load_s32(rdram, cd::player(cd::kChoice, p));
    if (choice != 0) {
        // The labels sit a quarter of the view's height below the sign, in the same shifted units:
        // 480 >> 3 = 60, so 111 becomes 171.
        const int32_t y2 = y + (height >> (shift_y + 2));
        // True in three frames out of four, so the chosen label is mostly highlighted and drops to
        // the normal colours for a single frame.
        const bool blink = (load_s32(rdram, cd::kFrame) & 3) != 0;
        const uint32_t colours = kCountdownTexture + hud_texture::kColourBlock;
        // The colours belong to the texture record, not to the call, so they must be set before
        // each label is drawn.
        store_u32(rdram, colours, choice == cd::kAutomatic && blink ? kCountdownHighlightColours : kCountdownNormalColours);
        // The automatic label starts one label width left of the centre and the manual label at
        // the centre, which puts them side by side.
        call_game(rdram, ctx, hud_draw_glyph_string, kCountdownTexture, kCountdownAutomaticLabel, x - load_s32(rdram, kCountdownLabelWidth), y2);
        store_u32(rdram, colours, choice == cd::kManual && blink ? kCountdownHighlightColours : kCountdownNormalColours);
        call_game(rdram, ctx, hud_draw_glyph_string, kCountdownTexture, kCountdownManualLabel, x, y2);
    }
    // Done even when no label was drawn. The sign is drawn without setting colours, so a highlight
    // left here would carry over to it in the next pass.
    store_u32(rdram, kCountdownTexture + hud_texture::kColourBlock, kCountdownNormalColours);
    call_game(rdram, ctx, hud_set_draw_state, kCountdownTexture);
}

namespace {
const GameFunction kCountdownFunctions[] = {
    {0x8004CA40u, countdown_start},
    {0x8004CCC4u, countdown_update},
    {0x8004D020u, countdown_sound_step},
    {0x8004D120u, countdown_draw},
};
}  // namespace

FunctionList countdown_functions() { return kCountdownFunctions; }

}  // namespace zrv::game
