// The mod system's stored files, read at every start: one mod's stored configuration (for a schema with
// an option of each type and options that others disable or hide) and "mods.json". The same bytes
// serve as both. What is written from what was read is read again: the configuration as a document of
// this mod, "mods.json" with the same state.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_targets.h"
#include "n64os/src/host/paths.h"
#include "runtime/src/file_backup.h"
#include "runtime/src/mods/mods.h"
#include "runtime/src/recomp.h"

namespace zrv::fuzz {

namespace {

constexpr const char* kModId = "fuzz_mod";

const recomp::config::Config& schema_config() {
    static const recomp::config::Config config = [] {
        const std::string manifest = R"({"game_id": "g", "id": "fuzz_mod", "display_name": "F", "version": "1.0.0",
            "authors": [], "minimum_recomp_version": "1.0.0", "config_schema": {"options": [
            {"id": "e", "name": "E", "type": "Enum", "options": ["Low", "High", "Max"], "default": "high"},
            {"id": "n", "name": "N", "type": "Number", "precision": 0, "min": 1, "max": 9, "default": 2.5},
            {"id": "p", "name": "P", "type": "Number", "precision": 2, "default": 0.25},
            {"id": "b", "name": "B", "type": "Bool", "disabled_from": {"id": "e", "matches": ["low", "MAX"]}},
            {"id": "s", "name": "S", "type": "String", "default": "x", "hidden_from": {"id": "b", "matches": true}}
            ]}})";
        recomp::mods::ModDescriptor descriptor;
        recomp::config::Config parsed;
        std::string detail;
        const std::vector<uint8_t> bytes(manifest.begin(), manifest.end());
        require(recomp::mods::parse_mod_manifest(descriptor, bytes, detail, parsed) == recomp::mods::ModOpenError::Good,
                "the harness's own manifest was refused");
        parsed.set_id(kModId);
        return parsed;
    }();
    return config;
}

void stored_configuration(const uint8_t* data, size_t size) {
    using recomp::config::Config;
    const std::filesystem::path file = recomp::get_config_path() / "mod_config" / (std::string(kModId) + ".json");
    // No backup from an earlier input: each input is read on its own.
    std::error_code ec;
    std::filesystem::remove(recomp::backup_path_of(file), ec);
    write_whole_file(n64os::host::path_utf8(file), data, size);
    Config config = schema_config();
    if (!recomp::config::parse_mod_config_storage(kModId, config)) return;
    // The text the save thread writes (save_mod_config), without its durable file replacement.
    const std::string text = config.to_json().dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    write_whole_file(n64os::host::path_utf8(file), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Config again = schema_config();
    require(recomp::config::parse_mod_config_storage(kModId, again), "a written configuration was refused");
}

void mods_file(const uint8_t* data, size_t size) {
    using recomp::mods::HashSet;
    const std::filesystem::path folder = n64os::host::u8path(fuzz_folder());
    write_whole_file(n64os::host::path_utf8(folder / "mods.json"), data, size);
    std::string mode = "before";
    HashSet enabled;
    std::vector<std::string> order;
    if (!recomp::mods::load_mods_config(folder / "mods.json", mode, enabled, order)) return;
    const std::filesystem::path written = folder / "mods_written.json";
    require(recomp::mods::save_mods_config(written, mode, enabled, order), "mods.json could not be written");
    std::string mode_again;
    HashSet enabled_again;
    std::vector<std::string> order_again;
    require(recomp::mods::load_mods_config(written, mode_again, enabled_again, order_again),
            "a written mods.json was refused");
    require(mode_again == mode && enabled_again == enabled && order_again == order, "mods.json did not read back");
}

}  // namespace

int mod_state_files_input(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        recomp::set_config_path(n64os::host::u8path(fuzz_folder()));
        std::filesystem::create_directories(n64os::host::u8path(fuzz_folder()) / "mod_config");
        return true;
    }();
    (void)ready;
    stored_configuration(data, size);
    mods_file(data, size);
    return 0;
}

}  // namespace zrv::fuzz
