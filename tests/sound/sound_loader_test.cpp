// The loader thread, the two bank passes and the song load, on game threads under the real runtime
// with banks and songs written into a synthetic cartridge image.
#include <gtest/gtest.h>

#include <vector>

#include "common/game_memory.h"
#include "game/sound/audio_loader.h"
#include "game/sound/sound_layout.h"
#include "game/sound/voices.h"
#include "n64os/src/replacements/os_replacements.h"
#include "shell/queue_call_tracking.h"
#include "tests/kit/sound_data_writer.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/sound/sound_game_thread.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;
using recomp::load_s8;
using recomp::load_u16;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using zrv::test::BankEntry;
using zrv::test::Call;
using zrv::test::game_call;
using zrv::test::run_sound_case;

namespace {

constexpr uint32_t kBaseBank = 0x20000;
constexpr uint32_t kSongBank = 0x30000;
constexpr uint32_t kSong = 0x40000;
constexpr uint32_t kZeroBank = 0x60000;
constexpr uint32_t kSeekBank = 0x70000;
constexpr uint32_t kRequest = 0x800DE620;
constexpr uint32_t kSentinel = 0xDEADBEEF;

std::vector<uint8_t> game_bytes(const uint8_t* rdram, uint32_t addr, size_t n) {
    std::vector<uint8_t> out(n);
    recomp::copy_from_game(rdram, addr, out.data(), n);
    return out;
}
std::vector<uint8_t> rom_bytes(const std::vector<uint8_t>& rom, size_t at, size_t n) {
    return {rom.begin() + static_cast<long>(at), rom.begin() + static_cast<long>(at + n)};
}

// Base bank: a seek table, a length below 32, one not a multiple of 32, and the last entry.
const std::vector<BankEntry> kBaseEntries = {
    {1, 640, 10, 1, 2, 30, 4, 0x10},
    {0, 20, 20, -3, -4, 40, 5, 0x20},
    {0, 1000, 30, 5, 6, 50, 6, 0x30},
    {0xFFFFFFFF, 64, 40, 7, 8, 60, 7, 0x40},
};
// Song bank: one entry that keeps the base bank's data, then the last entry (which keeps it too).
const std::vector<BankEntry> kSongEntries = {
    {0x81, 100, 200, -12, 3, 33, 9, 0x50},
    {0xFFFFFFFF, 200, 210, 12, -3, 22, 8, 0x60},
};

zrv::test::SongImage two_instrument_song() {
    zrv::test::SongImage song;
    for (uint8_t i = 0; i < 2; i++) {
        std::array<uint8_t, 96> map{};
        for (uint8_t k = 0; k < 96; k++) map[k] = static_cast<uint8_t>(i * 100 + k);
        song.note_maps.push_back(map);
    }
    song.speed = 0x1206;
    song.tempo = 0x347D;
    for (uint32_t k = 0; k < 256; k++) {
        song.pattern_offsets[k] = k * 100;
        song.row_counts[k] = static_cast<uint16_t>(k + 1);
    }
    song.pattern_data.resize(30100);
    for (size_t i = 0; i < song.pattern_data.size(); i++) song.pattern_data[i] = static_cast<uint8_t>(i * 5 + 1);
    return song;
}

zrv::test::SyntheticRom sound_rom() {
    zrv::test::SyntheticRom rom(0x80000);
    rom.put_bytes(kBaseBank, zrv::test::build_sound_bank(kBaseEntries, false));
    rom.put_bytes(kSongBank, zrv::test::build_sound_bank(kSongEntries, true));
    rom.put_bytes(kSong, zrv::test::build_song_image(two_instrument_song(), kSong));
    rom.put_bytes(kZeroBank, std::vector<uint8_t>(0x8000, 0));
    std::vector<BankEntry> many(12, BankEntry{1, 64, 0, 0, 0, 0, 0, 0});
    for (size_t i = 0; i < many.size(); i++) many[i].fill = static_cast<uint8_t>(i);
    many.back().flags = 0xFFFFFFFF;
    rom.put_bytes(kSeekBank, zrv::test::build_sound_bank(many, false));
    return rom;
}

void expect_bank_records(const uint8_t* rdram, const std::vector<uint8_t>& rom) {
    struct Want {
        uint32_t data, length;
        const BankEntry* header;
        uint32_t seek_table;
    };
    const uint32_t slot0 = kSeekTableArea, slot1 = kSeekTableArea + kSeekTableBytes;
    // Records 0 and 1 keep the base bank's data with the song bank's header values; 2 and 3 are the
    // base bank's own, record 3 still pointing at slot 1, which the song bank's last entry now holds.
    const Want want[] = {
        {kBaseBank + 148 + 1024, 320, &kSongEntries[0], slot0},
        {kBaseBank + 1352 + 148, 0, &kSongEntries[1], slot1},
        {kBaseBank + 1500 + 148, 496, &kBaseEntries[2], 0},
        {kBaseBank + 1928 + 148 + 1024, 32, &kBaseEntries[3], slot1},
    };
    for (uint32_t n = 0; n < 4; n++) {
        const uint32_t rec = sample_record(n);
        const Want& w = want[n];
        EXPECT_EQ(load_u32(rdram, rec + sample::kData), w.data) << n;
        EXPECT_EQ(load_u32(rdram, rec + sample::kLength), w.length) << n;
        EXPECT_EQ(load_u16(rdram, rec + sample::kPanning), w.header->panning) << n;
        EXPECT_EQ(load_s8(rdram, rec + sample::kRelativeNote), w.header->note) << n;
        EXPECT_EQ(load_s8(rdram, rec + sample::kFinetune), w.header->finetune) << n;
        EXPECT_EQ(load_s8(rdram, rec + sample::kVolume), w.header->volume) << n;
        EXPECT_EQ(load_u8(rdram, rec + sample::kExtra), w.header->extra) << n;
        EXPECT_EQ(load_u8(rdram, rec + 5), static_cast<uint8_t>(w.header->fill + 5)) << n;
        EXPECT_EQ(load_u32(rdram, rec + sample::kSeekTable), w.seek_table) << n;
    }
    // The song bank's tables lie over the base bank's slots.
    EXPECT_EQ(game_bytes(rdram, slot0, 1024), rom_bytes(rom, kSongBank + 148, 1024));
    EXPECT_EQ(game_bytes(rdram, slot1, 1024), rom_bytes(rom, kSongBank + 1172 + 148, 1024));
    EXPECT_EQ(load_u32(rdram, sample_record(4) + sample::kData), kSentinel);
}

}  // namespace

TEST(SoundLoader, BanksOverlayRecordsAndEndAtTheLastEntryOrRecord59) {
    const auto rom = sound_rom();
    run_sound_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        store_u32(rdram, sample_record(4) + sample::kData, kSentinel);
        store_u32(rdram, sample_record(60) + sample::kData, kSentinel);
        EXPECT_EQ(game_call(rdram, ctx).arg(kBaseBank).arg(kSongBank).run(sound_bank_load).v0(), 1u);
        expect_bank_records(rdram, rom.big_endian());
        // The written length is cut to a multiple of 32 in the staging buffer too (the last entry read).
        EXPECT_EQ(load_u32(rdram, kBankHeaderBuffer + 4), 192u);

        // An all-zero bank: records 0-59, 148 bytes apart, and no further.
        EXPECT_EQ(game_call(rdram, ctx).arg(kBaseBank).arg(kZeroBank).run(sound_bank_load).v0(), 60u);
        EXPECT_EQ(load_u32(rdram, sample_record(59) + sample::kData), kZeroBank + 60 * 148);
        EXPECT_EQ(load_u32(rdram, sample_record(60) + sample::kData), kSentinel);

        // Twelve seek tables: ten slots filled, the rest left out, pattern_data untouched.
        store_u32(rdram, kPatternData, kSentinel);
        EXPECT_EQ(game_call(rdram, ctx).arg(kSeekBank).arg(kSeekBank).run(sound_bank_load).v0(), 11u);
        for (uint32_t n = 0; n < 12; n++) {
            EXPECT_EQ(load_u32(rdram, sample_record(n) + sample::kSeekTable),
                      n < 10 ? kSeekTableArea + kSeekTableBytes * n : 0u) << n;
        }
        EXPECT_EQ(load_u32(rdram, kPatternData), kSentinel);
    });
}

TEST(SoundLoader, SongLoadFillsMapsHeaderPatternsAndData) {
    auto rom = sound_rom();
    // A count of 40 with 40 maps written: 32 are read, the header is found after the 40th.
    constexpr uint32_t kWideSong = 0x50000;
    zrv::test::SongImage wide = two_instrument_song();
    wide.note_maps.resize(40);
    wide.speed = 3;
    rom.put_bytes(kWideSong, zrv::test::build_song_image(wide, kWideSong));
    run_sound_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        store_u32(rdram, kPatternData + 30000, kSentinel);
        recomp::store_u16(rdram, kSeqRow, 7);
        recomp::store_u8(rdram, kSeqPatternDelay, 2);
        game_call(rdram, ctx).arg(kSong).run(song_load);
        EXPECT_EQ(game_bytes(rdram, kInstrumentNoteMaps, 192), rom_bytes(rom.big_endian(), kSong + 4, 192));
        EXPECT_EQ(load_u8(rdram, kSeqSpeed), 0x06);
        EXPECT_EQ(load_u8(rdram, kSeqTempo), 0x7D);
        EXPECT_EQ(load_u16(rdram, kSeqRow), 0);
        EXPECT_EQ(load_u8(rdram, kSeqPatternDelay), 0);
        EXPECT_EQ(recomp::load_s16(rdram, kSongHeader + song_header::kLength), 1);
        for (uint32_t k = 0; k < 256; k++) {
            EXPECT_EQ(load_u32(rdram, kPatternTable + 4 * k), kPatternData + 100 * k) << k;
            EXPECT_EQ(load_u16(rdram, kPatternRowCounts + 2 * k), k + 1) << k;
        }
        const size_t data_at = kSong + 4 + 192 + 268 + 1024 + 512;
        EXPECT_EQ(game_bytes(rdram, kPatternData, 30000), rom_bytes(rom.big_endian(), data_at, 30000));
        EXPECT_EQ(load_u32(rdram, kPatternData + 30000), kSentinel);

        constexpr uint32_t kSeqTick = 0x800CA580;  // the word right after 32 maps
        store_u32(rdram, kSeqTick, kSentinel);
        game_call(rdram, ctx).arg(kWideSong).run(song_load);
        EXPECT_EQ(load_u8(rdram, kSeqSpeed), 3);
        EXPECT_EQ(load_u32(rdram, kSeqTick), kSentinel);
        EXPECT_EQ(game_bytes(rdram, kInstrumentNoteMaps, 32 * 96), rom_bytes(rom.big_endian(), kWideSong + 4, 32 * 96));
    });
}

// A request is answered with message 0 once both banks and the song are in; the receive that the 60 Hz
// frame end cuts short is not taken for a request.
TEST(SoundLoader, ThreadAnswersARequestAfterTheLoadAndWaitsForARealMessage) {
    const auto rom = sound_rom();
    for (const bool skip_pending : {false, true}) {
        run_sound_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
            store_u32(rdram, sample_record(4) + sample::kData, kSentinel);
            store_u32(rdram, kMusicPlaying, 1);
            store_u32(rdram, kRequest + load_request::kBaseBank, kBaseBank);
            store_u32(rdram, kRequest + load_request::kSongBank, kSongBank);
            store_u32(rdram, kRequest + load_request::kSong, kSong);
            const uint32_t reply = 0x80600000u;
            store_u32(rdram, reply, kSentinel);
            game_call(rdram, ctx).arg(kLoaderRequestQueue).arg(kRequest).arg(1).run(zrv::shell::osSendMesg);
            if (skip_pending) {
                // The loader's receive meets the skip; the body waits past the wrapper.
                zrv::shell::skip_next_receive = 1;
                game_call(rdram, ctx).arg(kLoaderReplyQueue).arg(reply).arg(1).run(n64os::osRecvMesg_recomp);
                EXPECT_EQ(zrv::shell::skip_next_receive, 0);
            } else {
                game_call(rdram, ctx).arg(kLoaderReplyQueue).arg(reply).arg(1).run(zrv::shell::osRecvMesg);
            }
            EXPECT_EQ(load_u32(rdram, reply), 0u);
            EXPECT_EQ(load_u32(rdram, kMusicPlaying), 0u);
            expect_bank_records(rdram, rom.big_endian());
            EXPECT_EQ(load_u8(rdram, kSeqSpeed), 0x06);
            EXPECT_EQ(load_u32(rdram, kPatternTable + 4), kPatternData + 100);
        });
    }
}

TEST(SoundLoader, SampleHeaderLoadFillsTheRecord) {
    zrv::test::SyntheticRom rom(0x80000);
    constexpr uint32_t kEffect = 0x12340;
    rom.put_u32(kEffect, 4321);
    run_sound_case(rom.big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        game_call(rdram, ctx).arg(0x10000 + 61).arg(kEffect).run(sample_header_load);
        const uint32_t rec = sample_record(61);
        EXPECT_EQ(load_u32(rdram, rec + sample::kData), kEffect + 132);
        EXPECT_EQ(load_u32(rdram, rec + sample::kLength), 4321u);
        EXPECT_EQ(game_bytes(rdram, rec, 128), rom_bytes(rom.big_endian(), kEffect + 4, 128));
    });
}
