// A Controller Pak image from disk, damaged in any way, under a sequence of the game's osPfs calls.
// Input: one byte with the number of calls, eight bytes per call, then bytes laid over a freshly
// formatted image (XOR), so that small inputs stay close to a valid file system.
#include <algorithm>
#include <mutex>

#include "common/cpu_context.h"
#include "common/game_memory.h"
#include "fuzz/fuzz_targets.h"
#include "input/pak/pak_entries.h"
#include "input/pak/pak_image.h"

namespace zrv::fuzz {

namespace {

constexpr uint32_t kPfs = 0x80300000u;
constexpr uint32_t kName = 0x80300100u;
constexpr uint32_t kExt = 0x80300120u;
constexpr uint32_t kOut = 0x80300140u;  // file number, free bytes, counts
constexpr uint32_t kState = 0x80300180u;
// The largest count decoded below is 0xFEFF, so a transfer of that length from here ends well
// before kPfs.
constexpr uint32_t kBuffer = 0x80200000u;

// Builds and makes a single call: arg() appends argument words in order and run() calls the
// function. Each call starts from a reset context with the stack at kStackTop, so no register
// carries over from the call before.
struct PakCall {
    recomp::CpuContext ctx{};
    uint8_t* rdram;
    int slot = 0;
    explicit PakCall(uint8_t* r) : rdram(r) {
        recomp::reset_context(&ctx);
        ctx.r29 = recomp::sign_extend(kStackTop);
    }
    PakCall& arg(uint32_t w) {
        // Slots 0 to 3 go to r4 to r7; slot 4 lands at sp + 16, above the 16 bytes the calling
        // convention keeps for the register arguments.
        if (slot < 4) recomp::gpr_at(&ctx, 4 + slot) = recomp::sign_extend(w);
        else recomp::store_u32(rdram, kStackTop + 4u * slot, w);
        slot++;
        return *this;
    }
    int32_t run(void (*fn)(uint8_t*, recomp::CpuContext*)) {
        fn(rdram, &ctx);
        return static_cast<int32_t>(ctx.r2);
    }
};

}  // namespace

int pak_image_input(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        pak::pak_reset_state();
        return true;
    }();
    (void)ready;
    uint8_t* rdram = fuzz_game_memory();
    // Only whole eight-byte records count, at most 31. With size 20 and a first byte of 40, 40 %
    // 32 is 8 but 19 / 8 is 2, so two calls run, image_at is 17 and three bytes are left for the
    // image.
    const size_t calls = size > 0 ? std::min<size_t>(data[0] % 32, (size - 1) / 8) : 0;
    const uint8_t* ops = data + 1;
    const size_t image_at = size > 0 ? 1 + calls * 8 : 0;
    {
        std::lock_guard lock(pak::pak_mutex);
        // State is rebuilt for each input so that no damage carries over. The XOR has to follow
        // the formatting; a zero byte leaves the image byte as it was, and input beyond the image
        // size is ignored.
        pak::pak_state = pak::PakState{};
        pak::pak_new_image();
        for (size_t i = image_at; i < size && i - image_at < pak::kPakImageSize; i++) {
            pak::pak_state.image[i - image_at] ^= data[i];
        }
        pak::pak_path = fuzz_folder() + "/pak.mpk";
        pak::pak_state.dirty = 0;
        pak::pak_available.store(1);
    }

    PakCall(rdram).arg(0).arg(kPfs).arg(0).run(pak::osPfsInitPak);
    for (size_t c = 0; c < calls; c++) {
        const uint8_t* b = ops + 8 * c;
        // Gives -2 to 17, so negative file numbers are tried too.
        const uint32_t file = static_cast<uint32_t>(static_cast<int32_t>(b[1] % 20) - 2);
        // Gives -256 to 65279 for offset and count alike; bytes 0x00, 0x01 make 256 - 256 = 0.
        const uint32_t offset = static_cast<uint32_t>(static_cast<int32_t>(b[3] | b[4] << 8) - 0x100);
        const uint32_t count = static_cast<uint32_t>(static_cast<int32_t>(b[5] | b[6] << 8) - 0x100);
        // Name, extension and game code all derive from b[7], so a later record with the same b[7]
        // and b[2] names the file an earlier one allocated.
        for (uint32_t i = 0; i < 16; i++) recomp::store_u8(rdram, kName + i, static_cast<uint8_t>(b[7] * (i + 1)));
        for (uint32_t i = 0; i < 4; i++) recomp::store_u8(rdram, kExt + i, static_cast<uint8_t>(b[7] >> i));
        // An odd byte selects the fixed code, an even one is used as it is, which makes records
        // agree on a company often.
        const uint32_t company = b[2] & 1 ? 0x3459 : b[2];
        const uint32_t game = b[7] & 1 ? 0x4E5A5245u : b[7];
        switch (b[0] % 9) {
            case 0: PakCall(rdram).arg(kPfs).arg(file).arg(kState).run(pak::osPfsFileState); break;
            case 1: PakCall(rdram).arg(kPfs).arg(company).arg(game).arg(kName).arg(kExt).arg(kOut).run(pak::osPfsFindFile); break;
            case 2:
                PakCall(rdram).arg(kPfs).arg(company).arg(game).arg(kName).arg(kExt).arg(count).arg(kOut).run(pak::osPfsAllocateFile);
                break;
            case 3: PakCall(rdram).arg(kPfs).arg(company).arg(game).arg(kName).arg(kExt).run(pak::osPfsDeleteFile); break;
            case 4:
                // The low bit of b[2] is the third argument here; offset, at slot 3, is the last
                // one in a register.
                PakCall(rdram).arg(kPfs).arg(file).arg(b[2] & 1).arg(offset).arg(count).arg(kBuffer).run(pak::osPfsReadWriteFile);
                break;
            case 5: PakCall(rdram).arg(kPfs).arg(kOut).run(pak::osPfsFreeBlocks); break;
            case 6: PakCall(rdram).arg(kPfs).arg(kOut).arg(kOut + 4).run(pak::osPfsNumFiles); break;
            case 7: PakCall(rdram).arg(kPfs).run(pak::osPfsRepairId); break;
            default: PakCall(rdram).arg(0).arg(kPfs).arg(b[1] % 4).run(pak::osPfsInitPak); break;
        }
    }
    return 0;
}

}  // namespace zrv::fuzz
