// The frame's audio commands: the exact words written for mix blocks laid out in game memory.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/sound/sound_layout.h"
#include "game/sound/sound_services.h"
#include "tests/kit/game_memory_fixture.h"

using namespace zrv::game;
using namespace zrv::game::sound_layout;
using recomp::load_u32;
using recomp::store_u16;
using recomp::store_u32;
using zrv::test::Call;

namespace {

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t kList = 0x80200000;
constexpr uint32_t kSlot3 = 0x803F4418;

struct VoiceEntry {
    uint32_t start_word = 0;
    uint32_t rate = 0x10000;
    uint32_t data = 0x803E0000;
    uint32_t start = 0;
    uint32_t sample = 0x800CAFB0;
    uint32_t flags = 0;
    uint16_t left = 0x1234, right = 0x5678;
};

class AudioCmdlist : public ::testing::Test {
protected:
    zrv::test::GameMemory memory;
    uint8_t* rdram = memory.rdram();

    void SetUp() override { fresh_bank(); }
    // Bank 0, empty, is the one the pump is filling: the blocks added go out at the next build.
    void fresh_bank() {
        store_u32(rdram, kMixBank, 0);
        store_u32(rdram, kMixBlockCount, 0);
    }

    uint32_t add_block(uint16_t frames, uint16_t offset) {
        const uint32_t k = load_u32(rdram, kMixBlockCount);
        const uint32_t b = mix_block_at(0, k);
        store_u16(rdram, b + mix_block::kFrames, frames);
        store_u16(rdram, b + mix_block::kRingOffset, offset);
        store_u32(rdram, kMixBlockCount, k + 1);
        return b;
    }
    void set_voice(uint32_t b, uint32_t v, const VoiceEntry& e, uint16_t after_end = 0, uint32_t loop_data = 0,
                   uint32_t loop_start = 0) {
        const uint32_t at = mix_block::voice_entry(b, v);
        store_u32(rdram, at + mix_voice::kStartWord, e.start_word);
        store_u32(rdram, at + mix_voice::kRate, e.rate);
        store_u32(rdram, at + mix_voice::kData, e.data);
        store_u32(rdram, at + mix_voice::kStart, e.start);
        store_u32(rdram, at + mix_voice::kSample, e.sample);
        store_u32(rdram, at + mix_voice::kFlags, e.flags);
        store_u16(rdram, at + mix_voice::kVolumeLeft, e.left);
        store_u16(rdram, at + mix_voice::kVolumeRight, e.right);
        const uint32_t loop = mix_block::loop_entry(b, v);
        store_u16(rdram, loop + mix_loop::kFramesAfterEnd, after_end);
        store_u32(rdram, loop + mix_loop::kData, loop_data);
        store_u32(rdram, loop + mix_loop::kStart, loop_start);
    }
    Words build() {
        const uint32_t end = Call(rdram).arg(kList).run(audio_cmdlist_build).v0();
        Words words;
        for (uint32_t at = kList; at < end; at += 8) words.push_back({load_u32(rdram, at), load_u32(rdram, at + 4)});
        return words;
    }
};

const std::pair<uint32_t, uint32_t> kOpen[] = {{0x06000010, 0x00000C20}, {0x1E000000, 0}};
Words block_words(Words body) {
    Words w(std::begin(kOpen), std::end(kOpen));
    w.insert(w.end(), body.begin(), body.end());
    return w;
}

}  // namespace

TEST_F(AudioCmdlist, AnEmptyBankWritesNothingAndSwitchesBanks) {
    store_u32(rdram, kMixBlockCount + 4, 5);
    store_u32(rdram, kList, 0xAAAAAAAA);
    EXPECT_TRUE(build().empty());
    EXPECT_EQ(load_u32(rdram, kList), 0xAAAAAAAAu);
    EXPECT_EQ(load_u32(rdram, kMixBank), 1u);
    EXPECT_EQ(load_u32(rdram, kMixBlockCount + 4), 0u);
}

TEST_F(AudioCmdlist, TheOutputCopyIsSplitAtTheRingsEnd) {
    struct Case {
        uint16_t frames, offset;
        Words copies;
    };
    const Case cases[] = {
        {128, 0, {{0x049FFC20, 0x3F0400}}},
        {128, 0x3E00, {{0x049FFC20, 0x3F4200}}},
        {128, 0x3F80, {{0x0487FC20, 0x3F4380}, {0x0497FCA0, 0x3F0400}}},
        {110, 0x4128, {{0x049B7C20, 0x3F0528}}},  // a block that starts past the end wraps whole
        {1, 0x3FFC, {{0x04803C20, 0x3F43FC}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        fresh_bank();
        add_block(c.frames, c.offset);
        EXPECT_EQ(build(), block_words(c.copies));
    }
}

TEST_F(AudioCmdlist, AVoiceIsDecodedResampledAndMixed) {
    // Start 5.5, rate 1.0, coded bytes 5 past an 8-aligned address, 128 frames: 133 samples are
    // needed, nine 16-sample frames (81 bytes) decoded, offset 300 kept for the next block.
    const uint32_t b = add_block(128, 0);
    set_voice(b, 3, {.data = 0x803E0005, .start = 0x58000});
    EXPECT_EQ(build(), block_words({{0x220CAFB0, kSlot3},
                                    {0x06000904, 0x12345678},
                                    {0x24005051, 0x3E0000},
                                    {0x2600012C, kSlot3},
                                    {0x1C010000, 0x80058000},
                                    {0x049FFC20, 0x3F0400}}));
    // Emitted entries are silent afterwards, so the slot can be filled again.
    for (uint32_t v = 0; v < kVoiceCount; v++) EXPECT_EQ(load_u32(rdram, mix_block::voice_entry(b, v) + mix_voice::kRate), 0u);
}

TEST_F(AudioCmdlist, AStartSendsTheStartWordAndShortDecodesKeepNoOffset) {
    recomp::store_u32(rdram, kShortDecodeText, 0);  // an empty game text for the debug print
    // A voice's first block carries its start word; one that needs 8 source samples keeps no offset.
    const uint32_t b = add_block(128, 0);
    set_voice(b, 0, {.start_word = 0x00010002, .rate = 0x1000, .data = 0x803E0010, .flags = 1});
    EXPECT_EQ(build(), block_words({{0x220CAFB0, 0x803F4400},
                                    {0x06000904, 0x12345678},
                                    {0x06000000, 0x00010002},
                                    {0x24000009, 0x3E0010},
                                    {0x1C001000, 0x80000000},
                                    {0x049FFC20, 0x3F0400}}));
}

TEST_F(AudioCmdlist, TheLoopedPartFollowsWhenTheVoiceStillLoops) {
    // 12 frames before the end, 116 after it from 2.0 in the loop's bytes.
    const auto fill = [&] {
        fresh_bank();
        const uint32_t b = add_block(128, 0);
        set_voice(b, 3, {.data = 0x803E0024, .start = 26u << 16}, 116, 0x803E0798, 2u << 16);
    };
    const Words voice_part = {{0x220CAFB0, kSlot3},
                              {0x06000904, 0x12345678},
                              {0x2400401B, 0x3E0020},   // 38 samples: three frames from offset 4
                              {0x2600006C, kSlot3},     // (32 - 2) x 2 + 48
                              {0x1C010000, 0x0C1A0000}};
    store_u32(rdram, voice_active(3) + voice::kLoop, 1);
    fill();
    Words looped = voice_part;
    const Words loop_part = {{0x06000000, 0},
                             {0x06000010, 0x0C50},
                             {0x24000000 + 0x48, 0x3E0798},  // 118 samples: eight frames
                             {0x260000EC, kSlot3},           // (96 - 2) x 2 + 48
                             {0x1C010000, 0x74020000},
                             {0x06000010, 0x0C20}};
    looped.insert(looped.end(), loop_part.begin(), loop_part.end());
    looped.push_back({0x049FFC20, 0x3F0400});
    EXPECT_EQ(build(), block_words(looped));

    // A loop part too short to keep an offset clears the decoder state instead.
    fresh_bank();
    const uint32_t b = add_block(16, 0);
    set_voice(b, 3, {.data = 0x803E0024, .start = 26u << 16}, 4, 0x803E0798, 2u << 16);
    const Words short_loop = build();
    const Words short_tail = {{0x24000009, 0x3E0798}, {0x06000000, 0}, {0x26000000, kSlot3}, {0x1C010000, 0x04020000}};
    ASSERT_GE(short_loop.size(), 8u);
    EXPECT_EQ(Words(short_loop.end() - 6, short_loop.end() - 2), short_tail);

    // The voice no longer loops: its part ends at the sample's end.
    store_u32(rdram, voice_active(3) + voice::kLoop, 0);
    fill();
    Words cut = voice_part;
    cut.push_back({0x049FFC20, 0x3F0400});
    EXPECT_EQ(build(), block_words(cut));
}
