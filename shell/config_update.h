#pragma once
// Changing one value of zrv_config.toml while every other line, comment and blank line stays as it
// was. Used by the setup screen and its pad-mapping wizard.
#include <string>

namespace zrv::shell {

// Rewrites `key` in `section` (empty for top-level keys such as mode) or adds it, creating the
// section at the end of the file when it has none. The value is written exactly as passed (a
// caller that wants a quoted string passes the quotes). True when the new file replaced the old one;
// on failure the old file is untouched and a line says why.
bool config_update_value(const std::string& utf8_data_folder, const std::string& section, const std::string& key,
                         const std::string& value);

}  // namespace zrv::shell
