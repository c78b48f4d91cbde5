#pragma once
// A valid "mod.json" to start from, and the bytes a test hands to the parser.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zrv::test {

inline nlohmann::json minimal_manifest() {
    return {{"game_id", "zrv"},        {"id", "test_mod"},  {"display_name", "Test Mod"},
            {"version", "1.2.3"},      {"authors", {"A"}},  {"minimum_recomp_version", "0.1.0"}};
}

inline std::vector<uint8_t> bytes_of_text(const std::string& s) { return {s.begin(), s.end()}; }
inline std::vector<uint8_t> bytes_of_json(const nlohmann::json& j) { return bytes_of_text(j.dump()); }

}  // namespace zrv::test
