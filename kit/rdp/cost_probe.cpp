// The cost of a frame on this machine: a processor of its own draws a frame shaped like a race's and
// scans it out, at the scale asked, and the best of a few runs is the answer.
//
// The frame: a 16-bit 320 x 240 image and a clear, then 30 state blocks of 50 small bilinear texture
// rectangles, each block loading its own 32 x 32 RGBA16 texture, every other block in two cycles with
// a blended fog; the scan-out with every VI stage the game turns on.
#include <algorithm>
#include <chrono>

#include "kit/rdp/rdp.h"

namespace rdp {
namespace {

constexpr size_t kProbeMemory = 1u << 20;
constexpr uint32_t kImage = 0;
constexpr uint32_t kTextures = 0x80000;
constexpr uint32_t kTextureBytes = 32 * 32 * 2;
constexpr unsigned kBlocks = 30, kPerBlock = 50;

// Runs before the measured ones, and the measured ones at most while their time stays within the budget.
constexpr unsigned kWarmUpRuns = 4, kMostMeasuredRuns = 6;
constexpr double kMeasuringBudgetMs = 200;

using Words = std::vector<uint32_t>;

void put(Words& list, std::initializer_list<uint32_t> command) {
    list.push_back(static_cast<uint32_t>(command.size()));
    list.insert(list.end(), command);
}

Words probe_frame() {
    Words list;
    put(list, {0x3F000000u | (2u << 19) | 319, kImage});           // SET_COLOR_IMAGE 16-bit, 320 wide
    put(list, {0x2D000000u, (320u << 14) | (240u << 2)});            // SET_SCISSOR
    put(list, {0x2F300000u, 0});                                       // fill mode
    put(list, {0x37000000u, 0x00010001u});                             // SET_FILL_COLOR
    put(list, {0x36000000u | (319u << 14) | (239u << 2), 0});          // FILL_RECT
    put(list, {0x38000000u, 0x8090A0C0u});                             // SET_FOG_COLOR
    put(list, {0x3A000000u, 0xC0B0A0FFu});                             // SET_PRIM_COLOR
    uint32_t seed = 2024;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (unsigned block = 0; block < kBlocks; ++block) {
        const bool two_cycle = block & 1;
        put(list, {0x3D000000u | (2u << 19), kTextures + (block % 4) * kTextureBytes});  // SET_TEX_IMAGE RGBA16
        put(list, {0x35000000u | (2u << 19), 0x07000000u});                          // SET_TILE 7 for the load
        put(list, {0x33000000u, 0x07000000u | (1023u << 12) | 256});                  // LOAD_BLOCK 1,024 texels
        put(list, {0x35000000u | (2u << 19) | (8u << 9), (5u << 14) | (5u << 4)});  // SET_TILE 0, 32 x 32 wrapped
        put(list, {0x32000000u, (124u << 12) | 124});                                 // SET_TILE_SIZE
        // Bilinear, perspective off; two cycles blend the pixel with the fog colour by the shade alpha.
        put(list, {0x2F002000u | (two_cycle ? 1u << 20 : 0u), two_cycle ? 0xC8000000u : 0});
        // Texel 0 x primitive colour (both cycles; the second passes the first's result on).
        put(list, {0x3C000000u | (1u << 20) | (3u << 15) | (1u << 12) | (3u << 9) | (0u << 5) | 31u,
                   (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (7u << 15) | (7u << 12) | (7u << 9) |
                       (0u << 6) | (7u << 3) | 0u});
        for (unsigned i = 0; i < kPerBlock; ++i) {
            const uint32_t x = next(310), y = next(232), w = 4 + next(8), h = 3 + next(6);
            // TEXTURE_RECT: corners in 10.2, s and t in s10.5, steps in s5.10 (two thirds of a texel).
            put(list, {0x24000000u | ((x + w) << 14) | ((y + h) << 2), (x << 14) | (y << 2), (next(1024) << 16) | next(1024),
                       (683u << 16) | 683u});
        }
    }
    put(list, {0x29000000u, 0});  // SYNC_FULL
    return list;
}

}  // namespace

double measure_frame_cost_ms(unsigned scale) {
    const uint32_t flags = scale >= 8   ? uint32_t{kUpscaling8x}
                           : scale >= 4 ? uint32_t{kUpscaling4x}
                           : scale >= 2 ? uint32_t{kUpscaling2x}
                                        : 0u;
    std::vector<uint32_t> memory(kProbeMemory / 4);
    uint32_t seed = 77;
    for (size_t i = kTextures / 4; i < (kTextures + 4 * kTextureBytes) / 4; ++i) memory[i] = (seed = seed * 69069u + 1u) | 0x00010001u;
    CommandProcessor cp(memory.data(), 0, kProbeMemory, kProbeMemory / 8, flags);
    // 16-bit, gamma with dither, divot, anti-aliasing and the dither filter; 320 x 240 on 640 x 480.
    static constexpr uint32_t kVi[kViRegisterCount] = {0x1001E, kImage, 320, 0, 0, 0, 0, 0, 0, 0x006C02EC, 0x00230203,
                                                        0, 0x200, 0x400};
    for (unsigned r = 0; r < kViRegisterCount; ++r) cp.set_vi_register(r, kVi[r]);
    const Words frame = probe_frame();
    auto run = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < frame.size(); i += 1 + frame[i]) cp.enqueue_command(frame[i], &frame[i + 1]);
        unsigned w = 0, h = 0;
        cp.scan_out_picture(w, h);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    // Warm-up runs are not measured. The first makes the upscaled images; the next ones still pay for
    // first touches: the pool's threads take other bands at each run, and a band new to a thread
    // grows that thread's own buffers and faults in their pages. Measured at 4x, the first run cost
    // twice the later ones and the second up to 1.4 times; four runs leave the pool's threads warm.
    for (unsigned i = 0; i < kWarmUpRuns; ++i) run();
    double best = run();
    // A few more while they cost little: a machine that is busy now gives the best of them.
    for (unsigned i = 0; i < kMostMeasuredRuns - 1 && best * (i + 2) < kMeasuringBudgetMs; ++i) best = std::min(best, run());
    return best;
}

}  // namespace rdp
