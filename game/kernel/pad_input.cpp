/*
 * Reads the controllers and turns each pad's raw record into a word of input flags plus float
 * stick axes, all held in game memory. input_update drives the main path over the four pads: a
 * finished serial read, button mapping, stick conversion, cheat detection, then removal of buttons
 * already used up. The consume and take routines rely on that last step, since mapping rebuilds
 * the input word from held buttons. apply_input_snapshot feeds the same records from a stored
 * block instead of the hardware. input_block_bind has to run first, because mapping and
 * auto-repeat follow the pointers it stores.
 */
#include "game/kernel/pad_input.h"

#include "game/kernel/cheat_codes.h"
#include "game/kernel/fault_report.h"
#include "game/kernel/frame_clock.h"
#include "game/module_lists.h"
#include "n64os/src/replacements/peripheral_replacements.h"
#include "shell/queue_call_tracking.h"

namespace zrv::game {

namespace pr = pad_record;
namespace f = input_flag;
using namespace input_words;
using recomp::load_f32;
using recomp::load_u32;
using recomp::store_f32;
using recomp::store_u32;

namespace {

// The scale is loaded from game memory, and the clamp keeps the result within -1 to 1 for whatever
// byte comes in, including -128, which has no positive counterpart.
float stick_float(const uint8_t* rdram, int8_t byte) {
    const float v = static_cast<float>(byte) * load_f32(rdram, input_constants::kStickScale);
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return v;
}

void set_input(uint8_t* rdram, uint32_t rec, uint32_t input) { store_u32(rdram, rec + pr::kInput, input); }
uint32_t input_of(const uint8_t* rdram, uint32_t rec) { return load_u32(rdram, rec + pr::kInput); }

// Moves the pressed bits under the mask from the input word to the consumed word. Input 0x5 with
// mask 0x4 leaves input 0x1 and adds 0x4 to consumed. The consumed word must be written first,
// since it is computed from the input bits the second store clears.
void consume(uint8_t* rdram, uint32_t rec, uint32_t mask) {
    store_u32(rdram, rec + pr::kConsumed, load_u32(rdram, rec + pr::kConsumed) | (input_of(rdram, rec) & mask));
    set_input(rdram, rec, input_of(rdram, rec) & ~mask);
}

// Raw button bit, menu flag, in the game's order.
constexpr uint32_t kMenuMap[][2] = {
    {0x0800, f::kUp}, {0x0400, f::kDown}, {0x0200, f::kLeft}, {0x0100, f::kRight}, {0x8000, f::kA},
    {0x4000, f::kB}, {0x0020, f::kL}, {0x0010, f::kR}, {0x2000, f::kZ}, {0x1000, f::kStart},
    {0x0008, f::kCUp}, {0x0001, f::kCRight}, {0x0004, f::kCDown}, {0x0002, f::kCLeft},
};

// One direction's auto-repeat; `beyond_press`/`short_of_release` say how the axis stands.
struct RepeatRule {
    bool positive;
    // These are game memory addresses, not values; axis_repeat loads the floats behind them when
    // it runs.
    uint32_t press, release, delay_a, delay_b;
};
constexpr RepeatRule kPositive{true, input_constants::kRepeatPressPos, input_constants::kRepeatReleasePos,
                               input_constants::kRepeatDelayPosA, input_constants::kRepeatDelayPosB};
constexpr RepeatRule kNegative{false, input_constants::kRepeatPressNeg, input_constants::kRepeatReleaseNeg,
                               input_constants::kRepeatDelayNegA, input_constants::kRepeatDelayNegB};

// The timer holds the whole state: exactly 0 means idle, a positive value counts down and a
// negative one counts up, so the sign of the stored delay picks the branch for later updates. The
// flag is ORed into the input word only on updates that fire.
void axis_repeat(uint8_t* rdram, CpuContext* ctx, const RepeatRule& rule) {
    const uint32_t rec = arg_word(rdram, ctx, 0), timer_addr = arg_word(rdram, ctx, 1);
    const uint32_t axis_addr = arg_word(rdram, ctx, 2), flag = arg_word(rdram, ctx, 3);
    const float axis = load_f32(rdram, axis_addr);
    float timer = load_f32(rdram, timer_addr);
    if (timer == 0.0f) {
        const float press = load_f32(rdram, rule.press);
        if (rule.positive ? axis > press : axis < press) {
            set_input(rdram, rec, input_of(rdram, rec) | flag);
            // The press itself fires at once, and the first repeat waits half a second. With 0.25
            // seconds a frame the timer goes 0.5, 0.25, 0 and fires again on the second update
            // after the press.
            store_f32(rdram, timer_addr, 0.5f);
        }
        return;
    }
    const float release = load_f32(rdram, rule.release);
    // Letting go resets the timer to idle without setting the flag, so the next press fires
    // immediately instead of waiting out an old delay.
    if (rule.positive ? release > axis : axis > release) {
        store_f32(rdram, timer_addr, 0.0f);
        return;
    }
    // The frame time belongs to the block, reached through the record's back pointer from
    // input_block_bind.
    const float dt = load_f32(rdram, load_u32(rdram, rec + pr::kBlock) + input_block::kFrameSeconds);
    if (timer > 0.0f) {
        timer -= dt;
        if (timer <= 0.0f) {
            set_input(rdram, rec, input_of(rdram, rec) | flag);
            timer = load_f32(rdram, rule.delay_a);
        }
    } else {
        timer += dt;
        if (timer >= 0.0f) {
            set_input(rdram, rec, input_of(rdram, rec) | flag);
            timer = load_f32(rdram, rule.delay_b);
        }
    }
    store_f32(rdram, timer_addr, timer);
}

// Squaring keeps small deflections gentle, and the negated square on the low side restores the
// sign that squaring loses. Values on either edge or between the edges give exactly 0.
float curve(const uint8_t* rdram, float x) {
    const float dead_high = load_f32(rdram, input_constants::kCurveDeadHigh);
    if (x > dead_high) {
        const float t = (x - dead_high) * load_f32(rdram, input_constants::kCurveScaleHigh);
        return t * t;
    }
    if (x < load_f32(rdram, input_constants::kCurveDeadLow)) {
        // Measured from the high edge, as the game does.
        const float t = (x + dead_high) * load_f32(rdram, input_constants::kCurveScaleLow);
        return -(t * t);
    }
    return 0.0f;
}

// Runs a per-record routine on the four records of the block in a0.
void for_each_pad(uint8_t* rdram, CpuContext* ctx, recomp::recomp_func_t* fn) {
    // The block address is kept in a local because a0 is reused for each record. It is put back at
    // the end, so a0 again holds the block for the caller.
    const uint32_t block = arg_word(rdram, ctx, 0);
    for (uint32_t port = 0; port < input_block::kPadCount; port++) {
        set_arg(rdram, ctx, 0, input_block::pad(block, port));
        fn(rdram, ctx);
    }
    set_arg(rdram, ctx, 0, block);
}

}  // namespace

void serial_use_begin(uint8_t* rdram, CpuContext*) {
    store_u32(rdram, kSerialUseCount, load_u32(rdram, kSerialUseCount) + 1);
}

void serial_use_end(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t count = load_u32(rdram, kSerialUseCount);
    // An end without a matching begin is reported as a fatal error and the count stays at 0;
    // subtracting would wrap it to 0xFFFFFFFF.
    if (count == 0) {
        set_arg(rdram, ctx, 0, kSerialUnderflowText);
        fatal_error(rdram, ctx);
        return;
    }
    store_u32(rdram, kSerialUseCount, count - 1);
}

void start_pad_read(uint8_t* rdram, CpuContext* ctx) {
    // One read may be outstanding at a time. A second call before read_pads has collected the
    // first returns here, before the use count is raised, so each started read has one begin for
    // the one end in read_pads.
    if (load_u32(rdram, kPadReadPending) != 0) return;
    store_u32(rdram, kPadReadPending, 1);
    serial_use_begin(rdram, ctx);
    set_arg(rdram, ctx, 0, kSiQueue);
    n64os::osContStartReadData_recomp(rdram, ctx);
}

// Works whether or not a read was started earlier: start_pad_read does nothing if one is pending,
// and the wait below then collects that one.
void read_pads(uint8_t* rdram, CpuContext* ctx) {
    start_pad_read(rdram, ctx);
    set_arg(rdram, ctx, 0, kSiQueue);
    // A null message pointer drops the message's content, and the 1 in a2 makes the receive block
    // until the serial transfer has finished. Fetching the data before that would give an
    // incomplete read.
    set_arg(rdram, ctx, 1, 0);
    set_arg(rdram, ctx, 2, 1);
    shell::osRecvMesg(rdram, ctx);
    set_arg(rdram, ctx, 0, raw_pad::kControllerRaw);
    n64os::osContGetReadData_recomp(rdram, ctx);
    serial_use_end(rdram, ctx);
    store_u32(rdram, kPadReadPending, 0);
}

// Rebuilds the input word from scratch out of the raw record that pad_bind_raw attached. Bits
// consumed earlier therefore come back while their button is held, until refresh_consumed masks
// them again.
void map_pad_buttons(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0);
    const uint32_t raw = load_u32(rdram, rec + pr::kRawPad);
    const uint8_t error = recomp::load_u8(rdram, raw + raw_pad::kErrno);
    // On an error the raw stick and buttons are zeroed in place, so the code below maps a neutral
    // pad instead of stale data. Only the no-controller error marks the pad absent; other errors
    // give neutral input with the pad still present.
    if (error != 0) {
        store_u32(rdram, rec + pr::kAbsent, error == raw_pad::kNoController ? 1 : 0);
        recomp::store_s8(rdram, raw + raw_pad::kStickX, 0);
        recomp::store_s8(rdram, raw + raw_pad::kStickY, 0);
        recomp::store_u16(rdram, raw + raw_pad::kButton, 0);
    } else {
        store_u32(rdram, rec + pr::kAbsent, 0);
    }
    const int8_t stick_x = recomp::load_s8(rdram, raw + raw_pad::kStickX);
    const int8_t stick_y = recomp::load_s8(rdram, raw + raw_pad::kStickY);
    recomp::store_s8(rdram, rec + pr::kRawStickX, stick_x);
    recomp::store_s8(rdram, rec + pr::kRawStickY, stick_y);
    const uint16_t button = recomp::load_u16(rdram, raw + raw_pad::kButton);
    uint32_t input = 0;
    for (const auto& [bit, flag] : kMenuMap) {
        if (button & bit) input |= flag;
    }
    // Race flags are added beside the menu flags, not in their place. When this byte is nonzero
    // they are left out and the replay stick byte keeps its previous value.
    if (recomp::load_u8(rdram, rec + pr::kRaceFlagsOff) == 0) {
        if (input & f::kZ) input |= f::kRaceZ;
        if (input & f::kR) input |= f::kRaceR;
        recomp::store_s8(rdram, rec + pr::kReplayStickByte, stick_x);
        if (input & f::kA) {
            input |= f::kRaceA;
            // Compared in raw stick units, before any scaling: -41 sets the flag, -40 does not.
            if (stick_y <= -41) input |= f::kRaceAStickDown;
        }
        if (input & f::kB) input |= f::kRaceB;
        if (input & f::kCUp) input |= f::kRaceCUp;
        if (input & f::kCRight) input |= f::kRaceCRight;
        if (input & f::kCDown) input |= f::kRaceCDown;
        if (input & f::kCLeft) input |= f::kRaceCLeft;
    }
    set_input(rdram, rec, input);
}

void stick_byte_to_float(uint8_t* rdram, CpuContext* ctx) {
    return_f32(ctx, stick_float(rdram, static_cast<int8_t>(arg_word(rdram, ctx, 1))));
}

// Uses the bytes saved in the record, not the raw pad, so it serves mapped input and copied
// snapshots alike. It overwrites the axes, undoing any curve shape_stick_axes applied.
void pad_sticks_to_float(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0);
    store_f32(rdram, rec + pr::kStickX, stick_float(rdram, recomp::load_s8(rdram, rec + pr::kRawStickX)));
    store_f32(rdram, rec + pr::kStickY, stick_float(rdram, recomp::load_s8(rdram, rec + pr::kRawStickY)));
    store_f32(rdram, rec + pr::kReplayStickX, stick_float(rdram, recomp::load_s8(rdram, rec + pr::kReplayStickByte)));
}

// Copies just the sources of the input state. Float axes, consumed bits and repeat timers of the
// destination stay as they were, so the floats must be recomputed afterwards.
void pad_copy_inputs(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t dst = arg_word(rdram, ctx, 0), src = arg_word(rdram, ctx, 1);
    store_u32(rdram, dst + pr::kAbsent, load_u32(rdram, src + pr::kAbsent));
    store_u32(rdram, dst + pr::kInput, load_u32(rdram, src + pr::kInput));
    for (uint32_t byte : {pr::kRawStickX, pr::kRawStickY, pr::kReplayStickByte}) {
        recomp::store_u8(rdram, dst + byte, recomp::load_u8(rdram, src + byte));
    }
}

void consume_pressed(uint8_t* rdram, CpuContext* ctx) { consume(rdram, arg_word(rdram, ctx, 0), arg_word(rdram, ctx, 1)); }

// Hides buttons that were consumed and are still held, and forgets those released. Fresh input 0x3
// with consumed 0x6 gives input 0x1 and consumed 0x2. Run it once per mapping: a second pass would
// find the hidden bits missing, take them as released, and let a held button count as a new press
// next time.
void refresh_consumed(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0);
    const uint32_t fresh = input_of(rdram, rec), consumed = load_u32(rdram, rec + pr::kConsumed);
    set_input(rdram, rec, fresh & ~consumed);
    store_u32(rdram, rec + pr::kConsumed, consumed & fresh);
}

// Any bit of the mask is enough. The result is taken before consume clears those bits from the
// input word.
void take_pressed(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0), mask = arg_word(rdram, ctx, 1);
    const uint32_t r = input_of(rdram, rec) & mask;
    if (r != 0) consume(rdram, rec, mask);
    return_u32_sign_extended(ctx, r);
}

// All or nothing: with mask 0x6 and input 0x2 it returns 0 and consumes nothing, so the single
// press stays available to other readers. A zero mask also returns 0.
void take_all_pressed(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0), mask = arg_word(rdram, ctx, 1);
    if ((input_of(rdram, rec) & mask) != mask) {
        return_u32_sign_extended(ctx, 0);
        return;
    }
    consume(rdram, rec, mask);
    return_u32_sign_extended(ctx, mask);
}

// Stores the address of the port's entry in the raw array, which map_pad_buttons follows on each
// update.
void pad_bind_raw(uint8_t* rdram, CpuContext* ctx) {
    store_u32(rdram, arg_word(rdram, ctx, 0) + pr::kRawPad, raw_pad::kControllerRaw + raw_pad::kBytes * arg_word(rdram, ctx, 1));
}

void axis_repeat_positive(uint8_t* rdram, CpuContext* ctx) { axis_repeat(rdram, ctx, kPositive); }
void axis_repeat_negative(uint8_t* rdram, CpuContext* ctx) { axis_repeat(rdram, ctx, kNegative); }

// Needs the float axes from pad_sticks_to_float and must run after mapping, which would overwrite
// the direction flags. Each direction has its own timer, so releasing one leaves the others'
// repeat state alone.
void stick_to_directions(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0);
    struct Direction {
        recomp::recomp_func_t* fn;
        uint32_t timer, axis, flag;
    };
    const Direction directions[] = {
        {axis_repeat_positive, pr::kRepeatUp, pr::kStickY, f::kUp},
        {axis_repeat_negative, pr::kRepeatDown, pr::kStickY, f::kDown},
        {axis_repeat_negative, pr::kRepeatLeft, pr::kStickX, f::kLeft},
        {axis_repeat_positive, pr::kRepeatRight, pr::kStickX, f::kRight},
    };
    for (const Direction& d : directions) {
        set_arg(rdram, ctx, 0, rec);
        set_arg(rdram, ctx, 1, rec + d.timer);
        set_arg(rdram, ctx, 2, rec + d.axis);
        set_arg(rdram, ctx, 3, d.flag);
        d.fn(rdram, ctx);
    }
}

void deadzone_square_curve(uint8_t* rdram, CpuContext* ctx) { return_f32(ctx, curve(rdram, arg_float(rdram, ctx, 1))); }

// Works in place, so a second call without a fresh pad_sticks_to_float would curve the axes twice.
// The replay axis is left linear.
void shape_stick_axes(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t rec = arg_word(rdram, ctx, 0);
    store_f32(rdram, rec + pr::kStickX, curve(rdram, load_f32(rdram, rec + pr::kStickX)));
    store_f32(rdram, rec + pr::kStickY, curve(rdram, load_f32(rdram, rec + pr::kStickY)));
}

void update_clock_and_input(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    update_frame_clock(rdram, ctx);
    set_arg(rdram, ctx, 0, block);
    input_update(rdram, ctx);
}

void read_and_map_pads(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    read_pads(rdram, ctx);
    // read_pads leaves its own arguments in a0, so the block has to be set again.
    set_arg(rdram, ctx, 0, block);
    for_each_pad(rdram, ctx, map_pad_buttons);
}

void refresh_consumed_inputs(uint8_t* rdram, CpuContext* ctx) { for_each_pad(rdram, ctx, refresh_consumed); }
void pads_sticks_to_float(uint8_t* rdram, CpuContext* ctx) { for_each_pad(rdram, ctx, pad_sticks_to_float); }
void detect_cheat_codes_all(uint8_t* rdram, CpuContext* ctx) { for_each_pad(rdram, ctx, detect_cheat_codes); }

// The order matters: floats need the mapped stick bytes, and cheat detection runs before consumed
// buttons are masked out of the input word. a0 is set again before each step because a step may
// change it.
void input_update(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    for (recomp::recomp_func_t* step : {read_and_map_pads, pads_sticks_to_float, detect_cheat_codes_all, refresh_consumed_inputs}) {
        set_arg(rdram, ctx, 0, block);
        step(rdram, ctx);
    }
}

// Takes the place of a hardware read, so the raw pads are untouched and the copied flags are not
// filtered through the consumed bits. Floats are rebuilt from the copied bytes before cheat
// detection, and the frame time and clock words come from the snapshot too.
void apply_input_snapshot(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0), snapshot = arg_word(rdram, ctx, 1);
    for (uint32_t port = 0; port < input_block::kPadCount; port++) {
        set_arg(rdram, ctx, 0, input_block::pad(block, port));
        set_arg(rdram, ctx, 1, input_block::pad(snapshot, port));
        pad_copy_inputs(rdram, ctx);
    }
    set_arg(rdram, ctx, 0, block);
    pads_sticks_to_float(rdram, ctx);
    set_arg(rdram, ctx, 0, block);
    detect_cheat_codes_all(rdram, ctx);
    for (uint32_t word : {input_block::kFrameSeconds, input_block::kClockHi, input_block::kClockLo}) {
        store_u32(rdram, block + word, load_u32(rdram, snapshot + word));
    }
}

// Gives each record its raw entry and a pointer back to the block. Without them map_pad_buttons
// has no raw data to read and axis_repeat no frame time.
void input_block_bind(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t block = arg_word(rdram, ctx, 0);
    for (uint32_t port = 0; port < input_block::kPadCount; port++) {
        set_arg(rdram, ctx, 0, input_block::pad(block, port));
        set_arg(rdram, ctx, 1, port);
        pad_bind_raw(rdram, ctx);
        store_u32(rdram, input_block::pad(block, port) + pr::kBlock, block);
    }
}

namespace {
// Pairs game addresses with the routines here that stand for them.
const GameFunction kPadInputFunctions[] = {
    {0x80001334, start_pad_read},
    {0x80001384, read_pads},
    {0x80001CA4, serial_use_begin},
    {0x80001CC8, serial_use_end},
    {0x80002F58, map_pad_buttons},
    {0x800031BC, stick_byte_to_float},
    {0x8000322C, pad_sticks_to_float},
    {0x80003280, pad_copy_inputs},
    {0x800032B0, consume_pressed},
    {0x800032D8, refresh_consumed},
    {0x800032FC, axis_repeat_positive},
    {0x8000340C, axis_repeat_negative},
    {0x8000351C, stick_to_directions},
    {0x80003598, deadzone_square_curve},
    {0x80003620, shape_stick_axes},
    {0x80003658, take_pressed},
    {0x80003690, take_all_pressed},
    {0x800036CC, pad_bind_raw},
    {0x8002C250, update_clock_and_input},
    {0x8002C27C, read_and_map_pads},
    {0x8002C2D4, refresh_consumed_inputs},
    {0x8002C320, pads_sticks_to_float},
    {0x8002C36C, detect_cheat_codes_all},
    {0x8002C3B8, input_update},
    {0x8002C3F4, apply_input_snapshot},
    {0x8002C494, input_block_bind},
};
}  // namespace

FunctionList pad_input_functions() { return kPadInputFunctions; }

}  // namespace zrv::game
