// The page view on a game thread, with its images and palettes loaded from a synthetic cartridge
// image: the slide and the page turn, the pages that stop at their ends, the race list, the series
// result and the option and score pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/career/career_access.h"
#include "game/career/career_layout.h"
#include "game/career/game_tables.h"
#include "game/frontend/menu_controller.h"
#include "game/frontend/page_view.h"
#include "game/kernel/frame_allocators.h"
#include "game/kernel/inflate_arena.h"
#include "game/render/display_list_words.h"
#include "game/sdk/format_engine.h"
#include "game/sound/sound_layout.h"
#include "tests/frontend/shell_fixture.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_case.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/synthetic_rom.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_s32;
using recomp::store_u32;
using recomp::store_u8;
using zrv::test::Call;

namespace pv = page_view;
namespace ca = career_access;
namespace go = game_options;

namespace {

constexpr uint32_t kPv = menu_controller::kAddress + menu_controller::kPageView;
constexpr size_t kPvRomSize = 0xA80000;
constexpr uint32_t kPvEmptyFrom = 0x9B0000;  // every resource from here on is empty unless placed
constexpr uint32_t kPvPictureBytes = 120 * 45;
constexpr uint32_t kPvVoice6Sample = sound_layout::voice_pending(menu_sound::kVoice) + sound_layout::voice::kSample;

// Resources the cases load: pictures of uniform bytes, so a buffer shows which one it holds.
constexpr uint32_t kPvPictureSizer = 0xA16C80;
constexpr uint32_t kPvIconSizer = 0xA7BDA0;
constexpr uint32_t kPvCoursePicture = 0x9C0000;   // track 1, layout 0
constexpr uint32_t kPvPlaceholder = 0xA1DF70;
constexpr uint32_t kPvPlaceholderPalette = 0xA1E6C0;
constexpr uint32_t kPvTrackPalette = 0x9C8000;    // raw, track 1
constexpr uint8_t kPvCourseByte = 0x11, kPvPlaceholderByte = 0x55, kPvPlaceholderPaletteByte = 0x66, kPvTrackPaletteByte = 0x77;

zrv::test::SyntheticRom page_rom() {
    zrv::test::SyntheticRom rom(kPvRomSize);
    rom.put_bytes(kPvEmptyFrom, std::vector<uint8_t>(kPvRomSize - kPvEmptyFrom, 0));
    const auto put = [&](uint32_t offset, size_t bytes, uint8_t value) {
        rom.put_bytes(offset, zrv::test::make_compressed_resource({std::vector<uint8_t>(bytes, value)}, offset).bytes);
    };
    put(kPvPictureSizer, kPvPictureBytes, 1);
    put(kPvIconSizer, 40 * 45, 2);
    put(kPvCoursePicture, kPvPictureBytes, kPvCourseByte);
    put(kPvPlaceholder, kPvPictureBytes, kPvPlaceholderByte);
    put(0xA0ED50, 8 * 16 * 2, 3);  // arrow, mark and band: buffers of their own
    put(0xA0EDE0, 16 * 16 / 2, 4);
    put(0xA0E290, 128 * 10 / 2, 5);
    rom.put_bytes(kPvPlaceholderPalette, std::vector<uint8_t>(512, kPvPlaceholderPaletteByte));
    rom.put_bytes(kPvTrackPalette, std::vector<uint8_t>(512, kPvTrackPaletteByte));
    return rom;
}

using PvBody = std::function<void(uint8_t*, recomp::CpuContext*)>;

// The page view's graphics allocated and loaded as the front end does on entry, over the shell's
// fonts and texts; the course tables point track 1 at its picture and palette. Returns the child's
// output.
std::string run_page_case(const PvBody& body) {
    return zrv::test::run_kernel_case(page_rom().big_endian(), [&](uint8_t* rdram, recomp::CpuContext* ctx) {
        zrv::test::install_shell_fonts(rdram);
        // The shell's thirty slots of the last pool run over the pool sizes: each kind keeps its own.
        for (int32_t k : {0, 1, 3}) store_u32(rdram, fonts::kKind[k].pool_size_word, 30);
        store_u32(rdram, fonts::kKind3WidePoolSize, 1);
        zrv::test::install_menu_texts(rdram);
        zrv::test::seed_format_data(rdram);
        store_s32(rdram, frontend_words::kSeriesSetSelector, 1);
        store_u32(rdram, 0x800959A0u + 8, kPvTrackPalette);  // track 1's palette range
        store_u32(rdram, 0x800959A0u + 12, kPvTrackPalette + 512);
        // Every series and course picture is empty but track 1's first layout.
        for (uint32_t i = 0; i < 20; i++) store_u32(rdram, 0x80095A68u + 4 * i, kPvEmptyFrom);
        for (uint32_t i = 0; i < 13 * 3; i++) store_u32(rdram, 0x800959F0u + 4 * i, kPvEmptyFrom);
        store_u32(rdram, 0x800959F0u + 12, kPvCoursePicture);
        zrv::test::prepare_compressed_loader(rdram, ctx, 0x80620000u);
        zrv::test::game_call(rdram, ctx).arg(0x80600000u).arg(0x20000u).run(set_inflate_arena);
        zrv::test::game_call(rdram, ctx).arg(kPv).run(page_view_load_assets);
        zrv::test::game_call(rdram, ctx).arg(kPv).run(page_view_enter);
        body(rdram, ctx);
    }, zrv::test::format_engine_entries()).output;
}

// What a draw asked of the RDP, in order: scissors, texture images and rectangles.
struct PvOp {
    char kind;  // 'S' scissor (x0, y0, x1, y1), 'I' texture image (address), 'R' rectangle (left, top)
    std::vector<int64_t> v;
};

struct PvPage {
    uint8_t* rdram;
    recomp::CpuContext* ctx;

    uint32_t call(recomp::recomp_func_t* fn, std::initializer_list<uint32_t> extra = {}) {
        Call c = zrv::test::game_call(rdram, ctx);
        c.arg(kPv);
        for (uint32_t a : extra) c.arg(a);
        return c.run(fn).v0();
    }
    void screen(int32_t s) { store_s32(rdram, frontend_words::kCurrentScreenId, s); }
    int32_t field(uint32_t f) { return load_s32(rdram, kPv + f); }
    void set(uint32_t f, int32_t value) { store_s32(rdram, kPv + f, value); }
    uint8_t byte(uint32_t f) { return load_u8(rdram, kPv + f); }
    void build(int32_t value) { call(page_view_build, {static_cast<uint32_t>(value)}); }
    void ticks(int32_t n) {
        for (int32_t i = 0; i < n; i++) call(page_view_update);
    }
    // Steps until the view stands still; the ticks it took.
    int32_t settle() {
        for (int32_t n = 1; n <= 100; n++) {
            call(page_view_update);
            if (field(pv::kState) == kPageIdle) return n;
        }
        return -1;
    }
    // The sound voice 6 was last asked to play since the previous look, 0 for none.
    uint32_t sound() {
        const uint32_t s = load_u32(rdram, kPvVoice6Sample);
        store_u32(rdram, kPvVoice6Sample, 0);
        return s == 0 ? 0 : (s - sound_layout::kSampleRecords) / sound_layout::kSampleRecordBytes;
    }
    std::vector<PvOp> draw(recomp::recomp_func_t* fn) {
        store_u32(rdram, display_list_words::kMainListHead, zrv::test::kMainList);
        store_u32(rdram, frame_pool::kDlBlockTop, zrv::test::kBlockTop);
        call(fn);
        std::vector<PvOp> ops;
        const uint32_t head = load_u32(rdram, display_list_words::kMainListHead);
        for (uint32_t at = zrv::test::kMainList; at < head; at += 8) {
            const uint32_t block = 0x80000000u | load_u32(rdram, at + 4);
            for (uint32_t c = block; c < block + 8 * 40; c += 8) {
                const uint32_t w0 = load_u32(rdram, c), w1 = load_u32(rdram, c + 4);
                const uint32_t op = w0 >> 24;
                if (op == 0xDF) break;
                if (op == 0xED) ops.push_back({'S', {(w0 >> 12 & 0xFFF) / 4, (w0 & 0xFFF) / 4, (w1 >> 12 & 0xFFF) / 4, (w1 & 0xFFF) / 4}});
                if (op == 0xFD) ops.push_back({'I', {w1}});
                if (op == 0xE4 || op == 0xE5) ops.push_back({'R', {(w1 >> 12 & 0xFFF) / 4, (w1 & 0xFFF) / 4}});
            }
        }
        return ops;
    }
    uint32_t image(uint32_t sprite) { return load_u32(rdram, kPv + sprite + sprite::kImage); }
    uint8_t picture_byte(int32_t slot) { return load_u8(rdram, image(pv::picture(slot))); }
    uint8_t palette_byte(int32_t slot) { return load_u8(rdram, load_u32(rdram, kPv + pv::picture_palette(slot))); }
};

void pv_case(const std::function<void(PvPage&)>& body) {
    run_page_case([&](uint8_t* rdram, recomp::CpuContext* ctx) {
        PvPage p{rdram, ctx};
        body(p);
    });
}

// Index of the first op at or after `from` of that kind whose values begin with `v`; -1 when none.
int pv_find(const std::vector<PvOp>& ops, char kind, std::vector<int64_t> v, size_t from = 0) {
    for (size_t i = from; i < ops.size(); i++) {
        if (ops[i].kind == kind && std::equal(v.begin(), v.end(), ops[i].v.begin())) return static_cast<int>(i);
    }
    return -1;
}

// Career course c on track 1 layout 0, with its lock.
void pv_course(uint8_t* rdram, int32_t c, bool unlocked) {
    const uint32_t course = ca::career_course_addr(kCareerState, c);
    store_s32(rdram, course + career_course::kCourseIndex, c);
    store_u8(rdram, course + career_course::kUnlocked, unlocked ? 1 : 0);
    store_s32(rdram, game_tables::kCourseDefs + course_def::kBytes * static_cast<uint32_t>(c) + course_def::kTrack, 1);
}

// The current series (index 0 of the first set) with races on the given courses.
uint32_t pv_series(uint8_t* rdram, std::vector<int32_t> courses) {
    store_s32(rdram, kCareerState + career::kCurrentSeries, 0);
    const uint32_t s = kCareerState + career::kFirstSetSeries;
    for (size_t i = 0; i < courses.size(); i++) {
        pv_course(rdram, courses[i], true);
        store_u32(rdram, s + career_series::kCourses + 4 * static_cast<uint32_t>(i), ca::career_course_addr(kCareerState, courses[i]));
    }
    store_s32(rdram, s + career_series::kRaceCount, static_cast<int32_t>(courses.size()));
    store_s32(rdram, s + career_series::kBestPosition, career_series::kNoPosition);
    return s;
}

}  // namespace

TEST(PageView, SlidesAndTurnsOnTheMotionTable) {
    pv_case([](PvPage& p) {
        EXPECT_EQ(p.field(pv::kX), pv::kParkedX);
        EXPECT_EQ(p.field(pv::kState), kPageIdle);
        p.screen(0);

        // A build slides the window in: 19 moves of 8 from the right edge, then it stands at 175.
        p.build(0);
        EXPECT_EQ(p.field(pv::kState), kPageSlideIn);
        EXPECT_EQ(p.settle(), 20);
        EXPECT_EQ(p.field(pv::kX), pv::kShownX);
        // Built again while shown: the slide in ends on the next tick without moving.
        p.build(1);
        EXPECT_EQ(p.field(pv::kState), kPageSlideIn);
        EXPECT_EQ(p.settle(), 1);
        EXPECT_EQ(p.field(pv::kX), pv::kShownX);

        // A turn forward moves the pictures 120 pixels in 20 steps and swaps them on the 21st tick.
        const int32_t d = p.field(pv::kShown);
        p.set(pv::kState, kPageFlipForward);
        p.ticks(5);
        EXPECT_EQ(p.field(pv::kFlipX), pv::kShownX - 30);
        // Both pictures inside the window's column, then the whole frame again.
        const std::vector<PvOp> ops = p.draw(page_view_draw_frame);
        const int clip = pv_find(ops, 'S', {175, 192, 295, 322});
        const int shown = pv_find(ops, 'I', {p.image(pv::picture(d))});
        const int hidden = pv_find(ops, 'I', {p.image(pv::picture(1 - d))});
        const int full = pv_find(ops, 'S', {0, 0, 320, 480});
        ASSERT_GE(clip, 0);
        EXPECT_GT(shown, clip);
        EXPECT_GT(hidden, shown);
        EXPECT_GT(full, hidden);
        EXPECT_GE(pv_find(ops, 'R', {145, 96}, static_cast<size_t>(shown)), 0);
        EXPECT_LT(pv_find(ops, 'R', {145, 96}, static_cast<size_t>(shown)), hidden);
        EXPECT_GT(pv_find(ops, 'R', {265, 96}, static_cast<size_t>(hidden)), hidden);
        EXPECT_LT(pv_find(ops, 'R', {265, 96}, static_cast<size_t>(hidden)), full);
        EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const PvOp& o) { return o.kind == 'S'; }), 2);
        EXPECT_EQ(p.settle(), 16);
        EXPECT_EQ(p.field(pv::kShown), 1 - d);
        EXPECT_EQ(p.field(pv::kFlipX), pv::kShownX);
        // Standing still, the window draws one picture and sets no scissor.
        const std::vector<PvOp> still = p.draw(page_view_draw_frame);
        EXPECT_EQ(pv_find(still, 'S', {}), -1);
        EXPECT_EQ(pv_find(still, 'I', {p.image(pv::picture(d))}), -1);

        // The slide out parks the window and starts the next page from the first.
        p.set(pv::kPageIndex, 3);
        p.call(page_view_set_state, {kPageSlideOut});
        EXPECT_EQ(p.settle(), 20);
        EXPECT_EQ(p.field(pv::kX), pv::kParkedX);
        EXPECT_EQ(p.field(pv::kPageIndex), 0);

        // A state outside the table stops all motion.
        p.set(pv::kState, 7);
        p.set(pv::kFlipX, 100);
        p.ticks(5);
        EXPECT_EQ(p.field(pv::kState), 7);
        EXPECT_EQ(p.field(pv::kX), pv::kParkedX);
        EXPECT_EQ(p.field(pv::kFlipX), 100);

        // Screens beyond 42 have no page: nothing is built, moved or drawn.
        for (int32_t id : {43, 45, -1}) {
            p.screen(id);
            p.set(pv::kState, kPageIdle);
            store_u8(p.rdram, kPv + pv::kSwap, 0);
            p.build(2);
            EXPECT_EQ(p.field(pv::kState), kPageIdle) << id;
            EXPECT_EQ(p.byte(pv::kSlideIn), 0) << id;
            EXPECT_EQ(p.byte(pv::kSwap), 0) << id;
            EXPECT_TRUE(p.draw(page_view_draw).empty()) << id;
        }
    });
}

TEST(PageViewPages, SeriesAndCourseBlocksStopAtTheirEnds) {
    const std::string output = run_page_case([](uint8_t* rdram, recomp::CpuContext* ctx) {
        PvPage p{rdram, ctx};
        // Series pages: the overview and two races; right on the last race stays there, builds
        // nothing and plays nothing, its right arrow having been drawn unavailable.
        pv_series(rdram, {6, 7});
        zrv::test::poke_string(rdram, 0x8009FA84u, "%d/%d");
        p.screen(21);
        p.build(0);
        p.settle();
        p.draw(page_view_draw);
        for (int32_t page = 1; page <= 2; page++) {
            p.sound();
            p.call(page_view_next);
            EXPECT_EQ(p.sound(), menu_sound::kMove);
            EXPECT_EQ(p.field(pv::kPageIndex), page);
            EXPECT_EQ(p.field(pv::kState), kPageFlipForward);
            EXPECT_EQ(p.settle(), 21);
            p.draw(page_view_draw);
        }
        EXPECT_EQ(p.byte(pv::kRightDrawn), 0);
        EXPECT_EQ(p.byte(pv::kLeftDrawn), 1);
        const int32_t shown = p.field(pv::kShown);
        const uint32_t race_text = kPv + pv::panel_at(0) + panel::kCount;
        EXPECT_EQ(load_s32(rdram, race_text), 3);  // "2/2"
        store_s32(rdram, race_text, 99);
        p.call(page_view_next);
        EXPECT_EQ(p.field(pv::kPageIndex), 2);
        EXPECT_EQ(p.field(pv::kState), kPageIdle);
        EXPECT_EQ(p.field(pv::kShown), shown);
        EXPECT_EQ(load_s32(rdram, race_text), 99);
        EXPECT_EQ(p.sound(), 0u);
        // Left while the page turns does nothing, not even the sound.
        p.set(pv::kState, kPageFlipBack);
        p.call(page_view_prev);
        EXPECT_EQ(p.field(pv::kPageIndex), 2);
        EXPECT_EQ(p.sound(), 0u);
        p.set(pv::kState, kPageIdle);

        // A course block with every course locked shows its first course, both arrows unavailable.
        for (int32_t c = 6; c < 12; c++) pv_course(rdram, c, false);
        p.screen(4);
        p.build(1);
        EXPECT_EQ(p.field(pv::kPageIndex), 0);
        EXPECT_EQ(load_s32(rdram, kCareerState + career::kSelectedCourse), 6);
        EXPECT_EQ(p.picture_byte(1 - p.field(pv::kShown)), kPvCourseByte);
        EXPECT_EQ(p.palette_byte(1 - p.field(pv::kShown)), kPvTrackPaletteByte);
        p.settle();
        const std::vector<PvOp> locked = p.draw(page_view_draw);
        EXPECT_EQ(p.byte(pv::kLeftDrawn), 0);
        EXPECT_EQ(p.byte(pv::kRightDrawn), 0);
        EXPECT_EQ(std::count_if(locked.begin(), locked.end(), [&](const PvOp& o) { return o.kind == 'I' && o.v[0] == p.image(pv::kMark); }), 2);
        p.call(page_view_next);
        EXPECT_EQ(p.field(pv::kState), kPageIdle);
        EXPECT_EQ(p.sound(), 0u);

        // Left from the first unlocked course keeps it and turns no page; right skips the locked.
        pv_course(rdram, 8, true);
        pv_course(rdram, 10, true);
        p.build(1);
        EXPECT_EQ(p.field(pv::kPageIndex), 2);
        EXPECT_EQ(p.byte(pv::kLeftOpen), 0);
        EXPECT_EQ(p.byte(pv::kRightOpen), 1);
        p.settle();
        p.draw(page_view_draw);
        p.call(page_view_prev);
        EXPECT_EQ(p.field(pv::kPageIndex), 2);
        EXPECT_EQ(p.field(pv::kState), kPageIdle);
        EXPECT_EQ(p.sound(), 0u);
        p.call(page_view_next);
        EXPECT_EQ(p.field(pv::kPageIndex), 4);
        EXPECT_EQ(p.field(pv::kState), kPageFlipForward);
        EXPECT_EQ(p.sound(), menu_sound::kMove);
        EXPECT_EQ(load_s32(rdram, kCareerState + career::kSelectedCourse), 10);

        // The series result prints its debug line on every frame drawn.
        zrv::test::poke_string(rdram, 0x8009FA20u, "resultado x %d");
        const uint32_t chosen = ca::career_car_addr(kCareerState, 5);
        store_s32(rdram, chosen + career_car::kCarId, 5);
        store_u32(rdram, kCareerState + career::kChosenCar, chosen);
        p.screen(24);
        p.build(0);
        p.set(pv::kX, pv::kParkedX);
        for (int i = 0; i < 3; i++) p.draw(page_view_draw);
    });
    size_t lines = 0;
    for (size_t at = output.find("resultado x -132"); at != std::string::npos; at = output.find("resultado x -132", at + 1)) lines++;
    EXPECT_EQ(lines, 3u) << output;
}

TEST(PageViewPages, TheRaceListFillsEmptyPlacesWithThePlaceholder) {
    pv_case([](PvPage& p) {
        uint8_t* rdram = p.rdram;
        // Kind-0 pool slots 20-27 each with a buffer of its own, to see where each panel went.
        const auto& kind0 = fonts::kKind[0];
        for (uint32_t slot = 20; slot < 28; slot++) store_u32(rdram, kind0.pool_table + 4 * slot, 0x80790000u + 0x400u * slot);
        zrv::test::poke_string(rdram, zrv::test::kText, "AB");
        store_u32(rdram, game_tables::kTrackDefs + track_def::kBytes * 1 + track_def::kText, zrv::test::kText);
        pv_series(rdram, {0, 1, 2, 3});
        p.screen(22);
        p.build(0);
        EXPECT_EQ(p.byte(pv::kSwap), 0);  // written in place
        EXPECT_EQ(p.field(pv::kPanelCount), 14);
        for (int32_t place = 1; place <= 4; place++) {
            EXPECT_EQ(p.picture_byte(place), kPvCourseByte) << place;
            EXPECT_EQ(p.palette_byte(place), kPvTrackPaletteByte) << place;
        }
        for (int32_t i = 4; i < 6; i++) {
            EXPECT_EQ(p.picture_byte(i + 1), kPvPlaceholderByte) << i;
            EXPECT_EQ(p.palette_byte(i + 1), kPvPlaceholderPaletteByte) << i;
            const uint32_t name = kPv + pv::panel_at(2 + i);
            EXPECT_EQ(load_u32(rdram, name + panel::kKind), 0u);
            EXPECT_EQ(load_u32(rdram, name + panel::kSprite + sprite::kImage), 0x80790000u + 0x400u * static_cast<uint32_t>(22 + i));
        }
        // The races' names keep their own slots.
        EXPECT_EQ(load_u32(rdram, kPv + pv::panel_at(2 + 3) + panel::kSprite + sprite::kImage), 0x80790000u + 0x400u * 23);
        for (int32_t n = 0; n < 14; n++) {
            EXPECT_EQ(load_u8(rdram, kPv + pv::panel_at(n) + panel::kShadow), 1) << n;
            EXPECT_EQ(load_u8(rdram, kPv + pv::panel_at(n) + panel::kSprite + sprite::kColor), 143) << n;
        }
        // Four clipped columns, then the whole frame again.
        const std::vector<PvOp> ops = p.draw(page_view_draw);
        std::vector<std::vector<int64_t>> scissors;
        for (const PvOp& o : ops) {
            if (o.kind == 'S') scissors.push_back(o.v);
        }
        EXPECT_EQ(scissors, (std::vector<std::vector<int64_t>>{{24, 0, 86, 480}, {94, 0, 156, 480}, {164, 0, 226, 480}, {234, 0, 296, 480}, {0, 0, 320, 480}}));
    });
}

TEST(PageViewOptions, RowsChangeTheirValuesWithinTheirRanges) {
    pv_case([](PvPage& p) {
        uint8_t* rdram = p.rdram;
        const uint32_t options = go::kAddress;
        p.screen(13);

        // Every build sets both volumes from the settings, whatever the row.
        store_s32(rdram, options + go::kMusicSetting, 3);
        store_s32(rdram, options + go::kEffectSetting, 5);
        for (int32_t row = 0; row <= 7; row++) {
            store_s32(rdram, sound_layout::kMusicVolume, 0);
            store_s32(rdram, sound_layout::kSfxVolume, 0);
            p.build(row);
            EXPECT_EQ(load_s32(rdram, sound_layout::kMusicVolume), 21) << row;
            EXPECT_EQ(load_s32(rdram, sound_layout::kSfxVolume), 35) << row;
        }

        // Music at 9: right keeps 9, rebuilds and draws the right arrow unavailable; left then lowers it.
        store_s32(rdram, options + go::kMusicSetting, 9);
        p.build(0);
        p.settle();
        p.draw(page_view_draw);
        EXPECT_EQ(p.byte(pv::kRightDrawn), 0);
        p.sound();
        p.call(page_view_next);
        EXPECT_EQ(load_s32(rdram, options + go::kMusicSetting), 9);
        EXPECT_EQ(p.sound(), 0u);
        p.draw(page_view_draw);
        EXPECT_EQ(p.byte(pv::kRightDrawn), 0);
        EXPECT_EQ(p.byte(pv::kLeftDrawn), 1);
        p.call(page_view_prev);
        EXPECT_EQ(load_s32(rdram, options + go::kMusicSetting), 8);
        EXPECT_EQ(load_s32(rdram, sound_layout::kMusicVolume), 56);
        EXPECT_EQ(p.sound(), menu_sound::kMove);
        // Nothing while the window slides.
        p.set(pv::kState, kPageSlideIn);
        p.call(page_view_prev);
        EXPECT_EQ(load_s32(rdram, options + go::kMusicSetting), 8);
        EXPECT_EQ(p.sound(), 0u);
        p.set(pv::kState, kPageIdle);

        // The three-way rows: left adds 1, right adds 2, modulo 3.
        const auto change = [&](int32_t row, uint32_t left) {
            p.set(pv::kBuildValue, row);
            p.call(page_options_change, {left});
        };
        for (uint32_t left : {0u, 1u}) {
            store_s32(rdram, options + go::kGearboxSetting, 0);
            change(4, left);
            EXPECT_EQ(load_s32(rdram, options + go::kGearboxSetting), left ? 1 : 2);
        }
        // The letter pair of row 2 swaps either way; another letter becomes 'M'.
        struct Letter {
            uint8_t before;
            uint32_t left;
            uint8_t after;
        };
        for (const Letter& l : {Letter{'M', 1, 'K'}, Letter{'M', 0, 'K'}, Letter{'K', 0, 'M'}, Letter{'K', 1, 'M'}, Letter{'X', 1, 'M'}}) {
            store_u8(rdram, options + go::kUnitsOption, l.before);
            change(2, l.left);
            EXPECT_EQ(load_u8(rdram, options + go::kUnitsOption), l.after) << l.before;
        }

        // Race options, row 3: both scores and no arrow available.
        zrv::test::poke_string(rdram, 0x8009FCD8u, "%d");
        zrv::test::poke_string(rdram, 0x8009FCE8u, "%d");
        store_s32(rdram, kCareerState + career::kVersusWins, 123);
        store_s32(rdram, kCareerState + career::kVersusWins + 4, 45678);
        p.screen(3);
        p.build(3);
        EXPECT_EQ(load_s32(rdram, kPv + pv::panel_at(0) + panel::kCount), 3);
        EXPECT_EQ(load_s32(rdram, kPv + pv::panel_at(1) + panel::kCount), 5);
        p.settle();
        p.draw(page_view_draw);
        EXPECT_EQ(p.byte(pv::kLeftDrawn), 0);
        EXPECT_EQ(p.byte(pv::kRightDrawn), 0);
        p.call(page_view_next);
        EXPECT_EQ(p.sound(), 0u);
    });
}
