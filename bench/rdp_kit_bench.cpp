// Drawing speed of the RDP kit on the CPU, one thread against the tile pool in the same run.
//
// First: shaded, depth-tested triangles of several sizes at 1x (32-bit 320 x 240): pixels per
// second on one thread and on the pool, their ratio, and the core count (aim: a speed-up of
// 0.7 x the cores). Then batches of one rectangle each, by size: a batch's time on one thread and
// on the pool, for the size from which the pool pays. Second: a seeded race-like frame (16-bit 320 x 240, a clear, 1,500 small shaded,
// textured triangles loaded per state block, fog in two cycles, HUD texture rectangles): frame
// time on one thread and on the pool, and their ratio, then its split by stage on one thread.
// Third, at 4x upscaling (each primitive drawn natively, then again at four times the resolution):
// shaded and textured pixels per second (upscaled pixels) on one thread and on the pool, and the
// race-like frame's time at 1x and 4x both ways with the ratios. Fourth, a menu frame (16-bit
// 640 x 480, a clear and 480 textured 32 x 20 rectangles, each with its own SET_TEX_IMAGE,
// SET_TILE and LOAD_TILE) the same four ways. Last, the VI's scan-out at 1x and 4x on one thread,
// and the summary: both frames one thread and pool at 1x and 4x, the 4x scan-outs, and the 4x
// race-like frame plus its scan-out on the pool.
// Aims, natively on 8 cores: the race-like frame at 1x under 2.5 ms on one thread; the menu frame at
// 1x under 6 ms on one thread and under 2 ms on the pool, at 4x under 12 ms on the pool; the VI's
// scan-out of 320 x 240 with every stage on under 0.8 ms on one thread; at 4x, the race-like frame
// plus its scan-out under 8 ms on the pool.
// Usage: bench_rdp_kit [repeats] [scan | race | menu]   ("scan": the scan-out figures alone, with each
// stage's share; "race" or "menu": that frame alone, 1x and 4x on one thread and on the pool, for a profiler;
// a further 0-3 times only one of them: 1x one thread, 1x pool, 4x one thread, 4x pool)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "tests/rdp/rdp_scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
using rdp_test::CommandList;

// Seconds for `repeats` runs of the list, each waited for: the fastest run times `repeats`, so that
// on a machine shared with other work the figure is the drawing's cost rather than the waits.
// Upscaled, a run is done when its upscaled pass is.
double time_list(rdp_test::Rig& rig, const CommandList& list, int repeats) {
    auto run = [&] {
        rig.send(list);
        rig.cp.wait_for_upscaled(rig.cp.signal_timeline());
    };
    run();  // warm-up
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best * repeats;
}

// Shaded triangles textured from the race-like frame's RGBA16 texture, bilinear with perspective.
CommandList textured_triangles(double side, int count) {
    using namespace rdp_test;
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> px(0, 320 - side), py(0, 240 - side), col(0, 255), uv(0, 32 * 32);
    CommandList list = {set_color_image(kSize16, 320, 0x100000), set_scissor(0, 0, 320 << 2, 240 << 2),
                        set_texture_image(kTexRgba, kBits16, 1, 0x300000 + kRaceRgba16)};
    TileSetup lt;
    lt.tile = 7;
    lt.size = kBits16;
    list.push_back(set_tile(lt));
    list.push_back(load_block(7, 0, 0, 32 * 32 - 1, 256));
    TileSetup t;
    t.size = kBits16;
    t.line = 8;
    t.mask_s = t.mask_t = 5;
    list.push_back(set_tile(t));
    list.push_back(set_tile_size(0, 0, 0, 31 << 2, 31 << 2));
    Modes m;
    m.rgb_dither = 0;
    m.persp = m.bilinear = true;
    list.push_back(set_other_modes(m));
    const Cycle modulate{1, 15, 4, 7, 1, 7, 4, 7};
    list.push_back(set_combine(modulate, modulate));
    for (int i = 0; i < count; ++i) {
        double x = px(rng), y = py(rng);
        auto v = [&](double dx, double dy) {
            return Vertex{x + dx, y + dy, col(rng), col(rng), col(rng), 255, 0, uv(rng), uv(rng), 0x7FFF};
        };
        list.push_back(triangle(triangle_from_vertices(v(0, 0), v(side, side * 0.3), v(side * 0.2, side), true, false, true)));
    }
    return list;
}

CommandList depth_triangles(double side, int count) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> px(0, 320 - side), py(0, 240 - side), col(0, 255), zz(0, 30000);
    CommandList list = {rdp_test::set_z_image(0x300000), rdp_test::set_color_image(rdp_test::kSize16, 320, 0x300000),
                        rdp_test::set_scissor(0, 0, 320 << 2, 240 << 2), rdp_test::set_other_modes(rdp_test::fill_modes()),
                        rdp_test::set_fill_color(0xFFFCFFFCu), rdp_test::fill_rect(0, 0, 319 << 2, 239 << 2),
                        rdp_test::set_color_image(rdp_test::kSize32, 320, 0x100000)};
    rdp_test::Modes m;
    m.z_compare = m.z_update = true;
    list.push_back(rdp_test::set_other_modes(m));
    list.push_back(rdp_test::set_combine(rdp_test::kShadeCycle, rdp_test::kShadeCycle));
    for (int i = 0; i < count; ++i) {
        double x = px(rng), y = py(rng);
        auto v = [&](double dx, double dy) { return rdp_test::Vertex{x + dx, y + dy, col(rng), col(rng), col(rng), 255, zz(rng)}; };
        list.push_back(rdp_test::triangle(rdp_test::triangle_from_vertices(v(0, 0), v(side, side * 0.3), v(side * 0.2, side), true, true)));
    }
    return list;
}


// The VI modes of the scan-out figures.
struct ViMode {
    const char* name;
    uint32_t status, width, x_scale, y_scale, v_start;
};
// Status: type, gamma, gamma dither, divot, serrate (640 x 480), aa mode 0, dither filter.
constexpr ViMode kViModes[] = {{"320 x 240", 0x1001E, 320, 0x200, 0x400, 0x00230203},
                               {"640 x 480", 0x1005F, 640, 0x400, 0x400, 0x00230203}};
// The menu's picture: 16-bit, progressive, 480 lines fetched.
constexpr ViMode kMenuViMode{"640 x 480", 0x1001E, 640, 0x400, 0x800, 0x00230203};

void set_vi_mode(rdp_test::Rig& rig, const ViMode& mode) {
    rig.cp.set_vi_register(rdp::kViStatus, mode.status);
    rig.cp.set_vi_register(rdp::kViOrigin, 0x100000);
    rig.cp.set_vi_register(rdp::kViWidth, mode.width);
    rig.cp.set_vi_register(rdp::kViHStart, 0x006C02EC);
    rig.cp.set_vi_register(rdp::kViVStart, mode.v_start);
    rig.cp.set_vi_register(rdp::kViXScale, mode.x_scale);
    rig.cp.set_vi_register(rdp::kViYScale, mode.y_scale);
}

// The fastest of `repeats` scans (after a warm-up), in ms; the picture's size in w x h.
double time_scanout(rdp_test::Rig& rig, const rdp::ScanoutOptions& o, int repeats, unsigned& w, unsigned& h) {
    std::vector<rdp::RGBA> pixels;
    rig.cp.scanout_sync(pixels, w, h, o);
    double best = 1e9;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = Clock::now();
        rig.cp.scanout_sync(pixels, w, h, o);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// The VI's scan-out, at 1x and 4x, of a 16-bit 320 x 240 picture and a 32-bit 640 x 480 one (two
// serrated fields), every stage on against every stage off, and each stage's share: the time with it
// on less the time with the stages before it alone (fetch, anti-aliasing, dither filter, divot,
// resampling, gamma and its dither, serrate).
void scan_out_figures(int repeats, rdp_test::Rig& single, rdp_test::Rig& single4) {
    const rdp_test::ScanoutOff off;
    for (rdp_test::Rig* rig : {&single, &single4}) {
        const unsigned scale = rig->cp.upscale();
        for (const ViMode& mode : kViModes) {
            set_vi_mode(*rig, mode);
            unsigned w = 0, h = 0;
            const double on = time_scanout(*rig, rdp::ScanoutOptions{}, repeats, w, h);
            const double bare = time_scanout(*rig, off.options, repeats, w, h);
            // The race's picture at 1x has an aim of its own.
            const char* const aim = scale == 1 && &mode == &kViModes[0] ? " (aim under 0.8)" : "";
            std::printf("[bench] VI scan-out %s at %ux (%u x %u): %.2f ms with every stage on%s, %.2f ms with every "
                        "stage off; ratio %.2f\n",
                        mode.name, scale, w, h, on, aim, bare, on / bare);
            rdp::ScanoutOptions o = off.options;
            bool* const stages[] = {&o.vi.aa, &o.vi.dither_filter, &o.vi.divot_filter, &o.vi.scale, &o.vi.gamma_dither,
                                    &o.vi.serrate};
            const char* const names[] = {"anti-aliasing", "dither filter", "divot", "resampling", "gamma", "serrate"};
            std::printf("[bench]   by stage: fetch %.2f ms", bare);
            double before = bare;
            for (size_t k = 0; k < std::size(stages); ++k) {
                *stages[k] = true;
                const double t = time_scanout(*rig, o, repeats, w, h);
                std::printf(", %s %+.2f", names[k], t - before);
                before = t;
            }
            std::printf("\n");
        }
    }
}

// The 4x scan-out of `list`'s picture, drawn first: the fastest scan in ms.
double scan_4x(rdp_test::Rig& rig, const CommandList& list, const ViMode& mode, int repeats) {
    time_list(rig, list, 1);
    set_vi_mode(rig, mode);
    unsigned w = 0, h = 0;
    return time_scanout(rig, rdp::ScanoutOptions{}, repeats, w, h);
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::atoi(argv[1]) : 20;
    if (repeats < 1) repeats = 1;
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) cores = 1;
    std::printf("[bench] cores: %u\n", cores);
    // "scan": the scan-out figures alone, of the race-like picture.
    if (argc > 2 && std::string(argv[2]) == "scan") {
        rdp_test::Rig single(1), single4(1, rdp::kUpscaling4x), pooled4(cores, rdp::kUpscaling4x);
        const CommandList race = rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000);
        for (rdp_test::Rig* rig : {&single, &single4, &pooled4}) {
            rdp_test::store_race_textures(*rig, 0x300000, 5);
            time_list(*rig, race, 1);
        }
        scan_out_figures(repeats, single, single4);
        std::printf("[bench]   4x scan-out of the race-like picture (1280 x 960): %.2f ms on 1 thread, %.2f ms on %u\n",
                    scan_4x(single4, race, kViModes[0], repeats), scan_4x(pooled4, race, kViModes[0], repeats), cores);
        return 0;
    }

    // "race" or "menu": one frame's four figures alone.
    if (argc > 2 && (std::string(argv[2]) == "race" || std::string(argv[2]) == "menu")) {
        const bool race = std::string(argv[2]) == "race";
        rdp_test::Rig rigs[] = {rdp_test::Rig(1), rdp_test::Rig(cores), rdp_test::Rig(1, rdp::kUpscaling4x),
                                rdp_test::Rig(cores, rdp::kUpscaling4x)};
        const CommandList list = race ? rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000)
                                      : rdp_test::menu_list(0x100000, 0x200000);
        double ms[4] = {};
        const int only = argc > 3 ? std::atoi(argv[3]) : -1;
        for (int i = 0; i < 4; ++i) {
            if (only >= 0 && i != only) continue;
            if (race)
                rdp_test::store_race_textures(rigs[i], 0x300000, 5);
            else
                rdp_test::store_menu_textures(rigs[i], 0x200000, 9);
            ms[i] = time_list(rigs[i], list, repeats) * 1000 / repeats;
        }
        std::printf("[bench]   %s frame 1x %6.2f / %6.2f ms   4x %6.2f / %6.2f ms   (1 thread / pool of %u)\n",
                    race ? "race-like" : "menu", ms[0], ms[1], ms[2], ms[3], cores);
        return 0;
    }

    rdp_test::Rig single(1), pooled(cores);
    const double sides[] = {8, 32, 96};
    for (double side : sides) {
        int count = static_cast<int>(200000 / (side * side)) + 20;
        CommandList list = depth_triangles(side, count);
        // Each triangle covers about 0.43 of its box (the three vertices above).
        double pixels = count * side * side * 0.43 * repeats;
        double t1 = time_list(single, list, repeats), tp = time_list(pooled, list, repeats);
        std::printf("[bench] shaded depth-tested triangles, side %3.0f px: %.3g px/s on 1 thread, %.3g px/s on %u; "
                    "speed-up %.2f (aim %.2f)\n",
                    side, pixels / t1, pixels / tp, cores, t1 / tp, 0.7 * cores);
    }

    // Batches of one rectangle each (a SET_COLOR_IMAGE between them draws each alone), 1-cycle in the
    // primitive colour: the time a batch takes on one thread and on the pool, by its size.
    {
        using namespace rdp_test;
        std::printf("[bench] one-rectangle batches, microseconds a batch on 1 thread / on %u:", cores);
        for (uint32_t side : {8u, 16u, 24u, 32u, 48u, 64u, 96u, 128u}) {
            CommandList list = {set_scissor(0, 0, 320 << 2, 240 << 2), set_other_modes(Modes{}),
                                set_combine(Cycle{15, 15, 31, 3, 7, 7, 7, 3}, Cycle{15, 15, 31, 3, 7, 7, 7, 3})};
            constexpr int kBatches = 200;
            for (int k = 0; k < kBatches; ++k) {
                list.push_back(set_color_image(kSize16, 320, 0x100000));
                list.push_back(set_prim_color(0x10203000u + static_cast<uint32_t>(k)));
                const uint32_t x = (k * 37) % (320 - side), y = (k * 53) % (240 - side);
                list.push_back(fill_rect(x << 2, y << 2, (x + side) << 2, (y + side) << 2));
            }
            const double b1 = time_list(single, list, repeats), bp = time_list(pooled, list, repeats);
            std::printf("  %ux%u %.1f / %.1f", side, side, b1 * 1e6 / repeats / kBatches, bp * 1e6 / repeats / kBatches);
        }
        std::printf("\n");
    }

    rdp_test::store_race_textures(single, 0x300000, 5);
    rdp_test::store_race_textures(pooled, 0x300000, 5);
    CommandList race = rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000);
    double t1 = time_list(single, race, repeats), tp = time_list(pooled, race, repeats);
    std::printf("[bench] textured race-like frame at 1x (1,500 triangles, HUD rectangles): %.2f ms on 1 thread "
                "(aim under 2.5), %.2f ms on %u; ratio %.2f (%.3g primitives/s)\n",
                t1 * 1000 / repeats, tp * 1000 / repeats, cores, t1 / tp, 1506.0 * repeats / tp);

    // At 4x: pixels of the upscaled pass, and the race-like frame against 1x.
    rdp_test::Rig single4(1, rdp::kUpscaling4x), pooled4(cores, rdp::kUpscaling4x);
    rdp_test::store_race_textures(single4, 0x300000, 5);
    rdp_test::store_race_textures(pooled4, 0x300000, 5);
    {
        const double side = 32;
        const int count = 200;
        const double pixels = count * side * side * 0.43 * 16 * repeats;
        const CommandList shaded = depth_triangles(side, count), textured = textured_triangles(side, count);
        double s1 = time_list(single4, shaded, repeats), sp = time_list(pooled4, shaded, repeats);
        double x1 = time_list(single4, textured, repeats), xp = time_list(pooled4, textured, repeats);
        std::printf("[bench] 4x, triangles of side %.0f px: shaded %.3g px/s on 1 thread, %.3g px/s on %u (ratio %.2f); "
                    "textured %.3g px/s on 1 thread, %.3g px/s on %u (ratio %.2f)\n",
                    side, pixels / s1, pixels / sp, cores, s1 / sp, pixels / x1, pixels / xp, cores, x1 / xp);
    }
    double t41 = time_list(single4, race, repeats), t4p = time_list(pooled4, race, repeats);
    std::printf("[bench] textured race-like frame: 1x %.2f ms on 1 thread, %.2f ms on %u; 4x %.2f ms on 1 thread, "
                "%.2f ms on %u (aim under 12); 4x / 1x %.2f on 1 thread, %.2f on %u; pool ratio at 4x %.2f\n",
                t1 * 1000 / repeats, tp * 1000 / repeats, cores, t41 * 1000 / repeats, t4p * 1000 / repeats, cores,
                t41 / t1, t4p / tp, cores, t41 / t4p);

    // The menu frame: its 480 loads each come between two rectangles.
    const uint32_t kMenuImage = 0x100000, kMenuTextures = 0x200000;
    const CommandList menu = rdp_test::menu_list(kMenuImage, kMenuTextures);
    for (rdp_test::Rig* rig : {&single, &pooled, &single4, &pooled4}) rdp_test::store_menu_textures(*rig, kMenuTextures, 9);
    const double m1 = time_list(single, menu, repeats), mp = time_list(pooled, menu, repeats);
    const double m41 = time_list(single4, menu, repeats), m4p = time_list(pooled4, menu, repeats);
    std::printf("[bench] menu frame (640 x 480, a clear and 480 textured 32 x 20 rectangles, each with its own loads): "
                "1x %.2f ms on 1 thread (aim under 6), %.2f ms on %u (aim under 2); 4x %.2f ms on 1 thread, "
                "%.2f ms on %u (aim under 12)\n",
                m1 * 1000 / repeats, mp * 1000 / repeats, cores, m41 * 1000 / repeats, m4p * 1000 / repeats, cores);
    // The race-like frame stays the last one drawn at 0x100000, for the scan-outs below.
    for (rdp_test::Rig* rig : {&single, &pooled, &single4, &pooled4}) time_list(*rig, race, 1);

    // The split on one thread: the same frame drawn with fewer stages, each stage the difference.
    using rdp_test::RaceStages;
    const RaceStages levels[] = {RaceStages::kSetup, RaceStages::kRaster, RaceStages::kTexture};
    double ms[4];
    for (int i = 0; i < 3; ++i)
        ms[i] = time_list(single, rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000, levels[i]), repeats) *
                1000 / repeats;
    ms[3] = t1 * 1000 / repeats;
    std::printf("[bench] race-like frame on 1 thread by stage: commands, loads and clear %.2f ms, edges shade and write "
                "%.2f ms, texturing %.2f ms, two-cycle fog %.2f ms\n",
                ms[0], ms[1] - ms[0], ms[2] - ms[1], ms[3] - ms[2]);

    scan_out_figures(repeats, single, single4);
    const double race_scan1 = scan_4x(single4, race, kViModes[0], repeats),
                 race_scanp = scan_4x(pooled4, race, kViModes[0], repeats);
    const double menu_scan1 = scan_4x(single4, menu, kMenuViMode, repeats),
                 menu_scanp = scan_4x(pooled4, menu, kMenuViMode, repeats);
    auto ms_of = [&](double total) { return total * 1000 / repeats; };
    std::printf("[bench] summary, 1 thread / pool of %u:\n", cores);
    std::printf("[bench]   menu frame       1x %6.2f / %6.2f ms   4x %6.2f / %6.2f ms   (aim: 1x under 6 / 2, "
                "4x pool under 12)\n",
                ms_of(m1), ms_of(mp), ms_of(m41), ms_of(m4p));
    std::printf("[bench]   race-like frame  1x %6.2f / %6.2f ms   4x %6.2f / %6.2f ms   (aim: 1 thread under 2.5 at 1x)\n",
                ms_of(t1), ms_of(tp), ms_of(t41), ms_of(t4p));
    std::printf("[bench]   4x scan-out      race-like (1280 x 960) %6.2f / %6.2f ms   menu (2560 x 1920) %6.2f / %6.2f ms\n",
                race_scan1, race_scanp, menu_scan1, menu_scanp);
    std::printf("[bench]   4x race-like frame plus its scan-out on the pool: %.2f ms (aim under 8)\n",
                ms_of(t4p) + race_scanp);
    std::printf("[bench]   the automatic scale's probe (frame plus scan-out): 1x %.2f ms, 2x %.2f ms, 4x %.2f ms\n",
                rdp::measure_frame_cost_ms(1), rdp::measure_frame_cost_ms(2), rdp::measure_frame_cost_ms(4));
    return 0;
}
