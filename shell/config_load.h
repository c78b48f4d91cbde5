#pragma once
// Loading zrv_config.toml into global_settings: command-line overrides over the file over the
// defaults of the game mode. A missing file is first created from the commented template.
#include <string>

#include "shell/config_text.h"
#include "shell/settings.h"

namespace zrv::shell {

// The file's name in the data folder.
inline constexpr const char* kConfigFileName = "zrv_config.toml";

// Command-line values, stored under the lower-cased key; every later load applies them again, so
// they survive the reload after the setup screen.
void config_set_override(const std::string& key, const std::string& value);
const ConfigMap& config_overrides();
void config_clear_overrides();

// The whole load: template when missing, file, overrides, key rules, ZRV_RDP_SCALE; publishes the
// result into global_settings and prints the summary line.
void config_load(const std::string& utf8_data_folder);

// The record that a merged key/value map gives (its messages included); `overrides` only decides
// the Legacy warning about --fps60/--scale.
Settings settings_from_values(const ConfigMap& values, const ConfigMap& overrides);

// "[cfg] modo=... (path)" without its line break.
std::string config_summary_line(const Settings& s, const std::string& utf8_path);

}  // namespace zrv::shell
