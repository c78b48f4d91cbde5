/*
 * Lets a test run HUD drawing code against an empty display list and compare what it drew as plain
 * numbers. HudLists stores the list's layout when constructed; the test then calls the game code,
 * which moves the list head. The readers work from the start of the list up to that head:
 * rect_blocks follows the list's calls into the blocks, and rects and steps decode the words found
 * there. Nothing is cached, so each reader sees the memory as it is at the moment of the call.
 */
#pragma once
// Game memory with an open main list and block area for the HUD's emitters, and the decoding of the
// texture rectangles they leave in it.
#include <cstdint>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

#include "game/kernel/frame_allocators.h"
#include "game/render/display_list_words.h"
#include "game/render/hud_words.h"
#include "tests/game/kernel_memory.h"

namespace zrv::test {

struct HudCmd {
    uint32_t w0, w1;
    bool operator==(const HudCmd&) const = default;
};
// Lets a failed comparison print its commands in hex; the stream is set back to decimal afterwards
// for whatever is printed next.
inline std::ostream& operator<<(std::ostream& os, const HudCmd& c) {
    return os << std::hex << "{0x" << c.w0 << ", 0x" << c.w1 << "}" << std::dec;
}

// A texture rectangle in quarter pixels; t is where its top row starts (the region's far end).
struct HudRect {
    int32_t x0, y0, x1, y1, s, t;
    bool operator==(const HudRect&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const HudRect& r) {
    return os << "(" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << ", s " << r.s << ", t " << r.t << ")";
}

struct HudLists : KernelMemory {
    static constexpr uint32_t kMainList = 0x80200000u;
    static constexpr uint32_t kMainWords = 0x4000;
    // The list counts 8-byte words, so 0x4000 of them end at 0x80220000. Commands grow up from the
    // start and blocks are taken down from this top, sharing the one buffer.
    static constexpr uint32_t kBlockTop = kMainList + kMainWords * 8;

    HudLists() {
        uint8_t* m = rdram();
        recomp::store_u32(m, game::display_list_words::kMainListStarts, kMainList);
        recomp::store_u32(m, game::display_list_words::kMainListSize, kMainWords);
        recomp::store_u32(m, game::display_list_words::kMainListHead, kMainList);
        recomp::store_u32(m, game::frame_pool::kDlBlockTop, kBlockTop);
    }
    void set_shift(int32_t x, int32_t y) {
        // Negative shifts are stored in two's complement: -3 becomes 0xFFFFFFFD.
        recomp::store_u32(rdram(), game::hud_words::kCoordShiftX, static_cast<uint32_t>(x));
        recomp::store_u32(rdram(), game::hud_words::kCoordShiftY, static_cast<uint32_t>(y));
    }
    std::vector<HudCmd> words(uint32_t from, uint32_t to) {
        std::vector<HudCmd> out;
        // The end is exclusive, so equal addresses give an empty vector.
        for (uint32_t a = from; a < to; a += 8) out.push_back({recomp::load_u32(rdram(), a), recomp::load_u32(rdram(), a + 4)});
        return out;
    }
    uint32_t head() { return recomp::load_u32(rdram(), game::display_list_words::kMainListHead); }
    std::vector<HudCmd> main_list() { return words(kMainList, head()); }
    std::vector<HudCmd> commands_appended(const std::function<void()>& fn) {
        // The head is read before `fn` runs, so commands already in the list are left out.
        const uint32_t from = head();
        fn();
        return words(from, head());
    }
    // The rectangle blocks run by the main list, in order.
    std::vector<uint32_t> rect_blocks() {
        std::vector<uint32_t> out;
        for (const HudCmd& c : main_list()) {
            if (c.w0 != 0x0E000000u) continue;
            // The command holds the address without its top bit; setting it gives a game address,
            // as 0x0021FFE0 becomes 0x8021FFE0.
            const uint32_t block = 0x80000000u | c.w1;
            if ((recomp::load_u32(rdram(), block) >> 24) == 0xE4) out.push_back(block);
        }
        return out;
    }
    std::vector<HudRect> rects() {
        std::vector<HudRect> out;
        for (uint32_t b : rect_blocks()) {
            const uint32_t w0 = recomp::load_u32(rdram(), b), w1 = recomp::load_u32(rdram(), b + 4);
            const uint32_t w3 = recomp::load_u32(rdram(), b + 12);
            // The first word holds the lower right corner and the second the upper left. Adding 1
            // before the shift makes a stored t of 0x01FF come out as 32 instead of 31.
            out.push_back({int32_t(w1 >> 12 & 0xFFF), int32_t(w1 & 0xFFF), int32_t(w0 >> 12 & 0xFFF), int32_t(w0 & 0xFFF),
                           int32_t(w3 >> 20), int32_t(((w3 & 0xFFFF) + 1) >> 4)});
        }
        return out;
    }
    // Texture steps per pixel (s, t) of rectangle i.
    std::pair<double, double> steps(size_t i) {
        const uint32_t w5 = recomp::load_u32(rdram(), rect_blocks().at(i) + 20);
        // Each half is a signed number of 1/1024 steps: 0x0400 is 1.0 and 0xFC00 is -1.0, a
        // texture read backwards.
        return {static_cast<int16_t>(w5 >> 16) / 1024.0, static_cast<int16_t>(w5 & 0xFFFF) / 1024.0};
    }
};

}  // namespace zrv::test
