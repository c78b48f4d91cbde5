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
// SET_TILE and LOAD_TILE) the same four ways. Then the VI's scan-out at 1x and 4x on one thread,
// and every case of the three RDP conformance sets (the lists the tests check against the
// console's memory) at 1x, one thread and pool: each case's fastest run, the median per category.
// Then, on one thread, the kit against the same kit drawing every span through its general per-pixel
// loop (a plain drawer of the same lists): both frames and the sets' categories of game-like lists.
// Last, the summary and the figures to keep with their aims.
// Aims, in the native build and the Windows one alike (under Wine, on the same machine), on 8 cores:
// the race-like frame at 1x under 2.0 ms on one thread and 0.8 ms on the pool; the menu frame at 1x
// under 1.8 ms and 0.8 ms, at 4x under 12 ms on the pool; the VI's scan-out of 320 x 240 with every
// stage on under 0.8 ms on one thread; at 4x, the race-like frame plus its scan-out under 6 ms on the
// pool, and the automatic scale's probe at 4x within the kit's share of a 60 Hz frame (8.3 ms), so
// that the automatic scale can choose 4x; on one thread, the kit at least 1.5 times as fast as the
// general loop alone, on every frame and category.
// Usage: bench_rdp_kit [repeats] [scan [4x] | race | menu | sets | plain | category setN_NAME [general]]   ("scan": the scan-out figures alone,
// with each stage's share, "scan 4x" only the race-like picture's at 4x and the 4x frame on the pool with it; "race" or "menu": that frame alone, 1x and 4x on one thread and on the
// pool, for a profiler; a further 0-3 times only one of them: 1x one thread, 1x pool, 4x one thread,
// 4x pool; "sets": the conformance sets alone; "plain": the kit against the general loop alone, a
// further set and category, e.g. set2_persp, that category alone; "category set1_texrect": one
// conformance category's cases on one thread alone, for a profiler, "general" after it drawn through
// the general loop alone)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "tests/rdp/rdp_scenes.h"
#include "tests/rdp/zrdp_case.h"
#include "video/automatic_scale.h"

namespace {

using Clock = std::chrono::steady_clock;
using rdp_test::CommandList;

// The CPU time the whole process has used so far, user and system, in seconds: what the pool's
// threads take from the rest of the machine (the game's own threads, in the program), whether they
// draw or watch for work. (std::clock is wall time in the Windows build's C library.)
double process_cpu_seconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;  // 100 ns units
    };
    return seconds(kernel) + seconds(user);
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
#endif
}

// Seconds for `repeats` runs of the list, each waited for: the fastest run times `repeats`, so that
// on a machine shared with other work the figure is the drawing's cost rather than the waits.
// Upscaled, a run is done when its upscaled pass is. With `cpu_ms`, also the process's CPU time a
// run, on average over the timed runs, in ms.
double time_list(rdp_test::Rig& rig, const CommandList& list, int repeats, double* cpu_ms = nullptr) {
    auto run = [&] {
        rig.send(list);
        rig.cp.wait_for_upscaled(rig.cp.signal_timeline());
    };
    run();  // warm-up
    double best = 1e9;
    const double cpu0 = process_cpu_seconds();
    for (int i = 0; i < repeats; ++i) {
        auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (cpu_ms) *cpu_ms = (process_cpu_seconds() - cpu0) * 1000 / repeats;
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
            bool* const stages[] = {&o.vi.aa,    &o.vi.dither_filter, &o.vi.divot_filter, &o.vi.scale,
                                    &o.vi.gamma, &o.vi.gamma_dither,  &o.vi.serrate};
            const char* const names[] = {"anti-aliasing", "dither filter", "divot", "resampling", "gamma", "gamma dither",
                                         "serrate"};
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

// A conformance case on a processor of its own over its own memory, as the test draws it, on one
// thread and on the pool: the fastest of `runs` runs after a warm-up, in ms. Each run starts from
// the case's initial memory (drawn again over its own output, a case would draw less: its depth
// tests fail, for one); the warm-up tells which blocks of memory the drawing changes, the only ones
// each run must put back. The memory's room is kept from case to case: fresh megabytes for each
// would cost more in page faults than most cases take to draw.
class CaseTimer {
public:
    struct Times {
        double single, pooled;
    };
    Times time(const rdp_test::zrdp::Case& c, unsigned cores, int runs) {
        start(c);
        const double single = best_ms(c, 1, runs);
        return {single, best_ms(c, cores, runs)};
    }
    struct KitAndGeneral {
        double kit, general;
    };
    // On one thread: the kit as it is, and every span through the general per-pixel loop, the two
    // taking turns for a few rounds so that a change in the machine's load falls on both alike.
    KitAndGeneral time_general_loop(const rdp_test::zrdp::Case& c, int runs) {
        start(c);
        double best[2] = {1e9, 1e9};
        for (int round = 0; round < 3; ++round)
            for (int general = 0; general < 2; ++general) {
                rdp::use_general_pixel_loop(general != 0);
                best[general] = std::min(best[general], best_ms(c, 1, runs));
            }
        rdp::use_general_pixel_loop(false);
        return {best[0], best[1]};
    }
    // On one thread alone, as it is (or every span through the general loop): for a profiler.
    double single_ms(const rdp_test::zrdp::Case& c, int runs) {
        start(c);
        return best_ms(c, 1, runs);
    }

private:
    void start(const rdp_test::zrdp::Case& c) {
        rdp_test::zrdp::host_words(c, start_words_);
        words_ = start_words_;
        start_hidden_.clear();
    }
    // The fastest of `runs` runs on `threads` threads, in ms; the first call after start() sets the
    // memory's starting hidden bits and tells which blocks the drawing changes.
    double best_ms(const rdp_test::zrdp::Case& c, unsigned threads, int runs) {
        rdp::CommandProcessor cp(words_.data(), 0, c.rdram_size, c.rdram_size / 8, 0, threads);
        // The processor's own storage, which its drawing points into: written in place.
        const std::span<uint8_t> hidden = cp.hidden_rdram_in_place();
        if (start_hidden_.empty()) {
            rdp_test::zrdp::set_initial_hidden_bits(c, cp);
            start_hidden_.assign(hidden.begin(), hidden.end());
        } else {
            std::copy(start_hidden_.begin(), start_hidden_.end(), hidden.begin());
            put_back<uint32_t>(words_, start_words_, word_blocks_);
        }
        rdp_test::zrdp::run_commands(c, cp);
        // The worker is idle between runs: the memory is the bench's to put back.
        word_blocks_ = changed_blocks<uint32_t>(words_, start_words_);
        const std::vector<size_t> hidden_blocks = changed_blocks<uint8_t>(hidden, start_hidden_);
        double best = 1e9;
        for (int i = 0; i < runs; ++i) {
            put_back<uint32_t>(words_, start_words_, word_blocks_);
            put_back<uint8_t>(hidden, start_hidden_, hidden_blocks);
            const auto t0 = Clock::now();
            rdp_test::zrdp::run_commands(c, cp);
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        return best;
    }

    static constexpr size_t kBlock = 1024;
    // The blocks of `now` that differ from `start`, by their first index.
    template <class T>
    static std::vector<size_t> changed_blocks(std::span<const T> now, const std::vector<T>& start) {
        std::vector<size_t> blocks;
        for (size_t b = 0; b < now.size(); b += kBlock) {
            const size_t end = std::min(b + kBlock, now.size());
            if (!std::equal(now.begin() + b, now.begin() + end, start.begin() + b)) blocks.push_back(b);
        }
        return blocks;
    }
    template <class T>
    static void put_back(std::span<T> now, const std::vector<T>& start, const std::vector<size_t>& blocks) {
        for (size_t b : blocks) std::copy(start.begin() + b, start.begin() + std::min(b + kBlock, now.size()), now.begin() + b);
    }

    std::vector<uint32_t> start_words_, words_;
    std::vector<uint8_t> start_hidden_;
    std::vector<size_t> word_blocks_;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The conformance sets' folders under the tests', set1 .. set3.
constexpr const char* kSetFolders[] = {"conformance", "conformance-2", "conformance-3"};
std::filesystem::path set_folder(size_t index) {
    return std::filesystem::u8path(ZRV_RDP_CONFORMANCE_SETS) / kSetFolders[index];
}

// A case's category: its name less its number (persp_07: persp).
std::string category_of(const std::string& name) { return name.substr(0, name.find_last_of('_')); }

// The cases of one conformance category, named as "setN_NAME" (set1_texrect, set2_menu, ...): its
// set's folder, tag and the category, and the names of its cases, sorted. No names for a word that
// names no set, or no category in it.
struct CategoryCases {
    std::filesystem::path folder;
    std::string tag, category;
    std::vector<std::string> names;
};
CategoryCases category_cases(const std::string& which) {
    CategoryCases found;
    const size_t cut = which.find('_');
    if (which.rfind("set", 0) != 0 || cut != 4 || which[3] < '1' || which[3] > '3') return found;
    found.folder = set_folder(which[3] - '1');
    found.tag = which.substr(0, cut);
    found.category = which.substr(cut + 1);
    for (std::string& name : rdp_test::zrdp::case_names(found.folder))
        if (category_of(name) == found.category) found.names.push_back(std::move(name));
    return found;
}

// A category named on the command line: one without cases is told, not drawn as nothing.
std::optional<CategoryCases> named_category(const char* which) {
    CategoryCases cases = category_cases(which);
    if (!cases.names.empty()) return cases;
    std::fprintf(stderr, "bench_rdp_kit: no conformance category %s (set1_texrect, set2_menu, ...)\n", which);
    return std::nullopt;
}

// Every case of the three conformance sets at 1x, on one thread and on the pool: the median of the
// cases' times per category and over the whole set.
void conformance_figures(int repeats, unsigned cores) {
    const int runs = std::clamp(repeats / 4, 1, 5);
    std::printf("[bench] conformance sets at 1x, each case's fastest of %d runs; median per category, ms on 1 thread "
                "/ on %u (cases):\n",
                runs, cores);
    CaseTimer timer;
    for (size_t index = 0; index < std::size(kSetFolders); ++index) {
        const char* const set = kSetFolders[index];
        const std::filesystem::path folder = set_folder(index);
        struct Category {
            std::string name;
            std::vector<double> single, pooled;
        };
        std::vector<Category> categories;
        Category all{"all", {}, {}};
        try {
            for (const std::string& name : rdp_test::zrdp::case_names(folder)) {
                const rdp_test::zrdp::Case c = rdp_test::zrdp::read_case(folder / (name + ".zrdp"), name);
                const std::string category = category_of(name);
                if (categories.empty() || categories.back().name != category) categories.push_back({category, {}, {}});
                const CaseTimer::Times t = timer.time(c, cores, runs);
                for (Category* k : {&categories.back(), &all}) {
                    k->single.push_back(t.single);
                    k->pooled.push_back(t.pooled);
                }
            }
        } catch (const std::exception& e) {
            std::printf("[bench]   %s: %s\n", set, e.what());
            continue;
        }
        if (all.single.empty()) {
            std::printf("[bench]   %s: no cases under %s\n", set, folder.string().c_str());
            continue;
        }
        categories.push_back(all);
        std::printf("[bench]   %s:", set);
        for (const Category& k : categories)
            std::printf("%s %s %.3f / %.3f (%zu)", &k == &categories.front() ? "" : ",", k.name.c_str(), median(k.single),
                        median(k.pooled), k.single.size());
        std::printf("\n");
    }
}

// The kit on one thread against a plain drawer of the same lists: the same kit with every span
// through the general per-pixel loop (rdp::use_general_pixel_loop), each pixel through every stage
// its state asks for, without the loops made per state's texels and combiner or the lean one; both
// draw the same bytes (test_rdp_conformance holds them to it). Its samplers stay the ones planned
// per tile, and the loop stays compiled for the primitive's cycles, texture, shade and depth, so the
// stand-in is if anything faster than a plain drawer: the ratios are the least the kit gains. Aim:
// the kit at least 1.5 times as fast everywhere.
struct SceneAgainstGeneral {
    std::string name;
    double kit_ms = 0, general_ms = 0;  // medians over a category's cases
    double ratio = 0;                   // general / kit: over a category, the median of its cases'
};
constexpr double kAimOverGeneralLoop = 1.5;

// A frame drawn on one thread both ways, alternating twice: the fastest run each way, in ms.
SceneAgainstGeneral frame_against_general(const char* name, const CommandList& list, int repeats,
                                          void (*store_textures)(rdp_test::Rig&)) {
    rdp_test::Rig rig(1);
    store_textures(rig);
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 2; ++round)
        for (int general = 0; general < 2; ++general) {
            rdp::use_general_pixel_loop(general != 0);
            best[general] = std::min(best[general], time_list(rig, list, repeats) * 1000 / repeats);
        }
    rdp::use_general_pixel_loop(false);
    return {name, best[0], best[1], best[1] / best[0]};
}

// The conformance sets' categories of lists a game sends: race, menu, textured triangles and
// rectangles, perspective, edges, mip levels.
constexpr const char* kGameLikeCategories[] = {"set1_race", "set1_textured", "set1_texrect", "set2_menu", "set2_persp",
                                               "set2_edge", "set2_lod",      "set3_persp",   "set3_edge", "set3_lod"};

// The frames, and the game-like categories: each case's fastest of a few runs. `only`, if given, is
// one category (e.g. set2_persp): it alone is drawn, for a profiler.
std::vector<SceneAgainstGeneral> figures_against_general(int repeats, const std::optional<CategoryCases>& only = std::nullopt) {
    std::vector<SceneAgainstGeneral> scenes;
    if (!only) {
        scenes.push_back(frame_against_general("race-like frame", rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000),
                                           repeats, [](rdp_test::Rig& rig) { rdp_test::store_race_textures(rig, 0x300000, 5); }));
        scenes.push_back(frame_against_general("menu frame", rdp_test::menu_list(0x100000, 0x200000), repeats,
                                               [](rdp_test::Rig& rig) { rdp_test::store_menu_textures(rig, 0x200000, 9); }));
    }
    std::vector<CategoryCases> categories;
    if (only)
        categories.push_back(*only);
    else
        for (const char* which : kGameLikeCategories) categories.push_back(category_cases(which));
    const int runs = std::clamp(repeats / 4, 1, 5);
    CaseTimer timer;
    for (const CategoryCases& cases : categories) {
        std::vector<double> kit, general, ratios;
        for (const std::string& name : cases.names) {
            try {
                const rdp_test::zrdp::Case c = rdp_test::zrdp::read_case(cases.folder / (name + ".zrdp"), name);
                const CaseTimer::KitAndGeneral t = timer.time_general_loop(c, runs);
                kit.push_back(t.kit);
                general.push_back(t.general);
                ratios.push_back(t.general / t.kit);
            } catch (const std::exception& e) {
                std::printf("[bench]   %s: %s\n", name.c_str(), e.what());
            }
        }
        if (ratios.empty()) continue;
        scenes.push_back({cases.tag + " " + cases.category, median(kit), median(general), median(ratios)});
    }
    return scenes;
}

void print_against_general(const std::vector<SceneAgainstGeneral>& scenes) {
    std::printf("[bench] the kit against the general per-pixel loop alone, 1 thread, ms (a category: medians of its "
                "cases; ratio general / kit, the median of the cases'; aim %.1f):\n",
                kAimOverGeneralLoop);
    for (const SceneAgainstGeneral& k : scenes)
        std::printf("[bench]   %-16s kit %7.3f  general loop %7.3f  ratio %.2f%s\n", k.name.c_str(), k.kit_ms,
                    k.general_ms, k.ratio, k.ratio >= kAimOverGeneralLoop ? "" : "  below the aim");
}

// One category of a conformance set, each case drawn on one thread `repeats` times after a warm-up,
// the kit as it is or through the general loop alone: for a profiler.
void category_alone(const CategoryCases& cases, int repeats, bool general) {
    CaseTimer timer;
    rdp::use_general_pixel_loop(general);
    double total = 0;
    for (const std::string& name : cases.names)
        total += timer.single_ms(rdp_test::zrdp::read_case(cases.folder / (name + ".zrdp"), name), repeats);
    rdp::use_general_pixel_loop(false);
    std::printf("[bench]   %s_%s%s: %zu cases, fastest runs add up to %.3f ms on 1 thread\n", cases.tag.c_str(),
                cases.category.c_str(), general ? " through the general loop" : "", cases.names.size(), total);
}

}  // namespace

int main(int argc, char** argv) {
    // A count, a mode and a figure, each checked whole: a word the bench does not know is told, not
    // taken for 0.
    auto number = [](const char* text, int least, int most, int& out) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || v < least || v > most) return false;
        out = static_cast<int>(v);
        return true;
    };
    const std::string mode = argc > 2 ? argv[2] : "";
    int repeats = 20, only = -1;
    const bool known_mode = mode.empty() || mode == "scan" || mode == "sets" || mode == "plain" || mode == "race" ||
                            mode == "menu" || mode == "category";
    // "category": one conformance category alone (set1_texrect, ...), "general" after it through the
    // general loop alone.
    if (mode == "category" && argc > 1 && number(argv[1], 1, 100000, repeats) && argc >= 4 &&
        (argc == 4 || (argc == 5 && std::string(argv[4]) == "general")))
    {
        const std::optional<CategoryCases> cases = named_category(argv[3]);
        if (!cases) return 2;
        category_alone(*cases, repeats, argc == 5);
        return 0;
    }
    if (argc > 4 || mode == "category" || (argc > 1 && !number(argv[1], 1, 100000, repeats)) || !known_mode ||
        (argc > 3 && (mode == "scan"    ? std::string(argv[3]) != "4x"
                      : mode == "plain" ? false
                                        : (mode != "race" && mode != "menu") || !number(argv[3], 0, 3, only)))) {
        std::fprintf(stderr, "usage: bench_rdp_kit [repeats (1 or more)] [scan [4x] | sets | plain [setN_category] | "
                             "race [0-3] | menu [0-3] | category setN_NAME [general]]\n");
        return 2;
    }
    std::optional<CategoryCases> only_category;  // "plain" and a category
    if (mode == "plain" && argc > 3 && !(only_category = named_category(argv[3]))) return 2;
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) cores = 1;
    std::printf("[bench] cores: %u\n", cores);
    // "scan": the scan-out figures alone, of the race-like picture; "scan 4x": its 4x scan-out alone,
    // with the 4x frame on the pool that the summary adds to it.
    if (mode == "scan") {
        rdp_test::Rig single(1), single4(1, rdp::kUpscaling4x), pooled4(cores, rdp::kUpscaling4x);
        const CommandList race = rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000);
        for (rdp_test::Rig* rig : {&single, &single4, &pooled4}) {
            rdp_test::store_race_textures(*rig, 0x300000, 5);
            time_list(*rig, race, 1);
        }
        const bool only_4x = argc > 3;
        if (!only_4x) scan_out_figures(repeats, single, single4);
        const double frame = only_4x ? time_list(pooled4, race, repeats) * 1000 / repeats : 0;
        const double scan1 = scan_4x(single4, race, kViModes[0], repeats), scanp = scan_4x(pooled4, race, kViModes[0], repeats);
        if (only_4x) {
            // As a game runs them: each frame drawn, then scanned out, by the same pool.
            std::vector<rdp::RGBA> picture;
            unsigned w = 0, h = 0;
            double in_turn = 1e9;
            for (int i = 0; i <= repeats; ++i) {
                const auto t0 = Clock::now();
                pooled4.send(race);
                pooled4.cp.scanout_sync(picture, w, h, rdp::ScanoutOptions{});
                if (i > 0) in_turn = std::min(in_turn, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::printf("[bench]   4x race-like frame on %u %.2f ms, plus its scan-out %.2f ms (aim 6.0); the two in turn "
                        "%.2f ms\n",
                        cores, frame, frame + scanp, in_turn);
        }
        std::printf("[bench]   4x scan-out of the race-like picture (1280 x 960): %.2f ms on 1 thread, %.2f ms on %u\n",
                    scan1, scanp, cores);
        return 0;
    }

    // "sets": the conformance sets alone.
    if (mode == "sets") {
        conformance_figures(repeats, cores);
        return 0;
    }

    // "plain": the kit against the general per-pixel loop alone.
    if (mode == "plain") {
        print_against_general(figures_against_general(repeats, only_category));
        return 0;
    }

    // "race" or "menu": one frame's four figures alone.
    if (mode == "race" || mode == "menu") {
        const bool race = mode == "race";
        rdp_test::Rig rigs[] = {rdp_test::Rig(1), rdp_test::Rig(cores), rdp_test::Rig(1, rdp::kUpscaling4x),
                                rdp_test::Rig(cores, rdp::kUpscaling4x)};
        const CommandList list = race ? rdp_test::textured_race_list(2024, 1500, 0x100000, 0x300000)
                                      : rdp_test::menu_list(0x100000, 0x200000);
        double ms[4] = {}, cpu[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (only >= 0 && i != only) continue;
            if (race)
                rdp_test::store_race_textures(rigs[i], 0x300000, 5);
            else
                rdp_test::store_menu_textures(rigs[i], 0x200000, 9);
            ms[i] = time_list(rigs[i], list, repeats, &cpu[i]) * 1000 / repeats;
        }
        std::printf("[bench]   %s frame 1x %6.2f / %6.2f ms   4x %6.2f / %6.2f ms   (1 thread / pool of %u)\n",
                    race ? "race-like" : "menu", ms[0], ms[1], ms[2], ms[3], cores);
        // What the pool costs the machine beside what it saves the caller.
        std::printf("[bench]   CPU time a frame, all threads: 1x %6.2f / %6.2f ms   4x %6.2f / %6.2f ms\n", cpu[0],
                    cpu[1], cpu[2], cpu[3]);
        return 0;
    }

    rdp_test::Rig single(1), pooled(cores);
    const double sides[] = {8, 32, 96};
    double speed_up[std::size(sides)] = {};
    for (size_t k = 0; k < std::size(sides); ++k) {
        const double side = sides[k];
        int count = static_cast<int>(200000 / (side * side)) + 20;
        CommandList list = depth_triangles(side, count);
        // Each triangle covers about 0.43 of its box (the three vertices above).
        double pixels = count * side * side * 0.43 * repeats;
        double t1 = time_list(single, list, repeats), tp = time_list(pooled, list, repeats);
        speed_up[k] = t1 / tp;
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
    double tp_cpu = 0, mp_cpu = 0, t4p_cpu = 0;  // the pool figures' CPU time a frame, ms
    double t1 = time_list(single, race, repeats), tp = time_list(pooled, race, repeats, &tp_cpu);
    std::printf("[bench] textured race-like frame at 1x (1,500 triangles, HUD rectangles): %.2f ms on 1 thread "
                "(aim under 2.0), %.2f ms on %u (aim under 0.8); ratio %.2f (%.3g primitives/s)\n",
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
    double t41 = time_list(single4, race, repeats), t4p = time_list(pooled4, race, repeats, &t4p_cpu);
    std::printf("[bench] textured race-like frame: 1x %.2f ms on 1 thread, %.2f ms on %u; 4x %.2f ms on 1 thread, "
                "%.2f ms on %u (aim under 12); 4x / 1x %.2f on 1 thread, %.2f on %u; pool ratio at 4x %.2f\n",
                t1 * 1000 / repeats, tp * 1000 / repeats, cores, t41 * 1000 / repeats, t4p * 1000 / repeats, cores,
                t41 / t1, t4p / tp, cores, t41 / t4p);

    // The menu frame: its 480 loads each come between two rectangles.
    const uint32_t kMenuImage = 0x100000, kMenuTextures = 0x200000;
    const CommandList menu = rdp_test::menu_list(kMenuImage, kMenuTextures);
    for (rdp_test::Rig* rig : {&single, &pooled, &single4, &pooled4}) rdp_test::store_menu_textures(*rig, kMenuTextures, 9);
    const double m1 = time_list(single, menu, repeats), mp = time_list(pooled, menu, repeats, &mp_cpu);
    const double m41 = time_list(single4, menu, repeats), m4p = time_list(pooled4, menu, repeats);
    std::printf("[bench] menu frame (640 x 480, a clear and 480 textured 32 x 20 rectangles, each with its own loads): "
                "1x %.2f ms on 1 thread (aim under 1.8), %.2f ms on %u (aim under 0.8); 4x %.2f ms on 1 thread, "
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
    conformance_figures(repeats, cores);
    const std::vector<SceneAgainstGeneral> against_general = figures_against_general(repeats);
    print_against_general(against_general);

    auto ms_of = [&](double total) { return total * 1000 / repeats; };
    const double probe[] = {rdp::measure_frame_cost_ms(1), rdp::measure_frame_cost_ms(2), rdp::measure_frame_cost_ms(4)};
    // The kit's share of a 60 Hz frame, which the automatic scale's probe must fit in.
    const double room = zrv::video::kKitShareOfFrame * 50.0 / 3;
    std::printf("[bench] summary, 1 thread / pool of %u, with the aims of both builds:\n", cores);
    std::printf("[bench]   race-like frame 1x  %6.2f / %6.2f ms   (aim 2.0 / 0.8)\n", ms_of(t1), ms_of(tp));
    std::printf("[bench]   menu frame 1x       %6.2f / %6.2f ms   (aim 1.8 / 0.8)\n", ms_of(m1), ms_of(mp));
    std::printf("[bench]   race-like frame 4x  %6.2f / %6.2f ms\n", ms_of(t41), ms_of(t4p));
    std::printf("[bench]   CPU time a frame on the pool, all threads: race-like 1x %.2f ms, menu 1x %.2f ms, race-like "
                "4x %.2f ms\n",
                tp_cpu, mp_cpu, t4p_cpu);
    std::printf("[bench]   menu frame 4x       %6.2f / %6.2f ms   (aim: pool 12)\n", ms_of(m41), ms_of(m4p));
    std::printf("[bench]   4x scan-out         race-like (1280 x 960) %6.2f / %6.2f ms, menu (2560 x 1920) %6.2f / %6.2f ms\n",
                race_scan1, race_scanp, menu_scan1, menu_scanp);
    std::printf("[bench]   4x race-like frame plus its scan-out, pool  %.2f ms   (aim 6.0)\n", ms_of(t4p) + race_scanp);
    std::printf("[bench]   the automatic scale's probe (frame plus scan-out) 1x / 2x / 4x  %.2f / %.2f / %.2f ms   "
                "(aim: 4x within the kit's %.1f ms of a frame)\n",
                probe[0], probe[1], probe[2], room);
    std::printf("[bench]   race-like frame by stage, 1 thread: commands, loads and clear %.2f / edges, shade and write "
                "%.2f / texturing %.2f / two-cycle fog %.2f ms\n",
                ms[0], ms[1] - ms[0], ms[2] - ms[1], ms[3] - ms[2]);
    std::printf("[bench]   pool speed-up, shaded triangles of 8 / 32 px  %.2f / %.2f\n", speed_up[0], speed_up[1]);
    std::printf("[bench]   kit against the general loop alone, 1 thread, general / kit (aim %.1f everywhere): ",
                kAimOverGeneralLoop);
    for (const SceneAgainstGeneral& k : against_general)
        std::printf("%s%s %.2f", &k == &against_general.front() ? "" : ", ", k.name.c_str(), k.ratio);
    std::printf("\n");
    return 0;
}
