/*
 * Loads zrv_config.toml from a temporary folder and compares both the global settings and the
 * exact console lines that result. A missing file is first created from the template; then file
 * values, command line overrides and an environment variable are combined under the rules of the
 * chosen mode. Most of the coverage is one table whose rows give a file, overrides, expected
 * messages and a check of the result. Settings, overrides and environment are shared by the whole
 * process, so they are cleared around each test and again for each row.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/config_load.h"
#include "shell/config_template.h"
#include "shell/settings.h"
#include "tests/kit/temp_folder.h"
#include "tests/shell/shell_test_util.h"

namespace zrv::shell {
namespace {

using test::capture_stdout;
using test::join_path;
using test::read_bytes;
using test::split_lines;
using test::TempFolder;

class ConfigLoad : public ::testing::Test {
protected:
    // Overrides and ZRV_RDP_SCALE win over the file, so a leftover from another test would change
    // the results here.
    void SetUp() override {
        config_clear_overrides();
        n64os::host::unset_env("ZRV_RDP_SCALE");
        folder = n64os::host::path_utf8(tmp.path());
        path = join_path(folder, "zrv_config.toml");
    }
    // Puts the shared state back for whatever test runs next in this process.
    void TearDown() override {
        config_clear_overrides();
        n64os::host::unset_env("ZRV_RDP_SCALE");
        config_init(global_settings);
    }
    TempFolder tmp;
    std::string folder;
    std::string path;
};

std::string template_text(const char* line_break) {
    // Each template line gets the given line break, the last one too, so the result can be
    // compared with the file's raw bytes.
    std::string text;
    for (const char* line : kConfigTemplate) text += std::string(line) + line_break;
    return text;
}

TEST_F(ConfigLoad, MissingFileIsCreatedFromTheTemplateAndLoadsAsLegacy) {
    // The console output is captured because the messages are part of what is tested.
    const std::string out = capture_stdout([&] { config_load(folder); });

    // Written in text mode, so with the platform's line break.
    EXPECT_EQ(read_bytes(path), template_text(test::kTextLineBreak));
    const std::vector<std::string> file_lines = split_lines(read_bytes(path));
    // Guards the indexes 0, 6 and 37 below.
    ASSERT_EQ(file_lines.size(), 38u);
    EXPECT_EQ(file_lines[0].substr(0, 35), "# Configuracao do Zarvane (recomp).");
    EXPECT_EQ(file_lines[6].substr(0, 15), "mode = \"legacy\"");
    EXPECT_EQ(file_lines[37].substr(0, 56), "# camera     = \"Y\"        # C-cima do N64: troca a visao");
    // The file is written under this temporary name first; none may be left once it has its final
    // name.
    EXPECT_FALSE(std::filesystem::exists(n64os::host::u8path(path + ".temp")));

    const std::vector<std::string> lines = split_lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[0], "[cfg] criado " + path + " (modo padrao: legacy)");
    EXPECT_EQ(lines[1],
              "[cfg] modo=Legacy fps60=off escala_interna=1x vsync=on filtro=sharp tela=4:3 apresentador=d3d11 "
              "controles=classic desempenho=auto (" + path + ")");
    const Settings& s = global_settings;
    // The template names a filter itself, which is why the summary says sharp here, while the next
    // test, with no file, gets bilinear.
    EXPECT_EQ(s.filter_set, 1);
    EXPECT_EQ(s.sharp_textures_file, 1);
    // 0 means that the file leaves the scale automatic. Legacy mode still runs at 1x, as the
    // summary shows.
    EXPECT_EQ(s.internal_scale_file, 0);

    // A second load finds the file and creates nothing.
    const std::string again = capture_stdout([&] { config_load(folder); });
    // Only the summary is repeated, identical to the first one: the freshly written template gives
    // the same settings when read back.
    EXPECT_EQ(split_lines(again), std::vector<std::string>{lines[1]});
}

TEST_F(ConfigLoad, TemplateThatCannotBeWrittenIsReportedAndDefaultsApply) {
    // A folder that isn't empty takes the temporary name, so it can neither be opened as a file
    // nor simply removed, and creating the template fails.
    std::filesystem::create_directories(n64os::host::u8path(path + ".temp") / "busy");
    const std::string out = capture_stdout([&] { config_load(folder); });
    const std::vector<std::string> lines = split_lines(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    // Compares just the beginning, since the reason after the colon comes from the system and
    // varies.
    EXPECT_EQ(lines[0].rfind("[cfg] nao consegui criar " + path + ": ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1],
              "[cfg] modo=Legacy fps60=off escala_interna=1x vsync=on filtro=bilinear tela=4:3 "
              "apresentador=d3d11 controles=classic desempenho=auto (" + path + ")");
    EXPECT_FALSE(std::filesystem::exists(n64os::host::u8path(path)));
}

// One row of the table below: what is on disk, what overrides it, and what the load must print and
// set.
struct LoadCase {
    const char* name;
    std::string file;  // "TEMPLATE" for the template
    // Pairs of dotted key and value, as the command line would pass them.
    std::vector<std::pair<std::string, std::string>> overrides;
    // Empty means that the variable is removed, not set to an empty text.
    std::optional<std::string> rdp_scale_env;
    std::vector<std::string> messages;  // every line before the summary
    // Receives the global settings by reference, along with the summary line.
    std::function<void(const Settings&, const std::string& summary)> check;
};

TEST_F(ConfigLoad, KeysModeRulesAndOverrides) {
    const std::vector<LoadCase> cases = {
        {"enhanced by the command line", "TEMPLATE", {{"mode", "enhanced"}}, {}, {},
         [](const Settings& s, const std::string& summary) {
             EXPECT_EQ(s.mode, kModeEnhanced);
             EXPECT_EQ(s.fps60, 1);
             EXPECT_EQ(s.sharp_textures, 1);
             EXPECT_EQ(s.internal_scale_auto, 1);
             EXPECT_NE(summary.find("modo=Enhanced fps60=on escala_interna=auto "), std::string::npos);
             // s refers to global_settings itself, which the next call changes, so a real copy is
             // needed to start the second measurement from the same state.
             const Settings loaded = s;
             // The callback gives the cost of a scale, and the limit is about 16.7. A flat 5 fits
             // everywhere, so the highest automatic scale, 4, is chosen.
             set_auto_internal_scale([](int) { return 5.0; }, 50.0 / 3.0);
             EXPECT_EQ(global_settings.internal_scale, 4);
             config_copy(global_settings, loaded);
             // Now the cost grows with the scale: 2 costs 10 and fits, 4 costs 20 and doesn't, so
             // 2 is chosen.
             set_auto_internal_scale([](int scale) { return scale * 5.0; }, 50.0 / 3.0);
             EXPECT_EQ(global_settings.internal_scale, 2);
         }},
        {"--scale on a legacy file", "TEMPLATE", {{"enhanced.internal_scale", "4"}}, {},
         {"[cfg] AVISO: --fps60/--scale ignorados no modo Legacy (use --mode enhanced)"},
         [](const Settings& s, const std::string&) {
             // Legacy runs at 1x whatever was asked, but the requested 4 is kept in
             // internal_scale_file. The warning appears because the value came from the command
             // line; the next row shows that the same kind of value in the file is passed over
             // silently.
             EXPECT_EQ(s.internal_scale, 1);
             EXPECT_EQ(s.internal_scale_file, 4);
             EXPECT_EQ(s.internal_scale_auto, 0);
         }},
        {"file values give no warning in legacy", "[enhanced]\nfps60 = true\ninternal_scale = 2\n", {}, {}, {},
         [](const Settings& s, const std::string&) {
             EXPECT_EQ(s.fps60, 0);
             EXPECT_EQ(s.internal_scale_file, 2);
         }},
        {"scale 8 in enhanced", "mode = \"enhanced\"\n[enhanced]\ninternal_scale = 8\n", {}, {},
         {"[cfg] internal_scale=8 nao e suportado nesta versao: usando 4"},
         [](const Settings& s, const std::string& summary) {
             // The lowered value replaces the 8 in both fields, so nothing later sees a scale that
             // isn't supported.
             EXPECT_EQ(s.internal_scale, 4);
             EXPECT_EQ(s.internal_scale_file, 4);
             EXPECT_NE(summary.find("escala_interna=4x"), std::string::npos);
         }},
        {"invalid scale stays automatic", "mode = enhanced\n[enhanced]\ninternal_scale = 3x\n", {}, {},
         {"[cfg] internal_scale=3x invalido: usando automatico"},
         [](const Settings& s, const std::string&) {
             // An unreadable scale counts as none: automatic stays on, with 2 as the scale in use
             // before anything is measured.
             EXPECT_EQ(s.internal_scale_auto, 1);
             EXPECT_EQ(s.internal_scale, 2);
             EXPECT_EQ(s.internal_scale_file, 0);
         }},
        {"ZRV_RDP_SCALE 8 even in legacy", "", {}, std::string("8"),
         {"[cfg] ZRV_RDP_SCALE=8 sobrescreve a escala interna"},
         [](const Settings& s, const std::string& summary) {
             // The variable goes past both limits seen above: Legacy's fixed 1x and the maximum of
             // 4 for values from the file.
             EXPECT_EQ(s.internal_scale, 8);
             EXPECT_NE(summary.find("escala_interna=8x"), std::string::npos);
         }},
        {"ZRV_RDP_SCALE 3 is ignored", "", {}, std::string("3"), {},
         [](const Settings& s, const std::string&) { EXPECT_EQ(s.internal_scale, 1); }},
        {"mode in capitals", "mode = Enhanced\n", {}, {}, {},
         [](const Settings& s, const std::string&) { EXPECT_EQ(s.mode, kModeEnhanced); }},
        {"bare mode with a comment", "mode = enhanced   # sim\n", {}, {}, {},
         [](const Settings& s, const std::string&) { EXPECT_EQ(s.mode, kModeEnhanced); }},
        {"quoted mode keeps the hash", "mode = \"enhanced # x\"\n", {}, {},
         {"[cfg] mode=\"enhanced # x\" desconhecido: usando legacy"},
         [](const Settings& s, const std::string&) { EXPECT_EQ(s.mode, kModeLegacy); }},
        {"filter in capitals", "[display]\nfilter = SHARP\n", {}, {}, {},
         [](const Settings& s, const std::string&) { EXPECT_EQ(s.filter, kFilterSharp); }},
        {"unknown filter in legacy", "[display]\nfilter = linear\n", {}, {}, {},
         [](const Settings& s, const std::string&) {
             // An unknown name falls back to the filter of the mode, bilinear in Legacy and sharp
             // in Enhanced, as the next row shows. filter_set is still 1, because the line was
             // present.
             EXPECT_EQ(s.filter, kFilterBilinear);
             EXPECT_EQ(s.filter_set, 1);
         }},
        {"unknown filter in enhanced", "mode = enhanced\n[display]\nfilter = linear\n", {}, {}, {},
         [](const Settings& s, const std::string&) { EXPECT_EQ(s.filter, kFilterSharp); }},
        {"booleans that are neither", "[display]\nvsync = maybe\nfullscreen = maybe\n", {}, {}, {},
         [](const Settings& s, const std::string&) {
             // A word that is neither yes nor no leaves the default: vsync on and fullscreen off.
             EXPECT_EQ(s.vsync_off, 0);
             EXPECT_EQ(s.fullscreen, 0);
         }},
        {"the later of two lines wins", "[display]\nvsync = off\nvsync = on\naspect = stretch\naspect = 4:3\n", {},
         {}, {},
         [](const Settings& s, const std::string&) {
             // The earlier lines ask for the opposite, so keeping the first value would give 1 in
             // both fields.
             EXPECT_EQ(s.vsync_off, 0);
             EXPECT_EQ(s.aspect_stretch, 0);
         }},
        {"display and controls values",
         "[ Display ]\nvsync = OFF\naspect = 16:9\nfullscreen = yes\nperformance = quality\nbackend = GDI\n"
         "filter = bicubic\n[controls]\nscheme = Modern\n",
         {}, {}, {},
         [](const Settings& s, const std::string& summary) {
             // The section name has capitals and inner spaces, and the values mix cases; both are
             // accepted. 16:9 sets the same flag as stretch, and quality turns the performance
             // option off.
             EXPECT_EQ(s.vsync_off, 1);
             EXPECT_EQ(s.aspect_stretch, 1);
             EXPECT_EQ(s.fullscreen, 1);
             EXPECT_EQ(s.performance, 0);
             EXPECT_EQ(s.backend_gdi, 1);
             EXPECT_EQ(s.control_scheme, 1);
             EXPECT_NE(summary.find("vsync=off filtro=bicubic tela=esticada (tela cheia) apresentador=gdi "
                                    "controles=modern desempenho=off ("),
                       std::string::npos);
         }},
        {"command line over the file", "[display]\nvsync = on\n", {{"display.vsync", "off"}, {"Controls.Scheme", "modern"}},
         {}, {},
         [](const Settings& s, const std::string&) {
             // The file says on, so the override won. The second key is written with capitals and
             // still finds its setting.
             EXPECT_EQ(s.vsync_off, 1);
             EXPECT_EQ(s.control_scheme, 1);
         }},
        {"bindings and learned pads",
         "[controls.classic]\nbrake = \"B+X\"\ncamera = Y # visao\n[controls.modern]\naccelerate = RT\n"
         "[gamepad]\ndev_045e_028e = \"a=1,b=2\"\nother = x\n",
         {}, {}, {},
         [](const Settings& s, const std::string&) {
             // The place in the array depends on the action, not on the order in the file:
             // accelerate is 0, brake 1 and camera 5. An action without a line stays empty. The
             // unquoted value of camera loses its trailing comment.
             EXPECT_EQ(s.classic_bindings[1], "B+X");
             EXPECT_EQ(s.classic_bindings[5], "Y");
             EXPECT_EQ(s.classic_bindings[0], "");
             EXPECT_EQ(s.modern_bindings[0], "RT");
             // The key other is not taken as a pad. The count is asserted first because at()
             // throws on a missing key.
             ASSERT_EQ(s.gamepad_mappings.size(), 1u);
             EXPECT_EQ(s.gamepad_mappings.at("dev_045e_028e"), "a=1,b=2");
         }},
        {"malformed lines and an empty quote", "no equals here\n[enhanced\nsharp_textures = \"\nfps60 =\n", {}, {}, {},
         [](const Settings& s, const std::string&) {
             EXPECT_EQ(s.sharp_textures_file, 1);  // the empty value is not a boolean
             // A line without an equals sign, an unclosed section, a lone quote and an empty value
             // are all passed over without a message, and the load goes on to its summary.
             EXPECT_EQ(s.fps60, 0);
         }},
    };

    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a file, otherwise a TEMPLATE row would load what the row before
        // it wrote.
        std::filesystem::remove(n64os::host::u8path(path));
        // For TEMPLATE rows a first load creates the file and its output is thrown away, so the
        // "criado" line doesn't get into the messages compared below.
        if (c.file != "TEMPLATE") test::write_bytes(path, c.file);
        else capture_stdout([&] { config_load(folder); });
        // Comes after that first load and before this row's overrides, which would otherwise be
        // added to those of earlier rows.
        config_clear_overrides();
        for (const auto& [k, v] : c.overrides) config_set_override(k, v);
        if (c.rdp_scale_env) n64os::host::set_env("ZRV_RDP_SCALE", *c.rdp_scale_env);
        else n64os::host::unset_env("ZRV_RDP_SCALE");

        const std::vector<std::string> lines = split_lines(capture_stdout([&] { config_load(folder); }));
        // Without at least one line, end() - 1 and back() below would be undefined.
        ASSERT_FALSE(lines.empty());
        // The whole list is compared, so an unexpected extra warning fails the row just as a
        // missing one does.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), c.messages);
        EXPECT_EQ(lines.back().rfind("[cfg] modo=", 0), 0u);
        c.check(global_settings, lines.back());
    }
}

}  // namespace
}  // namespace zrv::shell
