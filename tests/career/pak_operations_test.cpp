// The pak screens' operations end to end: the kernel booted on a synthetic image with the shell's pads
// (controller 1 plugged in), its controller thread serving the save manager's requests with the
// Controller Pak functions over a temporary pak image. The step machines run once per frame on the
// main thread as the front end runs them, the player's confirmations are calls of
// pakmgr_start_operation, and the pak file is read back with the pak's own calls.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "game/call_args.h"
#include "game/career/career_layout.h"
#include "game/career/career_progress.h"
#include "game/career/career_records.h"
#include "game/career/game_tables.h"
#include "game/career/pak_manager.h"
#include "game/career/race_setup.h"
#include "game/frontend/frontend_words.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text_panel.h"
#include "game/kernel/compressed_loader.h"
#include "game/kernel/controller_thread.h"
#include "game/kernel/demo_buffers.h"
#include "game/kernel/frame_end.h"
#include "game/kernel/inflate_arena.h"
#include "input/pak/pak_entries.h"
#include "input/pak/pak_image.h"
#include "n64os/src/host/paths.h"
#include "shell/input_callback.h"
#include "shell/options.h"
#include "tests/frontend/toolkit_fixture.h"
#include "tests/game/game_data_seeds.h"
#include "tests/game/kernel_boot_harness.h"
#include "tests/kit/child_process.h"
#include "tests/kit/compressed_resource.h"
#include "tests/kit/game_memory_fixture.h"
#include "tests/kit/temp_folder.h"

using namespace zrv::game;
using recomp::load_s32;
using recomp::load_u32;
using recomp::load_u8;
using recomp::store_u32;
using recomp::store_u8;
namespace pm = zrv::game::pak_manager;
namespace pw = zrv::game::pak_words;
namespace cf = zrv::game::career_file;

namespace {

constexpr uint32_t kManager = pm::kAddress;
constexpr uint32_t kFileBuffer = 0x80600000u;   // above the console's 4 MB, clear of the game
constexpr uint32_t kMessageTexts = 0x80620000u; // message line n: n letters
constexpr uint32_t kReadBack = 0x80630000u;     // the pak file as the pak's own read gives it
constexpr uint32_t kNames = 0x80640000u;
constexpr uint32_t kDemo1 = 0x80650000u;
constexpr uint32_t kInflateArena = 0x80680000u;
constexpr uint32_t kPfs0 = controller_words::kPakFileSystems;
constexpr uint32_t kCareer = kCareerState;

zrv::input::PadState player1() { return {0, 0, 0, 1}; }
zrv::input::PadState other_player(int) { return {0, 0, 0, 1}; }

// One freshly formatted pak image per call, as --pak makes one.
zrv::test::TempFolder* pak_folder = nullptr;
int pak_images = 0;
void fresh_pak() {
    zrv::pak::pak_reset_state();
    zrv::pak::pak_load(n64os::host::path_utf8(pak_folder->path() / ("pak" + std::to_string(pak_images++) + ".mpk")));
}

struct PakScreen {
    uint8_t* rdram;
    recomp::CpuContext* ctx;

    uint8_t flag(uint32_t field) const { return load_u8(rdram, kManager + field); }
    int32_t field(uint32_t f) const { return load_s32(rdram, kManager + f); }
    int32_t step() const { return field(pm::kStep); }
    // Panel 10 is the message box's first line: message n shows n letters.
    uint32_t message() const { return flag(pm::kMessageOpen) ? load_u32(rdram, pak_screen::panel(kManager, 10) + panel::kCount) : 0; }

    // The front end's frame: the pads' snapshots taken, then the next retrace.
    void frame() const {
        do {
            take_input_snapshot(rdram, ctx);
        } while (result_s32(ctx) == 1);
        wait_vi_retrace(rdram, ctx);
    }
    // `machine`(manager, arg) once per frame until `done` holds.
    template <class Done>
    bool run(recomp::recomp_func_t* machine, uint32_t arg, Done done) const {
        for (int n = 0; n < 600; n++) {
            call_game(rdram, ctx, machine, kManager, arg);
            if (done()) return true;
            frame();
        }
        ADD_FAILURE() << "the machine stopped at step " << step();
        return false;
    }
    // Entering the screen: a reset, then the machine until the screen is set up.
    bool open(recomp::recomp_func_t* machine, uint32_t arg) const {
        call_game(rdram, ctx, pakmgr_reset, kManager);
        return run(machine, arg, [this] { return step() == pm::kIdleStep && flag(pm::kScreenReady) != 0; });
    }
    int32_t confirm() const {
        call_game(rdram, ctx, pakmgr_start_operation, kManager);
        return result_s32(ctx);
    }
    bool until_saved(recomp::recomp_func_t* machine, uint32_t arg) const {
        return run(machine, arg, [this] { return flag(pm::kSaved) != 0; });
    }
    bool until_loaded(recomp::recomp_func_t* machine, uint32_t arg) const {
        return run(machine, arg, [this] { return flag(pm::kFinished) != 0; });
    }

    // The game's file `name` on the pak of port 0, read whole with the pak's own calls; empty when absent.
    std::vector<uint8_t> pak_file(uint32_t name, uint32_t bytes) const {
        GameStackFrame frame(ctx, 0x30);
        call_game(rdram, ctx, zrv::pak::osPfsFindFile, kPfs0, pw::kCompanyCode, pw::kGameCode, name, pw::kFileExtension, frame.at(0x20));
        if (result_s32(ctx) != 0) return {};
        const uint32_t file_no = load_u32(rdram, frame.at(0x20));
        call_game(rdram, ctx, zrv::pak::osPfsReadWriteFile, kPfs0, file_no, 0u, 0u, bytes, kReadBack);
        if (result_s32(ctx) != 0) return {};
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < bytes; i++) out.push_back(load_u8(rdram, kReadBack + i));
        return out;
    }
    std::vector<uint8_t> career_file() const { return pak_file(pw::kCareerFileName, cf::kBytes); }
    std::vector<uint8_t> memory(uint32_t at, uint32_t bytes) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < bytes; i++) out.push_back(load_u8(rdram, at + i));
        return out;
    }

    void name_career(const char* name) const {
        zrv::test::poke_string(rdram, kNames, name);
        call_game(rdram, ctx, career_set_name, kCareer, kNames);
    }
    void new_career() const {
        store_u32(rdram, frontend_words::kSeriesSetSelector, 1);
        call_game(rdram, ctx, career_init, kCareer);
    }
};

std::string slot_name(const std::vector<uint8_t>& file, int32_t slot) {
    std::string s;
    for (uint32_t i = 0; i < 12 && file[cf::kSlotStride * static_cast<uint32_t>(slot) + i] != 0; i++) {
        s += static_cast<char>(file[cf::kSlotStride * static_cast<uint32_t>(slot) + i]);
    }
    return s;
}

// Game data of our own: the file names, the fonts of the screen's panels, the message lines, the
// printf engine's tables and the career tables; then a career as the game starts one.
void seed(const PakScreen& s) {
    uint8_t* rdram = s.rdram;
    zrv::test::poke_string(rdram, pw::kCareerFileName, "NOTEA");
    zrv::test::poke_string(rdram, pw::kReplayFileName, "NOTEB");
    zrv::test::poke_string(rdram, pw::kFileExtension, "E");
    zrv::test::install_test_fonts(rdram);
    for (uint32_t i = 0; i < 19; i++) store_u32(rdram, fonts::kKind[1].pool_table + 4 * i, zrv::test::test_pool_buffer(1));
    store_u32(rdram, fonts::kKind[1].pool_size_word, 20);
    for (uint32_t n = 0; n < 32; n++) {
        const uint32_t text = kMessageTexts + 0x40 * n;
        zrv::test::poke_string(rdram, text, std::string(n, 'a').c_str());
        store_u32(rdram, pak_screen::kMessageTexts + 4 * n, text);
    }
    zrv::test::seed_format_data(rdram);
    zrv::test::seed_career_tables(rdram);
    s.new_career();
    store_u32(rdram, pw::kRequest + pak_request::kData, kFileBuffer);
    call_game(rdram, s.ctx, pakmgr_init, kManager);
    // The controller thread's first cycles set up the rumble motor on each newly seen pak, through the
    // same file-system record the pak calls use; in the game the start-up screens pass meanwhile.
    for (int i = 0; i < 10; i++) s.frame();
}

template <class Body>
void run_on_pak(const Body& body, std::function<void(zrv::test::SyntheticRom&)> build_rom = {}) {
    auto r = zrv::test::run_in_child([&] {
        static zrv::test::TempFolder folder;
        pak_folder = &folder;
        zrv::shell::play_mode = 1;
        zrv::shell::host_player_count = 1;
        zrv::shell::set_input_devices({player1, other_player});
        fresh_pak();
        zrv::test::KernelBootOptions options;
        options.shell_input = true;
        options.build_rom = build_rom;
        return zrv::test::run_on_first_frame(
            options,
            [&](uint8_t* rdram, recomp::CpuContext* ctx) {
                const PakScreen s{rdram, ctx};
                seed(s);
                body(s);
                return ::testing::Test::HasFailure() ? 1 : 0;
            },
            120.0);
    }, 180);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

void course_record(uint8_t* rdram, int32_t course, float best_lap, const char* holder) {
    const uint32_t def = game_tables::kCourseDefs + course_def::kBytes * static_cast<uint32_t>(course);
    recomp::store_f32(rdram, def + course_def::kBestLap, best_lap);
    zrv::test::poke_string(rdram, def + course_def::kBestLap + course_def::kRecordHolder, holder);
}
float best_lap(const uint8_t* rdram, int32_t course) {
    return recomp::load_f32(rdram, game_tables::kCourseDefs + course_def::kBytes * static_cast<uint32_t>(course) + course_def::kBestLap);
}
// Options that tell saves apart: `base` + i in byte i, but the settings the file holds to their ranges
// (the volumes, 3 and 7, and the lap choice, 5).
void options_pattern(uint8_t* rdram, uint8_t base) {
    for (uint32_t i = 0; i < game_options::kBytes; i++) store_u8(rdram, game_options::kAddress + i, static_cast<uint8_t>(base + i));
    store_u32(rdram, game_options::kAddress + game_options::kMusicSetting, 3);
    store_u32(rdram, game_options::kAddress + game_options::kEffectSetting, 7);
    store_u8(rdram, game_options::kAddress + game_options::kLapChoice, 5);
}
uint8_t option_byte(const uint8_t* rdram) { return load_u8(rdram, game_options::kAddress + game_options::kGearboxSetting); }

}  // namespace

TEST(PakOperations, SavesAskBeforeOverwritingAndTheStartUpLoadBringsTheRecordsBack) {
    run_on_pak([](const PakScreen& s) {
        uint8_t* rdram = s.rdram;
        const auto save = [&](uint32_t records_only) { return s.until_saved(pakmgr_save_career_step, records_only); };

        // A fresh pak: no file yet, so the first confirmation saves, allocating the 2,816-byte file.
        s.name_career("ANA");
        course_record(rdram, 0, 83.45f, "REC");
        options_pattern(rdram, 0x21);
        ASSERT_TRUE(s.open(pakmgr_save_career_step, 0));
        EXPECT_EQ(s.field(pm::kSelectedSlot), 0);
        EXPECT_EQ(s.confirm(), 1);
        ASSERT_TRUE(save(0));
        EXPECT_EQ(s.message(), 18u);
        EXPECT_EQ(load_s32(rdram, pw::kRequest + pak_request::kSize), static_cast<int32_t>(cf::kBytes));
        std::vector<uint8_t> file = s.career_file();
        ASSERT_EQ(file.size(), cf::kBytes);
        EXPECT_EQ(slot_name(file, 0), "ANA");
        EXPECT_EQ(file, s.memory(kFileBuffer, cf::kBytes)) << "the whole buffer went to the pak";

        // The slot is used now: the first confirmation asks, the second writes.
        s.name_career("BIA");
        ASSERT_TRUE(s.open(pakmgr_save_career_step, 0));
        EXPECT_EQ(s.field(pm::kSlotEmpty), 0);
        EXPECT_EQ(s.confirm(), 0);
        EXPECT_EQ(s.message(), 21u);
        EXPECT_EQ(s.flag(pm::kConfirmPending), 1);
        for (int i = 0; i < 5; i++) {
            call_game(rdram, s.ctx, pakmgr_save_career_step, kManager, 0u);
            s.frame();
        }
        EXPECT_EQ(s.step(), pm::kIdleStep);
        EXPECT_EQ(slot_name(s.career_file(), 0), "ANA") << "nothing written before the second confirmation";
        EXPECT_EQ(s.confirm(), 1);
        ASSERT_TRUE(save(0));
        EXPECT_EQ(s.message(), 18u);
        EXPECT_EQ(slot_name(s.career_file(), 0), "BIA");

        // An empty slot of an existing file saves at once and keeps the other slots as they were read.
        s.name_career("CAIO");
        ASSERT_TRUE(s.open(pakmgr_save_career_step, 0));
        call_game(rdram, s.ctx, pakmgr_select_next_slot, kManager);
        EXPECT_EQ(s.field(pm::kSelectedSlot), 1);
        EXPECT_EQ(s.confirm(), 1);
        EXPECT_EQ(s.message(), 0u);
        ASSERT_TRUE(save(0));
        file = s.career_file();
        EXPECT_EQ(slot_name(file, 0), "BIA");
        EXPECT_EQ(slot_name(file, 1), "CAIO");
        EXPECT_EQ(slot_name(file, 2), "");

        // Records only: always asked first; the slots go back as read, the records and options are new.
        s.name_career("ZE");
        course_record(rdram, 0, 50.25f, "NOVO");
        options_pattern(rdram, 0x40);
        const std::vector<uint8_t> before = s.career_file();
        ASSERT_TRUE(s.open(pakmgr_save_career_step, 1));
        EXPECT_EQ(s.confirm(), 0);
        EXPECT_EQ(s.message(), 21u);
        EXPECT_EQ(s.confirm(), 1);
        ASSERT_TRUE(save(1));
        file = s.career_file();
        ASSERT_EQ(file.size(), cf::kBytes);
        EXPECT_TRUE(std::equal(file.begin(), file.begin() + cf::kSlotsBytes, before.begin())) << "the slots as read";
        EXPECT_EQ(file[cf::kCourseRecords + cf::kBestLapWhole + 1], 50);
        EXPECT_EQ(file[cf::kCourseRecords + cf::kBestLapHundredths], 25);
        EXPECT_EQ(file[cf::kOptions + game_options::kGearboxSetting], 0x40 + game_options::kGearboxSetting);
        EXPECT_EQ(file[cf::kOptions + game_options::kEffectSetting + 3], 7);
        EXPECT_EQ(file[cf::kUnlocks - 1], 0x40 + game_options::kBytes - 1);
        const std::vector<uint8_t> packed = s.memory(kFileBuffer, cf::kBytes);
        EXPECT_TRUE(std::equal(file.begin() + cf::kCourseRecords, file.begin() + cf::kUnlocks + cf::kUnlockBytes, packed.begin() + cf::kCourseRecords));

        // Start-up: probe, reset, then the load machine in a loop without waiting until it is done.
        course_record(rdram, 0, 1.0f, "");
        options_pattern(rdram, 0);
        call_game(rdram, s.ctx, pakmgr_probe_paks, kManager);
        EXPECT_EQ(result_s32(s.ctx) & 1, 1);
        call_game(rdram, s.ctx, pakmgr_reset, kManager);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            call_game(rdram, s.ctx, pakmgr_load_career_step, kManager, 1u);
            call_game(rdram, s.ctx, pakmgr_is_done, kManager);
        } while (result_s32(s.ctx) != 1 && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(s.flag(pm::kFinished), 1);
        EXPECT_EQ(best_lap(rdram, 0), 50.25f);
        EXPECT_EQ(zrv::test::peek_string(rdram, game_tables::kCourseDefs + course_def::kBestLap + course_def::kRecordHolder), "NOVO");
        EXPECT_EQ(option_byte(rdram), 0x40 + game_options::kGearboxSetting);
        EXPECT_EQ(load_s32(rdram, game_options::kAddress + game_options::kEffectSetting), 7);
        EXPECT_EQ(load_u8(rdram, game_options::kAddress + game_options::kBytes - 1), 0x40 + game_options::kBytes - 1);
        EXPECT_EQ(s.flag(pm::kScreenReady), 1);
        EXPECT_EQ(s.flag(pm::kBootLoad), 0);
        EXPECT_EQ(s.step(), pm::kIdleStep);
    });
}

TEST(PakOperations, ASavedCareerAndARecordedRaceLoadBack) {
    run_on_pak([](const PakScreen& s) {
        uint8_t* rdram = s.rdram;
        // A career with more than a name: points, race time, owned cars, credits.
        s.name_career("DUDA");
        call_game(rdram, s.ctx, career_set_points, kCareer, 4321u);
        store_u32(rdram, kCareer + career_profile::kRaceTime, 3725);
        store_u32(rdram, kCareer + career::kRestartCredits, 3);
        store_u8(rdram, kCareer + career::kCars + career_car::kBytes * 20 + career_car::kUnlocked, 1);
        ASSERT_TRUE(s.open(pakmgr_save_career_step, 0));
        call_game(rdram, s.ctx, pakmgr_select_prev_slot, kManager);
        EXPECT_EQ(s.field(pm::kSelectedSlot), 2);
        EXPECT_EQ(s.confirm(), 1);
        ASSERT_TRUE(s.until_saved(pakmgr_save_career_step, 0));
        const std::vector<uint8_t> file = s.career_file();
        ASSERT_EQ(file.size(), cf::kBytes);
        const std::vector<uint8_t> saved_slot(file.begin() + 2 * cf::kSlotStride, file.begin() + 2 * cf::kSlotStride + cf::kSlotBytes);

        // A new career; the load screen picks the one used slot and its confirmation reads it back.
        s.new_career();
        ASSERT_TRUE(s.open(pakmgr_load_career_step, 0));
        EXPECT_EQ(s.field(pm::kSelectedSlot), 2) << "the first slot holding a career";
        EXPECT_EQ(s.message(), 0u);
        EXPECT_EQ(s.confirm(), 1);
        EXPECT_EQ(s.step(), 10);
        ASSERT_TRUE(s.until_loaded(pakmgr_load_career_step, 0));
        EXPECT_EQ(s.message(), 15u);
        EXPECT_EQ(s.flag(pm::kLoadStarted), 0);
        EXPECT_EQ(zrv::test::peek_string(rdram, kCareer), "DUDA");
        EXPECT_EQ(load_s32(rdram, kCareer + career_profile::kPoints), 4321);
        EXPECT_EQ(load_s32(rdram, kCareer + career_profile::kRaceTime), 3725);
        EXPECT_EQ(load_u8(rdram, kCareer + career::kLoaded), 1);
        // Packed again, the loaded career gives the slot that was saved.
        call_game(rdram, s.ctx, career_pack_save, kManager);
        EXPECT_EQ(s.memory(kFileBuffer + 2 * cf::kSlotStride, cf::kSlotBytes), saved_slot);

        // A recorded race: its set-up and a 400-byte recording from the first demo buffer.
        store_u32(rdram, demo_buffers::kDemoBuffer, kDemo1);
        store_u32(rdram, demo_buffers::kDemoBuffer2, kDemo1 + demo_buffers::kBufferBytes);
        zrv::test::seed_playable_race_setup(rdram, race_setup::kNext);
        store_u32(rdram, race_setup::kNext + race_setup::kSlotCar, 4);
        store_u32(rdram, race_setup::kNext + race_setup::kTrack, 2);
        store_u32(rdram, race_setup::kNext + race_setup::kLayout, 1);
        store_u32(rdram, race_setup::kNext + race_setup::kGameMode, 3);
        store_u32(rdram, kDemo1, 400);
        for (uint32_t i = 4; i < 400; i += 4) store_u32(rdram, kDemo1 + i, 0x5000 + i);
        const std::vector<uint8_t> setup = s.memory(race_setup::kNext, race_setup::kBytes);
        const std::vector<uint8_t> recording = s.memory(kDemo1, 400);
        ASSERT_TRUE(s.open(func_800610CC, 0));
        EXPECT_EQ(s.field(pm::kSelectedSlot), 0);
        EXPECT_EQ(s.confirm(), 1);
        EXPECT_EQ(s.message(), 23u);
        ASSERT_TRUE(s.until_saved(func_800610CC, 0));
        EXPECT_EQ(s.message(), 18u);
        EXPECT_EQ(s.pak_file(pw::kReplayFileName, pw::kFileBufferBytes).size(), pw::kFileBufferBytes) << "112 pages beside the career";

        for (uint32_t off = 0; off < race_setup::kBytes; off += 4) store_u32(rdram, race_setup::kNext + off, 0);
        for (uint32_t i = 0; i < 400; i += 4) store_u32(rdram, kDemo1 + i, 0);
        ASSERT_TRUE(s.open(func_8006135C, 0));
        EXPECT_EQ(load_s32(rdram, pw::kRecordedRaceHeader + race_setup::kGameMode), 3);
        EXPECT_EQ(s.confirm(), 1);
        EXPECT_EQ(s.message(), 24u);
        ASSERT_TRUE(s.until_loaded(func_8006135C, 0));
        EXPECT_EQ(s.message(), 15u);
        EXPECT_EQ(s.memory(race_setup::kNext, race_setup::kBytes), setup);
        EXPECT_EQ(s.memory(kDemo1, 400), recording);
    });
}

TEST(PakOperations, WithoutACareerFileTheStartUpLoadEndsAfterItsSearch) {
    run_on_pak([](const PakScreen& s) {
        options_pattern(s.rdram, 0x11);
        call_game(s.rdram, s.ctx, pakmgr_reset, kManager);
        int calls = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            call_game(s.rdram, s.ctx, pakmgr_load_career_step, kManager, 1u);
            calls++;
            call_game(s.rdram, s.ctx, pakmgr_is_done, kManager);
        } while (result_s32(s.ctx) != 1 && std::chrono::steady_clock::now() < end);
        EXPECT_EQ(s.flag(pm::kFinished), 1);
        EXPECT_EQ(s.message(), 1u);
        EXPECT_EQ(s.step(), 4) << "the search was its last step";
        EXPECT_EQ(s.field(pm::kSelectedPort), 0);
        EXPECT_EQ(option_byte(s.rdram), 0x11 + game_options::kGearboxSetting) << "the options as start-up left them";
        EXPECT_GT(calls, 1);
    });
}

namespace {

// The screen's pictures in the cartridge: the line image and the palette raw, the four icons as
// compressed resources, each of its own bytes.
struct ScreenImage {
    uint32_t offset;
    bool compressed;
    uint32_t bytes;
    int32_t width, height, format;
};
constexpr ScreenImage kScreenImages[5] = {
    {0x9B27F0, false, 160, 304, 1, sprite::kI4},
    {0xA0E340, true, 960, 32, 30, sprite::kCi8},
    {0xA0E6C0, true, 576, 32, 18, sprite::kCi8},
    {0xA0E730, true, 672, 32, 21, sprite::kCi8},
    {0xA0E290, true, 640, 128, 10, sprite::kI4},
};
constexpr uint32_t kPaletteOffset = 0xA0E4C0;

std::vector<uint8_t> image_bytes(int32_t i) {
    std::vector<uint8_t> out(kScreenImages[i].bytes);
    for (size_t k = 0; k < out.size(); k++) out[k] = static_cast<uint8_t>(16 * i + k % 11);
    return out;
}
std::vector<uint8_t> palette_bytes() {
    std::vector<uint8_t> out(512);
    for (size_t k = 0; k < out.size(); k++) out[k] = static_cast<uint8_t>(k ^ 0x5A);
    return out;
}

}  // namespace

TEST(PakScreen, TheLineIconsAndPaletteComeFromTheCartridge) {
    run_on_pak(
        [](const PakScreen& s) {
            uint8_t* rdram = s.rdram;
            // The front end's start-up unpacks its graphics in an arena of its own, with the zlib
            // version the game's data names.
            zrv::test::poke_string(rdram, inflate_arena::kZlibVersionText, "1.1.4");
            call_game(rdram, s.ctx, set_inflate_arena, kInflateArena, 0x20000u);
            call_game(rdram, s.ctx, pakmgr_load_assets, kManager);
            call_game(rdram, s.ctx, pakmgr_create_sprites, kManager);
            const uint32_t palette = load_u32(rdram, kManager + pak_screen::kPalette);
            ASSERT_NE(palette, 0u);
            EXPECT_EQ(s.memory(palette, 512), palette_bytes());
            for (int32_t i = 0; i < 5; i++) {
                const ScreenImage& im = kScreenImages[i];
                const uint32_t sp = pak_screen::sprite(kManager, i);
                const uint32_t image = load_u32(rdram, sp + sprite::kImage);
                ASSERT_NE(image, 0u) << i;
                EXPECT_EQ(s.memory(image, im.bytes), image_bytes(i)) << i;
                EXPECT_EQ(load_s32(rdram, sp + sprite::kWidth), im.width) << i;
                EXPECT_EQ(load_s32(rdram, sp + sprite::kHeight), im.height) << i;
                EXPECT_EQ(load_s32(rdram, sp + sprite::kFormat), im.format) << i;
                if (im.format == sprite::kCi8) {
                    EXPECT_EQ(load_u32(rdram, sp + sprite::kPalette), palette) << i;
                }
            }
            EXPECT_EQ(s.memory(pak_screen::sprite(kManager, pak_screen::kLine) + sprite::kColor, 3), (std::vector<uint8_t>{255, 156, 25}));
            EXPECT_EQ(s.memory(pak_screen::sprite(kManager, pak_screen::kBar) + sprite::kColor, 3), (std::vector<uint8_t>{0, 0, 0}));
            // The file buffer comes from the heap too, and the requests carry it.
            const uint32_t buffer = load_u32(rdram, pw::kRequest + pak_request::kData);
            EXPECT_NE(buffer, kFileBuffer);
            EXPECT_NE(buffer, 0u);
            for (int32_t i = 0; i < 5; i++) {
                const uint32_t image = load_u32(rdram, pak_screen::sprite(kManager, i) + sprite::kImage);
                EXPECT_TRUE(buffer >= image + kScreenImages[i].bytes || buffer + pw::kFileBufferBytes <= image) << i;
            }
        },
        [](zrv::test::SyntheticRom& rom) {
            for (int32_t i = 0; i < 5; i++) {
                const ScreenImage& im = kScreenImages[i];
                if (im.compressed) {
                    rom.put_bytes(im.offset, zrv::test::make_compressed_resource({image_bytes(i)}, im.offset).bytes);
                } else {
                    rom.put_bytes(im.offset, image_bytes(i));
                }
            }
            rom.put_bytes(kPaletteOffset, palette_bytes());
            rom.put_bytes(0xA10000 - 4, std::vector<uint8_t>(4, 0));  // the image ends on a whole word
        });
}
