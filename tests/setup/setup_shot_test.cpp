// The program's --setup-shot under Wine and Xvfb: every page drawn with GDI+ and captured to a PNG
// that is read back and looked at.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_WINDOWS_UTF8  // paths are UTF-8
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "n64os/src/host/paths.h"
#include "tests/kit/child_process.h"
#include "tests/kit/temp_folder.h"

namespace zrv::setup {
namespace {

namespace fs = std::filesystem;
using n64os::host::path_utf8;
using n64os::host::u8path;

// A decoded image with three bytes per pixel, row after row without padding. It can be moved but
// not copied, since it owns the pixels.
struct Picture {
    int width = 0, height = 0;
    // stb_image allocates the pixels, so its own function must free them. The pointer stays null
    // when the file can't be read.
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};

    // Nothing checks the range: x and y must lie inside a loaded picture. In a 1040-wide one,
    // pixel (2, 1) starts at byte (1040 + 2) * 3 = 3126.
    uint32_t rgb(int x, int y) const {
        const unsigned char* p = pixels.get() + (static_cast<size_t>(y) * width + x) * 3;
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    // Compares red, green and blue separately, and each may differ by up to the tolerance: F7C400
    // and F1C906 differ by 6, 5 and 6, so they are near at 6 but not at 5.
    static bool near(uint32_t a, uint32_t b, int tolerance) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }
    // Pixels of the colour inside the box (x0..x1, y0..y1 inclusive).
    int count(uint32_t colour, int x0, int y0, int x1, int y1, int tolerance = 6) const {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) n += near(rgb(x, y), colour, tolerance) ? 1 : 0;
        return n;
    }
};

Picture read_png(const fs::path& path) {
    Picture p;
    int channels = 0;
    // The final 3 makes the decoder deliver RGB whatever the file holds, which rgb() relies on;
    // channels receives the file's own count and isn't used.
    p.pixels.reset(stbi_load(path_utf8(path).c_str(), &p.width, &p.height, &channels, 3));
    return p;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

constexpr uint32_t kAccent = 0xF7C400;
constexpr uint32_t kAlert = 0xD62828;

// Each test runs a copy of the program in its own temporary folder, with its local data folder
// there too, so runs don't share files with each other or with the user.
class SetupShot : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder.path() / "exe");
        fs::create_directories(folder.path() / "local");
        // The program is looked for one folder above the one holding the test's executable.
        fs::copy_file(u8path(test::self_path()).parent_path().parent_path() / "zarvane_testid.exe", program);
    }
    // The fixed DPI and work area give scale 1 on any monitor, so the tests can look at pixels by
    // their design coordinates. Fonts are hidden only when a list is passed.
    test::ProcessResult shoot(const fs::path& png, const std::string& page, const std::string& hidden_fonts = "") {
        std::map<std::string, std::string> env = {{"LOCALAPPDATA", path_utf8(folder.path() / "local")},
                                                  {"ZRV_SETUP_DPI", "96"},
                                                  {"ZRV_SETUP_WORK", "1920x1040"},
                                                  {"ZRV_SETUP_PAGE", page}};
        if (!hidden_fonts.empty()) env["ZRV_SETUP_HIDE_FONTS"] = hidden_fonts;
        return test::run_process(path_utf8(program), {"--setup-shot", path_utf8(png)}, env, 90);
    }
    test::TempFolder folder;
    // Initialised from folder, so it must stay declared after it.
    const fs::path program = folder.path() / "exe" / "zarvane.exe";
};

TEST_F(SetupShot, EveryPageIsCapturedWithTitlePictureAndStripes) {
    for (const char* page : {"", "image", "controls", "modern", "wizard"}) {
        SCOPED_TRACE(page);
        // One file name per page, so a failed capture can't be mistaken for the picture of an
        // earlier page.
        const fs::path png = folder.path() / (std::string("shot-") + page + ".png");
        const test::ProcessResult r = shoot(png, page);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        // Exactly one line: the font choice must be logged, and not repeated for each text drawn.
        EXPECT_EQ(occurrences(r.output, "[setup] fonte \"Impact\" -> "), 1u) << r.output;
        const Picture shot = read_png(png);
        // The pixel checks below use fixed coordinates without a range check, so a missing or
        // smaller picture must end the test first.
        ASSERT_NE(shot.pixels, nullptr) << r.output;
        ASSERT_EQ(shot.width, 1040);
        ASSERT_EQ(shot.height, 640);
        // The title is drawn in the accent colour inside this box. A count, not exact positions,
        // lets the letter shapes vary with the font.
        EXPECT_GT(shot.count(kAccent, 513, 26, 760, 70), 50);
        // The stripes: amber at 471-473, red at 474-476, the whole height.
        for (const int y : {0, 320, 639}) {
            EXPECT_EQ(shot.count(kAccent, 471, y, 473, y, 2), 3) << y;
            EXPECT_EQ(shot.count(kAlert, 474, y, 476, y, 2), 3) << y;
        }
        // The picture's sunset is far brighter than the dark background gradient it covers.
        int bright = 0;
        // Samples one pixel in four each way, 160 rows of 105, and counts those with red above
        // 0x80. More than 200 of the 16800 must be that bright.
        for (int y = 0; y < 640; y += 4)
            for (int x = 0; x < 420; x += 4) bright += (shot.rgb(x, y) >> 16) > 0x80 ? 1 : 0;
        EXPECT_GT(bright, 200);
    }
}

TEST_F(SetupShot, TitleIsDrawnWithEveryFontHiddenAndTheNameIsKeptWhole) {
    // The accented name has to survive the command line and the file creation; the file is then
    // looked for under exactly this name.
    const fs::path png = folder.path() / u8path("captura-ção.png");
    const test::ProcessResult r =
        shoot(png, "", "Impact;Arial Black;Segoe UI Black;Segoe UI;Arial;Tahoma;Verdana;Microsoft Sans Serif");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(occurrences(r.output, "[setup] fonte \"Impact\" -> \"(sans-serif generica)\""), 1u) << r.output;
    ASSERT_TRUE(fs::is_regular_file(png)) << r.output;
    size_t files = 0;
    // The exe and local folders are not regular files, so the capture must be the only one
    // counted. A second file, such as one under a garbled name, would fail the test.
    for (const auto& entry : fs::directory_iterator(folder.path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    const Picture shot = read_png(png);
    ASSERT_NE(shot.pixels, nullptr);
    EXPECT_GT(shot.count(kAccent, 513, 26, 760, 70), 50);
}

}  // namespace
}  // namespace zrv::setup
