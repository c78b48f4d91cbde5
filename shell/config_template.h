#pragma once
// The text of a fresh zrv_config.toml, one entry per line (without line breaks).
#include <array>

namespace zrv::shell {

constexpr int kConfigTemplateLineCount = 38;
extern const std::array<const char*, kConfigTemplateLineCount> kConfigTemplate;

}  // namespace zrv::shell
