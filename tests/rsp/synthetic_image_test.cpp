// The synthetic cartridge image as the frame tasks of a booted image meet it: the microcode's data at
// the address those tasks name, and the renderer's fixed state blocks that frames run, the last of
// them ending the frame with a full sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/game_memory.h"
#include "game/render/display_list_words.h"
#include "recomp/rsp/RecompiledUcode/zrv_ucode.h"
#include "recomp/rsp/rsp_host.h"
#include "recomp/rsp/rsp_state.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/synthetic_rom.h"
#include "tests/rsp/ucode_fixture.h"

using namespace zrv::rsp;
using namespace zrv::test;
namespace dlw = zrv::game::display_list_words;

namespace {

constexpr uint32_t kRunBlockCmd = 0x0E000000u;
constexpr uint32_t kImageUcodeData = 0x800A1CD0u;  // where frame tasks name the microcode's data
constexpr uint32_t kCodeRamStart = 0x80000400u;
constexpr uint32_t kRdpSyncFull = 0x29;

// The boot's copy: the image's code section and the data after it, from SyntheticRom::image_offset_of(
// kCodeRamStart) on, to their game addresses.
void load_game_image(uint8_t* rdram, const SyntheticRom& rom) {
    const std::vector<uint8_t>& bytes = rom.big_endian();
    for (size_t off = SyntheticRom::image_offset_of(kCodeRamStart); off < bytes.size(); off++) {
        recomp::store_u8(rdram, static_cast<uint32_t>(kCodeRamStart + off - SyntheticRom::image_offset_of(kCodeRamStart)),
                         bytes[off]);
    }
}

TEST(SyntheticImage, AFrameTaskRunsEveryFixedStateBlockToItsEnd) {
    GameMemory mem;
    uint8_t* rdram = mem.rdram();
    SyntheticRom rom;
    rom.zero_game_data();
    load_game_image(rdram, rom);

    // A frame task's record as the game writes it, naming the image's microcode data.
    const uint32_t words[16] = {1, 0, 0, 0, 0x80180000u, 0x1000, kImageUcodeData, kSyntheticUcodeDataSize, 0, 0,
                                kOutputAddr, kOutputAddr + kOutputSize, kMainListAddr, 0, kTransformListAddr, 0};
    for (uint32_t k = 0; k < 16; k++) recomp::store_u32(rdram, kTaskAddr + 4 * k, words[k]);
    write_commands(rdram, kMainListAddr,
                   {{kRunBlockCmd, dlw::kBaseStateBlock & 0xFFFFFF}, {kRunBlockCmd, dlw::kEchoSetupBlock & 0xFFFFFF},
                    {kRunBlockCmd, dlw::kEchoRestoreBlock & 0xFFFFFF}, {kRunBlockCmd, dlw::kFinalStateBlock & 0xFFFFFF},
                    {kEndA, 0}});
    write_commands(rdram, kTransformListAddr, {{kEndB, 0}});

    FakeRdpBackEnd back_end;
    sp_status = kSpStatusHalt;
    sp_status_set_sig0();
    testing::internal::CaptureStderr();
    const uint32_t exit_code = run_graphics_task(rdram);
    const std::string text = testing::internal::GetCapturedStderr();
    sp_status = kSpStatusHalt;
    EXPECT_EQ(exit_code, kUcodeFinished) << text;
    EXPECT_EQ(text, "");
    // The final block's full sync reaches the RDP last: its interrupt ends the game's wait for the frame.
    std::vector<uint32_t> opcodes;
    for (const auto& list : back_end.take_lists()) {
        for (const auto& record : split_records(list)) opcodes.push_back((record.at(0) >> 24) & 0x3F);
    }
    ASSERT_FALSE(opcodes.empty());
    EXPECT_EQ(opcodes.back(), kRdpSyncFull);
    EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), kRdpSyncFull), 1);
}

}  // namespace
