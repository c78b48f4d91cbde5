// The whole program shows a picture: the test-identity program plays the synthetic image in its
// window, and its screenshots are checked. The runs are paced by the task clock (graphics tasks / 30),
// so a loaded machine makes them slower but not different; their time limits are upper bounds only.
// The checks are of structure (picture sizes by video mode, where the sprites stand, the run's
// figures), not of exact bytes or frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "n64os/src/host/paths.h"
#include "tests/kit/synthetic_menus.h"
#include "tests/kit/synthetic_race.h"
#include "tests/program/program_run.h"
#include "tests/video/png_decode.h"

namespace zrv::test {
namespace {

using n64os::host::path_utf8;

// The menus draw on a 320 x 480 screen (shown interlaced), the race on a 320 x 240 one (237 lines shown).
constexpr int kScreenWidth = 320, kMenuScreenHeight = 480;
constexpr int kRaceShownLines = 237;
// The front end draws the title picture at (50, 80) of its screen with each picture row on two lines.
constexpr int kTitleX = 50, kTitleY = 160;

// The race's view: the screen less a border of 8 pixels.
constexpr int kRaceViewX = 8, kRaceViewY = 8, kRaceViewWidth = 304, kRaceViewHeight = 224;

// The scripted run: presses in log-clock seconds; A, the accelerator in a race, is held from 15 s on
// through the countdown (some 6 s from the race's start) and 9 s of driving. The script's end, 3 s
// before the run's, leaves room for the last shot.
constexpr const char* kRaceScript = "6:S:0.2;9:U:0.2;12:A:0.2;15:A:14";
constexpr int kShotCount = 7;

// The unsigned number printed right after `key` (in the last line that has it), or -1.
long long number_after(const std::string& out, const std::string& key) {
    const size_t at = out.rfind(key);
    if (at == std::string::npos) return -1;
    return std::strtoll(out.c_str() + at + key.size(), nullptr, 10);
}

bool near(const uint8_t* px, int r, int g, int b, int tolerance = 48) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

// The share of pixels that are not black.
double lit_share(const DecodedPng& png) {
    size_t lit = 0;
    for (size_t i = 0; i < png.rgba.size(); i += 4) lit += (png.rgba[i] | png.rgba[i + 1] | png.rgba[i + 2]) > 24 ? 1 : 0;
    return png.rgba.empty() ? 0.0 : static_cast<double>(lit) / static_cast<double>(png.rgba.size() / 4);
}

// A point of the menus' screen in a picture of the menu mode (its 474 lines shown of the 480).
const uint8_t* menu_pixel(const DecodedPng& png, int x, int y) {
    return png.at(x * png.width / kScreenWidth, y * png.height / kMenuScreenHeight);
}

uint8_t channel(uint32_t rgba, int shift) { return static_cast<uint8_t>(rgba >> shift); }

// Shares of the race view's pixels: those of either stripe colour (the course drawn), and those that
// differ between two pictures.
double stripe_share(const DecodedPng& png) {
    size_t striped = 0, all = 0;
    for (int y = kRaceViewY; y < std::min(png.height, kRaceViewY + kRaceViewHeight); y++) {
        for (int x = kRaceViewX; x < kRaceViewX + kRaceViewWidth; x++, all++) {
            for (uint32_t c : kRaceStripeColours) {
                if (near(png.at(x, y), channel(c, 24), channel(c, 16), channel(c, 8))) {
                    striped++;
                    break;
                }
            }
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(striped) / static_cast<double>(all);
}
double changed_share(const DecodedPng& a, const DecodedPng& b) {
    size_t changed = 0, all = 0;
    for (int y = kRaceViewY; y < std::min({a.height, b.height, kRaceViewY + kRaceViewHeight}); y++) {
        for (int x = kRaceViewX; x < kRaceViewX + kRaceViewWidth; x++, all++) {
            const uint8_t* p = b.at(x, y);
            changed += near(a.at(x, y), p[0], p[1], p[2], 24) ? 0 : 1;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(all);
}

// Each field of the menus' mode shows 237 lines, every other line of the frame: the picture holds each
// of the frame's lines once.
bool is_menu_picture(const DecodedPng& png) { return png.width == kScreenWidth && png.height == 2 * kRaceShownLines; }
bool is_race_picture(const DecodedPng& png) { return png.width == kScreenWidth && png.height == kRaceShownLines; }

// The presenter's report: frames published by the RDP back end and new frames presented.
void expect_frames_presented(const std::string& out) {
    EXPECT_GT(number_after(out, "(quadros novos="), 0) << out;
    EXPECT_GT(number_after(out, "publicados="), 0) << out;
}

class PictureRun : public ProgramRun {
protected:
    // A player's run with a fresh pak (room for the game's notes: no dialog), no sound device, the task
    // clock and the screenshots named `shot`.
    ProcessResult play(const std::string& shot, std::vector<std::string> args, int seconds) {
        const std::vector<std::string> common = {"--rom", path_utf8(synthetic_image()), "--play", "--pak",
                                                 path_utf8(tmp.path() / "fresh.mpk"), "--no-audio-out", "--task-clock",
                                                 "--shot", path_utf8(tmp.path() / shot), "--seconds", std::to_string(seconds)};
        args.insert(args.begin(), common.begin(), common.end());
        return run(args, seconds + 120);
    }
    DecodedPng shot(const std::string& name) { return decode_png(path_utf8(tmp.path() / name)); }
};

TEST_F(PictureRun, TheTitleScreenShowsItsPictureWhereTheGameDrawsIt) {
    // The title is up from under 3 s of tasks on (after the start-up screens) until 20 s later, the
    // white band of its first frames gone after one; the shot at 6 s, the run over 3 s after the
    // script's one (empty) entry.
    const ProcessResult r = play("title.png", {"--shot-at", "6", "--script", "7:-:0.1", "--exit-after-script"}, 400);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("[main] roteiro concluido"), std::string::npos) << r.output;
    expect_frames_presented(r.output);

    const DecodedPng png = shot("title.png");
    ASSERT_FALSE(png.rgba.empty()) << r.output;
    EXPECT_TRUE(is_menu_picture(png)) << png.width << " x " << png.height;
    EXPECT_GT(lit_share(png), 0.1);
    // Each quarter's middle, and black beside the picture and above and below it.
    for (int q = 0; q < 4; q++) {
        const int x = kTitleX + (q % 2 == 0 ? 1 : 3) * static_cast<int>(kTitlePictureWidth) / 4;
        const int y = kTitleY + 2 * (q < 2 ? 1 : 3) * static_cast<int>(kTitlePictureHeight) / 4;
        const TitleQuarter& want = kTitleQuarters[q];
        const uint8_t* px = menu_pixel(png, x, y);
        EXPECT_TRUE(near(px, want.r, want.g, want.b)) << "quarter " << q << " at " << x << ", " << y << ": " << int(px[0])
                                                      << " " << int(px[1]) << " " << int(px[2]);
    }
    const int picture_bottom = kTitleY + 2 * static_cast<int>(kTitlePictureHeight);
    for (const auto& [x, y] : {std::pair{kTitleX / 2, kTitleY + 40}, std::pair{kTitleX + 250, kTitleY + 40},
                               std::pair{kScreenWidth / 2, kTitleY - 20}, std::pair{kScreenWidth / 2, picture_bottom + 20}}) {
        EXPECT_TRUE(near(menu_pixel(png, x, y), 0, 0, 0)) << "beside the picture at " << x << ", " << y;
    }
}

TEST_F(PictureRun, AScriptedRunGoesFromTheTitleThroughTheMenusIntoARace) {
    // Start leaves the title for the main screen, Up takes the cursor round to its last row (the
    // one-car race), A starts the race and, held, drives the car; shots every 4 s of tasks from the
    // title on.
    const ProcessResult r = play("run.png",
                                 {"--shot-at", "4", "--shot-count", std::to_string(kShotCount), "--shot-interval", "4",
                                  "--script", kRaceScript, "--exit-after-script"},
                                 600);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string& out = r.output;
    EXPECT_NE(out.find("[main] roteiro concluido"), std::string::npos) << out;
    // The main screen's row set up the race it names: the car alone on track 5.
    EXPECT_NE(out.find("race_setup: 1 jogadores, 1 carros, pista 5 percurso 0, modo 7"), std::string::npos) << out;
    expect_frames_presented(out);
    EXPECT_GT(number_after(out, "[rdp] triangulos: "), 0) << out;

    // The pictures follow the video modes: the menus' interlaced 320 x 480 screen, then the race's
    // 320 x 240 one, never a picture of neither.
    std::vector<DecodedPng> menus, races;
    for (int n = 0; n < kShotCount; n++) {
        const std::string name = n == 0 ? "run.png" : "run_0" + std::to_string(n) + ".png";
        DecodedPng png = shot(name);
        ASSERT_FALSE(png.rgba.empty()) << name << "\n" << out;
        EXPECT_TRUE(is_menu_picture(png) || is_race_picture(png)) << name << ": " << png.width << " x " << png.height;
        (is_race_picture(png) ? races : menus).push_back(std::move(png));
    }
    ASSERT_FALSE(menus.empty());
    EXPECT_GT(lit_share(menus.front()), 0.1) << "the title";
    ASSERT_GE(races.size(), 2u) << out;
    // Every race picture shows the course (its floor alone fills the view's lower half), and the
    // picture moves as the car drives: the last shot, some seconds into the drive, is not the first,
    // taken in the countdown.
    for (size_t n = 0; n < races.size(); n++) EXPECT_GT(stripe_share(races[n]), 0.3) << "race shot " << n;
    EXPECT_GT(changed_share(races.front(), races.back()), 0.05);
}

TEST_F(PictureRun, LeftOnTheTitleTheAttractCycleRunsDemoOneAndComesBack) {
    // No input at all: after 600 title frames (20 s of tasks) and the fade, demo 1 races the car on the
    // synthetic course from its recording (the countdown, then a minute of race time) and hands back to
    // the title, whose next 600 frames lead to the opening race. A loaded machine draws fewer of the
    // race's frames, so the demo takes fewer tasks, never more than its some 70 s of race: the opening
    // race has started by 125 s of tasks. The run is over 3 s after the script's one (empty) entry.
    const ProcessResult r = play("idle.png", {"--script", "125:-:0.1", "--exit-after-script"}, 1200);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string& out = r.output;
    EXPECT_NE(out.find("[main] roteiro concluido"), std::string::npos) << out;
    EXPECT_EQ(out.find("[CRASH-NATIVO]"), std::string::npos) << out;
    const size_t demo = out.find("race_setup: 1 jogadores, 1 carros, pista 5 percurso 0, modo 18, demo 1\n");
    ASSERT_NE(demo, std::string::npos) << out;
    EXPECT_NE(out.find("race_setup: 0 jogadores, 1 carros, pista 5 percurso 0, modo 18, demo 0\n", demo), std::string::npos)
        << out;
    expect_frames_presented(out);
}

}  // namespace
}  // namespace zrv::test
