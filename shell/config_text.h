#pragma once
// The line grammar of zrv_config.toml: a small subset of TOML read line by line. Sections and keys
// are compared lower-cased; values keep their case. Shared by the loader and the in-place updater.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zrv::shell {

// Full key ("section.key", or "key" before the first section) to value; later lines replace
// earlier ones.
using ConfigMap = std::map<std::string, std::string>;

// Without leading and trailing characters for which isspace holds.
std::string trim_whitespace(std::string_view text);
std::string lower_ascii(std::string_view text);

// For a trimmed line that begins with '[': the section it names, trimmed and lower-cased.
std::string config_section_name(std::string_view trimmed_line);

// Reads one line into the map; `section` carries the current section from line to line.
void config_read_line(std::string_view line, std::string& section, ConfigMap& values);

// The file's values; a file that cannot be opened gives none.
ConfigMap config_read_file(const std::string& utf8_path);

// A decimal number as strtod reads it: what is not one reads as 0, as the options have always done.
inline double read_real(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::optional<std::string> config_find(const ConfigMap& values, const std::string& full_key);

// "1", "on", "yes", "true" / "0", "no", "off", "false" in any case; anything else gives `fallback`.
bool config_parse_bool(const std::string& value, bool fallback);

}  // namespace zrv::shell
