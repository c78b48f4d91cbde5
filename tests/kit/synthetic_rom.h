#pragma once
// Small synthetic cartridge images for tests: a header in the console's form, a title, and
// whatever bytes a test places. Nothing here comes from a real game.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/display_list_words.h"
#include "tests/kit/synthetic_ucode_data.h"

namespace zrv::test {

enum class RomByteOrder { BigEndian, ByteSwapped, LittleEndian };  // .z64, .v64, .n64

class SyntheticRom {
public:
    explicit SyntheticRom(size_t size = 0x101000 + 0x10000, const std::string& title = "ZRV SYNTHETIC")
        : bytes_(size, 0) {
        const uint8_t magic[4] = {0x80, 0x37, 0x12, 0x40};
        std::memcpy(bytes_.data(), magic, 4);
        put_u32(0x8, 0x80000400u);  // entry address
        set_title(title);
        // A recognisable fill so reads can be checked byte for byte.
        for (size_t i = 0x1000; i < bytes_.size(); i++) bytes_[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    }
    // The game's initialised data (the words the kernel keeps its counters, lists and switches in)
    // all zero, so that a boot of the game's code on this image starts from a clean state. The boot
    // also scans the renderer's three block-writing loops up to their return: each gets one.
    void zero_game_data() {
        const size_t begin = kDataStart - kCodeRamStart + kCodeRomStart;
        const size_t end = kDataEnd - kCodeRamStart + kCodeRomStart;
        if (bytes_.size() < end) bytes_.resize(end);
        std::memset(bytes_.data() + begin, 0, end - begin);
        for (size_t loop : {0x80025410u, 0x8002703Cu, 0x80026208u}) put_u32(loop - kCodeRamStart + kCodeRomStart, 0x03E00008u);
        // The sound start-up's two volume faders write through addresses held in the data: the music's
        // and the effects' volumes.
        put_u32(kVolumeFaderTargets - kCodeRamStart + kCodeRomStart, 0x800927A4u);
        put_u32(kVolumeFaderTargets + 4 - kCodeRamStart + kCodeRomStart, 0x8009297Cu);
        // Graphics tasks name the microcode's data, which ends the initialised data.
        put_game_bytes(kUcodeData, synthetic_ucode_data());
        // The renderer's fixed state blocks, which frames run through the microcode, each end at once;
        // the final one first asks the RDP for a full sync, whose interrupt tells the game that the
        // frame has been drawn.
        for (uint32_t block : kFixedStateBlocks) put_u32(image_offset_of(block), uint32_t{kEndOfBlockWord} << 24);
        put_u32(image_offset_of(game::display_list_words::kFinalStateBlock), kFullSyncBlockWord);
        put_u32(image_offset_of(game::display_list_words::kFinalStateBlock) + 8, uint32_t{kEndOfBlockWord} << 24);
    }
    void set_title(const std::string& title) {
        for (size_t i = 0; i < 20; i++) bytes_[0x20 + i] = i < title.size() ? static_cast<uint8_t>(title[i]) : ' ';
    }
    void put_u32(size_t offset, uint32_t v) {
        bytes_[offset] = static_cast<uint8_t>(v >> 24);
        bytes_[offset + 1] = static_cast<uint8_t>(v >> 16);
        bytes_[offset + 2] = static_cast<uint8_t>(v >> 8);
        bytes_[offset + 3] = static_cast<uint8_t>(v);
    }
    void put_bytes(size_t offset, const std::vector<uint8_t>& data) {
        if (bytes_.size() < offset + data.size()) bytes_.resize(offset + data.size());
        std::memcpy(bytes_.data() + offset, data.data(), data.size());
    }
    // Where a word of the game's initialised data (code section and data after it) lies in the image:
    // the boot copies it from there to its game address.
    static size_t image_offset_of(uint32_t game_addr) { return game_addr - kCodeRamStart + kCodeRomStart; }
    void put_game_bytes(uint32_t game_addr, const std::vector<uint8_t>& data) { put_bytes(image_offset_of(game_addr), data); }
    const std::vector<uint8_t>& big_endian() const { return bytes_; }
    // The game's initialised data that follows the code: the boot copies it to these game addresses.
    static constexpr uint32_t kDataStart = 0x8007D6E0;
    static constexpr uint32_t kDataEnd = 0x800A2BE0;
    std::vector<uint8_t> in_order(RomByteOrder order) const {
        std::vector<uint8_t> out = bytes_;
        for (size_t i = 0; i + 3 < out.size(); i += 4) {
            if (order == RomByteOrder::ByteSwapped) {
                std::swap(out[i], out[i + 1]);
                std::swap(out[i + 2], out[i + 3]);
            } else if (order == RomByteOrder::LittleEndian) {
                std::swap(out[i], out[i + 3]);
                std::swap(out[i + 1], out[i + 2]);
            }
        }
        return out;
    }

private:
    static constexpr size_t kCodeRomStart = 0x1000;      // the code section's place in the image
    static constexpr size_t kCodeRamStart = 0x80000400;  // and in game memory
    static constexpr size_t kVolumeFaderTargets = 0x8009298C;
    static constexpr uint32_t kUcodeData = 0x800A1CD0;
    static constexpr uint32_t kFullSyncBlockWord = 0xE9000000;  // the RDP's Sync Full with the block bits
    static constexpr uint32_t kFixedStateBlocks[] = {
        game::display_list_words::kFinalStateBlock, game::display_list_words::kEchoSetupBlock,
        game::display_list_words::kEchoRestoreBlock, game::display_list_words::kBaseStateBlock};
    std::vector<uint8_t> bytes_;
};

}  // namespace zrv::test
