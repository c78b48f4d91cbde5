/*
 * Builds the settings record the program runs with from the config file, the stored overrides and
 * one environment variable. config_load merges the file's keys and the overrides into one map,
 * settings_from_values turns that map into a record, and only the finished record is copied into
 * global_settings. The mode is decided first, because it selects whether the enhanced options
 * count and which filter is the default.
 */
#include "shell/config_load.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "n64os/src/host/host_os.h"
#include "n64os/src/host/paths.h"
#include "shell/config_template.h"
#include "shell/text_file.h"

namespace zrv::shell {

namespace {

ConfigMap overrides;

// Decimal integer the C library's way: optional blanks and sign, leading digits, 0 without digits.
long read_integer(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

void create_from_template(const std::string& path) {
    std::vector<std::string> lines(kConfigTemplate.begin(), kConfigTemplate.end());
    std::string error;
    if (write_text_lines_replacing(path, lines, error))
        std::printf("[cfg] criado %s (modo padrao: legacy)\n", path.c_str());
    else
        std::printf("[cfg] nao consegui criar %s: %s\n", path.c_str(), error.c_str());
}

// enhanced.internal_scale: scale, auto flag and the number as the file gave it.
void read_internal_scale(const ConfigMap& values, int32_t& scale, uint8_t& automatic, int32_t& file_value) {
    // These values mean automatic, and they stay for a missing key, "auto", "0" or an invalid
    // number. For example, "2" gives scale 2, automatic 0 and file value 2, while "3" prints a
    // message and leaves 2, 1 and 0.
    scale = 2;
    automatic = 1;
    file_value = 0;
    const auto v = config_find(values, "enhanced.internal_scale");
    if (!v || lower_ascii(*v) == "auto" || *v == "0") return;
    const long n = read_integer(*v);
    if (n == 1 || n == 2 || n == 4) {
        scale = file_value = static_cast<int32_t>(n);
        automatic = 0;
    } else if (n == 8) {
        std::printf("[cfg] internal_scale=8 nao e suportado nesta versao: usando 4\n");
        // The file value is lowered as well, so it no longer shows that 8 was asked for.
        scale = file_value = 4;
        automatic = 0;
    } else {
        std::printf("[cfg] internal_scale=%s invalido: usando automatico\n", v->c_str());
    }
}

// Looks up one key per action, made of "controls", the scheme and the action name joined by dots.
// The map's keys are lower-cased, so the names in kBindingActions must be lower-case to match. An
// action without a key keeps the text already in bindings.
void read_bindings(const ConfigMap& values, const char* scheme, BindingTexts& bindings) {
    for (int i = 0; i < kBindingActionCount; i++) {
        if (auto v = config_find(values, std::string("controls.") + scheme + "." + kBindingActions[i]))
            bindings[i] = *v;
    }
}

}  // namespace

// The file's keys are lower-cased too, so an override replaces the file's entry instead of
// standing beside it.
void config_set_override(const std::string& key, const std::string& value) { overrides[lower_ascii(key)] = value; }

const ConfigMap& config_overrides() { return overrides; }

void config_clear_overrides() { overrides.clear(); }

Settings settings_from_values(const ConfigMap& values, const ConfigMap& asked) {
    Settings s;
    config_init(s);

    if (auto v = config_find(values, "mode")) {
        const std::string m = lower_ascii(*v);
        if (m == "enhanced") s.mode = kModeEnhanced;
        else if (m != "legacy") std::printf("[cfg] mode=\"%s\" desconhecido: usando legacy\n", v->c_str());
    }
    const auto fps60_value = config_find(values, "enhanced.fps60");
    const bool fps60 = config_parse_bool(fps60_value.value_or(""), true);
    const auto sharp_value = config_find(values, "enhanced.sharp_textures");
    const bool sharp = config_parse_bool(sharp_value.value_or(""), true);
    // Records the wish in either mode, while sharp_textures below is forced to 0 in Legacy.
    s.sharp_textures_file = sharp ? 1 : 0;
    int32_t scale = 2;
    uint8_t automatic = 1;
    read_internal_scale(values, scale, automatic, s.internal_scale_file);
    const auto filter_value = config_find(values, "display.filter");
    // Tells that the key is present, not that its value was recognised.
    s.filter_set = filter_value ? 1 : 0;

    if (s.mode == kModeEnhanced) {
        s.fps60 = fps60 ? 1 : 0;
        s.sharp_textures = sharp ? 1 : 0;
        s.internal_scale = scale;
        s.internal_scale_auto = automatic;
    } else {
        s.fps60 = 0;
        s.sharp_textures = 0;
        s.internal_scale = 1;
        s.internal_scale_auto = 0;
        // Tests the overrides, not the merged map: the template itself sets both keys, so a fresh
        // Legacy file would otherwise print the warning at each load.
        if (asked.count("enhanced.fps60") || asked.count("enhanced.internal_scale"))
            std::printf("[cfg] AVISO: --fps60/--scale ignorados no modo Legacy (use --mode enhanced)\n");
    }

    // Comes after the mode branch so that it wins in Legacy as well. It accepts 8, which the
    // config key lowers to 4; a number outside the list is ignored.
    if (n64os::host::has_env("ZRV_RDP_SCALE")) {
        const long n = read_integer(n64os::host::get_env("ZRV_RDP_SCALE"));
        if (n == 1 || n == 2 || n == 4 || n == 8) {
            s.internal_scale = static_cast<int32_t>(n);
            s.internal_scale_auto = 0;
            std::printf("[cfg] ZRV_RDP_SCALE=%d sobrescreve a escala interna\n", s.internal_scale);
        }
    }

    s.vsync_off = config_parse_bool(config_find(values, "display.vsync").value_or(""), true) ? 0 : 1;

    s.filter = s.mode + 1;  // legacy bilinear, enhanced sharp
    if (filter_value) {
        const std::string f = lower_ascii(*filter_value);
        if (f == "nearest") s.filter = kFilterNearest;
        else if (f == "bilinear") s.filter = kFilterBilinear;
        else if (f == "sharp") s.filter = kFilterSharp;
        else if (f == "bicubic") s.filter = kFilterBicubic;
    }

    s.backend_gdi = lower_ascii(config_find(values, "display.backend").value_or("")) == "gdi" ? 1 : 0;

    const std::string aspect = lower_ascii(config_find(values, "display.aspect").value_or(""));
    s.aspect_stretch = aspect == "stretch" || aspect == "fill" || aspect == "16:9" ? 1 : 0;

    s.fullscreen = config_parse_bool(config_find(values, "display.fullscreen").value_or(""), false) ? 1 : 0;

    const std::string perf = lower_ascii(config_find(values, "display.performance").value_or("auto"));
    // Only these words switch it off; other text, including a typing error, leaves it on.
    s.performance = perf == "0" || perf == "no" || perf == "off" || perf == "false" || perf == "quality" ? 0 : 1;

    s.control_scheme = lower_ascii(config_find(values, "controls.scheme").value_or("")) == "modern" ? 1 : 0;

    read_bindings(values, "classic", s.classic_bindings);
    read_bindings(values, "modern", s.modern_bindings);

    const std::string pad_prefix = "gamepad.dev_";
    // The map is sorted, so keys with the prefix stand together and the loop can end at the first
    // one without it. The stored key loses only the "gamepad." part: "gamepad.dev_1" becomes
    // "dev_1".
    for (auto it = values.lower_bound(pad_prefix); it != values.end() && it->first.starts_with(pad_prefix); ++it)
        s.gamepad_mappings[it->first.substr(std::string("gamepad.").size())] = it->second;
    return s;
}

std::string config_summary_line(const Settings& s, const std::string& utf8_path) {
    static const char* const filters[] = {"nearest", "bilinear", "sharp", "bicubic"};
    char scale[16];
    if (s.internal_scale_auto) std::snprintf(scale, sizeof scale, "auto");
    else std::snprintf(scale, sizeof scale, "%dx", s.internal_scale);
    // The name table has four entries, so a number outside 0 to 3 is shown as bilinear instead of
    // indexing past its end.
    const int filter = s.filter >= 0 && s.filter <= 3 ? s.filter : kFilterBilinear;
    char head[512];
    std::snprintf(head, sizeof head,
                  "[cfg] modo=%s fps60=%s escala_interna=%s vsync=%s filtro=%s tela=%s%s apresentador=%s "
                  "controles=%s desempenho=%s (",
                  s.mode == kModeEnhanced ? "Enhanced" : "Legacy", s.fps60 ? "on" : "off", scale,
                  s.vsync_off == 0 ? "on" : "off", filters[filter], s.aspect_stretch == 1 ? "esticada" : "4:3",
                  s.fullscreen ? " (tela cheia)" : "", s.backend_gdi ? "gdi" : "d3d11",
                  s.control_scheme == 1 ? "modern" : "classic", s.performance == 1 ? "auto" : "off");
    // The path is appended outside the fixed buffer, so a long one cannot be cut off by its size.
    return std::string(head) + utf8_path + ")";
}

void config_load(const std::string& utf8_data_folder) {
    const std::string path = n64os::host::path_utf8(n64os::host::u8path(utf8_data_folder) / kConfigFileName);
    // Only a file that is really absent is created; one that exists but cannot be read is left alone.
    std::error_code ec;
    if (std::filesystem::status(n64os::host::u8path(path), ec).type() == std::filesystem::file_type::not_found)
        create_from_template(path);

    // Reading goes on even if the template could not be written; without a readable file the map
    // holds just the overrides.
    ConfigMap values = config_read_file(path);
    for (const auto& [key, value] : overrides) values[key] = value;

    Settings loaded = settings_from_values(values, overrides);
    config_copy(global_settings, loaded);
    std::printf("%s\n", config_summary_line(global_settings, path).c_str());
}

}  // namespace zrv::shell
