// The command processor as a whole: the tile pool against one thread, the timeline across
// threads, and hostile command words.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "kit/rdp/pipeline.h"
#include "tests/rdp/rdp_scenes.h"

namespace rdp_test {
namespace {

// A long batch whose every rectangle loads its own texture, more loads than a batch keeps copies
// of TMEM for: the pool draws it as it comes until the copies run out, the rest at its end. The
// rectangles are large, so that the pool draws behind the loads.
CommandList loads_past_the_copies_list() {
    CommandList list = {set_color_image(kSize16, 320, 0x100000), set_scissor(0, 0, 320 << 2, 240 << 2),
                        set_other_modes(fill_modes()), set_fill_color(0x00010001u), fill_rect(0, 0, 319 << 2, 239 << 2)};
    Modes m;
    m.alpha_compare = true;
    list.push_back(set_other_modes(m));
    list.push_back(set_combine(kTexelCycle, kTexelCycle));
    for (uint32_t k = 0; k < rdp::kMaxTmemCopies + 100; ++k) {
        list.push_back(set_texture_image(kTexRgba, kBits16, 16, 0x300000 + (k * 34) % 0xC00));
        TileSetup t;
        t.size = kBits16;
        t.line = 4;
        t.mask_s = 4;
        t.mask_t = 3;
        list.push_back(set_tile(t));
        list.push_back(load_tile(0, 0, 0, 15 << 2, 7 << 2));
        TexRect r;
        r.xh = (k * 37 % 256) << 2;
        r.yh = (k * 23 % 192) << 2;
        r.xl = r.xh + (64 << 2);
        r.yl = r.yh + (48 << 2);
        list.push_back(texture_rect(r));
    }
    list.push_back(sync_full());
    return list;
}

// The pool draws a long batch as it comes; then a scissor wider than the image lets a triangle's
// rows share memory, which no two threads may draw at once: the batch must end before it.
CommandList rows_sharing_after_a_long_batch_list() {
    CommandList list = textured_race_list(11, 300, 0x100000, 0x300000);
    list.pop_back();  // its full sync
    list.push_back(set_scissor(0, 0, 400 << 2, 240 << 2));
    list.push_back(set_combine(kShadeCycle, kShadeCycle));
    const Vertex a{300, 20, 255, 0, 0, 255, 0}, b{390, 200, 0, 255, 0, 255, 0}, c{250, 230, 0, 0, 255, 255, 0};
    list.push_back(triangle(triangle_from_vertices(a, b, c, true, false)));
    const CommandList more = race_like_list(12, 300, 0x100000);
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// Lean spans (no depth, memory or next-pixel stages) are drawn by a loop of their own, which works
// texel 0 times shade out from the pixel's own values: the race-like frame (one cycle, and two with
// fog; CI4, CI8 and RGBA16 texels; partly covered edge pixels) and the untextured one leave the
// bytes, hidden bits included, that every span through the general loop leaves.
TEST(RdpPixelLoops, LeanSpansLeaveTheBytesOfTheGeneralLoop) {
    const CommandList lists[] = {textured_race_list(21, 300, 0x100000, 0x300000), race_like_list(22, 300, 0x100000)};
    for (const CommandList& list : lists) {
        auto draw = [&](bool general) {
            Rig rig;
            store_race_textures(rig, 0x300000, 5);
            rdp::use_general_pixel_loop(general);
            rig.run(list);
            rdp::use_general_pixel_loop(false);
            return std::make_pair(rig.words, rig.cp.hidden_rdram());
        };
        EXPECT_TRUE(draw(false) == draw(true));
    }
}

TEST(RdpTilePool, WritesTheSameBytesAsOneThread) {
    const CommandList lists[] = {mixed_list(1),
                                 mixed_list(2),
                                 race_like_list(7, 400, 0x100000),
                                 textured_race_list(8, 400, 0x100000, 0x300000),
                                 loads_past_the_copies_list(),
                                 rows_sharing_after_a_long_batch_list()};
    for (const CommandList& list : lists) {
        Rig single(1);
        store_race_textures(single, 0x300000, 5);
        single.run(list);
        for (unsigned threads : {3u, 4u}) {
            SCOPED_TRACE(threads);
            Rig pooled(threads);
            store_race_textures(pooled, 0x300000, 5);
            ASSERT_EQ(pooled.cp.tile_threads(), threads);
            pooled.run(list);
            EXPECT_TRUE(pooled.words == single.words);
            EXPECT_TRUE(pooled.cp.hidden_rdram() == single.cp.hidden_rdram());
        }
    }
}

TEST(RdpTilePool, RunsEveryJobOnceWhateverTheCountAndTheGapBetweenRuns) {
    // Counts about the most one ticket holds (65,535) and past it; runs back to back (the helpers
    // watching for the next) and after pauses (the helpers asleep).
    rdp::TilePool pool(4);
    std::vector<std::atomic<uint8_t>> hits(0x12345);
    for (unsigned count : {1u, 7u, 32u, 0xFFFFu, 0x10000u, 0x12345u}) {
        for (int pause_ms : {0, 3}) {
            for (int round = 0; round < (count >= 1000 ? 2 : pause_ms ? 20 : 300); ++round) {
                if (pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                for (unsigned i = 0; i < count; ++i) hits[i].store(0, std::memory_order_relaxed);
                pool.run([&](unsigned i) { hits[i].fetch_add(1, std::memory_order_relaxed); }, count);
                unsigned wrong = 0;
                for (unsigned i = 0; i < count; ++i) wrong += hits[i].load(std::memory_order_relaxed) != 1;
                ASSERT_EQ(wrong, 0u) << count << " jobs, round " << round << ", pause " << pause_ms << " ms";
            }
        }
    }
}

TEST(RdpTilePool, DrawsALongBatchWhoseCommandsComeFarApartAsOneThreadDoes) {
    // The batch is drawn as it comes, and the threads drawing it fall asleep, the one watching for
    // the next primitive too, at each pause in the commands: each part after a pause must wake one
    // of them, and the parts too long for it more (and be drawn as one thread draws it).
    const CommandList list = textured_race_list(13, 600, 0x100000, 0x300000);
    Rig single(1);
    store_race_textures(single, 0x300000, 5);
    single.run(list);
    for (size_t pauses : {1u, 7u}) {
        SCOPED_TRACE(pauses);
        Rig pooled(4);
        store_race_textures(pooled, 0x300000, 5);
        const size_t part = list.size() / (pauses + 1);
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0 && i % part == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pooled.send(list[i]);
        }
        pooled.cp.wait_for_timeline(pooled.cp.signal_timeline());
        EXPECT_TRUE(pooled.words == single.words);
        EXPECT_TRUE(pooled.cp.hidden_rdram() == single.cp.hidden_rdram());
    }
}

TEST(RdpTilePool, StartedRunsEveryJobOnceByItsFinish) {
    // The helpers alone until finish(), the caller then too; one thread runs them all at finish().
    for (unsigned threads : {1u, 4u}) {
        rdp::TilePool pool(threads);
        for (unsigned count : {1u, 3u, 7u, 32u}) {
            std::vector<std::atomic<uint8_t>> hits(count);
            const std::function<void(unsigned)> job = [&](unsigned i) { hits[i].fetch_add(1, std::memory_order_relaxed); };
            pool.start(job, count);
            pool.finish();
            unsigned wrong = 0;
            for (unsigned i = 0; i < count; ++i) wrong += hits[i].load(std::memory_order_relaxed) != 1;
            EXPECT_EQ(wrong, 0u) << count << " jobs on " << threads << " threads";
        }
    }
}

TEST(RdpTilePool, DrawsReadAfterWriteInOrderWithinOneList) {
    // Each blend reads the pixel the previous one wrote: the result depends on every step.
    Modes add;
    add.force_blend = add.image_read = true;
    add.m1a[0] = 0, add.m1b[0] = 0, add.m2a[0] = 1, add.m2b[0] = 2;  // pixel x a + memory x 1, 8 bits
    CommandList list = {set_color_image(kSize32, 64, 0x100000), set_scissor(0, 0, 64 << 2, 64 << 2),
                        set_other_modes(add), set_combine({15, 15, 31, 3, 7, 7, 7, 3}, {15, 15, 31, 3, 7, 7, 7, 3})};
    for (uint32_t i = 0; i < 16; ++i) {
        list.push_back(set_prim_color(((i * 16) << 24) | 0x80u));
        list.push_back(fill_rect(0, 0, 64 << 2, 64 << 2));
    }
    Rig single(1), pooled(4);
    single.run(list);
    pooled.run(list);
    EXPECT_TRUE(pooled.words == single.words);
    uint32_t r = 0;
    for (uint32_t i = 0; i < 16; ++i) r = ((i * 16 * (0x80 >> 3) + r * 32) >> 5) & 0xFF;
    EXPECT_EQ(single.u32(0x100000 + (40 * 64 + 40) * 4) >> 24, r);
}

TEST(RdpTimeline, WaitReturnsOnceEarlierCommandsAreInMemoryAcrossThreads) {
    // Each round fills its own 64 x 64 image eight times; another thread waits for the round's
    // point and must then see the last fill in every corner.
    Rig rig(4);
    auto image = [](uint32_t round) { return 0x100000u + round * 0x4000u; };
    auto final_color = [](uint32_t round) { return 0x01000000u * round + 0xE0u; };
    std::atomic<uint64_t> point{0};
    std::atomic<int> seen{0};
    std::thread waiter([&] {
        for (uint32_t round = 1; round <= 30; ++round) {
            uint64_t v;
            while ((v = point.load()) < round) std::this_thread::yield();
            rig.cp.wait_for_timeline(round);
            for (uint32_t a : {image(round), image(round) + (63 * 64 + 63) * 4})
                if (rig.u32(a) == final_color(round)) seen.fetch_add(1);
        }
    });
    for (uint32_t round = 1; round <= 30; ++round) {
        rig.send({set_color_image(kSize32, 64, image(round)), set_scissor(0, 0, 64 << 2, 64 << 2),
                  set_other_modes(fill_modes())});
        for (uint32_t k = 0; k < 8; ++k) {
            rig.send(set_fill_color(k == 7 ? final_color(round) : 0x12345678u));
            rig.send(fill_rect(0, 0, 63 << 2, 63 << 2));
        }
        uint64_t v = rig.cp.signal_timeline();
        EXPECT_EQ(v, round);
        point.store(v);
    }
    waiter.join();
    EXPECT_EQ(seen.load(), 60);
    // A point never signalled waits only for the last one.
    rig.cp.wait_for_timeline(1000);
}

// Commands of any opcode and length with random words, plus colour and depth images at the view's
// last bytes. The view sits between guard bytes that must stay untouched.
TEST(RdpHostile, RandomWordsStayInsideTheView) {
    constexpr uint32_t kGuard = 4096;
    std::vector<uint32_t> buffer((kRdramSize + 2 * kGuard) / 4, 0xA5A5A5A5u);
    {
        rdp::CommandProcessor cp(buffer.data(), kGuard, kRdramSize, kRdramSize / 8, 0, 4);
        auto send = [&](const Command& c) { cp.enqueue_command(static_cast<unsigned>(c.size()), c.data()); };
        std::mt19937 rng(12345);
        const unsigned lengths[] = {1, 2, 4, 8, 12, 24, 28, 40, 44};
        for (int i = 0; i < 3000; ++i) {
            Command c(lengths[rng() % 9]);
            for (uint32_t& w : c) w = rng();
            // Keep most drawing inside a modest scissor so the run stays short under the sanitizers.
            if (i % 16 == 0) send(set_scissor(rng() % 256, rng() % 256, rng() % 1024, rng() % 1024));
            uint32_t op = c[0] >> 24 & 0x3F;
            if (op == 0x2D && rng() % 4) continue;
            send(c);
        }
        for (uint32_t size : {2u, 3u}) {
            send(set_color_image(size, 320, kRdramSize - 4));
            send(set_z_image(kRdramSize - 2));
            send(set_scissor(0, 0, 320 << 2, 240 << 2));
            Modes m;
            m.z_compare = m.z_update = m.image_read = m.force_blend = true;
            m.cvg_dest = 1;
            send(set_other_modes(m));
            send(fill_rect(0, 0, 320 << 2, 240 << 2));
            send(set_other_modes(fill_modes()));
            send(fill_rect(0, 0, 319 << 2, 239 << 2));
            send(set_color_image(size, 1024, 0xFFFFFF));
            send(fill_rect(0, 0, 319 << 2, 239 << 2));
        }
        cp.set_vi_register(rdp::kViStatus, 3);
        cp.set_vi_register(rdp::kViOrigin, kRdramSize - 8);
        cp.set_vi_register(rdp::kViWidth, 640);
        cp.set_vi_register(rdp::kViHStart, 0x006C02EC);
        cp.set_vi_register(rdp::kViVStart, 0x00230203);
        cp.set_vi_register(rdp::kViXScale, 0xFFF);
        cp.set_vi_register(rdp::kViYScale, 0xFFF);
        std::vector<rdp::RGBA> pixels;
        unsigned w = 0, h = 0;
        cp.scanout_sync(pixels, w, h);
        EXPECT_EQ(pixels.size(), size_t{w} * h);
    }
    for (uint32_t i = 0; i < kGuard / 4; ++i) {
        ASSERT_EQ(buffer[i], 0xA5A5A5A5u) << i;
        ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xA5A5A5A5u) << i;
    }
}

}  // namespace
}  // namespace rdp_test
