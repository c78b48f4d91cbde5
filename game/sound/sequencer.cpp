/*
 * Plays a pattern-based song by turning packed rows into volume, period and trigger calls on the
 * music channels. Each call of sequencer_tick advances one tick: when the count reaches the speed
 * it reads a row through sequencer_row, and on the ticks between it runs sequencer_tick_effects on
 * the cells still unpacked from that row. Order position, row number, pattern pointer and the
 * channel arrays all live in game memory and are shared by these steps. song_start or song_reset
 * has to set them first, and both read the pattern table, so the song must already be loaded.
 */
#include "game/sound/sequencer.h"

#include "game/call_args.h"
#include "game/module_lists.h"
#include "game/sound/music_channels.h"
#include "game/sound/music_layout.h"
#include "game/sound/sound_os_calls.h"
#include "n64os/src/replacements/os_replacements.h"
#include "shell/debug_print.h"

namespace zrv::game {

using namespace music_layout;
namespace sl = sound_layout;
using recomp::load_s16;
using recomp::load_s8;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s16;
using recomp::store_s8;
using recomp::store_u16;
using recomp::store_u32;
using recomp::store_u8;

namespace {

// Values of a cell's effect byte. Down and up refer to the period, not the pitch: note_period
// halves the period for each octave, so a smaller period is a higher note.
enum Effect : uint8_t {
    kPortaDown = 1,
    kPortaUp = 2,
    kTonePorta = 3,
    kVibrato = 4,
    kTonePortaVolumeSlide = 5,
    kTremolo = 7,
    kSetPanning = 8,
    kSampleOffset = 9,
    kVolumeSlide = 10,
    kPositionJump = 11,
    kSetVolume = 12,
    kPatternBreak = 13,
    kExtended = 14,
    kSetSpeed = 15,
    kGlobalVolume = 16,
    kKeepsPeriod22 = 22,
};
// High nibble of the parameter when the effect is kExtended; the low nibble is its argument.
enum Extended : uint8_t { kRetrigger = 9, kNoteCut = 12, kNoteDelay = 13, kPatternDelay = 14 };

// Volume bytes below this set the volume directly, 0 to 64; the rest go to channel_volume_command.
constexpr uint8_t kVolumeCommandFrom = 65;
constexpr int32_t kLowestSlidePeriod = 56;

// One channel's unpacked cell. A parameter of 0xD3 splits into x = 13 and y = 3, which with effect
// 14 is a note delay of 3 ticks.
struct Cell {
    uint8_t note, instrument, volume, effect, parameter;
    uint8_t x() const { return parameter >> 4; }
    uint8_t y() const { return parameter & 15; }
    bool note_delay() const { return effect == kExtended && x() == kNoteDelay; }
};

Cell read_cell(const uint8_t* rdram, uint32_t c) {
    const uint32_t at = row_cell(c);
    return {load_u8(rdram, at + cell::kNote), load_u8(rdram, at + cell::kInstrument), load_u8(rdram, at + cell::kVolume),
            load_u8(rdram, at + cell::kEffect), load_u8(rdram, at + cell::kParameter)};
}

// The sample record number that instrument `instrument` plays for `note` as written: byte note - 1 of
// its map (a key-off or a missing note reads outside the map, as on the console).
uint32_t mapped_sample(const uint8_t* rdram, uint32_t instrument, uint32_t note) {
    return load_u8(rdram, sl::kInstrumentNoteMaps + sl::kNoteMapBytes * instrument + note - 1);
}
// Uses the channel's stored instrument, so a new instrument number has to be stored before this is
// called.
uint32_t channel_sample(const uint8_t* rdram, uint32_t c, uint32_t note) {
    return mapped_sample(rdram, load_u8(rdram, kChInstrument.at(c)), note);
}

void take_sample_defaults(uint8_t* rdram, uint32_t c, uint32_t s) {
    const uint32_t record = sl::sample_record(s);
    store_s8(rdram, kChVolume.at(c), load_s8(rdram, record + sl::sample::kVolume));
    store_u16(rdram, kChPanning.at(c), load_u16(rdram, record + sl::sample::kPanning));
}

// The table has 8 steps per semitone, and f blends two neighbouring steps in 32nds before the
// octave shift. Note 49 with finetune 24 gives semitone 1, octave 4, k = 8 + 1 = 9 and f = 48 & 30
// = 16, so the result is (16 * p0 + 16 * p1) >> 4, with p0 and p1 from entries 9 and 10.
int16_t note_period(const uint8_t* rdram, uint32_t note, int32_t finetune) {
    const int32_t semitone = static_cast<int32_t>(note % 12);
    const int32_t octave = static_cast<int32_t>(note / 12);
    const int32_t k = 8 * semitone + (finetune >> 4);
    const int32_t f = finetune >= 0 ? (2 * finetune) & 30 : -((-2 * finetune) & 30);
    const int32_t p0 = load_s16(rdram, kPeriodTable + 2 * static_cast<uint32_t>(k));
    const int32_t p1 = load_s16(rdram, kPeriodTable + 2 * static_cast<uint32_t>(k + 1));
    return static_cast<int16_t>(((32 - f) * p0 + f * p1) >> octave);
}

void apply_period(uint8_t* rdram, CpuContext* ctx, uint32_t c) {
    apply_channel_period(rdram, ctx, c, load_s16(rdram, kChPeriod.at(c)));
}
// The flag stays set until the channel's next note, so a retrigger of the same note starts from
// the same offset again.
uint32_t start_offset(const uint8_t* rdram, uint32_t c) {
    return load_u8(rdram, kChOffsetOn.at(c)) == 1 ? load_u16(rdram, kChSampleOffset.at(c)) : 0;
}
void trigger(uint8_t* rdram, CpuContext* ctx, uint32_t c, uint32_t s) {
    call_game(rdram, ctx, channel_voice_trigger, c, s, start_offset(rdram, c));
}

uint32_t order_pattern(const uint8_t* rdram, uint32_t position) {
    return load_u8(rdram, sl::kSongHeader + sl::song_header::kOrders + position);
}
// The next row read is row 0 of the pattern at `position`.
void jump_to(uint8_t* rdram, uint32_t position) {
    store_u16(rdram, kSeqOrderPos, static_cast<uint16_t>(position));
    // sequencer_tick adds one to the row after sequencer_row returns, and that brings this value
    // to row 0.
    store_u16(rdram, kSeqRow, kRowBeforeFirst);
    store_u32(rdram, kSeqPatternPtr, load_u32(rdram, sl::kPatternTable + 4 * order_pattern(rdram, position)));
}

void print_position_line(uint8_t* rdram, CpuContext* ctx, uint32_t text, uint32_t value) {
    call_game(rdram, ctx, shell::debug_print, text, value, static_cast<uint32_t>(load_u16(rdram, kSeqOrderPos)),
              static_cast<uint32_t>(load_u16(rdram, kSeqRow)));
}

// Handles what an extended effect does when its row is read. Retrigger and note cut have no work
// here because tick_channel carries them out; the other numbers up to 11 are just printed.
void extended_row_effect(uint8_t* rdram, CpuContext* ctx, uint32_t c, const Cell& cell) {
    const uint8_t x = cell.x();
    if ((x >= 1 && x <= 8) || x == 10 || x == 11) {
        const uint32_t text = x <= 8 ? kExtendedEffectTexts + kExtendedEffectTextStep * (x - 1u)
                                     : (x == 10 ? kExtendedEffect10Text : kExtendedEffect11Text);
        call_game(rdram, ctx, shell::debug_print, text, static_cast<uint32_t>(cell.y()));
    } else if (x == kNoteDelay) {
        // Keeps sequencer_row from starting the note now; delayed_note starts it when its tick
        // comes.
        store_u8(rdram, kChTrigger.at(c), 0);
    } else if (x == kPatternDelay) {
        // Counts row times to hold before the next row is read: a value of 2 makes this row last
        // three row times.
        store_u8(rdram, kSeqPatternDelay, cell.y());
    }
}

// The effect's row-tick part.
void row_effect(uint8_t* rdram, CpuContext* ctx, uint32_t c, const Cell& cell, bool& order_advanced) {
    const uint8_t p = cell.parameter;
    switch (cell.effect) {
    case kTonePorta:
        // A zero parameter keeps the speed set earlier on this channel.
        if (p != 0) store_u8(rdram, kChPortaSpeed.at(c), p);
        [[fallthrough]];
    case kTonePortaVolumeSlide:
        // row_channel has just put the new note's period in kChNotePeriod and left kChPeriod
        // alone, so the slide runs from the current pitch to the new note. Clearing the trigger
        // lets the voice go on sounding instead of restarting.
        store_s16(rdram, kChPortaTarget.at(c), load_s16(rdram, kChNotePeriod.at(c)));
        store_u8(rdram, kChTrigger.at(c), 0);
        break;
    case kVibrato:
        // Speed and depth are remembered separately, so a zero nibble leaves that half unchanged.
        if (cell.x() != 0) store_u8(rdram, kChVibratoSpeed.at(c), cell.x());
        if (cell.y() != 0) store_u8(rdram, kChVibratoDepth.at(c), cell.y());
        break;
    case kSetPanning:
        store_u16(rdram, kChPanning.at(c), p);
        apply_channel_volume(rdram, ctx, c);
        break;
    case kSampleOffset:
        // A zero parameter reuses the channel's last offset.
        if (p != 0) store_u16(rdram, kChSampleOffset.at(c), static_cast<uint16_t>(p * 256));
        // Has to follow row_channel's note handling, which clears this flag for each new note.
        store_u8(rdram, kChOffsetOn.at(c), 1);
        break;
    case kPositionJump:
        // order_advanced is not set here, so a pattern break on a later channel of the same row
        // moves one order past the jump target: a jump to 7 followed by a break ends at 8.
        jump_to(rdram, p);
        break;
    case kSetVolume:
        store_s8(rdram, kChVolume.at(c), static_cast<int8_t>(p) > 64 ? 64 : static_cast<int8_t>(p));
        break;
    case kPatternBreak: {
        if (p != 0) {
            call_game(rdram, ctx, shell::debug_print, kPatternBreakText, static_cast<uint32_t>(p));
            music_data_error(rdram, "quebra de padrão com parâmetro diferente de zero");
        }
        uint32_t position = load_u16(rdram, kSeqOrderPos);
        // The flag is shared by all channels of the row, so two breaks in one row advance the
        // order once. Past the last order a break goes to order 0, while a pattern that runs out
        // in sequencer_tick goes to the song's restart order.
        if (!order_advanced) {
            order_advanced = true;
            position = (position + 1) & 0xFFFF;
            if (static_cast<int32_t>(position) >= load_s16(rdram, sl::kSongHeader + sl::song_header::kLength)) position = 0;
        }
        jump_to(rdram, position);
        break;
    }
    case kExtended:
        extended_row_effect(rdram, ctx, c, cell);
        break;
    case kSetSpeed:
        call_game(rdram, ctx, n64os::empty_function);
        // One effect serves both settings: parameters below 32 set the ticks per row, the others
        // the tempo.
        store_u8(rdram, p < 32 ? kSeqSpeed : kSeqTempo, p);
        break;
    case kGlobalVolume:
        sound_debug_line("[som] efeito 16 (volume global %u) na ordem %u, linha %u", p, load_u16(rdram, kSeqOrderPos),
                         load_u16(rdram, kSeqRow));
        store_u8(rdram, kSeqGlobalVolume, p > 64 ? 64 : p);
        break;
    default:
        if (cell.effect > kGlobalVolume) print_position_line(rdram, ctx, kUnknownEffectText, cell.effect);
        break;
    }
}

// One channel of the row tick; false when a note delay holds the rest of it back.
bool row_channel(uint8_t* rdram, CpuContext* ctx, uint32_t c, const Cell& cell, bool& order_advanced) {
    if (cell.instrument != 0) {
        // Stored counting from zero, because a zero in the cell means that the channel keeps its
        // instrument.
        store_u8(rdram, kChInstrument.at(c), static_cast<uint8_t>(cell.instrument - 1));
        // With a note delay the defaults wait for delayed_note; taking them now would change the
        // volume of the note still sounding.
        if (!cell.note_delay()) take_sample_defaults(rdram, c, channel_sample(rdram, c, cell.note));
    }
    if (cell.note != 0) {
        const uint32_t record = sl::sample_record(channel_sample(rdram, c, cell.note));
        store_u8(rdram, kChNote.at(c), cell.note);
        store_u8(rdram, kChOffsetOn.at(c), 0);
        store_u8(rdram, kChTrigger.at(c), 1);
        store_s8(rdram, kChVibratoPos.at(c), 0);
        // The sample's relative note is signed and the sum is kept to 8 bits: note 49 with a
        // relative note of -12 plays as 37.
        const uint32_t real_note = (cell.note + static_cast<uint32_t>(load_s8(rdram, record + sl::sample::kRelativeNote))) & 0xFF;
        const int16_t period = note_period(rdram, real_note, load_s8(rdram, record + sl::sample::kFinetune));
        store_s16(rdram, kChNotePeriod.at(c), period);
        // These effects leave the sounding period alone; the new one is kept in kChNotePeriod,
        // where the tone slide finds its target.
        if (cell.effect != kTonePorta && cell.effect != kTonePortaVolumeSlide && cell.effect != kKeepsPeriod22) {
            store_s16(rdram, kChPeriod.at(c), period);
        }
    } else {
        store_u8(rdram, kChTrigger.at(c), 0);
    }
    // Comes after the sample defaults so that the cell's own volume replaces them.
    if (cell.volume < kVolumeCommandFrom) {
        store_s8(rdram, kChVolume.at(c), static_cast<int8_t>(cell.volume));
    } else {
        call_game(rdram, ctx, channel_volume_command, c, static_cast<uint32_t>(cell.volume));
    }
    // Comes after the volume byte, so a key-off silences the channel whatever that byte says; a
    // set-volume effect in the same cell still runs later and can raise it again.
    if (cell.note == kKeyOff) store_s8(rdram, kChVolume.at(c), 0);
    row_effect(rdram, ctx, c, cell, order_advanced);
    return !cell.note_delay();
}

// Does at the delayed tick what the row held back. Volume commands are not repeated, since
// row_channel has already run them.
void delayed_note(uint8_t* rdram, CpuContext* ctx, uint32_t c, const Cell& cell) {
    const uint32_t s = channel_sample(rdram, c, cell.note);
    if (cell.instrument != 0) take_sample_defaults(rdram, c, s);
    if (cell.volume < kVolumeCommandFrom) store_s8(rdram, kChVolume.at(c), static_cast<int8_t>(cell.volume));
    apply_period(rdram, ctx, c);
    apply_channel_volume(rdram, ctx, c);
    trigger(rdram, ctx, c, s);
}

// Runs on ticks 1 to speed - 1, never on the row tick itself. At speed 6 a note cut or note delay
// with y of 0, or of 6 and more, therefore never matches.
void tick_channel(uint8_t* rdram, CpuContext* ctx, uint32_t c, const Cell& cell, uint32_t tick) {
    const int32_t p4 = 4 * cell.parameter;
    switch (cell.effect) {
    case kPortaDown: {
        int32_t period = load_s16(rdram, kChPeriod.at(c)) - p4;
        // Stops the slide at the floor: with parameter 20 each tick takes off 80, so a period of
        // 100 becomes 56 rather than 20.
        if (period < kLowestSlidePeriod) period = kLowestSlidePeriod;
        store_s16(rdram, kChPeriod.at(c), static_cast<int16_t>(period));
        apply_period(rdram, ctx, c);
        break;
    }
    case kPortaUp:
        store_s16(rdram, kChPeriod.at(c), static_cast<int16_t>(load_s16(rdram, kChPeriod.at(c)) + p4));
        apply_period(rdram, ctx, c);
        break;
    case kTonePorta:
        call_game(rdram, ctx, channel_tone_portamento, c);
        break;
    case kVibrato:
        call_game(rdram, ctx, channel_vibrato, c);
        break;
    case kVolumeSlide: {
        // Both nibbles count, x up and y down. From volume 60, parameter 0x80 gives 68, which is
        // held to 64.
        int32_t volume = load_s8(rdram, kChVolume.at(c)) + cell.x() - cell.y();
        volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
        store_s8(rdram, kChVolume.at(c), static_cast<int8_t>(volume));
        apply_channel_volume(rdram, ctx, c);
        break;
    }
    case kExtended:
        if (cell.x() == kRetrigger) {
            // The zero test guards the modulo. With y = 2 at speed 6 the note restarts on ticks 2
            // and 4, and the stored note is used because the cell may carry none.
            if (cell.y() != 0 && tick % cell.y() == 0) trigger(rdram, ctx, c, channel_sample(rdram, c, load_u8(rdram, kChNote.at(c))));
        } else if (cell.x() == kNoteCut) {
            if (tick == cell.y()) {
                store_s8(rdram, kChVolume.at(c), 0);
                apply_channel_volume(rdram, ctx, c);
            }
        } else if (cell.x() == kNoteDelay) {
            if (tick == cell.y()) delayed_note(rdram, ctx, c, cell);
        }
        break;
    default:
        break;
    }
}

// Returns the song to its first order and row. Tick count, speed and tempo are left as they are,
// so the first row comes when the running count next reaches the speed.
void reset_song_position(uint8_t* rdram) {
    for (const ChannelArray& a : kChannelArrays) {
        for (uint32_t c = 0; c < kChannelCount; c++) {
            if (a.width == 2) {
                store_u16(rdram, a.at(c), 0);
            } else {
                store_u8(rdram, a.at(c), 0);
            }
        }
    }
    // Follows the clearing loop so that the start panning is not wiped by it.
    for (uint32_t c = 0; c < kChannelCount; c++) store_u16(rdram, kChPanning.at(c), kStartPanning);
    // Plain 0 rather than kRowBeforeFirst, because the first row is read before sequencer_tick
    // adds one.
    store_u16(rdram, kSeqRow, 0);
    store_u16(rdram, kSeqOrderPos, 0);
    store_u32(rdram, kSeqPatternPtr, load_u32(rdram, sl::kPatternTable + 4 * order_pattern(rdram, 0)));
    store_u8(rdram, kSeqPatternDelay, 0);
}

}  // namespace

void song_start(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, n64os::empty_function);
    reset_song_position(rdram);
    store_u32(rdram, kMusicPlaying, 1);
}

void song_reset(uint8_t* rdram, CpuContext* ctx) {
    // Playing is switched off before the position and voices are touched, whereas song_start sets
    // the flag last, once the position is ready.
    store_u32(rdram, kMusicPlaying, 0);
    call_game(rdram, ctx, n64os::empty_function);
    reset_song_position(rdram);
    const uint32_t record0 = sl::sample_record(0);
    for (uint32_t v = 0; v < kChannelCount; v++) {
        const uint32_t pending = sl::voice_pending(v);
        store_u32(rdram, pending + sl::voice::kSample, record0);
        store_u32(rdram, pending + sl::voice::kData, load_u32(rdram, record0 + sl::sample::kData));
        store_u32(rdram, pending + sl::voice::kRate, 0);
        store_u32(rdram, pending + sl::voice::kPosition, 0);
        store_u16(rdram, pending + sl::voice::kFraction, 0);
        store_u32(rdram, pending + sl::voice::kUnused18, 0);
        store_u16(rdram, pending + sl::voice::kUnused20, 0);
        store_u16(rdram, pending + sl::voice::kVolumeLeft, 0);
        store_u16(rdram, pending + sl::voice::kVolumeRight, 0);
        // Assigned rather than combined, so any other request flag still pending for the voice is
        // dropped; with rate and both volumes at 0 the voice is left silent.
        store_u16(rdram, pending + sl::voice::kFlags, sl::voice::kFlagRate);
    }
}

void sequencer_tick(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t tick = (load_u16(rdram, kSeqTick) + 1u) & 0xFFFF;
    // At speed 6 the count goes through 1 to 5 with effects, and the sixth call wraps it to 0 and
    // reads a row.
    if (tick < load_u8(rdram, kSeqSpeed)) {
        store_u16(rdram, kSeqTick, static_cast<uint16_t>(tick));
        call_game(rdram, ctx, sequencer_tick_effects, tick);
        return;
    }
    store_u16(rdram, kSeqTick, 0);
    const uint32_t position = load_u16(rdram, kSeqOrderPos);
    // The row number equals the row count once the last row has been read, so the move to the next
    // order happens just before the next read.
    if (load_u16(rdram, kSeqRow) == load_u16(rdram, sl::kPatternRowCounts + 2 * order_pattern(rdram, position))) {
        uint32_t next = (position + 1) & 0xFFFF;
        if (static_cast<int32_t>(next) >= load_s16(rdram, sl::kSongHeader + sl::song_header::kLength)) {
            next = static_cast<uint16_t>(load_s16(rdram, sl::kSongHeader + sl::song_header::kRestart));
        }
        store_u16(rdram, kSeqOrderPos, static_cast<uint16_t>(next));
        store_u16(rdram, kSeqRow, 0);
        store_u32(rdram, kSeqPatternPtr, load_u32(rdram, sl::kPatternTable + 4 * order_pattern(rdram, next)));
    }
    // While a pattern delay runs, row and pattern pointer stay put, and the ticks between still
    // apply the effects of the last row.
    const uint8_t delay = load_u8(rdram, kSeqPatternDelay);
    if (delay != 0) {
        store_u8(rdram, kSeqPatternDelay, static_cast<uint8_t>(delay - 1));
        return;
    }
    call_game(rdram, ctx, sequencer_row);
    store_u16(rdram, kSeqRow, static_cast<uint16_t>(load_u16(rdram, kSeqRow) + 1));
}

void sequencer_row(uint8_t* rdram, CpuContext* ctx) {
    call_game(rdram, ctx, pattern_row_unpack, load_u32(rdram, kSeqPatternPtr));
    // Stored before the effects run, so that a jump or break can replace it through jump_to.
    store_u32(rdram, kSeqPatternPtr, result_u32(ctx));
    bool order_advanced = false;
    for (uint32_t c = 0; c < kChannelCount; c++) {
        const Cell cell = read_cell(rdram, c);
        if (!row_channel(rdram, ctx, c, cell, order_advanced)) continue;
        if (cell.effect != kTremolo) apply_channel_volume(rdram, ctx, c);
        // A zero period means the channel has not been given a pitch yet, so there is nothing to
        // apply.
        if (load_s16(rdram, kChPeriod.at(c)) != 0) apply_period(rdram, ctx, c);
    }
    // Voices start in a second pass, after the effects of the whole row have had the chance to
    // clear triggers or set sample offsets.
    for (uint32_t c = 0; c < kChannelCount; c++) {
        if (load_u8(rdram, kChTrigger.at(c)) == 1) trigger(rdram, ctx, c, channel_sample(rdram, c, load_u8(rdram, kChNote.at(c))));
    }
}

void sequencer_tick_effects(uint8_t* rdram, CpuContext* ctx) {
    const uint32_t tick = arg_word(rdram, ctx, 0) & 0xFF;
    for (uint32_t c = 0; c < kChannelCount; c++) {
        if (load_s16(rdram, kChPeriod.at(c)) == 0) continue;
        tick_channel(rdram, ctx, c, read_cell(rdram, c), tick);
    }
}

// A first byte below 0x80 is the first field itself, with four more bytes after it; otherwise bits
// 0 to 4 tell which fields follow and the missing ones are 0. The bytes 0x83, 0x31, 0x02 give 0x31
// and 2 for the first two fields, and a lone 0x80 is an empty cell.
void pattern_row_unpack(uint8_t* rdram, CpuContext* ctx) {
    uint32_t at = arg_word(rdram, ctx, 0);
    for (uint32_t c = 0; c < kChannelCount; c++) {
        uint8_t fields[5] = {};
        const uint8_t first = load_u8(rdram, at++);
        if (first < 0x80) {
            fields[0] = first;
            for (uint32_t i = 1; i < 5; i++) fields[i] = load_u8(rdram, at++);
        } else {
            for (uint32_t i = 0; i < 5; i++) {
                if (first & (1u << i)) fields[i] = load_u8(rdram, at++);
            }
        }
        // Raw 16 to 80 become volumes 0 to 64. An absent volume wraps from 0 to 240, which lands
        // in the command range and so does not set the volume to zero.
        fields[cell::kVolume] = static_cast<uint8_t>(fields[cell::kVolume] - 16);
        for (uint32_t i = 0; i < 5; i++) store_u8(rdram, row_cell(c) + i, fields[i]);
    }
    // The address just past this row is where the next row of the pattern begins.
    return_u32_sign_extended(ctx, at);
}

namespace {
const GameFunction kSequencerFunctions[] = {
    {0x80040C84, pattern_row_unpack},
    {0x8004120C, sequencer_tick_effects},
    {0x8004163C, sequencer_row},
    {0x80041F54, sequencer_tick},
    {0x80042070, song_reset},
    {0x800423B4, song_start},
};
}  // namespace

FunctionList sequencer_functions() { return kSequencerFunctions; }

}  // namespace zrv::game
