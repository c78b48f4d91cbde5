// A mod's "mod.json" with its configuration schema: refused with an error, or read into a descriptor
// and a configuration that stay within the schema's limits and write out as a stored file.
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_targets.h"
#include "runtime/src/mods/manifest.h"

namespace zrv::fuzz {

int mod_manifest_input(const uint8_t* data, size_t size) {
    using namespace recomp;
    const std::vector<uint8_t> bytes(data, data + size);
    mods::ModDescriptor descriptor;
    config::Config config;
    std::string detail;
    // A refused manifest ends the run here; the checks below apply to accepted ones only.
    if (mods::parse_mod_manifest(descriptor, bytes, detail, config) != mods::ModOpenError::Good) return 0;

    for (const Version& v : {descriptor.version, descriptor.minimum_recomp_version}) {
        // Both ends are allowed: 65535 passes in each part, 65536 traps.
        require(v.major >= 0 && v.major <= 0xFFFF && v.minor >= 0 && v.minor <= 0xFFFF && v.patch >= 0 &&
                    v.patch <= 0xFFFF,
                "a version outside 0..65535 was accepted");
    }
    const config::ConfigSchema& schema = config.get_config_schema();
    require(schema.options.size() <= config::kMaxSchemaOptions, "more options than a schema may hold");
    size_t choices = 0;
    for (const config::ConfigOption& option : schema.options) {
        // Null for an option that is not an enum; such options add nothing to the choice total.
        const auto* details = std::get_if<config::ConfigOptionEnum>(&option.details);
        if (details == nullptr) continue;
        // The set is new for each option, so two options may share a key. Within one option, "Low"
        // and "low" fold to the same key, the second insert reports false and the harness traps.
        std::unordered_set<std::string> keys;
        for (const config::EnumOption& choice : details->options)
            require(keys.insert(config::case_folded_key(choice.key)).second, "two choices differ only in case");
        choices += details->options.size();
    }
    // The limit is on the sum over the whole schema: enums with 3 and 5 choices count as 8.
    require(choices <= config::kMaxSchemaChoices, "more choices than a schema may hold");
    // Run for every index before the dump, so the JSON is written from the state these updates
    // leave.
    for (size_t i = 0; i < schema.options.size(); i++) config.update_option_dependents(i);
    (void)config.to_json().dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}

}  // namespace zrv::fuzz
