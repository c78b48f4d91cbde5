/*
 * Checks how the command line is turned into start options, option globals and configuration
 * overrides, and how the early options are found before that. The fixture's parse() puts a program
 * name in front, renews the start options and data folder, and runs the real option loop. Globals
 * and overrides are not renewed by parse(), so they pile up over several calls within a test
 * unless it resets them. The early-option search takes its argument list and returns its result,
 * so its test needs no fixture.
 */
#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "shell/config_load.h"
#include "shell/options.h"

namespace zrv::shell {
namespace {

// Many options are stored in process-wide globals. They are reset before a test, against leftovers
// from elsewhere, and after it, so that later tests in the same process start from defaults.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        reset_option_globals();
        config_clear_overrides();
    }
    void TearDown() override {
        reset_option_globals();
        config_clear_overrides();
    }
    // Runs the option loop over the arguments after the program name.
    void parse(std::vector<std::string> args) {
        // The loop expects the program name at index 0 and would otherwise pass over the first
        // real argument.
        args.insert(args.begin(), "zarvane.exe");
        start = StartOptions{};
        data_folder = "dados";
        parse_command_line(args, start, data_folder);
    }
    StartOptions start;
    std::string data_folder;
};

TEST_F(CommandLine, NoArgumentsMeansTheSetupScreen) {
    parse({});
    EXPECT_TRUE(start.setup);
    // Even an unknown argument means the program was given a command line, so the setup screen is
    // off. --setup-shot turns it on again because it needs that screen.
    parse({"--bogus"});
    EXPECT_FALSE(start.setup);
    parse({"--setup-shot", "tela.png"});
    EXPECT_TRUE(start.setup);
    EXPECT_EQ(start.setup_shot_path.value_or(""), "tela.png");
}

TEST_F(CommandLine, OptionsSetTheirFields) {
    // One long line on purpose: options taking zero, one, two and four values follow each other,
    // so an option that consumed the wrong number would upset the ones after it.
    parse({"--rom", "jogo.z64", "--config", "outra", "--seconds", "5", "--seconds", "7", "--pak", "p.mpk", "--no-pak",
           "--play", "--autopress", "--vi-clock", "--exit-after-script", "--no-rdp-vk", "--wav", "a.wav",
           "--no-audio-out", "--rdp-gpu", "1", "--shot", "s.png", "--shot-at", "2.5", "--shot-count", "3",
           "--shot-interval", "0.5", "--null-rsp", "--dump-ram-every", "d", "10", "5", "3", "--dump-ram", "r.bin",
           "0", "--covsnap", "5", "--dump-from", "12345678901"});
    EXPECT_EQ(start.rom_path, "jogo.z64");
    EXPECT_TRUE(start.rom_given);
    EXPECT_EQ(data_folder, "outra");
    EXPECT_TRUE(start.config_given);
    EXPECT_EQ(start.seconds, 7);  // the last one counts
    EXPECT_TRUE(start.seconds_given);
    EXPECT_EQ(start.pak_path, "p.mpk");
    EXPECT_TRUE(start.no_pak);
    EXPECT_EQ(play_mode, 1);
    EXPECT_EQ(autopress, 1);
    EXPECT_EQ(vi_clock, 1);
    EXPECT_EQ(task_clock, 1);  // --vi-clock sets both
    EXPECT_EQ(exit_after_script, 1);
    EXPECT_EQ(no_rdp_vk, 1);
    EXPECT_EQ(start.wav_path, "a.wav");
    EXPECT_FALSE(start.audio_out);
    EXPECT_EQ(rdp_gpu_index, 1);
    EXPECT_EQ(start.shot_path, "s.png");
    EXPECT_DOUBLE_EQ(start.shot_at, 2.5);
    // The stored count is one less than the given one: 3 becomes 2.
    EXPECT_EQ(start.shot_count, 2);
    EXPECT_DOUBLE_EQ(start.shot_interval, 0.5);
    EXPECT_EQ(lle_enabled, 0);
    EXPECT_EQ(dump_ram_every_dir, "d");
    EXPECT_DOUBLE_EQ(dump_ram_every_next, 10);
    EXPECT_DOUBLE_EQ(dump_ram_every_interval, 5);
    EXPECT_EQ(dump_ram_every_left, 3);
    EXPECT_EQ(dump_ram_file, "r.bin");
    EXPECT_DOUBLE_EQ(dump_ram_time, 0);
    EXPECT_EQ(covsnap_tick, 5);
    // The value is larger than 32 bits can hold, so it would come out cut if it passed through a
    // 32-bit type.
    EXPECT_EQ(dump_from_task, 12345678901ull);
}

TEST_F(CommandLine, ConfigurationOptionsBecomeOverrides) {
    // --mode is given twice and leaves one entry, with the later value. Options without a dotted
    // name of their own are filed under their section: --scale becomes enhanced.internal_scale and
    // --present becomes display.backend.
    parse({"--mode", "Enhanced", "--fps60", "off", "--scale", "4", "--vsync", "on", "--filter", "sharp", "--present",
           "gdi", "--performance", "off", "--controls", "modern", "--mode", "enhanced"});
    const ConfigMap want = {{"mode", "enhanced"},           {"enhanced.fps60", "off"},
                            {"enhanced.internal_scale", "4"}, {"display.vsync", "on"},
                            {"display.filter", "sharp"},      {"display.backend", "gdi"},
                            {"display.performance", "off"},   {"controls.scheme", "modern"}};
    EXPECT_EQ(config_overrides(), want);
}

TEST_F(CommandLine, OddArgumentsAndValues) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int players;
        uint8_t play;
        int shot_count;
    };
    // Player counts are held to 1 through 4, and text without digits gives 1. In "--rom --play"
    // the second word is taken as the path, so play stays 0. Shot counts are stored less one, so 0
    // gives -1; at the bottom of int the subtraction must stop at INT32_MIN instead of wrapping
    // round to a large positive count.
    const std::vector<Case> cases = {
        {"players 0", {"--players", "0"}, 1, 0, 0},
        {"players 9", {"--players", "9"}, 4, 0, 0},
        {"players 2", {"--players", "2"}, 2, 0, 0},
        {"players without digits", {"--players", "dois"}, 1, 0, 0},
        {"an unknown option is skipped alone", {"--bogus", "--play"}, 1, 1, 0},
        {"options are case-sensitive", {"--PLAY", "--Players", "3"}, 1, 0, 0},
        {"a value is not an option", {"--rom", "--play"}, 1, 0, 0},
        {"shot count 0", {"--shot-count", "0"}, 1, 0, -1},
        {"shot count at the bottom of int", {"--shot-count", "-2147483648"}, 1, 0, INT32_MIN},
        {"shot count below int", {"--shot-count", "-99999999999"}, 1, 0, INT32_MIN},
        {"missing values make the option unknown", {"--play", "--players"}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // host_player_count and play_mode are globals that parse() leaves alone, so without this a
        // case would see the previous one's values.
        reset_option_globals();
        parse(c.args);
        EXPECT_EQ(host_player_count, c.players);
        EXPECT_EQ(play_mode, c.play);
        EXPECT_EQ(start.shot_count, c.shot_count);
    }
}

TEST_F(CommandLine, OptionWithTooFewValuesAtTheEndIsSkippedWithItsValue) {
    // --dump-ram needs a file and a time. With the time missing neither field may change, so the
    // path stays empty and the time stays at -1, its value when unset.
    parse({"--play", "--dump-ram", "r.bin"});
    EXPECT_EQ(play_mode, 1);
    EXPECT_EQ(dump_ram_file, "");
    EXPECT_DOUBLE_EQ(dump_ram_time, -1.0);
    // Four values are needed and three are given, so again nothing is stored, not even the folder.
    parse({"--dump-ram-every", "d", "1", "2"});
    EXPECT_EQ(dump_ram_every_dir, "");
    EXPECT_EQ(dump_ram_every_left, 0);
}

TEST_F(CommandLine, WatchItemsIncludingEmptyOnesAddUp) {
    // The first list gives 0x800B0000, then 0 for the empty item and 0 for x, which is not a
    // number. The second gives one address, since a trailing comma adds no item, and the empty
    // list adds none. Repeated options append, so four entries remain, and the 0x prefix is
    // optional.
    parse({"--watch", "800B0000,,x", "--watch", "0x80000318,", "--watch", ""});
    EXPECT_EQ(watch_addresses, (std::vector<uint32_t>{0x800B0000u, 0, 0, 0x80000318u}));
}

TEST(EarlyOptions, VersionWinsOverJoytestAnywhere) {
    struct Case {
        std::vector<std::string> args;
        EarlyOption::Kind kind;
        int seconds;
    };
    // 15 is the duration when no usable number follows --joytest. It also stays when --version
    // wins, even though a 5 was given, and "x5" doesn't count as a number.
    const std::vector<Case> cases = {
        {{"p", "--joytest", "5", "--version"}, EarlyOption::Version, 15},
        {{"p", "--play", "--joytest", "5"}, EarlyOption::Joytest, 5},
        {{"p", "--joytest", "x5"}, EarlyOption::Joytest, 15},
        {{"p", "--joytest"}, EarlyOption::Joytest, 15},
        {{"p", "--Version", "--play"}, EarlyOption::None, 15},
        {{"--version"}, EarlyOption::None, 15},  // the program's own name is not an argument
    };
    for (const Case& c : cases) {
        const EarlyOption e = find_early_option(c.args);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.joytest_seconds, c.seconds);
    }
}

}  // namespace
}  // namespace zrv::shell
